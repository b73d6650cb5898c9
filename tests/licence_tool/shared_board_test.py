#!/usr/bin/env python3
"""A tolerant licence is refused for every PC whose board UUID many boards share, end to end: each PC is
simulated natively in a private mount namespace (its own /etc/machine-id, a tmpfs over /sys/firmware with
its own SMBIOS table, its own host name), `mvhwid report` reads it, and `mvhwid-licence issue` gets the
reports. Needs root for the namespace; skipped (77) without.

shared_board_test.py MVHWID MVHWID_LICENCE
"""
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

MVHWID = os.path.abspath(sys.argv[1])
LICENCE_TOOL = os.path.abspath(sys.argv[2])
HERE = os.path.dirname(os.path.abspath(__file__))
PRODUCT = "Nexolink J2534 PassThru"
# The board of one's own that shows the run goes on.
CONTROL_UUID = "8d3f2a10-77c4-11e9-8f9e-2a86e4085a59"


def shared_uuids():
    """The shared board UUIDs of the tests' own list (tests/support/shared_board_uuids.h), each listed one
    in both orders, without repeats (some read the same either way)."""
    with open(os.path.join(HERE, "..", "support", "shared_board_uuids.h"), encoding="utf-8") as f:
        header = f.read()
    listed_part, families_part = header.split("kSharedUuidFamilies", 1)
    uuid = re.compile(r'"([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})"')
    found = []
    for text in uuid.findall(listed_part):
        found += [text, other_order(text)]
    found += uuid.findall(families_part)
    return list(dict.fromkeys(found))


def other_order(text):
    groups = text.split("-")
    for i in range(3):
        groups[i] = bytes.fromhex(groups[i])[::-1].hex()
    return "-".join(groups)


def smbios_table(uuid_text):
    """A structure table as the kernel exports it: one system information structure with the UUID in
    table order (the first three fields little-endian), then the end structure."""
    uuid = bytes.fromhex(other_order(uuid_text).replace("-", ""))
    system = struct.pack("<BBHBBBB", 1, 0x1B, 0x0100, 1, 2, 0, 0) + uuid + bytes([6, 0, 0])
    return system + b"Acme\0Board 7\0\0" + struct.pack("<BBH", 127, 4, 0x0101) + b"\0\0"


def can_make_machines():
    if os.geteuid() != 0 or shutil.which("unshare") is None or not os.path.exists("/etc/machine-id"):
        return False
    probe = subprocess.run(["unshare", "-m", "--uts", "true"], capture_output=True)
    return probe.returncode == 0


class SharedBoards(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.boards = shared_uuids() + [CONTROL_UUID]
        machines = os.path.join(cls.dir.name, "machines")
        cls.reports = os.path.join(cls.dir.name, "reports")
        os.makedirs(machines)
        os.makedirs(cls.reports)
        for n, uuid in enumerate(cls.boards):
            with open(os.path.join(machines, "PC-%d.dmi" % n), "wb") as f:
                f.write(smbios_table(uuid))
            with open(os.path.join(machines, "PC-%d.machine-id" % n), "w") as f:
                f.write("%032x\n" % (0x5EED0000 + n))
        # Each PC in turn in one namespace: its table and machine-id in place, its name set, its report read.
        script = r'''
set -e
mount -t tmpfs none /sys/firmware
mkdir -p /sys/firmware/dmi/tables
for table in "$1"/PC-*.dmi; do
  pc=$(basename "$table" .dmi)
  cp "$table" /sys/firmware/dmi/tables/DMI
  mount --bind "$1/$pc.machine-id" /etc/machine-id
  hostname "$pc"
  "$2" report >"$3/$pc.json"
  umount /etc/machine-id
done
'''
        subprocess.run(["unshare", "-m", "--uts", "--propagation", "private", "sh", "-c", script, "sh", machines,
                        MVHWID, cls.reports], check=True, capture_output=True, timeout=120)
        key = os.path.join(cls.dir.name, "vendor")
        subprocess.run([LICENCE_TOOL, "keygen", "--out", key], check=True, capture_output=True, timeout=60)
        cls.out_dir = os.path.join(cls.dir.name, "licences")
        cls.issued = subprocess.run([LICENCE_TOOL, "issue", "--key", key + ".key", "--from", cls.reports,
                                     "--match", "tolerant", "--product", PRODUCT, "--customer", "Werkstatt Nord",
                                     "--email", "it@example.com", "--out-dir", cls.out_dir],
                                    capture_output=True, timeout=120)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_every_pc_reads_its_own_board(self):
        for n, uuid in enumerate(self.boards):
            with open(os.path.join(self.reports, "PC-%d.json" % n), encoding="utf-8") as f:
                report = json.load(f)
            with self.subTest(uuid=uuid):
                self.assertEqual(report["computer"], "PC-%d" % n)
                self.assertEqual(report["components"]["GUID"]["state"], "read")
                self.assertEqual(report["components"]["SYSUUID"]["state"],
                                 "read" if uuid == CONTROL_UUID else "shared")

    def test_no_tolerant_licence_for_a_shared_board_and_the_run_goes_on(self):
        out = self.issued.stdout.decode("utf-8")
        err = self.issued.stderr.decode("utf-8")
        self.assertEqual(self.issued.returncode, 1, out + err)
        lines = (out + err).splitlines()
        for n, uuid in enumerate(self.boards):
            with self.subTest(uuid=uuid):
                mine = [line for line in lines if re.search(r"\bPC-%d\.json\b" % n, line)]
                self.assertEqual(len(mine), 1, lines)
                if uuid == CONTROL_UUID:
                    self.assertNotIn("no tolerant licence", mine[0])
                else:
                    self.assertIn("no tolerant licence: the board's UUID is a firmware default that many boards "
                                  "share", mine[0])
        self.assertEqual(len(os.listdir(self.out_dir)), 1)


if __name__ == "__main__":
    if not can_make_machines():
        print("skipped: simulating machines needs root and unshare")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
