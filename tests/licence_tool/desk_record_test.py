#!/usr/bin/env python3
"""The desk's record through what happens to a folder: moved to a path with accents and copied (a copy
never touches the original's files), read by the other system's build, each kind of record cut off by a
crash and set aside, a ledger edited and chained again or given a line by hand, converted as text files
are, and (natively, as root) a full disk.

desk_record_test.py LICENCE_EXE [RUNNER] [--other OTHER_EXE [OTHER_RUNNER]]
    RUNNER: cmake/wine-run.sh for the Windows build; OTHER: the other system's build, where it is built.
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from desk_mail import TARNIX, export, hwid

ARGS = sys.argv[1:]
OTHER = ARGS[ARGS.index("--other") + 1:] if "--other" in ARGS else []
ARGS = ARGS[:ARGS.index("--other")] if "--other" in ARGS else ARGS
LICENCE = os.path.abspath(ARGS[0])
RUNNER = [os.path.abspath(p) for p in ARGS[1:2]]
OTHER = [os.path.abspath(p) for p in OTHER] if OTHER and os.path.exists(OTHER[0]) else []
# The other build's runner comes first on its command line.
OTHER = OTHER[1:] + OTHER[:1] if len(OTHER) == 2 else OTHER

MAIL = {
    "mailbox/anna/PC-1.mvhwid": export(hwid("anna"), "Anna Berg", "anna@example.com"),
    "mailbox/bert/WS-2.mvhwid": export(hwid("bert"), "Bert Kr\u00e4mer", "bert@example.com"),
    "mailbox/carl/PC-3.mvhwid": export(hwid("carl")),
}


def tree(folder):
    """Every file under the folder by its path, and the SHA-256 of its bytes."""
    found = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return found


class DeskRecord(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = os.path.join(self.tmp.name, "desk")
        os.mkdir(self.dir)
        self.write(self.dir, MAIL)
        self.tool(self.dir, "keygen", "--out", "vendor")

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, folder, files):
        for name, data in files.items():
            path = os.path.join(folder, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)

    def run_in(self, command, folder, *args):
        r = subprocess.run(command + list(args), cwd=folder, capture_output=True, timeout=120,
                           stdin=subprocess.DEVNULL)
        clean = lambda text: text.decode().replace("\\", "/").replace("Z:/", "/")
        return r.returncode, clean(r.stdout), clean(r.stderr)

    def tool(self, folder, *args, expect=0):
        code, out, err = self.run_in(RUNNER + [LICENCE], folder, *args)
        if expect is not None:
            self.assertEqual(code, expect, out + err)
        return out, err

    def listed(self, folder, command=None):
        """What list --all --json says, less the files' paths, which name the folder."""
        code, out, err = self.run_in(command or RUNNER + [LICENCE], folder, "list", "--key", "vendor.key", "--all",
                                     "--json")
        self.assertEqual(code, 0, err)
        return sorted((o["identity"], o["state"], o["note"], o["file"][-40:]) for o in json.loads(out))

    def a_week(self, folder):
        self.tool(folder, "issue", "--key", "vendor.key", "--from", "mailbox", expect=1)
        self.tool(folder, "issue", "--key", "vendor.key", "--from", "mailbox/bert/WS-2.mvhwid", "--product", TARNIX)
        self.tool(folder, "renew", "--key", "vendor.key", "--customer", "anna@example.com", "--expires", "2029-12-31")

    def test_the_desk_moves_and_a_copy_never_touches_the_original(self):
        self.a_week(self.dir)
        before = self.listed(self.dir)
        original = tree(self.dir)
        moved = os.path.join(self.tmp.name, "M\u00fcller B\u00fcro", "Schreibtisch")
        shutil.copytree(self.dir, moved)
        # Where it is now, the desk finds every file: nothing missing, and the same licences.
        out, err = self.tool(moved, "list", "--key", "vendor.key")
        self.assertEqual(err, "")
        self.assertNotIn("(file missing)", out)
        self.assertEqual(self.listed(moved), before)
        # A week's runs in the copy: a correction, a renewal, new mail.
        self.tool(moved, "issue", "--key", "vendor.key", "--from", "mailbox/anna/PC-1.mvhwid", "--product", TARNIX)
        self.write(moved, {"mailbox/dora/PC-4.mvhwid": export(hwid("dora"), "Dora", "dora@example.com")})
        out, _ = self.tool(moved, "issue", "--key", "vendor.key", "--from", "mailbox")
        self.assertIn("1 licence written", out)
        out, _ = self.tool(moved, "renew", "--key", "vendor.key", "--customer", "bert@example.com", "--expires",
                           "2030-06-30")
        self.assertIn(moved.replace("\\", "/") + "/mailbox/bert/superseded/", out)
        out, err = self.tool(moved, "ledger", "check", "--key", "vendor.key", "--files")
        self.assertIn("3 of 3 current licences match their files", out)
        self.assertEqual(tree(self.dir), original)
        self.assertEqual(self.listed(self.dir), before)
        # The same folder read by the other system's build.
        if OTHER:
            code, out, err = self.run_in(OTHER, moved, "ledger", "check", "--key", "vendor.key", "--files")
            self.assertEqual((code, err), (0, ""), out)
            self.assertIn("3 of 3 current licences match their files", out)
            self.assertEqual(self.listed(moved, OTHER), self.listed(moved))

    def test_a_ledger_written_before_finds_its_files_once_the_desk_has_moved(self):
        self.a_week(self.dir)
        before = self.listed(self.dir)
        # As ledgers were written before: every file named from the root, by the folder it was in then.
        ledger = os.path.join(self.dir, "vendor.ledger")
        with open(ledger, encoding="utf-8") as f:
            records = [json.loads(line) for line in f]
        absolute = lambda name: ("Z:" + os.path.join(self.dir, name).replace("/", "\\") if RUNNER
                                 else os.path.join(self.dir, name))
        old = [json.dumps(dict(r, file=absolute(r["file"])) if r["record"] == "licence" else r,
                          ensure_ascii=False, separators=(",", ":")) for r in records
               if r["record"] != "checkpoint"]
        # Chained again, as the tool chains: each line names the SHA-256 of the one before.
        lines = []
        for text in old:
            record = json.loads(text)
            record.pop("prev", None)
            if lines:
                record["prev"] = hashlib.sha256(lines[-1].encode()).hexdigest()
            lines.append(json.dumps(record, ensure_ascii=False, separators=(",", ":")))
        with open(ledger, "w", encoding="utf-8", newline="\n") as f:
            f.write("".join(line + "\n" for line in lines))
        original = tree(self.dir)
        moved = os.path.join(self.tmp.name, "new PC", "desk")
        shutil.copytree(self.dir, moved)
        out, err = self.tool(moved, "list", "--key", "vendor.key")
        self.assertEqual(err, "")
        self.assertNotIn("(file missing)", out)
        out, _ = self.tool(moved, "renew", "--key", "vendor.key", "--customer", "anna@example.com", "--expires",
                           "2031-01-31")
        self.assertIn("1 of 1 licence renewed", out)
        self.assertIn(moved.replace("\\", "/") + "/mailbox/anna/superseded/", out)
        self.assertEqual(tree(self.dir), original)
        self.assertEqual(self.listed(self.dir), before)

    def test_a_licence_written_outside_the_desk_keeps_its_path_from_the_root_and_is_marked(self):
        outside = os.path.join(self.tmp.name, "elsewhere")
        self.tool(self.dir, "issue", "--key", "vendor.key", "--from", "mailbox/anna/PC-1.mvhwid", "--out-dir", outside)
        with open(os.path.join(self.dir, "vendor.ledger"), encoding="utf-8") as f:
            licence = next(json.loads(line) for line in f if '"record":"licence"' in line)
        self.assertTrue(licence["outside"])
        self.assertTrue(licence["file"].replace("\\", "/").replace("Z:/", "/").startswith(outside), licence["file"])
        out, err = self.tool(self.dir, "list", "--key", "vendor.key")
        self.assertEqual(err, "")
        self.assertTrue(out.endswith(" (outside the desk's folder)\n"), out)

    def test_a_cut_line_of_each_kind_is_set_aside_and_every_command_answers_as_before(self):
        self.tool(self.dir, "issue", "--key", "vendor.key", "--from", "mailbox", expect=1)
        anna = "mailbox/anna/pc-1_nexolink-j2534-passthru_%s.mvlicence" % hwid("anna")[:16]
        runs = {
            "licence": (["issue", "--key", "vendor.key", "--from", "mailbox"], 0,
                        {"mailbox/dora/PC-4.mvhwid": export(hwid("dora"), "Dora", "dora@example.com")}),
            "received": (["issue", "--key", "vendor.key", "--from", "mailbox"], 1,
                         {"mailbox/eve/PC-5.mvhwid": export(hwid("eve"))}),
            "superseded": (["issue", "--key", "vendor.key", "--from", "mailbox/bert/WS-2.mvhwid", "--product", TARNIX],
                           0, {}),
            "checkpoint": (["renew", "--key", "vendor.key", "--customer", "anna@example.com", "--expires",
                            "2029-12-31"], 0, {}),
            # A retirement's file in superseded/ has no successor: the record kind says what it was.
            "retired": (["retire", "--key", "vendor.key", "--licence", anna, "--reason", "disk died"], 0, {}),
            "move": (["move", "--key", "vendor.key", "--licence", anna, "--from", "mailbox/anna/PC-2.mvhwid", "--lost"],
                     0, {"mailbox/anna/PC-2.mvhwid": export(hwid("anna-2"), "Anna Berg", "anna@example.com")}),
            "limits": (["ledger", "limits", "--key", "vendor.key", "--moves-per-year", "2"], 0, {}),
        }
        # What set-aside says each cut line was to record.
        said = {"licence": "it recorded a licence:", "received": "it recorded what a received file gave:",
                "superseded": "it recorded a licence superseded:", "checkpoint": "nothing that was decided",
                "retired": "it recorded a licence retired:", "move": "it recorded a move:",
                "limits": "it recorded the vendor's limits:"}
        for kind, (run, code, mail) in runs.items():
            for where in ("last byte", "middle"):
                with self.subTest(kind=kind, cut=where):
                    whole = os.path.join(self.tmp.name, "whole-%s-%s" % (kind, where.replace(" ", "-")))
                    cut = whole + "-cut"
                    shutil.copytree(self.dir, whole)
                    with open(os.path.join(whole, "vendor.ledger"), "rb") as f:
                        before = f.read()
                    self.write(whole, mail)
                    self.tool(whole, *run, expect=code)
                    shutil.copytree(whole, cut)
                    ledger = os.path.join(cut, "vendor.ledger")
                    with open(ledger, "rb") as f:
                        added = f.read()[len(before):].splitlines(keepends=True)
                    at = next(i for i, line in enumerate(added) if b'"record":"%s"' % kind.encode() in line)
                    line = added[at]
                    kept = line[:-1] if where == "last byte" else line[:len(line) // 2]
                    with open(ledger, "wb") as f:
                        f.write(before + b"".join(added[:at]) + kept)
                    out, err = self.tool(cut, "ledger", "set-aside", "--key", "vendor.key")
                    self.assertIn("cut off, from vendor.ledger into vendor.ledger.cut-1; " + said[kind], out)
                    # What the cut run would have decided holds: the same licences in the same states, and
                    # the same mail handled again signs nothing.
                    for folder in (whole, cut):
                        out, _ = self.tool(folder, "issue", "--key", "vendor.key", "--from", "mailbox", expect=None)
                        self.assertNotIn(": wrote ", out)
                    self.assertEqual(self.listed(cut), self.listed(whole))
                    # What each supersession was, renewal or correction, as the whole run recorded it.
                    superseded = lambda folder: sorted(
                        (r["identity"], r["by"], r["why"]) for r in map(json.loads, open(
                            os.path.join(folder, "vendor.ledger"), encoding="utf-8")) if r["record"] == "superseded")
                    self.assertEqual(superseded(cut), superseded(whole))
                    renewals = []
                    for folder in (whole, cut):
                        out, _ = self.tool(folder, "renew", "--key", "vendor.key", "--expires", "2030-01-01",
                                           "--product", "Nexolink J2534 PassThru", "--dry-run")
                        renewals.append(sorted(line.split(":")[0][-40:] for line in out.splitlines()))
                    self.assertEqual(renewals[0], renewals[1])
                    out, _ = self.tool(cut, "ledger", "check", "--key", "vendor.key", "--files")
                    self.assertIn("current licences match their files", out)

    def test_a_change_chained_again_or_a_line_added_by_hand_is_found(self):
        self.a_week(self.dir)
        ledger = os.path.join(self.dir, "vendor.ledger")
        with open(ledger, "rb") as f:
            original = f.read()
        lines = original.splitlines()

        def chained(records):
            out = []
            for record in records:
                record = dict(record)
                record.pop("prev", None)
                if out:
                    record["prev"] = hashlib.sha256(out[-1]).hexdigest()
                out.append(json.dumps(record, ensure_ascii=False, separators=(",", ":")).encode())
            return b"".join(line + b"\n" for line in out)

        records = [json.loads(line) for line in lines]
        anna = next(i for i, r in enumerate(records) if r.get("customer") == "Anna Berg")
        edited = [dict(r, customer="Fritz Gross") if i == anna else r for i, r in enumerate(records)]
        with open(ledger, "wb") as f:
            f.write(chained(edited))
        out, err = self.tool(self.dir, "ledger", "check", "--key", "vendor.key", expect=2)
        self.assertIn("a line from line %d on was edited" % (max(i for i, r in enumerate(records[:anna])
                                                                  if r["record"] == "checkpoint") + 2), err)
        # A well-chained line appended by hand hides a current licence from list: check names it.
        current = next(r for r in reversed(records) if r.get("customer") == "Bert Kr\u00e4mer")
        by = next(r for r in reversed(records) if r.get("customer") == "Anna Berg")
        hidden = {"record": "superseded", "identity": current["identity"], "by": by["identity"], "why": "correction",
                  "moved": ""}
        with open(ledger, "wb") as f:
            f.write(chained(records + [hidden]))
        # Chained again from its first line, the ledger's earlier checkpoints still hold.
        out, err = self.tool(self.dir, "ledger", "check", "--key", "vendor.key", expect=1)
        self.assertIn("line %d follows the last checkpoint (line %d)" % (len(lines) + 1, len(lines)), out)
        out, _ = self.tool(self.dir, "list", "--key", "vendor.key")
        self.assertEqual(len(out.splitlines()), 1, out)

    def test_a_ledger_converted_as_a_text_file_says_so_and_how_to_undo_it(self):
        self.tool(self.dir, "issue", "--key", "vendor.key", "--from", "mailbox", expect=1)
        ledger = os.path.join(self.dir, "vendor.ledger")
        with open(ledger, "rb") as f:
            original = f.read()
        for name, data, words in [("CR LF", original.replace(b"\n", b"\r\n"), "its lines end in CR LF"),
                                  ("byte-order mark", b"\xef\xbb\xbf" + original, "byte-order mark")]:
            with self.subTest(name):
                with open(ledger, "wb") as f:
                    f.write(data)
                for args in (["list", "--key", "vendor.key"], ["issue", "--key", "vendor.key", "--from", "mailbox"]):
                    out, err = self.tool(self.dir, *args, expect=2)
                    self.assertIn(words, err)
                    self.assertIn("dos2unix", err)
                    self.assertEqual(err.count("\n"), 1, err)
        with open(ledger, "wb") as f:
            f.write(original)

    @unittest.skipIf(RUNNER or os.geteuid() != 0 or shutil.which("unshare") is None, "a full disk needs root")
    def test_a_full_disk_is_no_answer_to_the_files_and_the_next_runs_license_them_all(self):
        # The desk on a small file system of its own, filled to a few bytes at each point tried.
        # tmpfs gives a file whole pages: none spare, then one, two and four.
        for spare in (0, 4096, 8192, 16384):
            with self.subTest(spare=spare):
                script = r"""
set -e
mount -t tmpfs -o size=256k tmpfs "$1"
cd "$1"
cp -r "$2"/. .
mkdir -p mailbox/more
for n in 1 2 3 4 5 6; do
  sed "s/^HWID=.*/HWID=$(printf 'pc %s' $n | sha256sum | cut -c1-64)/; s/^Name=.*/Name=N$n/" \
    mailbox/anna/PC-1.mvhwid > mailbox/more/x$n.mvhwid
done
avail=$(df --output=avail -B1 . | tail -1)
head -c $((avail - $3)) /dev/zero > filler 2>/dev/null || true
"$4" issue --key vendor.key --from mailbox > "$5/run1.out" 2>&1 || true
rm -f filler
"$4" issue --key vendor.key --from mailbox > "$5/run2.out" 2>&1 || "$4" ledger set-aside --key vendor.key >> "$5/run2.out" 2>&1 || true
"$4" issue --key vendor.key --from mailbox >> "$5/run2.out" 2>&1 || true
"$4" ledger check --key vendor.key --files > "$5/check.out" 2>&1 || true
"$4" list --key vendor.key > "$5/list.out" 2>&1 || true
ls -a mailbox/* > "$5/files.out"
"""
                mount = tempfile.mkdtemp(dir=self.tmp.name)
                out_dir = tempfile.mkdtemp(dir=self.tmp.name)
                r = subprocess.run(["unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh", mount,
                                    self.dir, str(spare), LICENCE, out_dir], capture_output=True, timeout=300)
                self.assertEqual(r.returncode, 0, r.stderr)
                read = lambda name: open(os.path.join(out_dir, name), encoding="utf-8").read()
                # Anna, Bert and the six PCs; Carl's file names no customer.
                self.assertIn("8 of 8 current licences match their files", read("check.out"), read("run1.out") +
                              read("run2.out") + read("check.out"))
                # No unfinished licence is left where the disk filled.
                self.assertNotIn(".tmp", read("files.out"))
                self.assertEqual(len(read("list.out").splitlines()), 8, read("list.out"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
