#!/usr/bin/env python3
"""The fleet recipe as IT staff run it: four PCs, each a Wine prefix with its own computer name and
MachineGuid (two of them clones of one disk image), write their report and export to one share with
docs/fleet/collect-hwid.cmd; one writes its report through PowerShell 5.1's > (UTF-16) instead. The
checker then turns the share into one CSV row per file and names the clones.

fleet_wine_test.py MVHWID_EXE CHECKER_EXE WINE_RUN COLLECT_CMD
"""
import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

MVHWID, CHECKER, RUNNER, COLLECT = (os.path.abspath(p) for p in sys.argv[1:5])
CLONED = "4d3c2b1a-0000-4000-8000-00000000c10e"
PCS = [  # computer name, MachineGuid, how its report reaches the share
    ("PC-1", CLONED, "cmd"),
    ("PC-2", "0b7e9e0c-2f6a-4f27-9a51-5d1c3b2a7e01", "cmd"),
    ("PC-3", CLONED, "cmd"),
    ("PC-4", "9c8b7a65-4321-4fed-8cba-987654321000", "powershell"),
]


def windows(path):
    return "Z:" + path.replace("/", "\\")


class Fleet(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.share = os.path.join(cls.dir.name, "share")
        deploy = os.path.join(cls.dir.name, "deploy")
        os.makedirs(cls.share)
        os.makedirs(deploy)
        shutil.copy(MVHWID, os.path.join(deploy, "mvhwid.exe"))
        shutil.copy(COLLECT, os.path.join(deploy, "collect-hwid.cmd"))
        cls.hwids = {}
        for name, guid, how in PCS:
            prefix = os.path.join(cls.dir.name, "prefix-" + name)
            # The computer's own name, as Wine takes it from the host name when its server starts.
            env = dict(os.environ, HWID_WINEPREFIX=prefix, WINEPREFIX=prefix, SHARE="S:")
            # Console programs only: no X display, whose authority is bound to the host's real name.
            env.pop("DISPLAY", None)

            def wine(*args, stdout=subprocess.DEVNULL):
                done = subprocess.run(["unshare", "--uts", "sh", "-c", 'hostname "$0" && exec "$@"', name, RUNNER,
                                       *args], env=env, stdout=stdout, stderr=subprocess.PIPE, timeout=240)
                if done.returncode != 0:
                    raise AssertionError("%s: %s failed (%d): %s %s" % (name, args, done.returncode, done.stdout,
                                                                       done.stderr))
                return done.stdout

            wine("reg", "add", r"HKLM\SOFTWARE\Microsoft\Cryptography", "/v", "MachineGuid", "/t", "REG_SZ", "/d",
                 guid, "/f", "/reg:64")
            os.symlink(cls.share, os.path.join(prefix, "dosdevices", "s:"))
            cls.hwids[name] = wine(windows(os.path.join(deploy, "mvhwid.exe")), stdout=subprocess.PIPE).decode().strip()
            if how == "cmd":
                wine("cmd", "/c", windows(os.path.join(deploy, "collect-hwid.cmd")))
            else:
                report = wine(windows(os.path.join(deploy, "mvhwid.exe")), "report", stdout=subprocess.PIPE)
                with open(os.path.join(cls.share, name + ".report.json"), "wb") as f:
                    f.write(b"\xff\xfe" + report.decode().replace("\n", "\r\n").encode("utf-16-le"))
                wine(windows(os.path.join(deploy, "mvhwid.exe")), "export", "--out", "S:\\" + name + ".mvhwid",
                     "--name", "Werkstatt Nord", "--email", "it@example.com")
            subprocess.run(["wineserver", "-k"], env=env, timeout=60)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def check(self, *args):
        done = subprocess.run([RUNNER, CHECKER, *args, windows(self.share)], capture_output=True, timeout=240)
        return done.returncode, done.stdout.decode("utf-8")

    def test_the_clones_share_an_hwid_and_the_others_do_not(self):
        self.assertEqual(self.hwids["PC-1"], self.hwids["PC-3"])
        self.assertEqual(len(set(self.hwids.values())), 3)

    def test_one_csv_row_per_file_with_its_computer_and_hwid(self):
        code, out = self.check("--csv")
        self.assertEqual(code, 0, out)
        rows = list(csv.DictReader(io.StringIO(out, newline="")))
        seen = sorted((row["computer"], row["kind"], row["verdict"], row["hwid"]) for row in rows)
        expected = sorted([(name, "export", "valid", self.hwids[name]) for name, _, _ in PCS] +
                          [(name, "report", "readable" if how == "powershell" else "valid", self.hwids[name])
                           for name, _, how in PCS])
        self.assertEqual(seen, expected)

    def test_duplicates_name_the_cloned_pair_as_one_customers_pcs(self):
        code, out = self.check("--duplicates")
        self.assertEqual(code, 0, out)
        self.assertIn(self.hwids["PC-1"] + ": 4 files, 2 computers of one customer: a disk image cloned", out)
        lines = out.splitlines()
        start = next(i for i, line in enumerate(lines) if line.startswith(self.hwids["PC-1"]))
        group = lines[start + 1:start + 5]
        self.assertTrue(all(line.startswith("  ") for line in group), out)
        self.assertEqual(sorted(line.split("computer ")[1].split()[0] for line in group),
                         ["PC-1", "PC-1", "PC-3", "PC-3"])
        for name in ("PC-2", "PC-4"):
            self.assertIn(self.hwids[name] + ": 2 files, one computer, sent 2 times", out)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
