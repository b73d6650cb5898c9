#!/usr/bin/env python3
"""The vendor's package used as its README tells the desk: every command the README shows, in its order,
typed in the unpacked package's folder and run by the package's own mvhwid-licence.exe and mvhwid-check.exe
under Wine. The folder holds what the README names: the package's sample.mvhwid as PC-7.mvhwid, a mailbox
with an export that the build's mvhwid.exe wrote on this Wine machine, a report of Anna's PC WS-2 and one
of PC-7 today. The commands are read from the README, so the README is the text tested; each is checked for
what the README says it does, and a failure names the README's section and command.

vendor_readme_wine_test.py PACKAGE_DIR MVHWID_EXE WINE_RUN   (PACKAGE_DIR: the files of the vendor zip)
"""
import datetime
import glob
import hashlib
import json
import ntpath
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

PACKAGE, MVHWID, RUNNER = (os.path.abspath(p) for p in sys.argv[1:4])
PROGRAMS = {"mvhwid-licence": "mvhwid-licence.exe", "mvhwid-check": "mvhwid-check.exe"}
WS2_HWID = hashlib.sha256(b"WS-2").hexdigest()
WS3_HWID = hashlib.sha256(b"WS-3").hexdigest()
# The README's dates are a few years ahead; once the first of them comes near, the test moves them all by
# whole years, as a desk would type them then, so that the steps still ask for a future day.
YEARS_LATER = max(0, datetime.date.today().year + 1 - 2030)


def later(text):
    """TEXT with each YYYY-MM-DD moved YEARS_LATER years on."""
    return re.sub(r"\b(\d{4})(-\d\d-\d\d)\b", lambda m: "%d%s" % (int(m.group(1)) + YEARS_LATER, m.group(2)), text)


def readme_commands(text):
    """(section, command) for each command line the README indents, joined over cmd's ^ line ends."""
    commands, section, command = [], "", None
    for line in text.splitlines():
        if re.match(r"^\d+\. ", line):
            section = line
        if command is not None:
            command += " " + line.strip()
        elif line.startswith("    mvhwid-"):
            command = line.strip()
        else:
            continue
        if command.endswith(" ^"):
            command = command[:-2]
        else:
            commands.append((section, command))
            command = None
    return commands


def arguments(command):
    """The words cmd passes: double quotes group, a backslash is a path's."""
    lexer = shlex.shlex(command, posix=True)
    lexer.whitespace_split = True
    lexer.escape = ""
    lexer.quotes = '"'
    return list(lexer)


def report(hwid, computer, seed):
    component = lambda name: {"state": "read", "digest": hashlib.sha256((seed + name).encode()).hexdigest()}
    return json.dumps({"hwid": hwid, "components": {name: component(name) for name in ("GUID", "SYSUUID", "CPU")},
                       "windows": "Windows 10.0 build 19045", "hypervisor": {"present": False, "vendor": None},
                       "system": {"manufacturer": "Example", "product": "Board"}, "computer": computer},
                      indent=2).encode()


def kind(words):
    """Which of the README's steps a command is, by what it does and to what."""
    program, verb = words[0], words[1]
    if program == "mvhwid-check":
        return "check " + words[-1]
    if verb == "issue":
        return "issue " + words[words.index("--from") + 1]
    if verb == "verify":
        return "verify --machine" if "--machine" in words else "verify"
    if verb == "renew":
        return "renew --dry-run" if "--dry-run" in words else "renew"
    if verb == "ledger":
        return "ledger " + words[2]
    return verb


class VendorReadme(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        # The zip unpacked: its files, as its checksums say.
        cls.dir = os.path.join(cls.tmp.name, "vendor")
        shutil.copytree(PACKAGE, cls.dir)
        subprocess.run(["sha256sum", "--quiet", "-c", "SHA256SUMS"], cwd=cls.dir, check=True)
        with open(os.path.join(cls.dir, "README.txt"), encoding="ascii") as f:
            cls.readme = f.read()
        shutil.copy(os.path.join(cls.dir, "sample.mvhwid"), os.path.join(cls.dir, "PC-7.mvhwid"))
        with open(os.path.join(cls.dir, "PC-7.mvhwid"), encoding="utf-8", newline="") as f:
            cls.pc7_hwid = re.search(r"^HWID=([0-9a-f]{64})\r$", f.read(), re.M).group(1)
        cls.pc7_licence = "pc-7_nexolink-j2534-passthru_%s.mvlicence" % cls.pc7_hwid[:16]
        # A mail from Bert, as every mail's export is named: written by mvhwid.exe on this machine.
        os.makedirs(os.path.join(cls.dir, "mailbox"))
        done = subprocess.run([RUNNER, MVHWID, "export", "--out", r"mailbox\Morvane_J2534_HWID.mvhwid", "--product",
                               "Tarnix J2534 PassThru", "--name", "Bert Lang", "--email", "bert@example.com"],
                              cwd=cls.dir, capture_output=True, timeout=240)
        if done.returncode != 0:
            raise AssertionError("mvhwid.exe export failed (%d): %s" % (done.returncode, done.stderr))
        with open(os.path.join(cls.dir, "mailbox", "Morvane_J2534_HWID.mvhwid"), encoding="utf-8") as f:
            cls.bert_hwid = re.search(r"^HWID=([0-9a-f]{64})$", f.read(), re.M).group(1)
        for name, data in (("report.json", report(WS2_HWID, "WS-2", "WS-2")),
                           ("WS-3.json", report(WS3_HWID, "WS-3", "WS-3")),
                           ("report-today.json", report(cls.pc7_hwid, "PC-7", "PC-7"))):
            with open(os.path.join(cls.dir, name), "wb") as f:
                f.write(data)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def ledger_identity(self, licence):
        """The identity the ledger recorded for the licence file named so."""
        with open(self.path("vendor.ledger"), encoding="utf-8") as f:
            records = [json.loads(line) for line in f]
        found = [r["identity"] for r in records if r["record"] == "licence" and ntpath.basename(r["file"]) == licence]
        self.assertEqual(len(found), 1, records)
        return found[0]

    # What each step of the README must do, in the words of the README's text beside it.
    def check_keygen(self, out):
        for name in ("vendor.key", "vendor.pub", "vendor.ledger"):
            self.assertTrue(os.path.isfile(self.path(name)), name + " not written")

    def check_pc7_file(self, out):
        self.assertEqual(out, "PC-7.mvhwid: valid: %s\n" % self.pc7_hwid)

    def check_mailbox(self, out):
        self.assertEqual(out, "mailbox\\Morvane_J2534_HWID.mvhwid: valid: %s\n" % self.bert_hwid)

    def check_issue_pc7(self, out):
        self.assertIn("PC-7.mvhwid gives %s beside it" % self.pc7_licence, " ".join(self.readme.split()))
        self.assertIn("PC-7.mvhwid: wrote %s (exact, HWID %s)\n" % (self.pc7_licence, self.pc7_hwid), out)
        self.assertIn("send to juergen@example.com: %s\n" % self.pc7_licence, out)
        self.assertTrue(out.endswith("1 licence written, 0 already issued, 0 already handled, 0 files gave none\n"))

    def check_issue_mailbox(self, out):
        self.assertEqual(len(glob.glob(self.path("licences", "*.mvlicence"))), 1, out)
        self.assertIn("send to bert@example.com: licences\\", out)

    def check_issue_report(self, out):
        self.assertIn("report.json: wrote ws-2_nexolink-j2534-passthru_%s.mvlicence (tolerant," % WS2_HWID[:16], out)
        self.assertIn("send to anna@example.com: ", out)

    def check_verify(self, out):
        self.assertTrue(out.startswith(self.pc7_licence + ": signature good\n"))
        self.assertIn("Customer: J\u00fcrgen Beispiel\n", out)
        # Last its identity, the ledger's name for it.
        self.assertTrue(out.endswith("Identity: %s\n" % self.ledger_identity(self.pc7_licence)))

    def check_verify_machine(self, out):
        self.assertIn("matched: HWID yes", out)
        self.assertIn("on report-today.json: valid\n", out)

    def check_list(self, out):
        self.assertEqual(len(out.splitlines()), 1, out)
        for word in (later("2030-12-31"), "Anna Berg", "WS-2", "tolerant", WS2_HWID[:8]):
            self.assertIn(word, out)

    def check_renew_dry_run(self, out):
        self.assertIn("would be renewed", out)
        self.assertFalse(os.path.exists(self.path("superseded")), "a dry run moved a licence")

    def check_renew(self, out):
        licence = "ws-2_nexolink-j2534-passthru_%s.mvlicence" % WS2_HWID[:16]
        self.assertIn("1 of 1 licence renewed", out)
        self.assertTrue(os.path.isfile(self.path("superseded", licence)))
        with open(self.path(licence), "rb") as f:
            self.assertIn(("\r\nExpires=%s\r\n" % later("2031-12-31")).encode(), f.read())

    def check_ledger(self, out):
        self.assertRegex(out, r"^vendor\.ledger: whole: ")

    def check_move(self, out):
        moved = "ws-3_nexolink-j2534-passthru_%s.mvlicence" % WS3_HWID[:16]
        # Beside the old one: the path from the drive, then the name.
        self.assertIn("\\%s (tolerant, HWID %s); the old one is retired" % (moved, WS3_HWID), out)
        self.assertFalse(os.path.exists(self.path("ws-2_nexolink-j2534-passthru_%s.mvlicence" % WS2_HWID[:16])))
        with open(self.path(moved), "rb") as f:
            self.assertIn(("\r\nExpires=%s\r\n" % later("2031-12-31")).encode(), f.read())

    def check_retire(self, out):
        self.assertIn(": retired ('J\u00fcrgen Beispiel', 'PC-7', 'PC-7 was scrapped')", out)
        self.assertFalse(os.path.exists(self.path(self.pc7_licence)))

    CHECKS = {
        "keygen": check_keygen,
        "check PC-7.mvhwid": check_pc7_file,
        "check mailbox\\": check_mailbox,
        "issue PC-7.mvhwid": check_issue_pc7,
        "issue mailbox\\": check_issue_mailbox,
        "issue report.json": check_issue_report,
        "verify": check_verify,
        "verify --machine": check_verify_machine,
        "list": check_list,
        "renew --dry-run": check_renew_dry_run,
        "renew": check_renew,
        "ledger check": check_ledger,
        "move": check_move,
        "retire": check_retire,
    }

    def test_each_command_of_the_readme_does_what_it_says_in_order(self):
        commands = readme_commands(self.readme)
        shown = [kind(arguments(command)) for _, command in commands]
        self.assertEqual(sorted(set(shown)), sorted(self.CHECKS), "the README's steps are not those this test checks")
        for (section, command), step in zip(commands, shown):
            words = arguments(later(command))
            done = subprocess.run([RUNNER, self.path(PROGRAMS[words[0]]), *words[1:]], cwd=self.dir,
                                  capture_output=True, timeout=240)
            out, err = done.stdout.decode("utf-8"), done.stderr.decode("utf-8")
            where = "README, %s: %s\n--- exit %d, stdout:\n%s--- stderr:\n%s" % (section, command, done.returncode,
                                                                                  out, err)
            try:
                self.assertEqual((done.returncode, err), (0, ""))
                self.CHECKS[step](self, out)
            except AssertionError as e:
                raise AssertionError("%s\n--- %s" % (where, e)) from None


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
