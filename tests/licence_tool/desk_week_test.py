#!/usr/bin/env python3
"""A support desk's week on its ledger: a mailbox on day 1, a correction, day 2 with new mail, a renewal,
a clone from another folder, and what list answers; what the desk decided holding against files sent again
and test licences renewed; then the ledger's faults: lines edited, deleted or cut
off, a second run beside one that holds the ledger, a licence file deleted by hand, and a rebuild.

desk_week_test.py LICENCE_EXE [RUNNER]   (RUNNER: cmake/wine-run.sh for the Windows build)
"""
import csv
import datetime
import io
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

from desk_mail import NEXOLINK, TARNIX, export, hwid, report, report_digest

LICENCE = os.path.abspath(sys.argv[1])
RUNNER = [os.path.abspath(p) for p in sys.argv[2:3]]


# Day 1's mail, a folder per customer. Bert picked the wrong product in the window; Carl gave no contact.
DAY_1 = {
    "mailbox/anna/PC-1.mvhwid": export(hwid("anna"), "Anna Berg", "anna@example.com"),
    "mailbox/bert/WS-2.mvhwid": export(hwid("bert"), "Bert Kr\u00e4mer", "bert@example.com"),
    "mailbox/carl/PC-3.mvhwid": export(hwid("carl")),
    "mailbox/dora/PC-4.mvhwid": export(hwid("dora"), "J\u00fcrgen M\u00fcller & S\u00f6hne", "dora@example.com"),
}
DAY_2 = {
    "mailbox/anna/LAPTOP.mvhwid": export(hwid("anna-laptop"), "Anna Berg", "anna@example.com"),
    "mailbox/eve/PC-5.mvhwid": export(hwid("eve"), "Eve Zink"),
}


class DeskWeek(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.write(DAY_1)
        code, _, err = self.tool("keygen", "--out", "vendor")
        self.assertEqual((code, err), (0, ""))

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, files):
        for name, data in files.items():
            os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
            with open(self.path(name), "wb") as f:
                f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def tool(self, *args, stdin=subprocess.DEVNULL):
        r = subprocess.run(RUNNER + [LICENCE, *args], cwd=self.dir, capture_output=True, timeout=120, stdin=stdin)
        # Windows spells paths with backslashes, and the ledger's from its drive Z:, the root.
        clean = lambda text: text.decode().replace("\\", "/").replace("Z:/", "/")
        return r.returncode, clean(r.stdout), clean(r.stderr)

    def issue(self, *args):
        return self.tool("issue", "--key", "vendor.key", *args)

    def written(self, out):
        """The licences a run wrote or found already issued, by the files they came from."""
        return dict(re.findall(r"^(.*?): (?:wrote|already issued) (.*?) \(", out, re.M))

    def licences(self, folder):
        return sorted(name for name in os.listdir(self.path(folder)) if name.endswith(".mvlicence"))

    def day_1(self):
        code, out, err = self.issue("--from", "mailbox")
        self.assertEqual(code, 1, out + err)
        self.assertEqual(err, "mailbox/carl/PC-3.mvhwid: no licence: no customer name or e-mail address: give "
                              "--customer and --email for this file\n")
        self.assertTrue(out.endswith("3 licences written, 0 already issued, 0 already handled, 1 file gave none\n"))

    def test_a_week_at_the_desk(self):
        self.day_1()
        # Bert wants Tarnix: the desk corrects his file, and the wrong licence moves aside.
        code, out, err = self.issue("--from", "mailbox/bert/WS-2.mvhwid", "--product", TARNIX)
        self.assertEqual((code, err), (0, ""))
        self.assertIn("; corrects " + self.path("mailbox/bert/ws-2_nexolink-j2534-passthru_"), out)
        self.assertEqual(self.licences("mailbox/bert"), ["ws-2_tarnix-j2534-passthru_%s.mvlicence" % hwid("bert")[:16]])
        self.assertEqual(self.licences("mailbox/bert/superseded"),
                         ["ws-2_nexolink-j2534-passthru_%s.mvlicence" % hwid("bert")[:16]])

        # Day 2: only the new mail speaks, and Bert's correction holds.
        self.write(DAY_2)
        code, out, err = self.issue("--from", "mailbox")
        self.assertEqual((code, err), (0, ""))
        anna = "mailbox/anna/pc-1_nexolink-j2534-passthru_%s.mvlicence" % hwid("anna")[:16]
        laptop = "mailbox/anna/laptop_nexolink-j2534-passthru_%s.mvlicence" % hwid("anna-laptop")[:16]
        eve = "mailbox/eve/pc-5_nexolink-j2534-passthru_%s.mvlicence" % hwid("eve")[:16]
        self.assertEqual(out.splitlines(), [
            "mailbox/anna/LAPTOP.mvhwid: wrote %s (exact, HWID %s)" % (laptop, hwid("anna-laptop")),
            "mailbox/eve/PC-5.mvhwid: wrote %s (exact, HWID %s)" % (eve, hwid("eve")),
            # What to send to whom: Eve is known by name alone.
            "send to anna@example.com: " + laptop,
            "send to Eve Zink (no e-mail): " + eve,
            "2 licences written, 0 already issued, 4 already handled, 0 files gave none"])
        self.assertEqual(len(self.licences("mailbox/bert")), 1)

        # Anna's two PCs renewed in one command, in place: the old files make room, and the next run stays
        # quiet. A selection names a whole customer; a part of one matches nothing.
        renew = ["renew", "--key", "vendor.key", "--expires", "2028-12-31"]
        code, _, err = self.tool(*renew, "--customer", "anna")
        self.assertEqual((code, err), (1, "mvhwid-licence: no current licence in 'vendor.ledger' matches; 'anna' is "
                                          "part of 'Anna Berg' <anna@example.com>: give a whole name or e-mail address "
                                          "with --customer\n"))
        # Letter case aside in every script, as the desk types a name.
        code, out, err = self.tool(*renew, "--customer", "J\u00dcRGEN M\u00dcLLER & S\u00d6HNE", "--dry-run")
        self.assertEqual((code, err), (0, ""))
        self.assertTrue(out.endswith("1 licence would be renewed; nothing was signed\n"), out)
        code, out, err = self.tool("list", "--key", "vendor.key", "--customer", "M\u00dcLLER")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("PC-4", out)
        for command in (["list", "--key", "vendor.key"], [*renew, "--dry-run"]):
            code, out, err = self.tool(*command, "--product", TARNIX.upper())
            self.assertEqual((code, err), (0, ""))
            self.assertEqual(len(out.splitlines()), 1 if command[0] == "list" else 2, out)
            self.assertIn("ws-2_tarnix" if command[0] != "list" else "WS-2", out)
        code, out, err = self.tool(*renew, "--customer", "ANNA@example.com", "--dry-run")
        self.assertEqual((code, err), (0, ""))
        self.assertTrue(out.endswith("2 licences would be renewed; nothing was signed\n"), out)
        self.assertEqual(self.licences("mailbox/anna"), sorted([os.path.basename(anna), os.path.basename(laptop)]))
        code, out, err = self.tool(*renew, "--customer", "ANNA@example.com")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("(last day 2028-12-31); the old one is now " + self.path("mailbox/anna/superseded/"), out)
        self.assertIn("send to anna@example.com: %s, %s\n" % (self.path(anna), self.path(laptop)), out)
        self.assertTrue(out.endswith("2 of 2 licences renewed\n"), out)
        self.assertEqual(len(self.licences("mailbox/anna/superseded")), 2)
        code, out, err = self.tool("renew", "--key", "vendor.key", "--from", "mailbox/bert/" + self.licences("mailbox/bert")[0],
                                   "--expires", "2027-06-30", "--out", "mailbox/bert/renewed.mvlicence")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("send to bert@example.com: mailbox/bert/renewed.mvlicence\n", out)
        code, out, err = self.issue("--from", "mailbox")
        self.assertEqual((code, out, err), (0, "0 licences written, 0 already issued, 6 already handled, 0 files gave "
                                               "none\n", ""))

        # A week later Anna's HWID comes from another customer's share: a clone, known from the ledger.
        self.write({"it-share/KASSE.mvhwid": export(hwid("anna"), "Fritz Gross", "it@gross.example")})
        code, out, err = self.issue("--from", "it-share")
        self.assertEqual(code, 1)
        self.assertIn("it-share/KASSE.mvhwid: no licence: HWID %s is licensed already to 'Anna Berg' for computer "
                      "'PC-1' by '%s'" % (hwid("anna"), self.path(anna)), err)
        self.assertEqual(os.listdir(self.path("it-share")), ["KASSE.mvhwid"])

        # What Anna holds now: her two PCs, the renewed one with its new last day.
        code, out, err = self.tool("list", "--key", "vendor.key", "--customer", "ANNA@EXAMPLE")
        self.assertEqual((code, err), (0, ""))
        lines = out.splitlines()
        self.assertEqual(len(lines), 2, out)
        self.assertRegex(lines[0], r"^2028-12-31 Anna Berg +PC-1 +Nexolink J2534\u2026 +exact +%s$" % hwid("anna")[:8])
        self.assertRegex(lines[1], r"^2028-12-31 Anna Berg +LAPTOP +.* %s$" % hwid("anna-laptop")[:8])
        code, out, err = self.tool("list", "--key", "vendor.key", "--computer", "laptop")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(len(out.splitlines()), 1)
        self.assertIn(hwid("anna-laptop")[:8], out)
        # What ends soon, soonest first, in the ledger's order within a day; what never ends is never listed.
        code, out, err = self.tool("list", "--key", "vendor.key", "--expiring-before", "2029-01-01")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual([line.split()[:4] for line in out.splitlines()],
                         [["2027-06-30", "Bert", "Kr\u00e4mer", "WS-2"], ["2028-12-31", "Anna", "Berg", "PC-1"],
                          ["2028-12-31", "Anna", "Berg", "LAPTOP"]])
        self.assertTrue(all(len(line) <= 80 for line in out.splitlines()), out)
        code, out, err = self.tool("list", "--key", "vendor.key", "--expiring-before", "2027-06-30", "--json")
        self.assertEqual((code, out, err), (1, "[]\n", "mvhwid-licence: no licence in 'vendor.ledger' matches\n"))
        code, out, err = self.tool("list", "--key", "vendor.key", "--customer", "zink", "--json")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual([(o["customer"], o["email"], o["hwid"], o["state"]) for o in json.loads(out)],
                         [("Eve Zink", "", hwid("eve"), "current")])

        # The whole ledger for a spreadsheet, accents intact, read back.
        listed = subprocess.run(RUNNER + [LICENCE, "list", "--ledger", "vendor.ledger", "--all", "--csv"],
                                cwd=self.dir, capture_output=True, timeout=120)
        self.assertEqual((listed.returncode, listed.stderr), (0, b""))
        self.assertTrue(listed.stdout.startswith(b"\xef\xbb\xbf"))
        rows = list(csv.DictReader(io.StringIO(listed.stdout.decode("utf-8-sig"), newline="")))
        self.assertEqual(list(rows[0]), ["expires", "customer", "email", "computer", "product", "match", "hwid",
                                         "identity", "file", "state", "note", "moves"])
        states = {(r["customer"], r["computer"], r["product"], r["expires"]): r["state"] for r in rows}
        self.assertEqual(len(rows), len(states))
        self.assertEqual(states, {
            ("Anna Berg", "PC-1", NEXOLINK, "never"): "superseded",
            ("Anna Berg", "PC-1", NEXOLINK, "2028-12-31"): "current",
            ("Anna Berg", "LAPTOP", NEXOLINK, "never"): "superseded",
            ("Anna Berg", "LAPTOP", NEXOLINK, "2028-12-31"): "current",
            ("Bert Kr\u00e4mer", "WS-2", NEXOLINK, "never"): "superseded",
            ("Bert Kr\u00e4mer", "WS-2", TARNIX, "never"): "superseded",
            ("Bert Kr\u00e4mer", "WS-2", TARNIX, "2027-06-30"): "current",
            ("J\u00fcrgen M\u00fcller & S\u00f6hne", "PC-4", NEXOLINK, "never"): "current",
            ("Eve Zink", "PC-5", NEXOLINK, "never"): "current",
        })
        eve = next(r for r in rows if r["customer"] == "Eve Zink")
        self.assertEqual((eve["hwid"], eve["email"], eve["match"]), (hwid("eve"), "", "exact"))
        self.assertTrue(eve["file"].replace("\\", "/").endswith("/mailbox/eve/pc-5_nexolink-j2534-passthru_%s.mvlicence"
                                                                % hwid("eve")[:16]), eve["file"])

    def test_what_the_desk_decided_holds_against_files_sent_again(self):
        self.day_1()
        # Anna's PC-7 from her report: tolerant, to the end of 2029.
        self.write({"mailbox/anna/PC-7.json": report(hwid("anna-pc7"), "PC-7", (NEXOLINK, "Anna Berg",
                                                                              "anna@example.com"))})
        code, out, err = self.issue("--from", "mailbox/anna/PC-7.json", "--match", "tolerant", "--expires", "2029-12-31")
        self.assertEqual((code, err), (0, ""))
        pc7 = self.written(out)["mailbox/anna/PC-7.json"]
        code, out, err = self.issue("--from", "mailbox/bert/WS-2.mvhwid", "--product", TARNIX)
        self.assertEqual((code, err), (0, ""))
        self.assertIn(" (product: '%s' \u2192 '%s'); product: the file says" % (NEXOLINK, TARNIX), out)
        tarnix = self.written(out)["mailbox/bert/WS-2.mvhwid"]

        # A mail program forwards Bert's export with LF line ends, Dora's too, and Anna sends a fresh export:
        # on a day of another --expires, what is licensed is found, and Bert's correction holds.
        lf = lambda name: self.read(name).replace(b"\r\n", b"\n")
        self.write({"mailbox/bert/fwd/WS-2.mvhwid": lf("mailbox/bert/WS-2.mvhwid"),
                    "mailbox/dora/fwd/PC-4.mvhwid": lf("mailbox/dora/PC-4.mvhwid"),
                    "mailbox/anna/fresh/PC-7.mvhwid": export(hwid("anna-pc7"), "Anna Berg", "anna@example.com",
                                                             created="2027-01-04T09:00:00Z")})
        code, out, err = self.issue("--from", "mailbox", "--expires", "2030-06-30")
        self.assertEqual(code, 1, out + err)
        self.assertEqual(sorted(out.splitlines()), sorted([
            "mailbox/anna/fresh/PC-7.mvhwid: already issued %s (tolerant, HWID %s)" % (self.path(pc7), hwid("anna-pc7")),
            "mailbox/dora/fwd/PC-4.mvhwid: already issued %s (exact, HWID %s)" % (
                self.path("mailbox/dora/pc-4_nexolink-j2534-passthru_%s.mvlicence" % hwid("dora")[:16]), hwid("dora")),
            "0 licences written, 2 already issued, 5 already handled, 1 file gave none"]))
        held = ("no licence: the desk corrected this PC's licence on \\d{4}-\\d\\d-\\d\\d \\(product: '%s' \u2192 '%s'; "
                "now '%s'\\): to issue one as this file says anyway, give it alone with --from and --product '%s'\n"
                % (NEXOLINK, TARNIX, re.escape(self.path(tarnix)), NEXOLINK))
        self.assertRegex(err, "^mailbox/bert/fwd/WS-2.mvhwid: " + held + "$")
        # A fresh export of Bert's PC likewise, in a folder and named alone; the option it names issues the
        # second product he may indeed have bought.
        self.write({"mailbox/bert/new/WS-2.mvhwid": export(hwid("bert"), "Bert Kr\u00e4mer", "bert@example.com",
                                                           created="2027-01-05T10:00:00Z")})
        code, out, err = self.issue("--from", "mailbox")
        self.assertEqual(code, 1, out + err)
        self.assertRegex(err, "^mailbox/bert/new/WS-2.mvhwid: " + held + "$")
        code, out, err = self.issue("--from", "mailbox/bert/new/WS-2.mvhwid")
        self.assertEqual(code, 1)
        self.assertRegex(err, "^mailbox/bert/new/WS-2.mvhwid: " + held + "$")
        code, out, err = self.issue("--from", "mailbox/bert/new/WS-2.mvhwid", "--product", NEXOLINK)
        self.assertEqual((code, err), (0, ""))
        self.assertRegex(out, "^mailbox/bert/new/WS-2.mvhwid: wrote mailbox/bert/new/ws-2_nexolink-j2534-passthru_")
        self.assertNotIn("corrects", out)

        # Anna's report-made licence corrected from a fresh export, saved under the window's default name:
        # only the feature asked for changes; the computer, the match, the digests and the last day stay,
        # and the line names what changed.
        later = "mailbox/anna/later/Morvane_J2534_HWID.mvhwid"
        self.write({later: export(hwid("anna-pc7"), "Anna Berg", "anna@example.com", created="2027-02-01T08:00:00Z")})
        code, out, err = self.issue("--from", later, "--feature", "flash")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("; corrects %s, now %s (features: none \u2192 flash)\n" % (
            self.path(pc7), self.path("mailbox/anna/superseded/" + os.path.basename(pc7))), out)
        corrected = self.written(out)[later]
        self.assertEqual(os.path.basename(corrected), os.path.basename(pc7))
        code, shown, err = self.tool("verify", "--pub", "vendor.pub", corrected)
        self.assertEqual((code, err), (0, ""))
        fields = dict(line.split(": ", 1) for line in shown.splitlines() if ": " in line)
        digest = lambda what: report_digest(what, hwid("anna-pc7"))
        self.assertEqual([fields[k] for k in ("Match", "GUID", "SYSUUID", "CPU", "Expires", "Features")],
                         ["tolerant", digest("g"), digest("u"), digest("c"), "2029-12-31", "flash"])

    def test_a_test_licence_renewed_stays_a_test(self):
        self.day_1()
        # Anna's HWID under another customer is a clone; as a test licence it skips the clone rule, and its
        # renewal with a future last day is a test licence still, sent to nobody. The clone's file name
        # holds a right-to-left override, which every listing escapes.
        self.write({"it-share/KASSE\u202e1.mvhwid": export(hwid("anna"), "Fritz Gro\u00df", "it@gross.example")})
        code, out, err = self.issue("--from", "it-share", "--allow-past", "--expires", "2020-01-01")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("; for testing: its last day is past\n", out)
        self.assertNotIn("send to", out)
        [test] = self.written(out).values()
        code, out, err = self.tool("renew", "--key", "vendor.key", "--from", test, "--expires", "2030-12-31",
                                   "--out", "it-share/renewed.mvlicence")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("; for testing: renewed from a test licence, so a test licence\n", out)
        self.assertNotIn("send to", out)
        # A test licence of an earlier key, which this ledger never knew, likewise.
        self.tool("keygen", "--out", "old")
        code, out, err = self.tool("issue", "--key", "old.key", "--from", "it-share/KASSE\u202e1.mvhwid",
                                   "--allow-past", "--expires", "2020-01-01", "--out", "it-share/old.mvlicence")
        self.assertEqual((code, err), (0, ""))
        # Another last day than the first renewal's: in the same second, the same terms are one licence.
        code, out, err = self.tool("renew", "--key", "vendor.key", "--from", "it-share/old.mvlicence", "--old-pub",
                                   "old.pub", "--expires", "2031-12-31", "--out", "it-share/old-renewed.mvlicence")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("; for testing: renewed from a test licence, so a test licence\n", out)
        self.assertNotIn("send to", out)
        # "GROSS" finds "Gro\u00df" as a person expects; JSON is ASCII, every other character escaped.
        listed = subprocess.run(RUNNER + [LICENCE, "list", "--key", "vendor.key", "--customer", "GROSS", "--all",
                                          "--json"], cwd=self.dir, capture_output=True, timeout=120)
        self.assertEqual((listed.returncode, listed.stderr), (0, b""))
        out = listed.stdout.decode("ascii")
        self.assertIn("KASSE\\u202e1", out)
        self.assertEqual([(o["customer"], o["computer"], o["expires"], o["state"]) for o in json.loads(out)],
                         [("Fritz Gro\u00df", "KASSE\u202e1", "2020-01-01", "test"),
                          ("Fritz Gro\u00df", "KASSE\u202e1", "2030-12-31", "test"),
                          ("Fritz Gro\u00df", "", "2031-12-31", "test")])
        # The clone itself still meets the clone rule, and no renewal of the ledger's selections finds it.
        code, out, err = self.issue("--from", "it-share")
        self.assertEqual(code, 1)
        self.assertRegex(err, r"^it-share/KASSE.u202e1.mvhwid: no licence: HWID %s is licensed already to 'Anna Berg'"
                         % hwid("anna"))
        code, _, err = self.tool("renew", "--key", "vendor.key", "--customer", "it@gross.example", "--expires", "never")
        self.assertEqual(code, 1)
        self.assertIn("no current licence in 'vendor.ledger' matches\n", err)

    def verify(self, licence):
        """The fields a licence holds, as verify shows them."""
        code, out, err = self.tool("verify", "--pub", "vendor.pub", licence)
        self.assertEqual(code, 0, out + err)
        return dict(line.split(": ", 1) for line in out.splitlines() if ": " in line)

    def test_a_year_of_moves_and_retirements(self):
        self.day_1()
        today = datetime.datetime.now(datetime.timezone.utc).date()
        pc = lambda folder, name, who: "%s/%s_nexolink-j2534-passthru_%s.mvlicence" % (folder, name, hwid(who)[:16])
        # Carla's disk was replaced: the new PC's export gives a second licence, and the dead PC's is retired.
        self.write({"mailbox/carla/OLD.mvhwid": export(hwid("carla"), "Carla Ort", "carla@example.com")})
        self.issue("--from", "mailbox/carla/OLD.mvhwid")
        self.write({"mailbox/carla/NEW.mvhwid": export(hwid("carla-new"), "Carla Ort", "carla@example.com")})
        self.issue("--from", "mailbox/carla/NEW.mvhwid")
        dead = pc("mailbox/carla", "old", "carla")
        code, out, err = self.tool("retire", "--key", "vendor.key", "--licence", dead, "--reason", "disk died")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("retired ('Carla Ort', 'OLD', 'disk died'); its file is now " +
                      self.path("mailbox/carla/superseded/"), out)
        code, out, _ = self.tool("list", "--key", "vendor.key", "--customer", "carla")
        self.assertEqual([line.split()[3] for line in out.splitlines()], ["NEW"])
        code, out, _ = self.tool("list", "--key", "vendor.key", "--customer", "carla", "--all")
        self.assertIn(" retired on %s ('disk died')\n" % today, out)
        # Retired twice, or renewed, it is refused; the mail it came from stays handled.
        # Named by the start of its identity, as verify shows it.
        identity = self.verify(self.path(dead).replace("mailbox/carla/", "mailbox/carla/superseded/"))["Identity"]
        code, _, err = self.tool("retire", "--key", "vendor.key", "--licence", identity[:12], "--reason", "again")
        self.assertEqual(code, 1)
        self.assertIn("not retired: it was retired on %s ('disk died')" % today, err)
        code, out, err = self.issue("--from", "mailbox")
        self.assertEqual((code, err), (0, ""))
        self.assertTrue(out.startswith("0 licences written"), out)
        # The old PC back from repair, with a new export: refused on a plain run, issued anew named alone.
        self.write({"mailbox/carla/OLD-again.mvhwid": export(hwid("carla"), "Carla Ort", "carla@example.com").replace(
            b"2026-12-07T12:08:40Z", b"2027-03-01T09:00:00Z")})
        code, out, err = self.issue("--from", "mailbox")
        self.assertIn("mailbox/carla/OLD-again.mvhwid: no licence: the licence '%s' for this PC and product retired "
                      "on %s ('disk died'): give this file alone with --from to issue anew" % (self.path(dead), today),
                      err)
        code, out, err = self.issue("--from", "mailbox/carla/OLD-again.mvhwid")
        self.assertEqual((code, err), (0, ""))
        self.assertIn(": wrote " + pc("mailbox/carla", "old-again", "carla"), out)

        # The vendor's limits: two moves and one from a lost PC in a seat's 365 days.
        code, out, err = self.tool("ledger", "limits", "--key", "vendor.key", "--moves-per-year", "2",
                                   "--lost-per-year", "1")
        self.assertEqual((code, out, err), (0, "vendor.ledger: a seat's limits in 365 days: moves 2, moves from a "
                                               "lost PC 1\n", ""))
        # Anna's seat, with a feature and a last day, moves to PC-2 by its request: the terms are kept.
        self.issue("--from", "mailbox/anna/PC-1.mvhwid", "--feature", "diag", "--expires", "2028-12-31")
        anna = pc("mailbox/anna", "pc-1", "anna")
        terms = {k: v for k, v in self.verify(anna).items() if k in ("Product", "Customer", "Email", "Features",
                                                                    "Expires")}
        self.write({"mailbox/anna/PC-2.json": report(hwid("anna-2"), "PC-2", (TARNIX, "Anna Berg", "anna@example.com")),
                    "mailbox/anna/PC-3.json": report(hwid("anna-3"), "PC-3"),
                    "mailbox/anna/PC-4.json": report(hwid("anna-4"), "PC-4")})
        move = lambda licence, new, *more: self.tool("move", "--key", "vendor.key", "--licence", licence, "--from",
                                                     new, *more)
        code, out, err = move(anna, "mailbox/anna/PC-2.json", "--dry-run")
        self.assertEqual((code, err), (0, ""))
        self.assertIn(": would move to " + self.path(pc("mailbox/anna", "pc-2", "anna-2")), out)
        self.assertFalse(os.path.exists(self.path(pc("mailbox/anna", "pc-2", "anna-2"))))
        code, out, err = move(anna, "mailbox/anna/PC-2.json")
        self.assertEqual((code, err), (0, ""))
        second = self.path(pc("mailbox/anna", "pc-2", "anna-2"))
        self.assertIn("%s: moved to %s (exact, HWID %s); the old one is retired, now %s" % (
            anna, second, hwid("anna-2"), self.path("mailbox/anna/superseded/")), out)
        self.assertIn("send to anna@example.com: " + second, out)
        self.assertEqual({k: v for k, v in self.verify(second).items() if k in terms}, terms)
        self.assertFalse(os.path.exists(self.path(anna)))
        # The chain: the old licence retired by the move, the new one moved from it.
        code, out, _ = self.tool("list", "--key", "vendor.key", "--customer", "anna@example.com", "--all")
        self.assertIn(" moved on %s to 'PC-2'\n" % today, out)
        self.assertIn(" moved here on %s from 'PC-1'\n" % today, out)
        code, out, _ = self.tool("list", "--key", "vendor.key", "--customer", "anna@example.com", "--all", "--json")
        rows = {o["identity"]: o for o in json.loads(out)}
        new = next(o for o in rows.values() if o["computer"] == "PC-2")
        old = rows[new["note"].split(" from ")[1]]
        self.assertEqual((old["state"], old["note"], new["state"], new["moves"]),
                         ("retired", "%s: moved to %s" % (today, new["identity"]), "current", 1))

        # PC-3 the same year; a third move is refused, naming the two and the day one is allowed again.
        code, out, err = move(second, "mailbox/anna/PC-3.json")
        self.assertEqual((code, err), (0, ""))
        third = self.path(pc("mailbox/anna", "pc-3", "anna-3"))
        code, out, err = move(third, "mailbox/anna/PC-4.json")
        self.assertEqual((code, out), (1, ""))
        self.assertIn("not moved to mailbox/anna/PC-4.json: the vendor's limit of 2 moves in 365 days is reached: this "
                      "seat moved on %s from 'PC-1' to 'PC-2' and moved on %s from 'PC-2' to 'PC-3'; the next move is "
                      "allowed on %s (--override REASON moves it now)\n" % (today, today,
                                                                            today + datetime.timedelta(days=365)), err)
        code, out, err = move(third, "mailbox/anna/PC-4.json", "--override", "office fire")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("; the vendor's limit of 2 moves in 365 days is reached, lifted: 'office fire'", out)
        code, out, _ = self.tool("list", "--key", "vendor.key", "--customer", "anna@example.com", "--moves")
        self.assertEqual(out.splitlines()[1:], [
            "    moved on %s from 'PC-1' to 'PC-2'" % today, "    moved on %s from 'PC-2' to 'PC-3'" % today,
            "    moved on %s from 'PC-3' to 'PC-4' (limits lifted: 'office fire')" % today])

        # Bert's PC was stolen: a lost move counts against its own limit, not against the moves'.
        bert = pc("mailbox/bert", "ws-2", "bert")
        self.write({"mailbox/bert/WS-3.mvhwid": export(hwid("bert-3"), "Bert Kr\u00e4mer", "bert@example.com"),
                    "mailbox/bert/WS-4.mvhwid": export(hwid("bert-4"), "Bert Kr\u00e4mer", "bert@example.com")})
        self.issue("--from", "mailbox/bert/WS-2.mvhwid", "--product", NEXOLINK)
        code, out, err = move(bert, "mailbox/bert/WS-3.mvhwid", "--lost")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("; lost;", out)
        ws3 = self.path(pc("mailbox/bert", "ws-3", "bert-3"))
        code, _, err = move(ws3, "mailbox/bert/WS-4.mvhwid", "--lost")
        self.assertEqual(code, 1)
        self.assertIn("the vendor's limit of 1 lost-PC move in 365 days is reached: this seat moved on %s from "
                      "'WS-2' to 'WS-3' (lost); the next move is allowed on %s" % (
                          today, today + datetime.timedelta(days=365)), err)
        code, _, err = move(ws3, "mailbox/bert/WS-4.mvhwid")
        self.assertEqual((code, err), (0, ""))

        # Dora's seat to a PC that Anna's current licence holds: a clone, refused even with --override.
        for more in ([], ["--override", "asked twice"]):
            code, out, err = move(pc("mailbox/dora", "pc-4", "dora"), "mailbox/anna/PC-4.json", *more)
            self.assertEqual((code, out), (1, ""))
            self.assertIn("HWID %s is licensed already to 'Anna Berg' for computer 'PC-4'" % hwid("anna-4"), err)
        code, out, err = self.tool("ledger", "check", "--key", "vendor.key", "--files")
        self.assertEqual((code, err), (0, ""), out)
        self.assertIn("6 retired, 5 moves, limits 2 moves and 1 lost in 365 days", out)

    def test_the_ledger_shows_every_change_and_waits_for_no_one(self):
        self.day_1()
        ledger = self.read("vendor.ledger")
        lines = ledger.splitlines(keepends=True)
        # Line 2 is the checkpoint that keygen signed; line 3 the first licence.
        anna = next(i for i, line in enumerate(lines) if b"Anna Berg" in line)
        changed = {
            "edited": (b"".join(lines[:anna] + [lines[anna].replace(b"Anna Berg", b"Anna Borg")] + lines[anna + 1:]),
                       "line %d" % (anna + 2)),
            "deleted": (b"".join(lines[:2] + lines[3:]), "line 3"),
            "cut off": (ledger + lines[2][:40], "line %d is cut off" % (len(lines) + 1)),
        }
        self.write({"mailbox/eve/PC-5.mvhwid": DAY_2["mailbox/eve/PC-5.mvhwid"]})
        for name, (data, where) in changed.items():
            with self.subTest(name=name):
                self.write({"vendor.ledger": data})
                for args in (["list", "--key", "vendor.key"], ["issue", "--key", "vendor.key", "--from", "mailbox"]):
                    code, out, err = self.tool(*args)
                    self.assertEqual((code, out), (2, ""), err)
                    self.assertIn("vendor.ledger' is broken: " + where, err)
                # Nothing is appended to a broken ledger.
                self.assertEqual(self.read("vendor.ledger"), data)
        # Only the cut-off line is set aside, into a file beside the ledger, after saying so.
        code, out, err = self.tool("ledger", "set-aside", "--key", "vendor.key")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("moving the 40 bytes of line %d, cut off, from vendor.ledger into vendor.ledger.cut-1" %
                      (len(lines) + 1), out)
        self.assertEqual(self.read("vendor.ledger.cut-1"), lines[2][:40])
        self.assertTrue(self.read("vendor.ledger").startswith(ledger))
        code, out, err = self.tool("ledger", "check", "--ledger", "vendor.ledger")
        self.assertEqual((code, err), (0, ""))
        # The set-aside line, and the checkpoint that ends the run.
        self.assertIn(": whole: %d lines" % (len(lines) + 2), out)
        code, out, _ = self.issue("--from", "mailbox")
        self.assertEqual(code, 0, out)
        self.assertTrue(out.startswith("mailbox/eve/PC-5.mvhwid: wrote "), out)

        # A run that holds the ledger (one waiting for standard input): a second writer is turned away, a
        # reader is not.
        holder = subprocess.Popen(RUNNER + [LICENCE, "issue", "--key", "vendor.key", "--from", "-", "--out",
                                            "held.mvlicence"], cwd=self.dir, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            deadline = time.monotonic() + 60
            while True:
                code, _, err = self.tool("ledger", "set-aside", "--key", "vendor.key")
                if code == 2 or time.monotonic() > deadline:
                    break
                time.sleep(0.2)
            self.assertEqual(code, 2)
            self.assertIn("in use by another run", err)
            self.assertEqual(err.count("\n"), 1)
            # A second run that would write gives nothing: its file stays new for the run after.
            self.write({"late/PC-9.mvhwid": export(hwid("late"), "Lea", "lea@example.com")})
            code, out, err = self.issue("--from", "late/PC-9.mvhwid")
            self.assertEqual((code, out), (2, ""))
            self.assertIn("in use by another run", err)
            self.assertEqual(err.count("\n"), 1, err)
            self.assertEqual(os.listdir(self.path("late")), ["PC-9.mvhwid"])
            code, out, err = self.tool("list", "--key", "vendor.key")
            self.assertEqual((code, err), (0, ""))
            self.assertEqual(len(out.splitlines()), 4)
        finally:
            holder.communicate(input=b"", timeout=120)

        # A licence file deleted by hand: list says so.
        dora = self.path("mailbox/dora/pc-4_nexolink-j2534-passthru_%s.mvlicence" % hwid("dora")[:16])
        os.remove(dora)
        code, out, err = self.tool("list", "--key", "vendor.key", "--customer", "m\u00fcller")
        self.assertEqual(code, 0)
        self.assertIn(dora + ": missing: the ledger's current licence for 'J\u00fcrgen M\u00fcller & S\u00f6hne'", err)
        self.assertTrue(out.endswith(" (file missing)\n"), out)

    def test_a_lost_ledger_is_rebuilt_from_the_licence_files(self):
        self.day_1()
        os.rename(self.path("vendor.ledger"), self.path("lost.ledger"))
        code, out, err = self.issue("--from", "mailbox")
        self.assertEqual((code, out), (2, ""))
        self.assertIn("no ledger 'vendor.ledger' beside the key", err)
        self.assertIn("ledger rebuild --key KEY --from DIR", err)
        # Licences of another key, changed or none at all among them are not recorded, and say why.
        anna = self.read("mailbox/anna/pc-1_nexolink-j2534-passthru_%s.mvlicence" % hwid("anna")[:16])
        self.tool("keygen", "--out", "other")
        self.tool("issue", "--key", "other.key", "--from", "mailbox/anna/PC-1.mvhwid", "--out", "mailbox/foreign.mvlicence")
        self.write({"mailbox/changed.mvlicence": anna.replace(b"Anna Berg", b"Anna Borg"),
                    "mailbox/none.mvlicence": anna.replace(b"Key=", b"Key=0")})
        code, out, err = self.tool("ledger", "rebuild", "--key", "vendor.key", "--from", "mailbox")
        self.assertEqual(code, 1, err)
        self.assertEqual(sorted(err.splitlines()), [
            "mailbox/changed.mvlicence: not recorded: bad signature: changed since it was signed",
            "mailbox/foreign.mvlicence: not recorded: signed by another key",
            "mailbox/none.mvlicence: not recorded: no licence: " + err.split("none.mvlicence: not recorded: no licence: ")[1].split("\n")[0]])
        self.assertIn("3 licences recorded", out)
        self.assertIn("Not recovered: which received files were handled", out)
        code, out, _ = self.tool("list", "--key", "vendor.key")
        self.assertEqual(len(out.splitlines()), 3)
        # The mail handled again finds its licences: nothing is signed twice.
        code, out, err = self.issue("--from", "mailbox")
        self.assertEqual(code, 1)
        self.assertEqual(out.count(": already issued "), 3, out)
        self.assertNotIn("send to", out)
        self.assertTrue(out.endswith("0 licences written, 3 already issued, 0 already handled, 1 file gave none\n"))
        # A rebuilt ledger is never replaced.
        code, _, err = self.tool("ledger", "rebuild", "--key", "vendor.key", "--from", "mailbox")
        self.assertEqual(code, 2)
        self.assertIn("already exists; a ledger is never replaced", err)

    def test_one_pc_named_in_another_letter_case_is_one_computer_not_a_clone(self):
        self.day_1()
        anna = self.path("mailbox/anna/pc-1_nexolink-j2534-passthru_%s.mvlicence" % hwid("anna")[:16])
        # A week later Anna exports PC-1 again and saves it in lower case: the ledger's PC-1, issued already.
        again = export(hwid("anna"), "Anna Berg", "anna@example.com").replace(b"2026-12-07T12:08:40Z",
                                                                              b"2026-12-14T09:30:00Z")
        self.write({"week-2/anna/pc-1.mvhwid": again})
        code, out, err = self.issue("--from", "week-2")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, "week-2/anna/pc-1.mvhwid: already issued %s (exact, HWID %s)\n"
                              "0 licences written, 1 already issued, 0 already handled, 0 files gave none\n"
                         % (anna, hwid("anna")))
        # A new PC whose two exports in one run spell its name in two cases gets one licence.
        fritz = export(hwid("fritz"), "Fritz Gross", "it@gross.example")
        self.write({"week-3/KASSE-1.mvhwid": fritz,
                    "week-3/again/kasse-1.mvhwid": fritz.replace(b"2026-12-07T12:08:40Z", b"2026-12-15T07:00:00Z")})
        code, out, err = self.issue("--from", "week-3")
        self.assertEqual((code, err), (0, ""), out)
        self.assertTrue(out.endswith("1 licence written, 0 already issued, 0 already handled, 0 files gave none\n"),
                        out)
        self.assertNotIn("clone", out)

    def test_list_by_hwid_shows_only_the_licences_whose_hwid_starts_so(self):
        self.day_1()
        for prefix in (hwid("dora")[:6].upper(), hwid("dora")):
            with self.subTest(prefix=prefix):
                code, out, err = self.tool("list", "--key", "vendor.key", "--hwid", prefix)
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(len(out.splitlines()), 1, out)
                self.assertTrue(out.startswith("never      J\u00fcrgen M\u00fcller"), out)
        # Digits inside an HWID are no start of it.
        inside = hwid("dora")[1:7]
        self.assertFalse(any(hwid(n).startswith(inside) for n in ("anna", "bert", "dora")))
        code, out, err = self.tool("list", "--key", "vendor.key", "--hwid", inside)
        self.assertEqual((code, out, err), (1, "", "mvhwid-licence: no licence in 'vendor.ledger' matches\n"))

    def test_a_rebuild_leaves_out_the_superseded_folders_and_says_how_many(self):
        self.day_1()
        # Bert's licence corrected, Anna's renewed: each old file is in a superseded folder.
        code, _, err = self.issue("--from", "mailbox/bert/WS-2.mvhwid", "--product", TARNIX)
        self.assertEqual((code, err), (0, ""))
        code, _, err = self.tool("renew", "--key", "vendor.key", "--expires", "2028-12-31", "--customer",
                                 "anna@example.com")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(len(self.licences("mailbox/bert/superseded")) + len(self.licences("mailbox/anna/superseded")), 2)
        os.remove(self.path("vendor.ledger"))
        code, out, err = self.tool("ledger", "rebuild", "--key", "vendor.key", "--from", "mailbox")
        self.assertEqual((code, err), (0, ""))
        self.assertTrue(out.startswith("wrote the ledger vendor.ledger: 3 licences recorded, 2 in superseded folders "
                                       "left out. "), out)
        # Only what the customers hold now, each once.
        # JSON's escapes read as they are: the helper's path cleaning would turn them into slashes.
        listed = subprocess.run(RUNNER + [LICENCE, "list", "--key", "vendor.key", "--all", "--json"], cwd=self.dir,
                                capture_output=True, timeout=120)
        self.assertEqual((listed.returncode, listed.stderr), (0, b""))
        self.assertEqual(sorted((o["customer"], o["product"], o["expires"], o["state"])
                                for o in json.loads(listed.stdout)), [
            ("Anna Berg", NEXOLINK, "2028-12-31", "current"),
            ("Bert Kr\u00e4mer", TARNIX, "never", "current"),
            ("J\u00fcrgen M\u00fcller & S\u00f6hne", NEXOLINK, "never", "current")])

    def test_set_aside_numbers_its_files_and_says_when_there_is_nothing_to_do(self):
        self.day_1()
        ledger = self.read("vendor.ledger")
        code, out, err = self.tool("ledger", "set-aside", "--key", "vendor.key")
        self.assertEqual((code, out, err), (0, "vendor.ledger: nothing to set aside: its last line is whole\n", ""))
        self.assertEqual(self.read("vendor.ledger"), ledger)
        self.assertFalse(os.path.exists(self.path("vendor.ledger.cut-1")))
        # Two crashes, each set aside: the second one's bytes take the next name, the first's stay.
        cuts = [b'{"record":"rec', b'{"record":"licence","identity":"']
        for n, cut in enumerate(cuts, 1):
            with self.subTest(cut=n):
                self.write({"vendor.ledger": self.read("vendor.ledger") + cut})
                code, out, err = self.tool("ledger", "set-aside", "--key", "vendor.key")
                self.assertEqual((code, err), (0, ""))
                # The line goes on to say what the cut line had begun to record.
                self.assertIn(" bytes of line %d, cut off, from vendor.ledger into vendor.ledger.cut-%d; "
                              % (self.read("vendor.ledger").count(b"\n") - 1, n), out)
                self.assertEqual(self.read("vendor.ledger.cut-%d" % n), cut)
        self.assertEqual(self.read("vendor.ledger.cut-1"), cuts[0])
        code, out, err = self.tool("ledger", "check", "--ledger", "vendor.ledger")
        self.assertEqual((code, err), (0, ""))
        self.assertIn(": whole: ", out)

    def test_a_renewal_run_again_finds_its_licence_already_renewed(self):
        self.day_1()
        anna = "mailbox/anna/pc-1_nexolink-j2534-passthru_%s.mvlicence" % hwid("anna")[:16]
        code, _, err = self.tool("keygen", "--out", "next")
        self.assertEqual((code, err), (0, ""))
        # After a key change the old key's licence is renewed by the new key; the same run again signs nothing.
        renew = ["renew", "--key", "next.key", "--old-pub", "vendor.pub", "--from", anna, "--expires", "2030-12-31",
                 "--out", "anna-next.mvlicence"]
        code, out, err = self.tool(*renew)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, "%s: renewed as anna-next.mvlicence (last day 2030-12-31)\n"
                              "send to anna@example.com: anna-next.mvlicence\n" % anna)
        renewed = self.read("anna-next.mvlicence")
        code, out, err = self.tool(*renew)
        self.assertEqual((code, out, err), (0, "%s: already renewed as anna-next.mvlicence (last day 2030-12-31)\n"
                                               % anna, ""))
        self.assertEqual(self.read("anna-next.mvlicence"), renewed)
        code, out, err = self.tool("list", "--key", "next.key", "--all")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(len(out.splitlines()), 1, out)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
