#!/usr/bin/env python3
"""The fleet recipe as IT staff run it: four PCs, each a Wine prefix with its own computer name and
MachineGuid (two of them clones of one disk image), write their report and export to one share with
docs/fleet/collect-hwid.cmd, the customer's details in a details.txt that Notepad saved as UTF-8 with an
accented name; one writes its report through PowerShell 5.1's > (UTF-16) instead. The checker then turns
the share into one CSV row per file and names the clones. A fifth PC runs the recipe into a share that its
details file names, a folder with accents and '&' in its path whose last folder does not exist yet: with
details.txt as shipped, filled in, and with a product that is none of the rows; then into a server's share
that cannot be reached, and with details.txt as shipped and no share at all, where the PC keeps the run's
record in the folder that the IT staff's page names.

fleet_wine_test.py MVHWID_EXE CHECKER_EXE WINE_RUN COLLECT_CMD LICENCE_EXE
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

MVHWID, CHECKER, RUNNER, COLLECT, LICENCE = (os.path.abspath(p) for p in sys.argv[1:6])
EXAMPLE_DETAILS = os.path.join(os.path.dirname(COLLECT), "details.txt")
IT_STAFF_PAGES = [os.path.join(os.path.dirname(os.path.dirname(COLLECT)), page) for page in ("it-staff.md",
                                                                                             "it-staff.txt")]
# Where a PC keeps the record that the share cannot take: the IT staff's pages name it.
ON_THE_PC = "C:\\ProgramData\\Morvane\\HWID"
ACCENTED = "Autohaus M\u00fcller & S\u00f6hne"
# As Notepad saves UTF-8: a byte-order mark and CR LF.
DETAILS = ("\ufeffProduct=Tarnix J2534 PassThru\r\nName=" + ACCENTED +
           "\r\nEmail=it@example.com\r\nPhone=+49 30 1234\r\n").encode("utf-8")
# The recipe with the details typed into it in Notepad (UTF-8), as the control for the above.
TYPED_DETAILS = ('--out "%SHARE%\\%COMPUTERNAME%.mvhwid" --product "Tarnix J2534 PassThru" --name "' + ACCENTED +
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


def parts(record):
    """The record's parts, each as today's record reads: (command, what follows its Command= line)."""
    found = []
    for part in record.split("\r\n\r\n"):
        part += "" if part.endswith("\r\n") else "\r\n"
        match = re.fullmatch(r"Time=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\r\nVersion=mvhwid [0-9.]+\r\n"
                             r"Command=(export|report)\r\n((?:(?:File|HWID|Error)=[^\r\n]*\r\n)+)", part)
        if match is None:
            raise AssertionError("not a part of the record: %r" % part)
        found.append(match.groups())
    return found


def pc(name, prefix, env):
    """Runs Windows programs as the PC NAME: its own prefix, and the computer's name that Wine takes from
    the host name when its server starts."""
    env = dict(env, HWID_WINEPREFIX=prefix, WINEPREFIX=prefix)
    # Console programs only: no X display, whose authority is bound to the host's real name.
    env.pop("DISPLAY", None)

    def wine(*args, stdout=subprocess.DEVNULL, check=True, **changes):
        done = subprocess.run(["unshare", "--uts", "sh", "-c", 'hostname "$0" && exec "$@"', name, RUNNER,
                               *args], env=dict(env, **changes), stdout=stdout, stderr=subprocess.PIPE, timeout=240)
        if check and done.returncode != 0:
            raise AssertionError("%s: %s failed (%d): %s %s" % (name, args, done.returncode, done.stdout, done.stderr))
        return done.stdout if check else done

    return wine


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
        # The typed recipe names no details file, so keeps no record: its export starts none.
        typed = recipe.replace(b'--details "%~dp0details.txt" --new-record', TYPED_DETAILS, 1)
        cls.recipe_reads_details = typed != recipe
        with open(os.path.join(deploy, "typed.cmd"), "wb") as f:
            f.write(typed)
        cls.typed = os.path.join(cls.dir.name, "typed")
        os.makedirs(cls.typed)
        cls.hwids = {}
        for name, guid, how in PCS:
            prefix = os.path.join(cls.dir.name, "prefix-" + name)
            wine = pc(name, prefix, dict(os.environ, SHARE="S:"))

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
                     "--details", windows(os.path.join(deploy, "details.txt")))
            if name == "PC-2" and cls.recipe_reads_details:
                wine("cmd", "/c", windows(os.path.join(deploy, "typed.cmd")), SHARE=windows(cls.typed))
            subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix), timeout=60)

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
                self.assertEqual(*self.expected_export(name, details))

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

    def test_each_recipe_run_leaves_its_record_which_the_checker_passes_by(self):
        for name, _, how in PCS:
            if how == "cmd":
                with open(os.path.join(self.share, name + ".collect.log"), encoding="utf-8", newline="") as f:
                    self.assertEqual(parts(f.read()), [("export", "File=%s.mvhwid\r\nHWID=%s\r\n" % (name, self.hwids[name])),
                                                       ("report", "File=%s.report.json\r\nHWID=%s\r\n"
                                                        % (name, self.hwids[name]))])
        code, out = self.check("--csv")
        self.assertNotIn("collect.log", out)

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


class ShareFromTheDetailsFile(unittest.TestCase):
    """The recipe as shipped, run by a PC whose details file names the share: nothing in it to edit."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        # The customer's folder is there; the share's own folder in it is not yet.
        cls.share = os.path.join(cls.dir.name, "M\u00fcller & S\u00f6hne", "HWID Sammlung")
        cls.deploy = os.path.join(cls.dir.name, "deploy")
        os.makedirs(os.path.dirname(cls.share))
        os.makedirs(cls.deploy)
        shutil.copy(MVHWID, os.path.join(cls.deploy, "mvhwid.exe"))
        shutil.copy(COLLECT, os.path.join(cls.deploy, "collect-hwid.cmd"))
        with open(EXAMPLE_DETAILS, "rb") as f:
            cls.shipped = f.read()
        env = dict(os.environ)
        env.pop("SHARE", None)
        cls.prefix = os.path.join(cls.dir.name, "prefix")
        cls.wine = staticmethod(pc("PC-5", cls.prefix, env))
        cls.hwid = cls.wine(windows(os.path.join(cls.deploy, "mvhwid.exe")), stdout=subprocess.PIPE).decode().strip()

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=cls.prefix), timeout=60)
        cls.dir.cleanup()

    def run_recipe(self, share=None, **values):
        """details.txt as shipped, with VALUES written after the keys named, and SHARE (the share's path by
        default, "" for none); the recipe's exit code and what it printed."""
        details = self.shipped
        share = windows(self.share) if share is None else share
        for key, value in dict(values, Share=share).items():
            details = details.replace(("\r\n%s=\r\n" % key).encode(), ("\r\n%s=%s\r\n" % (key, value)).encode())
        with open(os.path.join(self.deploy, "details.txt"), "wb") as f:
            f.write(details)
        done = self.wine("cmd", "/c", windows(os.path.join(self.deploy, "collect-hwid.cmd")), check=False)
        return done.returncode, done.stderr.decode("utf-8", "replace")

    def record(self):
        with open(os.path.join(self.share, "PC-5.collect.log"), encoding="utf-8", newline="") as f:
            return f.read()

    def record_on_the_pc(self):
        path = os.path.join(self.prefix, "drive_c", *ON_THE_PC.split("\\")[1:], "PC-5.collect.log")
        with open(path, encoding="utf-8", newline="") as f:
            record = f.read()
        os.remove(path)
        return record

    def test_shipped_filled_in_and_refused_into_a_share_whose_last_folder_is_made(self):
        shown = "'%s'" % windows(os.path.join(self.deploy, "details.txt"))
        # As shipped but for the share: the folder made, and nothing there but the record, saying why.
        self.assertNotEqual(self.run_recipe()[0], 0)
        self.assertEqual(os.listdir(self.share), ["PC-5.collect.log"])
        self.assertEqual(parts(self.record()), [("export", "Error=%s: Product= has no value; write one of the "
                                                 "products: 'Nexolink J2534 PassThru', 'ORV4820 J2534 PassThru', "
                                                 "'Tarnix J2534 PassThru'\r\n" % shown)])
        # Filled in, a blank after the name: both files, the name exact, and the run's record with both
        # commands' results in the order run.
        code, printed = self.run_recipe(Product="Tarnix J2534 PassThru", Name=ACCENTED + " ", Email="it@example.com")
        self.assertEqual((code, printed), (0, ""), self.record())
        self.assertEqual(sorted(os.listdir(self.share)), ["PC-5.collect.log", "PC-5.mvhwid", "PC-5.report.json"])
        with open(os.path.join(self.share, "PC-5.mvhwid"), "rb") as f:
            self.assertIn(b"\r\nProduct=Tarnix J2534 PassThru\r\nName=" + ACCENTED.encode() +
                          b"\r\nEmail=it@example.com\r\nPhone=\r\nHWID=" + self.hwid.encode() + b"\r\n", f.read())
        self.assertEqual(parts(self.record()), [("export", "File=PC-5.mvhwid\r\nHWID=%s\r\n" % self.hwid),
                                                ("report", "File=PC-5.report.json\r\nHWID=%s\r\n" % self.hwid)])
        # The report carries the file's details as its request: the desk licenses it with no option typed.
        desk = os.path.join(self.dir.name, "desk")
        for args in (["keygen", "--out", windows(desk)],
                     ["issue", "--key", windows(desk + ".key"), "--from", windows(os.path.join(self.share,
                      "PC-5.report.json")), "--out", windows(desk + ".mvlicence")]):
            done = subprocess.run([RUNNER, LICENCE, *args], capture_output=True, timeout=240)
            self.assertEqual(done.returncode, 0, done.stderr)
        with open(desk + ".mvlicence", "rb") as f:
            self.assertIn(("Product=Tarnix J2534 PassThru\r\nCustomer=%s\r\nEmail=it@example.com\r\n" %
                           ACCENTED).encode(), f.read())
        # A product that is none of the rows: the next run's record alone, naming the error and its line.
        self.assertNotEqual(self.run_recipe(Product="Tarnix", Name="Anna")[0], 0)
        self.assertEqual(parts(self.record()), [("export", "Error=%s line 9: unknown product 'Tarnix'; the products "
                                                 "are 'Nexolink J2534 PassThru', 'ORV4820 J2534 PassThru', 'Tarnix "
                                                 "J2534 PassThru'\r\n" % shown)])
        # The desk's tool passes the record by: only the export and the report are rows.
        done = subprocess.run([RUNNER, CHECKER, "--csv", windows(self.share)], capture_output=True, timeout=240)
        rows = list(csv.DictReader(io.StringIO(done.stdout.decode("utf-8"), newline="")))
        self.assertEqual(sorted(row["kind"] for row in rows), ["export", "report"], done.stdout)

    def test_the_pc_keeps_the_record_where_the_page_says_when_no_share_takes_it(self):
        for page in IT_STAFF_PAGES:
            with open(page, encoding="utf-8") as f:
                self.assertIn(ON_THE_PC, f.read(), page)
        shown = "'%s'" % windows(os.path.join(self.deploy, "details.txt"))
        where = "mvhwid: this run's record is on this PC, in '%s\\PC-5.collect.log'\n" % ON_THE_PC
        filled = {"Product": "Tarnix J2534 PassThru", "Name": ACCENTED}
        for situation, share, values, error in [
                ("a server that cannot be reached", "\\\\nosuchserver\\hwid", filled,
                 "cannot write '\\\\nosuchserver\\hwid\\PC-5.mvhwid': the server share '\\\\nosuchserver\\hwid' "
                 "cannot be reached"),
                ("the shipped recipe unfilled", "", {},
                 "%s: Product= has no value; write one of the products: 'Nexolink J2534 PassThru', 'ORV4820 "
                 "J2534 PassThru', 'Tarnix J2534 PassThru'" % shown)]:
            with self.subTest(situation):
                code, printed = self.run_recipe(share, **values)
                self.assertNotEqual(code, 0)
                self.assertTrue(printed.startswith("mvhwid: " + error), printed)
                self.assertTrue(printed.endswith(where), printed)
                [(command, lines)] = parts(self.record_on_the_pc())
                self.assertEqual(command, "export")
                self.assertTrue(lines.startswith("Error=" + error), lines)
                self.assertEqual(lines.count("\r\n"), 1, lines)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
