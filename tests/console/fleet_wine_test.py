#!/usr/bin/env python3
"""The fleet recipe as IT staff run it: four PCs, each a Wine prefix with its own computer name and
MachineGuid (two of them clones of one disk image), write their report and export to one share with
docs/fleet/collect-hwid.cmd, the customer's details in a details.txt that Notepad saved as UTF-8 with an
accented name; one writes its report through PowerShell 5.1's > (UTF-16) instead, and its export with the
shipped example details. The checker then turns the share into one CSV row per file and names the clones.

fleet_wine_test.py MVHWID_EXE CHECKER_EXE WINE_RUN COLLECT_CMD
"""
import csv
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

MVHWID, CHECKER, RUNNER, COLLECT = (os.path.abspath(p) for p in sys.argv[1:5])
EXAMPLE_DETAILS = os.path.join(os.path.dirname(COLLECT), "details.txt")
ACCENTED = "Autohaus M\u00fcller & S\u00f6hne"
# As Notepad saves UTF-8: a byte-order mark and CR LF.
DETAILS = ("\ufeffProduct=Tarnix J2534 PassThru\r\nName=" + ACCENTED +
           "\r\nEmail=it@example.com\r\nPhone=+49 30 1234\r\n").encode("utf-8")
# The recipe as it was, with the details typed into it in Notepad (UTF-8), as the control for the above.
TYPED_DETAILS = ('--product "Tarnix J2534 PassThru" --name "' + ACCENTED +
                 '" --email it@example.com --phone "+49 30 1234"').encode("utf-8")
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
        with open(os.path.join(deploy, "details.txt"), "wb") as f:
            f.write(DETAILS)
        with open(COLLECT, "rb") as f:
            recipe = f.read()
        typed = recipe.replace(b'--details "%~dp0details.txt"', TYPED_DETAILS)
        cls.recipe_reads_details = typed != recipe
        with open(os.path.join(deploy, "typed.cmd"), "wb") as f:
            f.write(typed)
        cls.typed = os.path.join(cls.dir.name, "typed")
        os.makedirs(cls.typed)
        cls.hwids = {}
        for name, guid, how in PCS:
            prefix = os.path.join(cls.dir.name, "prefix-" + name)
            # The computer's own name, as Wine takes it from the host name when its server starts.
            env = dict(os.environ, HWID_WINEPREFIX=prefix, WINEPREFIX=prefix, SHARE="S:")
            # Console programs only: no X display, whose authority is bound to the host's real name.
            env.pop("DISPLAY", None)

            def wine(*args, stdout=subprocess.DEVNULL, share="S:"):
                done = subprocess.run(["unshare", "--uts", "sh", "-c", 'hostname "$0" && exec "$@"', name, RUNNER,
                                       *args], env=dict(env, SHARE=share), stdout=stdout, stderr=subprocess.PIPE,
                                      timeout=240)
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
                     "--details", windows(EXAMPLE_DETAILS))
            if name == "PC-2" and cls.recipe_reads_details:
                wine("cmd", "/c", windows(os.path.join(deploy, "typed.cmd")), share=windows(cls.typed))
            subprocess.run(["wineserver", "-k"], env=env, timeout=60)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def check(self, *args):
        done = subprocess.run([RUNNER, CHECKER, *args, windows(self.share)], capture_output=True, timeout=240)
        return done.returncode, done.stdout.decode("utf-8")

    def expected_export(self, name, details):
        """The export's bytes as the PC must write them: its Created line is the one thing not known."""
        with open(os.path.join(self.share, name + ".report.json"), "rb") as f:
            report = f.read()
        windows_version = json.loads(report.decode("utf-16" if report.startswith(b"\xff\xfe") else "utf-8"))["windows"]
        with open(os.path.join(self.share, name + ".mvhwid"), "rb") as f:
            written = f.read()
        created = re.search(rb"\r\nCreated=(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)\r\n$", written)
        self.assertIsNotNone(created, written)
        return written, (b"Format=MVX-HWID-1\r\n" + details + b"HWID=" + self.hwids[name].encode() + b"\r\nWindows=" +
                         windows_version.encode() + b"\r\nCreated=" + created.group(1) + b"\r\n")

    def test_accented_details_from_the_details_file_arrive_exactly(self):
        details = DETAILS[len("\ufeff".encode()):]
        for name, _, how in PCS:
            with self.subTest(name=name):
                if how == "cmd":
                    self.assertEqual(*self.expected_export(name, details))
                else:
                    self.assertEqual(*self.expected_export(name, b"Product=Tarnix J2534 PassThru\r\n"
                                                                 b"Name=Werkstatt Nord\r\nEmail=it@example.com\r\n"
                                                                 b"Phone=+49 30 1234\r\n"))

    def test_details_typed_into_the_batch_file_arrive_garbled(self):
        # What the details file is for: Wine's cmd, like Windows 7's, reads the batch file in the OEM code page.
        self.assertTrue(self.recipe_reads_details, "the recipe does not name %~dp0details.txt")
        with open(os.path.join(self.typed, "PC-2.mvhwid"), "rb") as f:
            name = f.read().split(b"\r\n")[2]
        self.assertTrue(name.startswith(b"Name=Autohaus M"), name)
        self.assertNotEqual(name, b"Name=" + ACCENTED.encode("utf-8"))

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
        self.assertIn(self.hwids["PC-1"] + ": 4 files, 2 computers: a disk image copied", out)
        lines = out.splitlines()
        start = next(i for i, line in enumerate(lines) if line.startswith(self.hwids["PC-1"]))
        group = lines[start + 1:start + 5]
        self.assertTrue(all(line.startswith("  ") for line in group), out)
        self.assertEqual(sorted(line.split("computer ")[1].split()[0] for line in group),
                         ["PC-1", "PC-1", "PC-3", "PC-3"])
        # A PC's report beside its export needs nothing of the desk: listed only when it asks for all.
        for name in ("PC-2", "PC-4"):
            self.assertNotIn(self.hwids[name], out)
        code, out = self.check("--duplicates", "--all")
        for name in ("PC-2", "PC-4"):
            self.assertIn(self.hwids[name] + ": 2 files, one computer, sent 2 times", out)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
