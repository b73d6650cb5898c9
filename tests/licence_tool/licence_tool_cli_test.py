#!/usr/bin/env python3
"""mvhwid-licence as the vendor runs it: real keys, files and folders, its exit codes, and the openssl
command on the host as an independent reader and maker of keys.

licence_tool_cli_test.py EXE [RUNNER]   (RUNNER: cmake/wine-run.sh for the Windows build)
"""
import base64
import datetime
import hashlib
import json
import os
import re
import stat
import subprocess
import sys
import tempfile
import unittest

EXE = os.path.abspath(sys.argv[1])
RUNNER = [os.path.abspath(p) for p in sys.argv[2:3]]
PRODUCT = "Nexolink J2534 PassThru"
HWID = "ea4bc88470455aa1f583a1398d711ec707d9cb70b2f5164893bb13dd4138fe29"
OTHER_HWID = "3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855a"
GUID, NEW_GUID, SYSUUID, CPU = ("a" * 64, "b" * 64, "c" * 64, "d" * 64)
PLACEHOLDER = hashlib.sha256(b"NA|MVHWID-COMPONENT-R1").hexdigest()
# The HWID of a machine that reads none of its values, and the digest of a firmware default board UUID.
NOTHING_READ = hashlib.sha256(b"GUID=NA;SYSUUID=NA;CPU=NA|QUVRA-T6083-PLMB").hexdigest()
SHARED_UUID = hashlib.sha256(b"03000200-0400-0500-0006-000700080009|MVHWID-COMPONENT-R1").hexdigest()


def export(name="J\u00fcrgen Beispiel", hwid=HWID, product=PRODUCT, email="juergen@example.com"):
    lines = ["Format=MVX-HWID-1", "Product=" + product, "Name=" + name, "Email=" + email,
             "Phone=+49 30 1234567", "HWID=" + hwid, "Windows=Windows 10.0 build 19045",
             "Created=2026-12-07T12:08:40Z"]
    return "".join(line + "\r\n" for line in lines).encode("utf-8")


def report(hwid=HWID, guid=("read", GUID), sysuuid=("read", SYSUUID), cpu=("read", CPU), computer="PC-7"):
    component = lambda c: {"state": c[0], "digest": c[1]}
    return json.dumps({"hwid": hwid, "components": {"GUID": component(guid), "SYSUUID": component(sysuuid),
                                                    "CPU": component(cpu)},
                       "windows": "Windows 10.0 build 19045", "hypervisor": {"present": False, "vendor": None},
                       "system": {"manufacturer": "Example", "product": "Board"}, "computer": computer},
                      indent=2).encode()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def utf16(data):
    """As PowerShell 5.1's > writes it: UTF-16 LE with a byte-order mark and CR LF."""
    return b"\xff\xfe" + data.decode().replace("\n", "\r\n").encode("utf-16-le")


REPORT_OPTIONS = ["--product", PRODUCT, "--customer", "Anna Berg", "--email", "anna@example.com"]


def hwid(n):
    """An HWID of its own for each PC of a fixture."""
    return hashlib.sha256(b"PC %d" % n).hexdigest()


class LicenceTool(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        full = self.path(name)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        return full

    def run_tool(self, *args, stdin=b""):
        r = subprocess.run(RUNNER + [EXE, *args], cwd=self.dir, capture_output=True, timeout=120, input=stdin)
        out, err = r.stdout.decode(), r.stderr.decode()
        if RUNNER:
            # Every path Windows' tools print is spelled with backslashes, whatever was typed.
            for line in (out + err).splitlines():
                self.assertNotRegex(line, r"[A-Za-z0-9_.-]/[A-Za-z0-9_.-]+\.(mvhwid|json|mvlicence)", line)
            # The ledger names files by their full path: Wine's drive Z: is the root.
            out, err = out.replace("\\", "/").replace("Z:/", "/"), err.replace("\\", "/").replace("Z:/", "/")
        return r.returncode, out, err

    def keygen(self, name="vendor"):
        code, out, err = self.run_tool("keygen", "--out", self.path(name))
        self.assertEqual((code, err), (0, ""))
        return self.path(name + ".key"), self.path(name + ".pub")

    def new_ledger(self, key, name):
        """A copy of the key named NAME.key, with a ledger of its own: a key keeps one ledger."""
        copy = self.write(name + ".key", read(key))
        code, _, err = self.run_tool("ledger", "new", "--key", copy)
        self.assertEqual((code, err), (0, ""))
        return copy

    def issue(self, key, *args, expect=0):
        code, out, err = self.run_tool("issue", "--key", key, *args)
        self.assertEqual(code, expect, out + err)
        self.assertRegex(out.splitlines()[-1],
                         r"^\d+ licences? written, \d+ already issued, \d+ already handled, \d+ files? gave none$")
        return out, err

    def written(self, out):
        """The licences a run wrote or found already issued, by the files they came from."""
        return dict(re.findall(r"^(.*?): (?:wrote|already issued) (.*?) \(", out, re.M))

    def verify(self, pub, licence, *args):
        return self.run_tool("verify", "--pub", pub, licence, *args)

    def assert_usage(self, args, *words):
        code, out, err = self.run_tool(*args)
        self.assertEqual(code, 2, err)
        self.assertEqual(err.count("\n"), 1, err)
        for word in words:
            self.assertIn(word, err)

    def test_keygen_writes_a_private_key_for_its_owner_alone_and_never_replaces_one(self):
        key, pub = self.keygen()
        # Wine gives the group what it gives the owner, less its server's umask (licence_wine_user_test.py).
        mode = stat.S_IMODE(os.stat(key).st_mode)
        self.assertEqual(mode & ~0o070 if RUNNER else mode, 0o600)
        # The public half and the ledger are for the desk's colleagues and the vendor's program to read.
        if not RUNNER:
            umask = os.umask(0o022)
            os.umask(umask)
            for shared in (pub, self.path("vendor.ledger")):
                self.assertEqual(stat.S_IMODE(os.stat(shared).st_mode), 0o644 & ~umask, shared)
        subprocess.run(["openssl", "pkey", "-in", key, "-noout"], check=True)
        pub_from_key = subprocess.run(["openssl", "pkey", "-in", key, "-pubout"], check=True,
                                      capture_output=True).stdout
        self.assertEqual(read(pub), pub_from_key)
        before = read(key)
        os.remove(pub)
        self.assert_usage(["keygen", "--out", self.path("vendor")], "vendor.key", "already exists")
        self.assertEqual(read(key), before)
        self.assertFalse(os.path.exists(pub))

    def test_an_export_gives_an_exact_licence_named_for_what_it_holds_and_a_second_run_finds_it(self):
        key, pub = self.keygen()
        source = self.write("mail/PC-7.mvhwid", export())
        # Feature words take letters, digits, '-', '_' and '.'.
        features = ["--feature", "flash", "--feature", "j2534-v2.1_x"]
        out, _ = self.issue(key, "--from", source, *features, "--expires", "2099-12-31")
        licence = self.path("mail/pc-7_nexolink-j2534-passthru_" + HWID[:16] + ".mvlicence")
        self.assertEqual(self.written(out), {source: licence})
        code, out, err = self.verify(pub, licence)
        self.assertEqual((code, err), (0, ""))
        for line in ["Customer: J\u00fcrgen Beispiel", "Product: " + PRODUCT, "HWID: " + HWID, "Match: exact",
                     "GUID: -", "Features: flash j2534-v2.1_x", "Expires: 2099-12-31"]:
            self.assertIn(line + "\n", out)
        # Issued by the system's clock, in UTC: today, or yesterday just after midnight.
        issued = re.search(r"^Issued: (\d{4}-\d\d-\d\d)T", out, re.M).group(1)
        now = datetime.datetime.now(datetime.timezone.utc)
        self.assertIn(issued, {now.strftime("%Y-%m-%d"), (now - datetime.timedelta(minutes=5)).strftime("%Y-%m-%d")})
        # The identity verify shows is the one the ledger recorded for this file, and a copy respelled with LF
        # line ends and a byte-order mark is the same licence; the file's bytes hash to something else.
        with open(self.path("vendor.ledger"), encoding="utf-8") as f:
            records = [json.loads(line) for line in f]
        # Windows' ledger names the file from its drive Z:, the root.
        # Files inside the ledger's folder are named relative to it.
        recorded = [r["identity"] for r in records
                    if r["record"] == "licence" and self.path(r["file"]) == licence]
        self.assertEqual(len(recorded), 1, records)
        self.assertIn("Identity: " + recorded[0] + "\n", out)
        self.assertNotEqual(recorded[0], hashlib.sha256(read(licence)).hexdigest())
        respelled = self.write("respelled.mvlicence", b"\xef\xbb\xbf" + read(licence).replace(b"\r\n", b"\n"))
        code, shown, err = self.verify(pub, respelled)
        self.assertEqual((code, err), (0, ""))
        self.assertIn("Identity: " + recorded[0] + "\n", shown)
        # The file named again, with what the licence holds or nothing: done; from the folder: handled, and
        # nothing to say. The file is left as it was.
        before = read(licence)
        for args in ([*features, "--expires", "2099-12-31"], []):
            out, _ = self.issue(key, "--from", source, *args)
            self.assertIn(": already issued " + licence, out)
            self.assertIn("0 licences written, 1 already issued, 0 already handled, 0 files gave none", out)
        out, _ = self.issue(key, "--from", self.path("mail"), "--expires", "2030-01-01")
        self.assertEqual(out, "0 licences written, 0 already issued, 1 already handled, 0 files gave none\n")
        self.assertEqual(read(licence), before)
        # A ledger is its key's alone, and a key keeps one: a second ledger would not know what the first
        # has issued, and would let a clone through.
        other_key, _ = self.keygen("other")
        for args in (["issue", "--key", other_key, "--from", source], ["renew", "--key", other_key, "--expires", "never",
                     "--customer", "x"], ["ledger", "set-aside", "--key", other_key]):
            self.assert_usage([*args, "--ledger", self.path("vendor.ledger")], "other.key' keeps its ledger in ",
                              "other.ledger'")
        for action in (["new"], ["rebuild", "--from", self.path("mail")]):
            self.assert_usage(["ledger", *action, "--key", key, "--ledger", self.path("second.ledger")],
                              "vendor.key' has its ledger already, ", "a key keeps one ledger")
        self.assertFalse(os.path.exists(self.path("second.ledger")))
        os.remove(self.path("other.ledger"))
        self.assert_usage(["issue", "--key", other_key, "--ledger", self.path("vendor.ledger"), "--from", source],
                          "vendor.ledger' is the ledger of key ")
        # A licence the ledger does not know is never written over, whatever lies under its name: not even
        # the same request with another last day, signed by this key.
        self.issue(self.new_ledger(key, "elsewhere"), "--from", self.write("box/PC-8.mvhwid",
                   export(hwid=hwid(12))), "--expires", "2030-01-31")
        self.write("again/PC-8.mvhwid", export(hwid=hwid(12)))
        os.rename(self.path("box/pc-8_nexolink-j2534-passthru_%s.mvlicence" % hwid(12)[:16]),
                  self.path("again/pc-8_nexolink-j2534-passthru_%s.mvlicence" % hwid(12)[:16]))
        _, err = self.issue(key, "--from", self.path("again/PC-8.mvhwid"), expect=1)
        self.assertIn("already exists with another licence", err)
        self.write("box/PC-7.mvhwid", export(hwid=hwid(9)))
        taken = self.write("box/pc-7_nexolink-j2534-passthru_%s.mvlicence" % hwid(9)[:16], b"the desk's own notes")
        _, err = self.issue(key, "--from", self.path("box"), expect=1)
        self.assertIn("already exists with another licence", err)
        self.assertEqual(read(taken), b"the desk's own notes")

        self.write("mail/tampered.mvlicence", before.replace(b"Beispiel", b"Beispiek"))
        code, out, err = self.verify(pub, self.path("mail/tampered.mvlicence"))
        self.assertEqual((code, out), (1, ""))
        self.assertIn("bad signature", err)
        self.assertEqual(err.count("\n"), 1)

    def test_a_utf16_report_gives_a_tolerant_licence_with_digests_of_read_components_only(self):
        key, pub = self.keygen()
        source = self.write("r.json", utf16(report(cpu=("placeholder", PLACEHOLDER))))
        out_dir = self.path("licences")
        out, _ = self.issue(key, "--from", source, "--match", "tolerant", "--out-dir", out_dir, *REPORT_OPTIONS)
        licence = self.written(out)[source]
        self.assertEqual(os.path.dirname(licence), out_dir)
        code, out, err = self.verify(pub, licence)
        self.assertEqual(code, 0, err)
        for line in ["Match: tolerant", "Customer: Anna Berg", "GUID: " + GUID, "SYSUUID: " + SYSUUID, "CPU: -"]:
            self.assertIn(line + "\n", out)
        # The same HWID with another board or processor digest asks for another licence: named alone, the
        # new report corrects the one issued, which moves aside; in a folder, it is refused.
        changes = ("SYSUUID digest: cccccccc\u2026 \u2192 eeeeeeee\u2026", "SYSUUID digest: eeeeeeee\u2026 \u2192 "
                   "cccccccc\u2026, CPU digest: none \u2192 dddddddd\u2026")
        for n, changed in enumerate((report(sysuuid=("read", "e" * 64), cpu=("placeholder", PLACEHOLDER)), report())):
            with self.subTest(changed=changed):
                self.write("box/r.json", utf16(changed))
                _, err = self.issue(key, "--from", self.path("box"), "--match", "tolerant", "--out-dir", out_dir,
                                    *REPORT_OPTIONS, expect=1)
                self.assertIn("for this PC and product stands in its way (%s): give this file alone with --from"
                              % changes[n], err)
                out, _ = self.issue(key, "--from", self.path("box/r.json"), "--match", "tolerant", "--out-dir",
                                    out_dir, *REPORT_OPTIONS)
                self.assertIn("; corrects %s, now %s" % (licence, os.path.join(out_dir, "superseded", "")), out)
                self.assertIn(" (%s)\n" % changes[n], out)
                self.assertEqual(len(os.listdir(os.path.join(out_dir, "superseded"))), n + 1)
                code, shown, _ = self.verify(pub, licence)
                self.assertEqual(code, 0)
                self.assertIn(("SYSUUID: " + "e" * 64) if n == 0 else ("CPU: " + CPU), shown)

    def test_a_folder_gives_a_licence_per_usable_file_and_a_line_per_file_without_one(self):
        key, pub = self.keygen()
        self.write("box/a.mvhwid", export(hwid=hwid(1)))
        self.write("box/sub/b.json", report(hwid=hwid(2)))
        bad = {"box/cut.mvhwid": export()[:150], "box/pasted.txt": (HWID + "\n").encode(),
               "box/liar.json": report(hwid=hwid(3), sysuuid=("read", PLACEHOLDER)),
               "box/unknown.mvhwid": export(hwid=hwid(4), product="Other PassThru")}
        for name, data in bad.items():
            self.write(name, data)
        self.write("box/tarnix.mvhwid", export(hwid=hwid(5), product="Tarnix J2534 PassThru"))
        self.write("box/notes.doc", b"not looked at")
        # A report without its PC's export needs what an export would give: its line says so, the run goes on.
        out, err = self.issue(key, "--from", self.path("box"), "--customer", "Anna Berg", "--email",
                              "anna@example.com", expect=1)
        self.assertEqual(set(self.written(out)), {self.path("box/a.mvhwid"), self.path("box/tarnix.mvhwid")})
        self.assertIn(self.path("box/sub/b.json") + ": no licence: a report without its PC's export needs --product", err)
        self.assertIn("2 licences written, 0 already issued, 0 already handled, 5 files gave none", out)
        self.assertEqual(err.count("\n"), len(bad) + 1, err)
        for name in bad:
            self.assertIn(self.path(name) + ": no licence: ", err)
        self.assertIn("not one of the tool's products", err)
        # Run again with other options: every file is handled, and the run has nothing to say.
        code, out, err = self.run_tool("issue", "--key", key, "--from", self.path("box"), *REPORT_OPTIONS)
        self.assertEqual((code, out, err), (0, "0 licences written, 0 already issued, 7 already handled, 0 files gave none\n", ""))
        # Named alone, a file takes the options: the report its licence, the export a corrected product,
        # whose line says so.
        out, _ = self.issue(key, "--from", self.path("box/sub/b.json"), *REPORT_OPTIONS)
        self.assertEqual(set(self.written(out)), {self.path("box/sub/b.json")})
        _, err = self.issue(key, "--from", self.path("box/liar.json"), *REPORT_OPTIONS, expect=1)
        self.assertIn("marked read but has the placeholder's digest", err)
        out, _ = self.issue(key, "--from", self.path("box/tarnix.mvhwid"), "--product", PRODUCT)
        self.assertIn("tarnix.mvhwid: wrote ", out)
        self.assertIn("; product: the file says 'Tarnix J2534 PassThru', the licence holds '%s'" % PRODUCT, out)
        self.assertIn("; corrects " + self.path("box/tarnix_tarnix-j2534-passthru_" + hwid(5)[:16] + ".mvlicence"), out)
        # A second correction keeps the first: what it does not say, the corrected licence says.
        out, _ = self.issue(key, "--from", self.path("box/tarnix.mvhwid"), "--expires", "2099-01-31")
        code, shown, _ = self.verify(pub, self.written(out)[self.path("box/tarnix.mvhwid")])
        for line in ["Product: " + PRODUCT, "Customer: Anna Berg", "Email: anna@example.com", "Expires: 2099-01-31"]:
            self.assertIn(line + "\n", shown)

    def test_a_licence_is_named_in_lower_case_with_single_dashes_for_what_names_may_not_hold(self):
        key, _ = self.keygen()
        for n, (computer, part) in enumerate([("PC--7", "pc-7"), ("_PC 7", "pc-7"), ("Werkstatt S\u00fcd.", "werkstatt-s-d")]):
            with self.subTest(computer=computer):
                source = self.write("%d/%s.mvhwid" % (n, computer), export(hwid=hwid(20 + n)))
                out, _ = self.issue(key, "--from", source)
                self.assertEqual(self.written(out),
                                 {source: self.path("%d/%s_nexolink-j2534-passthru_%s.mvlicence" % (n, part, hwid(20 + n)[:16]))})

    def test_usage_errors_name_their_cause_on_one_line_and_write_nothing(self):
        key, pub = self.keygen()
        exported = self.write("PC-7.mvhwid", export())
        reported = self.write("r.json", report(hwid=hwid(8)))
        self.write("a-file", b"")
        os.mkdir(self.path("empty"))
        cases = [
            (["--from", reported, "--product", PRODUCT, "--customer", "A\r\nProduct=x", "--email", "a@b"],
             ["--customer", "line break"]),
            (["--from", reported, "--product", PRODUCT, "--customer", "A", "--email", "a@b\n"],
             ["--email", "line break"]),
            (["--from", reported, "--product", "Other PassThru", "--customer", "A", "--email", "a@b"],
             ["unknown product", "Other PassThru"]),
            (["--from", exported, "--expires", "2026-02-30"], ["--expires"]),
            (["--from", exported, "--expires", "2027-02-29"], ["--expires", "2027-02-29"]),
            (["--from", exported, "--expires", "2099-04-31"], ["--expires", "2099-04-31"]),
            (["--from", exported, "--expires", "2020-01-01"], ["--expires", "already past", "--allow-past"]),
            (["--from", exported, "--issued", "2026-01-01"], ["--issued", "YYYY-MM-DDTHH:MM:SSZ"]),
            (["--from", reported, "--product", PRODUCT, "--customer", "A\tB", "--email", "a@b"],
             ["--customer", "control character"]),
            (["--from", reported, "--product", PRODUCT, "--customer", "A", "--email", "a\x7f@b"],
             ["--email", "control character"]),
            (["--from", exported, "--feature", "two words"], ["feature"]),
            (["--from", self.path("missing.mvhwid")], ["missing.mvhwid"]),
            (["--from", self.path("empty")], ["no *.mvhwid, *.json or *.txt files in", "empty"]),
            (["--from", exported, "--out-dir", self.path("no/such/folder")], ["--out-dir", "its parent folder does not exist"]),
            (["--from", exported, "--out-dir", self.path("a-file")], ["--out-dir", "not a folder"]),
        ]
        for args, words in cases:
            with self.subTest(args=args):
                self.assert_usage(["issue", "--key", key, *args], *words)
        # What each command cannot do without, and another command's option.
        renewed = self.path("new.mvlicence")
        cases = [
            (["issue", "--key", key], ["issue needs --from"]),
            (["verify", self.path("old.mvlicence")], ["verify needs --pub"]),
            (["verify", "--pub", pub, self.path("a-file"), "--machine", self.path("missing.json")],
             ["missing.json", "no such file"]),
            (["renew", "--key", key, "--expires", "never", "--out", renewed], ["renew needs --from"]),
            (["renew", "--key", key, "--from", self.path("old.mvlicence"), "--out", renewed], ["renew needs --expires"]),
            (["issue", "--key", key, "--from", exported, "--machine", reported], ["unknown option", "--machine", "issue"]),
            (["list", "--key", key, "--hwid", "xyz"], ["--hwid", "'xyz'"]),
            (["renew", "--key", key, "--customer", "a@b", "--expires", "never", "--out", renewed], ["--out-dir"]),
            (["ledger", "--key", key], ["ledger needs an action"]),
            (["ledger", "rebuild", "--from", self.path("empty")], ["ledger rebuild needs --key"]),
            (["renew", "--key", key, "--from", exported, "--expires", "never", "--out", renewed, "--old-pub",
              self.path("a-file")], ["a-file", "is no P-256 public key PEM"]),
        ]
        for args, words in cases:
            with self.subTest(args=args):
                self.assert_usage(args, *words)
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["PC-7.mvhwid", "a-file", "empty", "r.json", "vendor.key", "vendor.ledger", "vendor.pub"])

    def test_a_request_on_standard_input_needs_a_place_for_its_licence(self):
        key, _ = self.keygen()
        request = export(hwid=hwid(11))
        code, out, err = self.run_tool("issue", "--key", key, "--from", "-", stdin=request)
        self.assertEqual((code, out), (2, ""))
        self.assertIn("a licence from standard input needs --out FILE or --out-dir DIR", err)
        out_dir = self.path("licences")
        code, out, err = self.run_tool("issue", "--key", key, "--from", "-", "--out-dir", out_dir, stdin=request)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(os.listdir(out_dir), ["juergen@example-com_nexolink-j2534-passthru_%s.mvlicence" % hwid(11)[:16]])

    def test_a_pc_whose_files_cannot_give_what_is_asked_gets_a_line_and_the_run_goes_on(self):
        key, _ = self.keygen()
        cases = [
            ([self.write("PC-7.mvhwid", export()), "--match", "tolerant"],
             "no tolerant licence: an export holds no component digests: a tolerant licence needs a report"),
            ([self.write("r.json", report(hwid=hwid(8))), "--customer", "A", "--email", "a@example.com"],
             "a report without its PC's export needs --product, --customer and --email, unless it carries a request"),
            ([self.path("r.json"), "--product", PRODUCT, "--customer", "A"],
             "a report without its PC's export needs --product, --customer and --email, unless it carries a request"),
        ]
        for (source, *args), reason in cases:
            with self.subTest(args=args):
                out, err = self.issue(key, "--from", source, *args, expect=1)
                self.assertEqual(err, source + ": no licence: " + reason + "\n")
                self.assertIn("0 licences written, 0 already issued, 0 already handled, 1 file gave none", out)

    def test_no_licence_name_reads_as_a_windows_device_or_an_option(self):
        key, _ = self.keygen()
        parts = {"nul.x": "nul-x", "Con": "con", "con.txt": "con-txt", "com1.a": "com1-a", "../x": "x",
                 "--Help": "help"}
        for n, computer in enumerate(parts):
            self.write("box/%d.json" % n, report(hwid=hwid(30 + n), computer=computer))
        out, _ = self.issue(key, "--from", self.path("box"), "--out-dir", self.path("licences"), *REPORT_OPTIONS)
        names = sorted(os.listdir(self.path("licences")))
        self.assertEqual(names, sorted("%s_nexolink-j2534-passthru_%s.mvlicence" % (part, hwid(30 + n)[:16])
                                       for n, part in enumerate(parts.values())))
        devices = {"con", "prn", "aux", "nul", "conin$", "conout$"} | {"com%d" % d for d in range(10)} | \
                  {"lpt%d" % d for d in range(10)}
        for name in names:
            self.assertNotIn(name.split(".")[0].lower(), devices)
            self.assertEqual(name.count("."), 1, name)
            self.assertNotIn(name[0], "-.")

    def test_verify_on_a_machine_applies_the_match_rule(self):
        key, pub = self.keygen()
        source = self.write("r.json", report())
        for rule in ["exact", "tolerant"]:
            # One PC with both kinds: a ledger each, or the second would correct the first.
            self.issue(self.new_ledger(key, rule), "--from", source, "--match", rule, "--out",
                       self.path(rule + ".mvlicence"), *REPORT_OPTIONS)
        reinstalled = self.write("reinstalled.json", utf16(report(hwid=OTHER_HWID, guid=("read", NEW_GUID))))
        no_uuid = self.write("no_uuid.json", report(hwid=OTHER_HWID, sysuuid=("placeholder", SYSUUID)))
        liar = self.write("liar.json", report(hwid=OTHER_HWID, sysuuid=("read", PLACEHOLDER)))
        same = self.write("same.mvhwid", export())
        cases = [
            ("tolerant", reinstalled, 1 - 1, "matched: HWID no, GUID no, SYSUUID yes, CPU yes\n", "valid"),
            ("exact", reinstalled, 1, "matched: HWID no, GUID no, SYSUUID yes, CPU yes\n", "other machine"),
            ("tolerant", no_uuid, 1, "SYSUUID no", "other machine"),
            ("tolerant", liar, 1, "SYSUUID no", "other machine"),
            ("exact", same, 0, "matched: HWID yes, GUID not known", "valid"),
            # A tolerant licence holds by components an export does not state.
            ("tolerant", same, 1, "matched: HWID yes, GUID not known, SYSUUID not known, CPU not known\n",
             "not known from an export: verify against a report"),
        ]
        for rule, machine, expected, matched, verdict in cases:
            with self.subTest(rule=rule, machine=machine):
                code, out, err = self.verify(pub, self.path(rule + ".mvlicence"), "--machine", machine)
                self.assertEqual((code, err), (expected, ""))
                self.assertIn(matched, out)
                self.assertIn("on " + machine + ": " + verdict + "\n", out)
                # An export cannot show whether the PC reads its MachineGuid, which an exact licence needs
                # where the board's UUID is shared.
                self.assertEqual("does not show whether the PC reads its MachineGuid" in out,
                                 machine == same and verdict == "valid")
        # What verify cannot read is a usage error on one line; a licence it reads but refuses says where.
        garbage = self.write("garbage.txt", b"no HWID here\n")
        broken = self.write("broken.mvlicence", read(self.path("exact.mvlicence")).replace(b"\nMatch=", b"\nMatch "))
        cases = [
            ([self.path("missing.pub"), source], ["missing.pub"]),
            ([garbage, self.path("exact.mvlicence")], ["garbage.txt", "is no P-256 public key PEM"]),
            ([pub, self.path("missing.mvlicence")], ["missing.mvlicence"]),
            ([pub, self.path("exact.mvlicence"), "--machine", garbage], ["garbage.txt", "gives no HWID"]),
        ]
        for args, words in cases:
            with self.subTest(args=args):
                self.assert_usage(["verify", "--pub", *args], *words)
        code, out, err = self.verify(pub, broken)
        self.assertEqual((code, out), (1, ""))
        self.assertRegex(err, r"^" + re.escape(broken) + r": malformed: line \d+: .+\n$")
        # One byte over the largest licence is still read, and refused as a licence.
        large = self.write("large.mvlicence", b"x" * (64 * 1024 + 1))
        code, out, err = self.verify(pub, large)
        self.assertEqual((code, out), (1, ""))
        self.assertIn("larger than 64 KiB", err)

    def test_a_key_made_by_openssl_signs_licences(self):
        key = self.path("openssl.key")
        subprocess.run(["openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
                        key], check=True, capture_output=True)
        pub = self.path("openssl.pub")
        subprocess.run(["openssl", "pkey", "-in", key, "-pubout", "-out", pub], check=True)
        source = self.write("PC-7.mvhwid", export())
        # Such a key has no ledger until the desk starts one.
        self.assert_usage(["issue", "--key", key, "--from", source], "no ledger", "openssl.ledger", "ledger new --key")
        code, out, err = self.run_tool("ledger", "new", "--key", key)
        self.assertEqual((code, err), (0, ""))
        self.assertIn("openssl.ledger", out)
        self.assert_usage(["ledger", "new", "--key", key], "openssl.ledger", "already exists")
        licence = self.written(self.issue(key, "--from", source)[0])[source]
        code, _, err = self.verify(pub, licence)
        self.assertEqual((code, err), (0, ""))
        # Signed by this key, checked against another: a message of its own, before any cryptography.
        _, other_pub = self.keygen("other")
        code, _, err = self.verify(other_pub, licence)
        self.assertEqual(code, 1)
        self.assertIn("other key", err)
        # A public key as a mail client leaves it still checks the licence.
        text = read(pub).decode()
        mailed = self.write("mailed.pub", ("\r\n" + text.replace("\n", "  \r\n") + "\r\n\r\n").encode())
        self.assertEqual(self.verify(mailed, licence)[0], 0)

    def test_a_public_key_off_the_curve_is_a_usage_error(self):
        key, pub = self.keygen()
        body = "".join(read(pub).decode().splitlines()[1:-1])
        der = bytearray(base64.b64decode(body))
        der[-1] ^= 1
        off = base64.b64encode(bytes(der)).decode()
        bad = self.write("off.pub", ("-----BEGIN PUBLIC KEY-----\n" + off[:64] + "\n" + off[64:] +
                                     "\n-----END PUBLIC KEY-----\n").encode())
        source = self.write("PC-7.mvhwid", export())
        licence = self.written(self.issue(key, "--from", source)[0])[source]
        if RUNNER:
            # Wine 8's bcrypt imports any point (Windows' refuses it): the key's id then names another key.
            code, _, err = self.verify(bad, licence)
            self.assertEqual(code, 1)
            self.assertIn("other key", err)
        else:
            self.assert_usage(["verify", "--pub", bad, licence], "off.pub", "refused")

    def test_no_licence_binds_to_a_machine_without_identity_nor_a_tolerant_one_without_its_board(self):
        key, _ = self.keygen()
        unread = ("placeholder", PLACEHOLDER)
        refused = {
            # name: (file, exact refused too, words of the reason)
            "nothing.mvhwid": (export(hwid=NOTHING_READ), True, "reads none of its values"),
            "no-guid-no-uuid.json": (report(hwid(1), guid=unread, sysuuid=("missing", PLACEHOLDER)), True,
                                     "neither its MachineGuid nor its board's UUID"),
            "no-guid-shared-uuid.json": (report(hwid(2), guid=unread, sysuuid=("read", SHARED_UUID)), True,
                                         "firmware default"),
            "shared-uuid.json": (report(hwid(3), sysuuid=("read", SHARED_UUID)), False, "firmware default"),
            "no-uuid.json": (report(hwid(4), sysuuid=("too_short", SYSUUID)), False, "board's UUID is not read"),
            "uuid-alone.json": (report(hwid(5), guid=("missing", GUID), cpu=unread), False,
                                "neither the MachineGuid nor the CPU"),
            # Copied HWIDs that no machine gives: a placeholder typed or pasted in place of one.
            "zeros.txt": (b"0" * 64 + b"\r\n", True, "HWID %s is one digit repeated: a placeholder" % ("0" * 64)),
            "fs.txt": (b"F" * 64, True, "HWID %s is one digit repeated" % ("f" * 64)),
        }
        self.write("box/fine.json", report(hwid=OTHER_HWID))
        # The processor beside the board's UUID is enough where the MachineGuid is not read.
        self.write("box/no-guid.json", report(hwid(6), guid=unread, sysuuid=("read", "e" * 64), cpu=("read", "f" * 64)))
        for rule in ["exact", "tolerant"]:
            # An export asks for an exact licence: --match tolerant refuses it as a whole.
            for name, (data, _, _) in refused.items():
                if rule == "exact" or name.endswith(".json"):
                    self.write("box/" + name, data)
                elif os.path.exists(self.path("box/" + name)):
                    os.remove(self.path("box/" + name))
            with self.subTest(rule=rule):
                out_dir = self.path("licences-" + rule)
                os.mkdir(out_dir)
                out, err = self.issue(self.new_ledger(key, rule), "--from", self.path("box"), "--match",
                                      rule, "--out-dir", out_dir, *REPORT_OPTIONS, expect=1)
                expected = {n for n, (_, exact_too, _) in refused.items()
                            if (n.endswith(".json") if rule == "tolerant" else exact_too)}
                lines = err.splitlines()
                self.assertEqual(len(lines), len(expected), err)
                for name in expected:
                    line = next(l for l in lines if l.startswith(self.path("box/" + name) + ": no licence: "))
                    self.assertIn(refused[name][2], line)
                present = {n for n in refused if rule == "exact" or n.endswith(".json")}
                self.assertEqual({os.path.basename(p) for p in self.written(out)}, {"fine.json", "no-guid.json"} | present - expected)

    def test_names_with_invisible_format_characters_are_refused(self):
        key, pub = self.keygen()
        self.assert_usage(["issue", "--key", key, "--from", self.write("r.json", report()), "--product", PRODUCT,
                           "--customer", "Anna\u200bBerg", "--email", "anna@example.com"], "U+200B", "--customer")
        for separator, kind in (("\u2028", "line separator U+2028"), ("\u2029", "paragraph separator U+2029")):
            self.assert_usage(["issue", "--key", key, "--from", self.path("r.json"), "--product", PRODUCT,
                               "--customer", "Anna" + separator + "Berg", "--email", "anna@example.com"], kind)
        for name, kind in (("Anna \u202eBerg", "format character"), ("Anna\u2028Berg", "line or paragraph separator"),
                           ("Anna Berg\u2029", "line or paragraph separator")):
            with self.subTest(name=name):
                out, err = self.issue(key, "--from", self.write("spoof.mvhwid", export(name=name)), expect=1)
                self.assertIn(kind, err)
                self.assertEqual(self.written(out), {})
        # The zero-width non-joiner belongs in Persian names.
        source = self.write("fa.mvhwid", export(name="\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645"))
        code, out, _ = self.verify(pub, self.written(self.issue(key, "--from", source)[0])[source])
        self.assertEqual(code, 0)
        self.assertIn("Customer: \u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645\n", out)

    def test_a_feature_list_is_refused_where_the_library_would_have_to_cut_it(self):
        key, pub = self.keygen()
        source = self.write("PC-7.mvhwid", export())
        # 127 words of three letters take 507 bytes with their commas; a licence holds 511.
        words = [arg for _ in range(127) for arg in ("--feature", "abc")]
        self.assert_usage(["issue", "--key", key, "--from", source, *words, "--feature", "flashy"], "511")
        out, _ = self.issue(key, "--from", source, *words, "--feature", "abc")
        self.assertEqual(self.verify(pub, self.written(out)[source])[0], 0)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
