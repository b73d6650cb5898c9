#!/usr/bin/env python3
"""mvhwid as a deployment script runs it: the real program, real files, its exit codes and streams, its
report read back by Python's json module.

mvhwid_cli_test.py EXE [RUNNER]   (RUNNER: cmake/wine-run.sh for the Windows build)
"""
import json
import os
import re
import socket
import stat
import subprocess
import sys
import tempfile
import unittest

EXE = os.path.abspath(sys.argv[1])
RUNNER = [os.path.abspath(p) for p in sys.argv[2:3]]
OLD = b"Format=MVX-HWID-1\r\nProduct=old\r\n" + b"o" * 4000


def shown(path):
    """The path as the program is given it: Wine maps the Unix root to drive Z:."""
    return "Z:" + path.replace("/", "\\") if RUNNER else path


def setUpModule():
    # Wine's server, started by the first program of a prefix, would inherit that program's pipes and
    # hold each later run open until it ends: start it here, on no pipe of ours.
    if RUNNER:
        subprocess.run(RUNNER + [EXE, "--version"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)


def mvhwid(*arguments, env=None, stdin=None):
    run = subprocess.run(RUNNER + [EXE, *arguments], capture_output=True, timeout=120, env=env, input=stdin)
    return run.returncode, run.stdout, run.stderr.decode("utf-8")


class Mvhwid(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.target = os.path.join(self.dir.name, "Kunde M\u00fcller.mvhwid")

    def tearDown(self):
        if os.path.exists(self.target):
            os.chmod(self.target, 0o644)
        self.dir.cleanup()

    def assert_one_line_error(self, err, code, expected_code):
        self.assertEqual(code, expected_code, err)
        self.assertRegex(err, r"^mvhwid: [^\r\n]+\r?\n$")

    def test_hwid_alone_is_64_hex_digits_and_a_newline(self):
        code, out, err = mvhwid()
        self.assertEqual((code, err), (0, ""))
        self.assertRegex(out.decode(), r"^[0-9a-f]{64}\n$")

    def test_report_is_json_of_the_fixed_shape_with_the_same_hwid(self):
        code, out, err = mvhwid("report")
        self.assertEqual((code, err), (0, ""))
        report = json.loads(out)
        self.assertEqual(list(report), ["hwid", "components", "windows", "hypervisor", "system", "computer"])
        self.assertTrue(out.isascii())
        if not RUNNER:
            self.assertEqual(report["computer"], socket.gethostname())
        else:
            self.assertRegex(report["computer"], r"^[^\s]+$")
        self.assertEqual(report["hwid"], mvhwid()[1].decode().strip())
        self.assertEqual(list(report["components"]), ["GUID", "SYSUUID", "CPU"])
        for component in report["components"].values():
            self.assertIn(component["state"], ["read", "missing", "placeholder", "too_short", "shared"])
            self.assertRegex(component["digest"], r"^[0-9a-f]{64}$")
        if RUNNER:
            self.assertRegex(report["windows"], r"^Windows \d+\.\d+ build \d+$")
        else:
            self.assertIsNone(report["windows"])
        self.assertIsInstance(report["hypervisor"]["present"], bool)
        self.assertTrue(report["hypervisor"]["vendor"] is None or report["hypervisor"]["present"])
        self.assertEqual(set(report["system"]), {"manufacturer", "product"})

    def test_export_writes_the_record_for_the_values_given(self):
        code, out, err = mvhwid("export", "--out", shown(self.target), "--product", "ORV4820 J2534 PassThru",
                                "--name", "J\u00fcrgen M\u00fcller", "--email", "j@example.de", "--phone", "-49 30")
        self.assertEqual((code, out, err), (0, b"", ""))
        hwid = mvhwid()[1].decode().strip()
        with open(self.target, "rb") as f:
            data = f.read()
        lines = data.decode("utf-8").split("\r\n")
        self.assertEqual(lines[:6], ["Format=MVX-HWID-1", "Product=ORV4820 J2534 PassThru",
                                     "Name=J\u00fcrgen M\u00fcller", "Email=j@example.de", "Phone=-49 30",
                                     "HWID=" + hwid])
        self.assertRegex(lines[6], r"^Windows=Windows \d+\.\d+ build \d+$")
        self.assertRegex(lines[7], r"^Created=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        self.assertEqual(lines[8:], [""])
        self.assertEqual(os.listdir(self.dir.name), [os.path.basename(self.target)])

    def test_export_replaces_an_old_file_whole_and_defaults_to_the_first_product(self):
        with open(self.target, "wb") as f:
            f.write(OLD)
        self.assertEqual(mvhwid("export", "--out", shown(self.target))[0], 0)
        with open(self.target, "rb") as f:
            data = f.read()
        self.assertTrue(data.startswith(b"Format=MVX-HWID-1\r\nProduct=Nexolink J2534 PassThru\r\nName=\r\n"), data)
        self.assertEqual(len(data.split(b"\r\n")), 9)

    def test_usage_errors_exit_2_and_write_nothing(self):
        out = shown(self.target)
        for arguments in [["print"], ["--quiet"], ["report", "--out", out, "--name", "x"], ["export"], ["export", "--out"],
                          ["export", "--out", out, "--fax", "1"], ["export", "--out", out, "--out", out],
                          ["export", "--out", out, "--product", "Tarnix"],
                          ["export", "--out", out, "--name", "two\nlines"],
                          ["export", "--out", out, "--email", "a@b\r"]]:
            with self.subTest(arguments=arguments):
                code, stdout, err = mvhwid(*arguments)
                self.assert_one_line_error(err, code, 2)
                self.assertEqual(stdout, b"")
                self.assertEqual(os.listdir(self.dir.name), [])

    def test_export_takes_the_details_file_as_notepad_saves_it(self):
        details = os.path.join(self.dir.name, "d\u00e9tails.txt")
        with open(details, "wb") as f:
            f.write("\ufeffProduct=Tarnix J2534 PassThru\r\nName=Autohaus M\u00fcller & S\u00f6hne\r\n"
                    "Email=it@example.com\r\n".encode("utf-8"))
        code, out, err = mvhwid("export", "--out", shown(self.target), "--details", shown(details))
        self.assertEqual((code, out, err), (0, b"", ""))
        with open(self.target, "rb") as f:
            self.assertTrue(f.read().startswith(b"Format=MVX-HWID-1\r\nProduct=Tarnix J2534 PassThru\r\n"
                                                b"Name=Autohaus M\xc3\xbcller & S\xc3\xb6hne\r\n"
                                                b"Email=it@example.com\r\nPhone=\r\nHWID="))
        code, out, err = mvhwid("export", "--out", "-", "--details", "-",
                                stdin=b"Product=Tarnix J2534 PassThru\nName=Anna\n")
        self.assertEqual((code, err), (0, ""))
        self.assertIn(b"\r\nName=Anna\r\n", out)

    def test_details_with_a_share_write_there_under_the_computers_name_with_the_runs_record(self):
        share = os.path.join(self.dir.name, "M\u00fcller & S\u00f6hne")
        os.makedirs(share)
        details = os.path.join(self.dir.name, "details.txt")
        computer = json.loads(mvhwid("report")[1])["computer"]
        hwid = mvhwid()[1].decode().strip()
        # Saved by Notepad as "Unicode", a blank after the name.
        with open(details, "wb") as f:
            f.write(("\ufeffProduct=Tarnix J2534 PassThru\r\nName=Anna \r\nShare=%s\r\n" % shown(share))
                    .encode("utf-16-le"))
        for command, name in (("export", computer + ".mvhwid"), ("report", computer + ".report.json")):
            with self.subTest(command=command):
                self.assertEqual(mvhwid(command, "--details", shown(details)), (0, b"", ""))
                self.assertEqual(sorted(os.listdir(share)), sorted({computer + ".mvhwid", name, computer + ".collect.log"}))
                with open(os.path.join(share, computer + ".collect.log"), encoding="utf-8", newline="") as f:
                    record = f.read()
                self.assertRegex(record, r"^Time=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\r\nVersion=mvhwid [0-9.]+\r\n")
                self.assertTrue(record.endswith("Command=%s\r\nFile=%s\r\nHWID=%s\r\n" % (command, name, hwid)), record)
        with open(os.path.join(share, computer + ".mvhwid"), "rb") as f:
            self.assertIn(b"\r\nName=Anna\r\n", f.read())

    def test_details_that_cannot_be_taken_exit_2_naming_file_and_line(self):
        folder = os.path.join(self.dir.name, "deploy")
        os.makedirs(folder)
        ansi = os.path.join(folder, "details.txt")
        with open(ansi, "wb") as f:
            f.write("Product=Tarnix J2534 PassThru\r\nName=Autohaus M\u00fcller\r\n".encode("cp1252"))
        for arguments, expected in [
                (["--details", shown(ansi)], "mvhwid: '%s' line 2: not UTF-8 (save the file as UTF-8)" % shown(ansi)),
                (["--details", shown(ansi + ".missing")], "mvhwid: cannot read '%s.missing': " % shown(ansi)),
                (["--details", shown(folder)], "mvhwid: cannot read '%s': " % shown(folder)),
                (["--details", shown(ansi), "--email", "a@b"], "mvhwid: option '--email' cannot be combined")]:
            with self.subTest(arguments=arguments):
                code, stdout, err = mvhwid("export", "--out", shown(self.target), *arguments)
                self.assert_one_line_error(err, code, 2)
                self.assertTrue(err.startswith(expected), err)
                self.assertEqual(stdout, b"")
                self.assertEqual(os.listdir(self.dir.name), ["deploy"])

    def test_report_to_a_file_and_export_to_standard_output(self):
        report_path = os.path.join(self.dir.name, "PC-7.report.json")
        code, out, err = mvhwid("report", "--out", shown(report_path))
        self.assertEqual((code, out, err), (0, b"", ""))
        with open(report_path, "rb") as f:
            self.assertEqual(f.read(), mvhwid("report")[1])
        code, out, err = mvhwid("export", "--out", "-", "--name", "Anna")
        self.assertEqual((code, err), (0, ""))
        self.assertTrue(out.startswith(b"Format=MVX-HWID-1\r\nProduct=Nexolink J2534 PassThru\r\nName=Anna\r\n"), out)
        self.assertEqual(os.listdir(self.dir.name), ["PC-7.report.json"])

    def test_read_only_target_fails_and_keeps_its_content(self):
        with open(self.target, "wb") as f:
            f.write(OLD)
        # Wine shows a file without Unix write bits as read-only.
        os.chmod(self.target, 0o444)
        code, out, err = mvhwid("export", "--out", shown(self.target))
        self.assert_one_line_error(err, code, 1)
        self.assertIn(shown(self.target), err)
        self.assertIn("read-only", err)
        with open(self.target, "rb") as f:
            self.assertEqual(f.read(), OLD)
        self.assertEqual(os.listdir(self.dir.name), [os.path.basename(self.target)])

    def test_missing_folder_fails_naming_path_and_reason(self):
        target = shown(os.path.join(self.dir.name, "no such folder", "x.mvhwid"))
        code, out, err = mvhwid("export", "--out", target)
        self.assert_one_line_error(err, code, 1)
        self.assertTrue(err.startswith("mvhwid: cannot write '" + target + "': "), err)
        # The system's own reason, not a word of ours in its place.
        self.assertRegex(err, r"[Nn]ot found|No such file")
        self.assertEqual(os.listdir(self.dir.name), [])

    @unittest.skipUnless(RUNNER, "Wine can take bcrypt away; the Linux build's OpenSSL cannot be")
    def test_without_a_hashing_provider_nothing_is_printed_or_written(self):
        env = dict(os.environ, WINEDLLOVERRIDES="mscoree,mshtml,bcrypt=")
        for arguments in [[], ["report"], ["export", "--out", shown(self.target)]]:
            with self.subTest(arguments=arguments):
                code, out, err = mvhwid(*arguments, env=env)
                self.assert_one_line_error(err, code, 1)
                self.assertIn("SHA-256", err)
                self.assertEqual(out, b"")
                self.assertEqual(os.listdir(self.dir.name), [])

    @unittest.skipIf(RUNNER, "Unix permission bits and argument bytes")
    def test_native_export_keeps_permissions_and_a_stale_temporary_does_not_block(self):
        os.umask(0o022)
        self.assertEqual(mvhwid("export", "--out", self.target)[0], 0)
        self.assertEqual(stat.S_IMODE(os.stat(self.target).st_mode), 0o600, "a new file is the owner's alone")
        for mode in (0o600, 0o640):
            with self.subTest(mode=oct(mode)):
                os.chmod(self.target, mode)
                self.assertEqual(mvhwid("export", "--out", self.target)[0], 0)
                self.assertEqual(stat.S_IMODE(os.stat(self.target).st_mode), mode)
        # A leftover of an export that was killed: exec keeps the shell's process id for mvhwid.
        code = subprocess.run(["sh", "-c", 'touch "$1/.~mvhwid-$$-0.tmp" && exec "$2" export --out "$3"', "sh",
                               self.dir.name, EXE, self.target], timeout=120).returncode
        self.assertEqual(code, 0)
        leftovers = [n for n in os.listdir(self.dir.name) if n.endswith(".tmp")]
        self.assertEqual(len(leftovers), 1, "only the stale file remains")
        with open(self.target, "rb") as f:
            self.assertTrue(f.read().startswith(b"Format=MVX-HWID-1\r\n"))

    @unittest.skipIf(RUNNER, "Unix argument bytes")
    def test_arguments_that_are_not_utf8_are_refused(self):
        for arguments in [[b"export", b"--out", os.fsencode(self.dir.name) + b"/b\x80.mvhwid"],
                          [b"export", b"--out", os.fsencode(self.target), b"--name", b"\xff\x1b[2J"]]:
            with self.subTest(arguments=arguments):
                code, stdout, err = mvhwid(*arguments)
                self.assert_one_line_error(err, code, 2)
                self.assertNotIn("\x1b", err)
                self.assertIn("not valid UTF-8", err)
                self.assertEqual(os.listdir(self.dir.name), [])

    def test_help_and_version(self):
        code, out, err = mvhwid("--help")
        self.assertEqual((code, err), (0, ""))
        self.assertIn(b"mvhwid export --out FILE", out)
        code, out, err = mvhwid("--version")
        self.assertEqual((code, err), (0, ""))
        self.assertRegex(out.decode(), r"^mvhwid \d+\.\d+\.\d+\n$")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
