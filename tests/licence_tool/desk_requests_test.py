#!/usr/bin/env python3
"""What the vendor's program and the fleet recipe send the desk beside exports: reports that carry a
request (product, customer, e-mail), a report pasted into a mail's text, and an HWID copied from the
window. Each goes through mvhwid-check and mvhwid-licence issue, and the licence says what it holds.

desk_requests_test.py LICENCE_EXE CHECK_EXE [RUNNER]   (RUNNER: cmake/wine-run.sh for the Windows build)
"""
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

from desk_mail import NEXOLINK, TARNIX, export, hwid, report

LICENCE, CHECK = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
RUNNER = [os.path.abspath(p) for p in sys.argv[3:4]]


ANNA = (TARNIX, "Anna Berg", "anna@example.com")
BERT = (NEXOLINK, "Bert K\u00fchn", "")  # known by name alone


class DeskRequests(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        code, _, err = self.run_tool(LICENCE, "keygen", "--out", "vendor")
        self.assertEqual(code, 0, err)

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, data):
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return name

    def run_tool(self, exe, *args):
        r = subprocess.run(RUNNER + [exe, *args], cwd=self.dir, capture_output=True, timeout=120)
        out, err = r.stdout.decode(), r.stderr.decode()
        return r.returncode, out.replace("\\", "/"), err.replace("\\", "/")

    def issue(self, *args):
        return self.run_tool(LICENCE, "issue", "--key", "vendor.key", *args)

    def holds(self, licence):
        """The product, customer and e-mail a licence holds, and its match, as verify shows them."""
        code, out, err = self.run_tool(LICENCE, "verify", "--pub", "vendor.pub", licence)
        self.assertEqual(code, 0, out + err)
        shown = dict(re.findall(r"^(\w+): (.*)$", out, re.M))
        return shown["Product"], shown["Customer"], shown["Email"], shown["Match"]

    def test_requests_and_a_pasted_report_give_licences_without_typed_options_a_copied_hwid_with_them(self):
        self.write("mail/anna/request.json", report(hwid("anna"), "PC-A", ANNA))
        self.write("mail/bert/Mail.txt", b"Hello,\r\nhere is the request:\r\n\r\n" +
                   report(hwid("bert"), "PC-B", BERT).replace(b"\n", b"\r\n") + b"\r\nRegards, Bert\r\n")
        self.write("mail/carl/hwid.txt", (hwid("carl") + "\r\n").encode())

        code, out, err = self.run_tool(CHECK, "mail")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("mail/anna/request.json: valid: %s (a report of PC-A; a request for %s by Anna Berg "
                      "<anna@example.com>)\n" % (hwid("anna"), TARNIX), out)
        self.assertIn("mail/bert/Mail.txt: readable: %s (a report of PC-B; a request for %s by Bert K\u00fchn "
                      "(no e-mail); text around the report was ignored)\n" % (hwid("bert"), NEXOLINK), out)
        self.assertIn("mail/carl/hwid.txt: valid: %s (an HWID alone)\n" % hwid("carl"), out)

        code, out, err = self.issue("--from", "mail", "--out-dir", "licences")
        self.assertEqual(code, 1, out + err)
        self.assertEqual(err, "mail/carl/hwid.txt: no licence: an HWID alone names no customer: give --product, "
                              "--customer and --email, or ask for an export or a report\n")
        anna = "licences/pc-a_tarnix-j2534-passthru_%s.mvlicence" % hwid("anna")[:16]
        bert = "licences/pc-b_nexolink-j2534-passthru_%s.mvlicence" % hwid("bert")[:16]
        self.assertIn("send to anna@example.com: %s\nsend to Bert K\u00fchn (no e-mail): %s\n"
                      "2 licences written, 0 already issued, 0 already handled, 1 file gave none\n" % (anna, bert), out)
        self.assertEqual(self.holds(anna), (*ANNA, "exact"))
        self.assertEqual(self.holds(bert), (NEXOLINK, "Bert K\u00fchn", "-", "exact"))

        # The desk supplies what the copied HWID does not name: an exact licence, and never a tolerant one.
        carl = ["--product", NEXOLINK, "--customer", "Carl Dahl", "--email", "carl@example.com"]
        code, out, err = self.issue("--from", "mail/carl/hwid.txt", *carl, "--match", "tolerant", "--out-dir",
                                    "licences")
        self.assertEqual(code, 1, out + err)
        self.assertIn("no licence: no tolerant licence: ", err)
        code, out, err = self.issue("--from", "mail/carl/hwid.txt", *carl, "--out-dir", "licences")
        self.assertEqual((code, err), (0, ""))
        licence = "licences/carl@example-com_nexolink-j2534-passthru_%s.mvlicence" % hwid("carl")[:16]
        self.assertIn("mail/carl/hwid.txt: wrote %s (exact, HWID %s)\n" % (licence, hwid("carl")), out)
        self.assertEqual(self.holds(licence), (NEXOLINK, "Carl Dahl", "carl@example.com", "exact"))

        # The request's customer counts where customers are told apart: Anna's HWID sent by another.
        self.write("mail/dora/request.json", report(hwid("anna"), "PC-A", (TARNIX, "Dora Eck", "dora@example.com")))
        code, out, _ = self.run_tool(CHECK, "--duplicates", "mail")
        self.assertIn("%s: 2 files, " % hwid("anna"), out)
        code, out, err = self.issue("--from", "mail/dora/request.json", "--out-dir", "licences")
        self.assertEqual(code, 1, out + err)
        self.assertIn("clones", err)

    def test_the_command_line_wins_over_a_request_and_a_request_over_its_export(self):
        request = report(hwid("pc7"), "PC-7", ANNA)
        # One customer's, by the address: another customer's would make the PC a clone.
        paired = export(hwid("pc7"), "Anna Berg-Ek", "Anna@Example.com", NEXOLINK)
        cases = [
            ("the request alone", {"PC-7.json": request}, [], ANNA, []),
            ("the command line over the request", {"PC-7.json": request},
             ["--customer", "Anna B.", "--email", "ab@example.com"], (TARNIX, "Anna B.", "ab@example.com"),
             ["; customer: the file says 'Anna Berg', the licence holds 'Anna B.'",
              "; e-mail: the file says 'anna@example.com', the licence holds 'ab@example.com'"]),
            ("the request over its export", {"PC-7.json": request, "PC-7.mvhwid": paired}, [], ANNA,
             ["; product: the file says '%s', the licence holds '%s'" % (NEXOLINK, TARNIX),
              "; customer: the file says 'Anna Berg-Ek', the licence holds 'Anna Berg'",
              "; e-mail: the file says 'Anna@Example.com', the licence holds 'anna@example.com'"]),
            ("the command line over both", {"PC-7.json": request, "PC-7.mvhwid": paired},
             ["--email", "x@example.com"], (TARNIX, "Anna Berg", "x@example.com"),
             ["; product: the file says '%s', the licence holds '%s'" % (NEXOLINK, TARNIX),
              "; customer: the file says 'Anna Berg-Ek', the licence holds 'Anna Berg'",
              "; e-mail: the files say 'anna@example.com', 'Anna@Example.com', the licence holds 'x@example.com'"]),
            # Sent twice: one licence, the second file handled with it.
            ("the request resent", {"PC-7.json": request, "PC-7.resent.json": request + b" "}, [], ANNA, []),
        ]
        for n, (name, files, options, holds, corrections) in enumerate(cases):
            with self.subTest(name):
                for file, data in files.items():
                    self.write("case%d/%s" % (n, file), data)
                # A ledger each, through a copy of the key: a key keeps one ledger.
                with open(os.path.join(self.dir, "vendor.key"), "rb") as f:
                    self.write("case%d.key" % n, f.read())
                code, _, err = self.run_tool(LICENCE, "ledger", "new", "--key", "case%d.key" % n)
                self.assertEqual(code, 0, err)
                code, out, err = self.run_tool(LICENCE, "issue", "--key", "case%d.key" % n, "--from", "case%d" % n,
                                               *options)
                self.assertEqual((code, err), (0, ""), out)
                wrote = re.findall(r"^case%d/PC-7\.json: wrote (\S+) \(exact, HWID \w+\)(.*)$" % n, out, re.M)
                self.assertEqual(len(wrote), 1, out)
                licence, said = wrote[0]
                self.assertEqual(re.sub(r"^; with [^;]+", "", said), "".join(corrections))
                self.assertEqual(self.holds(licence)[:3], holds[:2] + (holds[2] or "-",))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
