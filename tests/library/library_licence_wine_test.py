#!/usr/bin/env python3
"""The report, the request and the licence check from a plain C program, against the DLL and the static
library, in a Wine prefix of this test; and every function from several threads at once against the DLL.
Licences are signed here for the prefix's machine as its report shows it, with a key made by openssl for
this run only.

library_licence_wine_test.py PROBE_DLL PROBE_STATIC MVHWID_EXE WINE_RUN THREAD_PROBE_DLL LICENCE_EXE"""
import base64
import datetime
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import unittest

from openssl_licences import OpenSslVendor

PROBES = {"dll": sys.argv[1], "static": sys.argv[2]}
MVHWID, RUNNER, THREAD_PROBE, LICENCE_TOOL = sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6]
CRYPTOGRAPHY = r"HKLM\SOFTWARE\Microsoft\Cryptography"
ARGUMENT, VALID, OTHER_MACHINE, EXPIRED, OTHER_PRODUCT, OTHER_KEY = 2, 0, 11, 12, 15, 16
PRODUCT = "Tarnix J2534 PassThru"
# The digest of the firmware default board UUID that many boards share: no identity of a machine.
SHARED_UUID = hashlib.sha256(b"03000200-0400-0500-0006-000700080009|MVHWID-COMPONENT-R1").hexdigest()
# licence_probe's exit where the library refuses a request.
REFUSED = 3


def windows(path):
    return "Z:" + path.replace("/", "\\")


class LibraryUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        # Wine reads the command line's bytes in the locale's encoding: UTF-8, for the requests' names.
        cls.env = dict(os.environ, HWID_WINEPREFIX=os.path.join(cls.dir.name, "prefix"), LC_ALL="C.UTF-8")
        cls.vendor = OpenSslVendor(cls.dir.name)
        cls.public = cls.vendor.public

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=cls.env["HWID_WINEPREFIX"]), timeout=60)
        cls.dir.cleanup()

    @classmethod
    def path(cls, name):
        return os.path.join(cls.dir.name, name)

    def wine(self, *args, code=0):
        done = subprocess.run([RUNNER, *args], env=self.env, capture_output=True, timeout=240)
        self.assertEqual(done.returncode, code, "%s: %s %s" % (args, done.stdout, done.stderr))
        return done.stdout

    def set_machine_guid(self, guid):
        self.wine("reg", "add", CRYPTOGRAPHY, "/v", "MachineGuid", "/t", "REG_SZ", "/d", guid, "/f", "/reg:64")

    def licence(self, name, report, match="exact", hwid=None, issued=None, expires="never", key_id=None,
                product=PRODUCT):
        issued = issued or datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(hours=1)
        components = report["components"]

        def digest(name):
            return components[name]["digest"] if components[name]["state"] == "read" else "-"

        lines = ["Format=MVX-LICENCE-1", "Product=" + product, "Customer=Werkstatt Nord",
                 "Email=it@example.com", "HWID=" + (hwid or report["hwid"]), "Match=" + match,
                 "GUID=" + digest("GUID"), "SYSUUID=" + digest("SYSUUID"), "CPU=" + digest("CPU"),
                 "Issued=" + issued.strftime("%Y-%m-%dT%H:%M:%SZ"), "Expires=" + expires,
                 "Features=diagnostics,flash", "Key=" + (key_id or self.vendor.key_id)]
        return self.vendor.sign(name, lines)

    def check(self, probe, licence, product=PRODUCT, public=None):
        return self.wine(PROBES[probe], "check", windows(public or self.public), windows(licence),
                         product).decode().strip()

    def report(self, probe):
        return self.wine(PROBES[probe], "report")

    def test_report_is_mvhwids_byte_for_byte(self):
        expected = self.wine(MVHWID, "report")
        for probe in PROBES:
            with self.subTest(probe=probe):
                self.assertEqual(self.report(probe), expected)

    def test_request_is_the_report_with_its_request(self):
        report = json.loads(self.wine(MVHWID, "report"))
        names = [("Jörg Müller", "it@example.com"), ("", "it@example.com"), ("Werkstatt Nord", "")]
        for probe in PROBES:
            for name, email in names:
                with self.subTest(probe=probe, name=name, email=email):
                    request = self.wine(PROBES[probe], "request", PRODUCT, name, email)
                    self.assertEqual(json.loads(request),
                                     dict(report, request={"product": PRODUCT, "customer": name, "email": email}))
        # The desk's tool issues from the request as it came, with no option typed, and the licence holds here.
        with open(self.path("request.json"), "wb") as f:
            f.write(self.wine(PROBES["dll"], "request", PRODUCT, "Jörg Müller", ""))
        self.wine(LICENCE_TOOL, "keygen", "--out", windows(self.path("desk")))
        self.wine(LICENCE_TOOL, "issue", "--key", windows(self.path("desk.key")), "--from",
                  windows(self.path("request.json")), "--out", windows(self.path("requested.mvlicence")))
        self.assertRegex(self.check("dll", self.path("requested.mvlicence"), public=self.path("desk.pub")),
                         r"^0 %s\|Jörg Müller\|never\|\|1[01]{3}\|0$" % PRODUCT)

    def test_request_refused_where_the_desk_could_not_issue(self):
        rows = [
            ("a product that is no product row", "Tarnix", "Werkstatt Nord", ""),
            ("a product in another case", PRODUCT.lower(), "Werkstatt Nord", ""),
            ("neither a name nor an e-mail address", PRODUCT, "", ""),
            ("a tab in the name", PRODUCT, "Werkstatt\tNord", ""),
            ("a right-to-left override in the e-mail", PRODUCT, "", "it@example.com\u202e"),
            ("a name of 256 bytes", PRODUCT, "ü" * 128, ""),
        ]
        for probe in PROBES:
            for why, product, name, email in rows:
                with self.subTest(probe=probe, why=why):
                    self.assertEqual(self.wine(PROBES[probe], "request", product, name, email, code=REFUSED), b"")
        # 255 bytes is the longest the licence's fields hold whole.
        self.wine(PROBES["dll"], "request", PRODUCT, "ü" * 127 + "x", "")

    def test_every_function_from_eight_threads_at_once(self):
        report = json.loads(self.report("dll"))
        issued_long_ago = datetime.datetime(2024, 1, 2, tzinfo=datetime.timezone.utc)
        licences = [
            self.licence("threads-valid", report),
            self.licence("threads-expired", report, issued=issued_long_ago, expires="2025-01-31"),
            self.licence("threads-other", report, hwid="0" * 64),
            self.licence("threads-product", report, product="Nexolink J2534 PassThru"),
            self.licence("threads-key", report, key_id="0123456789abcdef"),
        ]
        # Each thread makes every call once a round: 8 threads x 40 rounds x 14 calls, all compared with the
        # answers of one thread alone.
        answer = self.wine(THREAD_PROBE, "8", "40", windows(self.public), *map(windows, licences)).decode()
        self.assertEqual(answer.strip(), "ok 8 40 4480: %d %d %d %d %d" %
                         (VALID, EXPIRED, OTHER_MACHINE, OTHER_PRODUCT, OTHER_KEY))

    def test_valid_expired_and_other_machine(self):
        report = json.loads(self.report("dll"))
        issued_long_ago = datetime.datetime(2024, 1, 2, tzinfo=datetime.timezone.utc)
        states = {name: c["state"] == "read" for name, c in report["components"].items()}
        states["SYSUUID"] = states["SYSUUID"] and report["components"]["SYSUUID"]["digest"] != SHARED_UUID
        all_read = "1" + "".join("1" if states[c] else "0" for c in ("GUID", "SYSUUID", "CPU"))
        # Every component of this machine is named and only the HWID differs: a tolerant licence holds on
        # the components alone where the prefix reads them.
        tolerant_holds = states["SYSUUID"] and (states["GUID"] or states["CPU"])
        rows = [
            # name, licence, product asked, code, expires, matched, flash granted
            ("valid", self.licence("valid", report), PRODUCT, VALID, "never", all_read, 1),
            ("expired", self.licence("expired", report, issued=issued_long_ago, expires="2025-01-31"), PRODUCT,
             EXPIRED, "2025-01-31", all_read, 0),
            ("other", self.licence("other", report, hwid="0" * 64, match="tolerant", expires="2099-12-31"), PRODUCT,
             VALID if tolerant_holds else OTHER_MACHINE, "2099-12-31", "0" + all_read[1:], int(tolerant_holds)),
            # The machine is not looked at once the product differs.
            ("other product", self.licence("product", report), "Nexolink J2534 PassThru", OTHER_PRODUCT, "never",
             "0000", 0),
        ]
        for probe in PROBES:
            for name, licence, product, code, expires, matched, flash in rows:
                with self.subTest(probe=probe, licence=name):
                    self.assertEqual(self.check(probe, licence, product),
                                     "%d %s|Werkstatt Nord|%s|diagnostics,flash|%s|%d" %
                                     (code, PRODUCT, expires, matched, flash))

    def test_another_key_and_a_key_off_the_curve(self):
        report = json.loads(self.report("dll"))
        other_key = self.licence("other-key", report, key_id="0123456789abcdef")
        der = bytearray(subprocess.run(["openssl", "pkey", "-pubin", "-in", self.public, "-outform", "DER"],
                                       check=True, capture_output=True).stdout)
        der[-1] ^= 1
        off_curve = self.path("off-curve.pem")
        body = base64.b64encode(bytes(der)).decode()
        with open(off_curve, "w") as f:
            f.write("-----BEGIN PUBLIC KEY-----\n%s\n%s\n-----END PUBLIC KEY-----\n" % (body[:64], body[64:]))
        valid = self.licence("valid-for-key", report)
        for probe in PROBES:
            with self.subTest(probe=probe):
                self.assertEqual(self.check(probe, other_key).split(" ")[0], str(OTHER_KEY))
                # Windows' CNG refuses the point as the key is imported (MVHWID_ERROR_ARGUMENT); Wine 8's
                # bcrypt imports any point, and the key's id then names it another key.
                self.assertEqual(self.check(probe, valid, public=off_curve), "%d ||||0000|0" % OTHER_KEY)

    def test_machine_guid_changed_in_the_registry(self):
        report = json.loads(self.report("dll"))
        exact = self.licence("exact", report)
        query = self.wine("reg", "query", CRYPTOGRAPHY, "/v", "MachineGuid", "/reg:64").decode()
        original = query.split("REG_SZ")[1].strip()
        try:
            self.set_machine_guid("6f1c3b7e-2d4a-4c8b-9e0f-1a2b3c4d5e6f")
            for probe in PROBES:
                with self.subTest(probe=probe, guid="new"):
                    self.assertEqual(self.check(probe, exact).split(" ")[0], str(OTHER_MACHINE))
            # A placeholder has one digest on every machine without the value: a licence that names it
            # must still not count it.
            self.set_machine_guid(" To Be Filled By O.E.M. ")
            placeholder = json.loads(self.report("dll"))
            self.assertEqual(placeholder["components"]["GUID"]["state"], "placeholder")
            placeholder["components"]["GUID"]["state"] = "read"
            named = self.licence("placeholder", placeholder, match="tolerant", hwid="0" * 64)
            for probe in PROBES:
                with self.subTest(probe=probe, guid="placeholder"):
                    self.assertEqual(self.check(probe, named).split("|")[-2][:2], "00")
        finally:
            self.set_machine_guid(original)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
