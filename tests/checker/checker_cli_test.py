#!/usr/bin/env python3
"""mvhwid-check as support staff run it: real folders and files, its exit codes, and its CSV and JSON read
back by Python's own csv and json modules as independent readers.

checker_cli_test.py EXE [RUNNER]   (RUNNER: cmake/wine-run.sh for the Windows build)
"""
import csv
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest

EXE = os.path.abspath(sys.argv[1])
RUNNER = [os.path.abspath(p) for p in sys.argv[2:3]]
HWID = "ea4bc88470455aa1f583a1398d711ec707d9cb70b2f5164893bb13dd4138fe29"
OTHER = "3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855a"


def export(name="J\u00fcrgen Beispiel", email="juergen@example.com", hwid=HWID, windows="10.0 build 19045"):
    lines = ["Format=MVX-HWID-1", "Product=Nexolink J2534 PassThru", "Name=" + name, "Email=" + email,
             "Phone=+49 30 1234567", "HWID=" + hwid, "Windows=Windows " + windows, "Created=2026-12-07T12:08:40Z"]
    return "".join(line + "\r\n" for line in lines).encode("utf-8")


def report(hwid, guid_digest):
    component = lambda digest: {"state": "read", "digest": digest}
    return json.dumps({"hwid": hwid, "components": {"GUID": component(guid_digest), "SYSUUID": component("1" * 64),
                                                    "CPU": component("1" * 64)},
                       "windows": "Windows 10.0 build 19045", "hypervisor": {"present": False, "vendor": None},
                       "system": {"manufacturer": "Example", "product": "Board"}}).encode()


# The mailbox folder: path -> bytes. Other names are ignored in folders.
MAILBOX = {
    "mail/J\u00fcrgen.mvhwid": export(),
    "mail/Berg, Anna.mvhwid": export(name='Berg, "Anna"', email="anna@example.com"),
    "mail/sub/lf.TXT": export().replace(b"\r\n", b"\n"),
    "mail/sub/deep/cut.txt": export()[:150],
    "mail/notes.doc": b"not looked at",
}


def unix(text):
    """Windows joins a folder and a file with a backslash."""
    return text.replace("\\", "/")


class CheckerCli(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        for path, data in MAILBOX.items():
            full = os.path.join(cls.dir.name, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(data)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def run_checker(self, *args, files=None):
        for path, data in (files or {}).items():
            with open(os.path.join(self.dir.name, path), "wb") as f:
                f.write(data)
        env = dict(os.environ, LANG="C.UTF-8")
        done = subprocess.run(RUNNER + [EXE, *args], cwd=self.dir.name, capture_output=True, env=env, timeout=120)
        return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8", "replace")

    def test_text_lines_one_per_file_in_name_order(self):
        code, out, err = self.run_checker("mail")
        self.assertEqual(code, 1, err)
        lines = unix(out).splitlines()
        self.assertEqual(len(lines), 4, out)
        self.assertEqual(lines[0], "mail/Berg, Anna.mvhwid: valid: " + HWID)
        self.assertEqual(lines[1], "mail/J\u00fcrgen.mvhwid: valid: " + HWID)
        self.assertEqual(lines[2], "mail/sub/deep/cut.txt:6:27: invalid: the HWID has 21 characters, not 64: cut short")
        self.assertTrue(lines[3].startswith("mail/sub/lf.TXT: readable: " + HWID + " (lines end in LF"), lines[3])
        self.assertEqual(err, "", "no progress line when stderr is not a terminal")

    def test_json_lines_carry_the_fixed_names(self):
        code, out, _ = self.run_checker("--json", "mail")
        self.assertEqual(code, 1)
        rows = [json.loads(line) for line in out.splitlines()]
        fields = ["path", "verdict", "product", "name", "email", "phone", "hwid", "windows", "created", "warnings"]
        self.assertEqual([list(r) for r in rows if r["verdict"] != "invalid"], [fields] * 3)
        anna = rows[0]
        self.assertEqual((anna["name"], anna["hwid"], anna["windows"], anna["created"]),
                         ('Berg, "Anna"', HWID, "Windows 10.0 build 19045", "2026-12-07T12:08:40Z"))
        cut = rows[2]
        self.assertEqual(list(cut), ["path", "verdict", "warnings", "error"])
        self.assertEqual((unix(cut["path"]), cut["error"]["line"], cut["error"]["column"]),
                         ("mail/sub/deep/cut.txt", 6, 27))
        self.assertEqual(rows[3]["verdict"], "readable")

    def test_csv_reads_back_as_the_json_says(self):
        _, csv_out, _ = self.run_checker("--csv", "mail")
        _, json_out, _ = self.run_checker("--json", "mail")
        table = list(csv.DictReader(io.StringIO(csv_out, newline=""), strict=True))
        self.assertEqual(list(table[0]), ["path", "verdict", "product", "name", "email", "phone", "hwid", "windows",
                                          "created", "messages"])
        for row, expected in zip(table, (json.loads(line) for line in json_out.splitlines()), strict=True):
            for key in ("path", "verdict", "product", "name", "email", "phone", "hwid", "windows", "created"):
                self.assertEqual(row[key], expected.get(key, ""), key)
            messages = expected["warnings"] + ([expected["error"]["reason"]] if "error" in expected else [])
            for message in messages:
                self.assertIn(message, row["messages"])
        self.assertTrue(csv_out.endswith("\r\n"))

    def test_exit_codes(self):
        cases = [
            (["mail/J\u00fcrgen.mvhwid", "mail/sub/lf.TXT"], 0),
            (["mail/notes.doc"], 1),  # named on the command line: checked whatever its extension
            (["mail/nowhere"], 1),
            (["big.txt"], 1),
            (["--csv", "--json", "mail"], 2),
            (["--same", "mail/J\u00fcrgen.mvhwid"], 2),
            ([], 2),
        ]
        with open(os.path.join(self.dir.name, "big.txt"), "wb") as f:
            f.truncate(10 << 20)
        for args, expected in cases:
            with self.subTest(args=args):
                code, out, err = self.run_checker(*args)
                if args == ["big.txt"]:
                    self.assertIn("big.txt: invalid: too large for an .mvhwid file (10240 KiB", out)
                self.assertEqual(code, expected, out + err)
                if expected == 2:
                    self.assertEqual(out, "")
                    self.assertEqual(len(err.splitlines()), 1, err)

    def test_same(self):
        files = {"a.mvhwid": export(), "b.txt": export(hwid=OTHER, windows="10.0 build 22631"),
                 "a.json": report(HWID, "1" * 64), "b.json": report(OTHER, "2" * 64)}
        code, out, _ = self.run_checker("--same", "a.mvhwid", "b.txt", files=files)
        self.assertEqual(code, 1)
        self.assertIn("Windows: changed from Windows 10.0 build 19045 to Windows 10.0 build 22631", out)
        code, out, _ = self.run_checker("--same", "a.json", "b.json")
        self.assertEqual(code, 1)
        self.assertIn("GUID: changed (read -> read)", out)
        self.assertIn("SYSUUID: same (read)", out)
        code, out, _ = self.run_checker("--same", "a.json", "mail/J\u00fcrgen.mvhwid")
        self.assertEqual(code, 0, out)
        code, _, err = self.run_checker("--same", "a.json", "gone.json")
        self.assertEqual(code, 2)
        self.assertIn("gone.json", err)

    def test_duplicates_across_customers(self):
        code, out, _ = self.run_checker("--duplicates", "mail/J\u00fcrgen.mvhwid", "mail/Berg, Anna.mvhwid",
                                        "mail/sub/lf.TXT")
        self.assertEqual(code, 0)
        self.assertTrue(out.startswith(HWID + ": 3 files from 2 customers\n"), out)

    def test_many_files_no_progress_on_a_pipe(self):
        os.makedirs(os.path.join(self.dir.name, "many"), exist_ok=True)
        code, out, err = self.run_checker(
            "many", files={"many/%04d.mvhwid" % i: export(email="c%d@example.com" % i) for i in range(300)})
        self.assertEqual((code, len(out.splitlines()), err), (0, 300, ""))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
