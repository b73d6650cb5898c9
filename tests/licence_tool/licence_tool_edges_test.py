#!/usr/bin/env python3
"""Where issue and verify decide at an edge: the other match rule for one PC, digests that are the
placeholder's or not digests at all, and today as the last valid day. Beside licence_tool_cli_test.py, with
its helpers, so that each stays well inside its time limit under Wine.

licence_tool_edges_test.py EXE [RUNNER]   (RUNNER: cmake/wine-run.sh for the Windows build)
"""
import datetime
import sys
import unittest

import licence_tool_cli_test as cli
from licence_tool_cli_test import PLACEHOLDER, REPORT_OPTIONS, SYSUUID, export, hwid, report


class LicenceToolEdges(unittest.TestCase):
    # The command test's fixture and helpers, borrowed rather than inherited, so that its own rows do not
    # run twice.
    setUp, tearDown = cli.LicenceTool.setUp, cli.LicenceTool.tearDown
    path, write, run_tool = cli.LicenceTool.path, cli.LicenceTool.write, cli.LicenceTool.run_tool
    keygen, new_ledger = cli.LicenceTool.keygen, cli.LicenceTool.new_ledger
    issue, written, verify = cli.LicenceTool.issue, cli.LicenceTool.written, cli.LicenceTool.verify

    def test_a_licence_of_the_other_match_rule_is_never_one_already_issued(self):
        key, pub = self.keygen()
        source = self.write("box/r.json", report())
        exact = self.written(self.issue(key, "--from", source, *REPORT_OPTIONS)[0])[source]
        # Named alone with the other rule, the report corrects its licence.
        out, _ = self.issue(key, "--from", source, "--match", "tolerant", *REPORT_OPTIONS)
        self.assertIn(source + ": wrote " + exact + " (tolerant, ", out)
        self.assertIn("; corrects " + exact + ", now " + self.path("box/superseded/"), out)
        self.assertTrue(out.endswith("1 licence written, 0 already issued, 0 already handled, 0 files gave none\n"), out)
        code, shown, _ = self.verify(pub, exact)
        self.assertEqual(code, 0)
        self.assertIn("Match: tolerant\n", shown)
        # A ledger that knows neither finds the tolerant file under the name an exact licence takes: another
        # licence, never replaced.
        _, err = self.issue(self.new_ledger(key, "other"), "--from", source, *REPORT_OPTIONS, expect=1)
        self.assertIn(": it already exists with another licence", err)
        self.assertIn("Match: tolerant\n", self.verify(pub, exact)[1])

    def test_a_correction_asks_no_tolerant_licence_of_an_export(self):
        key, pub = self.keygen()
        source = self.write("PC-7.mvhwid", export())
        licence = self.written(self.issue(key, "--from", source)[0])[source]
        # The licence it would correct binds to no component: a tolerant one would hold on any PC whose
        # HWID fell apart, so the export is refused as it is when first licensed, and its licence stays.
        out, err = self.issue(key, "--from", source, "--product", "Tarnix J2534 PassThru", "--match", "tolerant",
                              expect=1)
        self.assertIn(source + ": no licence: no tolerant licence: an export holds no component digests", err)
        self.assertNotIn("corrects", out)
        self.assertIn("Match: exact\n", self.verify(pub, licence)[1])

    def test_verify_counts_no_component_whose_digest_is_the_placeholder(self):
        key, pub = self.keygen()
        source = self.write("PC-7.mvhwid", export())
        licence = self.written(self.issue(key, "--from", source)[0])[source]
        unread, forged = ("placeholder", PLACEHOLDER), ("read", PLACEHOLDER)
        # The licence's own HWID, from a report that says "read" where its digests are the placeholder's: the
        # PC reads neither its MachineGuid nor its board's UUID, and an exact licence holds on no such PC.
        cases = [
            ("all-forged.json", report(guid=forged, sysuuid=forged, cpu=forged), 1, "other machine"),
            ("guid-forged.json", report(guid=forged, sysuuid=unread, cpu=unread), 1, "other machine"),
            ("uuid-read.json", report(guid=unread, sysuuid=("read", SYSUUID), cpu=unread), 0, "valid"),
        ]
        for name, data, expected, verdict in cases:
            with self.subTest(machine=name):
                machine = self.write(name, data)
                code, out, err = self.verify(pub, licence, "--machine", machine)
                self.assertEqual((code, err), (expected, ""))
                self.assertIn("matched: HWID yes, GUID not known, SYSUUID not known, CPU not known\n", out)
                self.assertTrue(out.endswith("on " + machine + ": " + verdict + "\n"), out)

    def test_the_last_valid_day_may_be_today(self):
        key, pub = self.keygen()
        source = self.write("PC-7.mvhwid", export())
        today = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
        licence = self.path("today.mvlicence")
        code, out, err = self.run_tool("issue", "--key", key, "--from", source, "--expires", today, "--out", licence)
        code_v, shown, _ = self.verify(pub, licence)
        renewed = self.path("renewed.mvlicence")
        code_r, out_r, err_r = self.run_tool("renew", "--key", key, "--from", licence, "--expires", today, "--out",
                                             renewed)
        if datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d") != today:
            self.skipTest("the day ended during the test")
        self.assertEqual((code, err), (0, ""))
        self.assertNotIn("for testing", out)
        self.assertEqual(code_v, 0)
        self.assertIn("Expires: " + today + "\n", shown)
        self.assertNotIn("expired", shown)
        self.assertEqual((code_r, err_r), (0, ""))
        self.assertIn(": renewed as " + renewed + " (last day " + today + ")", out_r)
        self.assertNotIn("for testing", out_r)

    def test_a_report_whose_digest_is_not_64_lowercase_hex_digits_gives_no_licence(self):
        key, _ = self.keygen()
        for name, digest in [("upper", "A" * 64), ("short", "a" * 63), ("long", "a" * 65), ("not-hex", "g" * 64),
                             ("empty", "")]:
            with self.subTest(digest=name):
                source = self.write(name + ".json", report(hwid=hwid(40), sysuuid=("read", digest)))
                out, err = self.issue(key, "--from", source, *REPORT_OPTIONS, expect=1)
                self.assertEqual(err, source + ": no licence: invalid: the report's component SYSUUID lacks its "
                                               "state or digest\n")
                self.assertEqual(self.written(out), {})



if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
