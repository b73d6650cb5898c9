#!/usr/bin/env python3
"""The desk's two tools over the folders it really gets: a mailbox of customers' exports, all under the
window's default name, and an IT department's share with a report and an export per PC, clones among
them. Each runs through mvhwid-licence issue (twice), mvhwid-check --duplicates and --customers.

desk_runs_test.py LICENCE_EXE CHECK_EXE [RUNNER]   (RUNNER: cmake/wine-run.sh for the Windows build)
"""
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

from desk_mail import NEXOLINK, TARNIX, export, hwid

LICENCE, CHECK = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
RUNNER = [os.path.abspath(p) for p in sys.argv[3:4]]
DEFAULT_NAME = "Morvane_J2534_HWID.mvhwid"


def report(hwid_, computer):
    digest = lambda what: {"state": "read", "digest": hashlib.sha256((what + hwid_).encode()).hexdigest()}
    return json.dumps({"hwid": hwid_, "components": {"GUID": digest("g"), "SYSUUID": digest("u"), "CPU": digest("c")},
                       "windows": "Windows 10.0 build 19045", "hypervisor": {"present": False, "vendor": None},
                       "system": {"manufacturer": "Example", "product": "Board"}, "computer": computer}).encode()


# Two customers' mails saved into a folder each, every export under the window's default name; one
# customer gave no contact details, one left the window's first product selected.
MAILBOX = {
    "mailbox/anna/" + DEFAULT_NAME: export(hwid("anna"), "Anna Berg", "anna@example.com"),
    "mailbox/carl/" + DEFAULT_NAME: export(hwid("carl"), "Carl Dahl", "carl@example.com"),
    "mailbox/nobody/" + DEFAULT_NAME: export(hwid("nobody")),
    "mailbox/dora/" + DEFAULT_NAME: export(hwid("dora"), "Dora Eck", "dora@example.com"),  # wants Tarnix
    "mailbox/eve/" + DEFAULT_NAME: export(hwid("eve"), "Eve Fink"),  # a name is enough
}

# The fleet recipe's share: each PC's report and export, named after the PC; PC-2's export in another
# case than its report says; PC-3 and PC-4 cloned from one disk image.
WERKSTATT = ("Werkstatt Nord", "it@werkstatt.example")
SHARE = {
    "share/PC-1.report.json": report(hwid("pc1"), "PC-1"),
    "share/PC-1.mvhwid": export(hwid("pc1"), *WERKSTATT),
    "share/PC-2.report.json": report(hwid("pc2"), "PC-2"),
    "share/pc-2.mvhwid": export(hwid("pc2"), *WERKSTATT),
    "share/PC-3.report.json": report(hwid("image"), "PC-3"),
    "share/PC-3.mvhwid": export(hwid("image"), *WERKSTATT),
    "share/PC-4.report.json": report(hwid("image"), "PC-4"),
    "share/PC-4.mvhwid": export(hwid("image"), *WERKSTATT),
}


class DeskRuns(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        for name, data in {**MAILBOX, **SHARE}.items():
            path = os.path.join(self.dir, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        code, _, err = self.run_tool(LICENCE, "keygen", "--out", "vendor")
        self.assertEqual(code, 0, err)

    def tearDown(self):
        self.tmp.cleanup()

    def run_tool(self, exe, *args):
        r = subprocess.run(RUNNER + [exe, *args], cwd=self.dir, capture_output=True, timeout=120)
        out, err = r.stdout.decode(), r.stderr.decode()
        return r.returncode, out.replace("\\", "/"), err.replace("\\", "/")

    def issue(self, *args):
        return self.run_tool(LICENCE, "issue", "--key", "vendor.key", *args)

    def licences(self, folder):
        return sorted(os.listdir(os.path.join(self.dir, folder)))

    def test_a_mailbox_gives_every_customer_a_licence_of_their_own_and_a_second_run_finds_them(self):
        code, out, err = self.issue("--from", "mailbox", "--out-dir", "licences-today")
        self.assertEqual(code, 1, err)
        self.assertEqual(self.licences("licences-today"), [
            "anna@example-com_nexolink-j2534-passthru_" + hwid("anna")[:16] + ".mvlicence",
            "carl@example-com_nexolink-j2534-passthru_" + hwid("carl")[:16] + ".mvlicence",
            "dora@example-com_nexolink-j2534-passthru_" + hwid("dora")[:16] + ".mvlicence",
            "eve-fink_nexolink-j2534-passthru_" + hwid("eve")[:16] + ".mvlicence",
        ])
        self.assertEqual(err, "mailbox/nobody/%s: no licence: no customer name or e-mail address: give --customer "
                              "and --email for this file\n" % DEFAULT_NAME)
        self.assertTrue(out.endswith("4 licences written, 0 already issued, 0 already handled, 1 file gave none\n"), out)
        # Eve is known by name alone: her licence names no address.
        code, out, _ = self.run_tool(LICENCE, "verify", "--pub", "vendor.pub", "licences-today/eve-fink_nexolink-"
                                     "j2534-passthru_" + hwid("eve")[:16] + ".mvlicence")
        self.assertEqual(code, 0, out)
        self.assertIn("\nCustomer: Eve Fink\nEmail: -\n", out)

        # The next day, after more mail: the old files are handled, without a word; the new one is written.
        with open(os.path.join(self.dir, "mailbox/anna/second.mvhwid"), "wb") as f:
            f.write(export(hwid("anna-laptop"), "Anna Berg", "ANNA@example.com"))
        code, out, err = self.issue("--from", "mailbox", "--out-dir", "licences-today")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out.count("\n"), 3, out)
        self.assertIn("\nsend to ANNA@example.com: licences-today/second_nexolink-j2534-passthru_", out)
        self.assertTrue(out.endswith("1 licence written, 0 already issued, 5 already handled, 0 files gave none\n"), out)

        # The desk corrects one customer by running issue on that file alone.
        code, out, err = self.issue("--from", "mailbox/dora/" + DEFAULT_NAME, "--product", TARNIX, "--out-dir",
                                    "licences-today")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("; product: the file says '%s', the licence holds '%s'" % (NEXOLINK, TARNIX), out)
        self.assertIn("dora@example-com_tarnix-j2534-passthru_", out)
        self.assertIn("; corrects ", out)
        self.assertEqual(self.licences("licences-today/superseded"),
                         ["dora@example-com_nexolink-j2534-passthru_" + hwid("dora")[:16] + ".mvlicence"])
        code, out, err = self.issue("--from", "mailbox/nobody/" + DEFAULT_NAME, "--customer", "Nobody Known",
                                    "--email", "nobody@example.com", "--out-dir", "licences-today")
        self.assertEqual((code, err), (0, ""))

        # The checker says why nobody's file gives no licence, and keeps its verdict.
        code, out, _ = self.run_tool(CHECK, "mailbox/nobody/" + DEFAULT_NAME)
        self.assertEqual(code, 0)
        self.assertIn(": valid: " + hwid("nobody") + "; note: no licence can be issued from it until the customer "
                      "is known", out)
        # Different customers under one default name are no duplicates.
        code, out, _ = self.run_tool(CHECK, "--duplicates", "mailbox")
        self.assertEqual((code, out), (0, "no HWID appears under two computers or customers\n"))
        # Each customer with their PCs: Anna's two, whatever the case of her address.
        code, out, _ = self.run_tool(CHECK, "--customers", "--json", "mailbox")
        customers = {c["email"].lower() or "/".join(c["names"]): sorted(h["hwid"] for h in c["hwids"]) for c in map(json.loads, out.splitlines())}
        self.maxDiff = None
        self.assertEqual(customers, {"anna@example.com": sorted([hwid("anna"), hwid("anna-laptop")]),
                                     "carl@example.com": [hwid("carl")], "dora@example.com": [hwid("dora")],
                                     "Eve Fink": [hwid("eve")], "": [hwid("nobody")]})

    def test_a_fleet_share_gives_one_licence_per_pc_and_none_to_clones(self):
        code, out, err = self.issue("--from", "share", "--match", "tolerant", "--out-dir", "licences")
        self.assertEqual(code, 1, err)
        self.assertEqual(self.licences("licences"), [
            "pc-1_nexolink-j2534-passthru_" + hwid("pc1")[:16] + ".mvlicence",
            "pc-2_nexolink-j2534-passthru_" + hwid("pc2")[:16] + ".mvlicence",
        ])
        # Issued from each PC's report, with its export named on the same line.
        self.assertIn("share/PC-2.report.json: wrote licences/pc-2_nexolink-j2534-passthru_%s.mvlicence (tolerant, "
                      "HWID %s); with share/pc-2.mvhwid\n" % (hwid("pc2")[:16], hwid("pc2")), out)
        self.assertEqual(err.count("\n"), 1, err)
        self.assertRegex(err, "PC-3.*PC-4.*: no licence: HWID %s is under 2 computers: a disk image copied"
                         % hwid("image"))
        self.assertTrue(out.endswith("2 licences written, 0 already issued, 0 already handled, 4 files gave none\n"), out)

        # Over the folder again the files are handled, whatever the options: the desk names a file to decide.
        code, out, err = self.issue("--from", "share", "--match", "tolerant", "--out-dir", "licences",
                                    "--allow-clones")
        self.assertEqual((code, out, err), (0, "0 licences written, 0 already issued, 8 already handled, 0 files gave "
                                               "none\n", ""))
        clone = ["--match", "tolerant", "--out-dir", "licences", "--product", NEXOLINK, "--customer", WERKSTATT[0],
                 "--email", WERKSTATT[1]]
        code, out, err = self.issue("--from", "share/PC-3.report.json", *clone, "--allow-clones")
        self.assertEqual((code, err), (0, ""))
        # PC-4 is a clone of a licensed PC, known from the ledger alone.
        code, out, err = self.issue("--from", "share/PC-4.report.json", *clone)
        self.assertEqual(code, 1)
        self.assertIn("is licensed already to 'Werkstatt Nord' for computer 'PC-3' by ", err)
        code, out, err = self.issue("--from", "share/PC-4.report.json", *clone, "--allow-clones")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("; clones allowed: the HWID is licensed also to 'Werkstatt Nord' for computer 'PC-3'", out)
        self.assertEqual(len(self.licences("licences")), 4)

        # The checker shows the clones alone, and each PC's report under its export's customer.
        code, out, _ = self.run_tool(CHECK, "--duplicates", "share")
        self.assertEqual(code, 0)
        self.assertEqual(re.findall(r"^([0-9a-f]{64}): (\d+) files, (.*)$", out, re.M),
                         [(hwid("image"), "4", "2 computers: a disk image copied without giving each copy its own "
                           "identity; each copy needs its own identity (sysprep /generalize before cloning), then "
                           "a new export")])
        code, out, _ = self.run_tool(CHECK, "--all", "--duplicates", "share")
        self.assertEqual(len(re.findall(r"^[0-9a-f]{64}: ", out, re.M)), 3, out)
        code, out, _ = self.run_tool(CHECK, "--customers", "--json", "share")
        customers = [json.loads(line) for line in out.splitlines()]
        self.assertEqual([c["email"] for c in customers], [WERKSTATT[1]])
        self.assertEqual(sum(len(h["files"]) for h in customers[0]["hwids"]), len(SHARE))

    def test_renew_gives_a_new_last_day_and_refuses_a_changed_or_foreign_licence(self):
        code, out, err = self.issue("--from", "share/PC-1.report.json", "--product", NEXOLINK, "--customer",
                                    WERKSTATT[0], "--email", WERKSTATT[1], "--out", "old.mvlicence", "--expires",
                                    "2027-01-31", "--feature", "flash")
        self.assertEqual((code, err), (0, ""), out)
        code, out, err = self.run_tool(LICENCE, "renew", "--key", "vendor.key", "--from", "old.mvlicence",
                                       "--expires", "2028-02-29", "--out", "new.mvlicence")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("old.mvlicence: renewed as new.mvlicence (last day 2028-02-29)", out)
        code, shown, _ = self.run_tool(LICENCE, "verify", "--pub", "vendor.pub", "new.mvlicence", "--machine",
                                       "share/PC-1.report.json")
        self.assertEqual(code, 0, shown)
        self.assertIn("Expires: 2028-02-29\n", shown)
        self.assertIn("Features: flash\n", shown)
        # The old licence made room, and the ledger knows it is no longer current.
        self.assertEqual(self.licences("superseded"), ["old.mvlicence"])
        code, _, err = self.run_tool(LICENCE, "renew", "--key", "vendor.key", "--from", "superseded/old.mvlicence",
                                     "--expires", "2029-01-31", "--out", "newer.mvlicence")
        self.assertEqual(code, 1)
        self.assertIn("superseded/old.mvlicence: not renewed: the ledger has it superseded by ", err)
        # Never replaced; a renewal that cannot be written leaves the licence in its place.
        with open(os.path.join(self.dir, "taken.mvlicence"), "wb") as f:
            f.write(b"the desk's notes")
        code, _, err = self.run_tool(LICENCE, "renew", "--key", "vendor.key", "--from", "new.mvlicence",
                                     "--expires", "2029-01-31", "--out", "taken.mvlicence")
        self.assertEqual(code, 1)
        self.assertIn("already exists", err)
        self.assertTrue(os.path.exists(os.path.join(self.dir, "new.mvlicence")))

        with open(os.path.join(self.dir, "superseded/old.mvlicence"), "rb") as f:
            old = f.read()
        with open(os.path.join(self.dir, "tampered.mvlicence"), "wb") as f:
            f.write(old.replace(b"Expires=2027-01-31", b"Expires=2099-01-31"))
        code, out, err = self.run_tool(LICENCE, "renew", "--key", "vendor.key", "--from", "tampered.mvlicence",
                                       "--expires", "2028-01-31", "--out", "from-tampered.mvlicence")
        self.assertEqual((code, out), (1, ""))
        self.assertIn("tampered.mvlicence: not renewed: bad signature", err)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "from-tampered.mvlicence")))

        # After a key change, the old licence is checked with the old public key.
        code, _, err = self.run_tool(LICENCE, "keygen", "--out", "vendor2")
        self.assertEqual(code, 0, err)
        renew = ["renew", "--key", "vendor2.key", "--from", "superseded/old.mvlicence", "--expires", "never", "--out",
                 "moved.mvlicence"]
        code, _, err = self.run_tool(LICENCE, *renew)
        self.assertEqual(code, 1)
        self.assertIn("other key", err)
        self.assertIn("--old-pub", err)
        code, _, err = self.run_tool(LICENCE, *renew, "--old-pub", "vendor.pub")
        self.assertEqual((code, err), (0, ""))
        code, _, err = self.run_tool(LICENCE, "verify", "--pub", "vendor2.pub", "moved.mvlicence")
        self.assertEqual((code, err), (0, ""))

    def test_test_licences_for_the_vendors_own_dialogs(self):
        code, out, err = self.issue("--from", "share/PC-1.report.json", "--product", NEXOLINK, "--customer",
                                    WERKSTATT[0], "--email", WERKSTATT[1], "--out", "expired.mvlicence",
                                    "--expires", "2020-01-31", "--allow-past")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("; for testing: its last day is past", out)
        code, out, _ = self.run_tool(LICENCE, "verify", "--pub", "vendor.pub", "expired.mvlicence", "--machine",
                                     "share/PC-1.report.json")
        self.assertEqual(code, 1)
        self.assertIn(": expired\n", out)
        code, out, err = self.issue("--from", "share/PC-1.report.json", "--product", NEXOLINK, "--customer",
                                    WERKSTATT[0], "--email", WERKSTATT[1], "--out", "future.mvlicence",
                                    "--issued", "2099-01-01T00:00:00Z")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("; for testing: issued 2099-01-01T00:00:00Z by --issued", out)
        code, out, _ = self.run_tool(LICENCE, "verify", "--pub", "vendor.pub", "future.mvlicence", "--machine",
                                     "share/PC-1.report.json")
        self.assertEqual(code, 1)
        self.assertIn(": issued in the future\n", out)
        # A test licence is never taken for the customer's own, already issued.
        code, out, err = self.issue("--from", "share/PC-1.report.json", "--product", NEXOLINK, "--customer",
                                    WERKSTATT[0], "--email", WERKSTATT[1], "--out", "future.mvlicence")
        self.assertEqual(code, 1)
        self.assertIn("cannot write 'future.mvlicence': it already exists with another licence", err)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
