#!/usr/bin/env python3
"""The report and the licence check from a plain C program, against the DLL and the static library, in a
Wine prefix of this test. Licences are signed here for the prefix's machine as its report shows it, with a
key made by openssl for this run only.

library_licence_wine_test.py PROBE_DLL PROBE_STATIC MVHWID_EXE WINE_RUN"""
import base64
import datetime
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import unittest

PROBES = {"dll": sys.argv[1], "static": sys.argv[2]}
MVHWID, RUNNER = sys.argv[3], sys.argv[4]
CRYPTOGRAPHY = r"HKLM\SOFTWARE\Microsoft\Cryptography"
ARGUMENT, VALID, OTHER_MACHINE, EXPIRED, OTHER_PRODUCT, OTHER_KEY = 2, 0, 11, 12, 15, 16
PRODUCT = "Tarnix J2534 PassThru"
# The digest of the firmware default board UUID that many boards share: no identity of a machine.
SHARED_UUID = hashlib.sha256(b"03000200-0400-0500-0006-000700080009|MVHWID-COMPONENT-R1").hexdigest()


def windows(path):
    return "Z:" + path.replace("/", "\\")


def der_integer(der, at):
    assert der[at] == 0x02
    length = der[at + 1]
    value = der[at + 2:at + 2 + length]
    return int.from_bytes(value, "big").to_bytes(32, "big"), at + 2 + length


def raw_signature(der):
    """ECDSA-Sig-Value DER to the licence's r || s."""
    assert der[0] == 0x30
    r, at = der_integer(der, 2)
    s, _ = der_integer(der, at)
    return r + s


class LibraryUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.env = dict(os.environ, HWID_WINEPREFIX=os.path.join(cls.dir.name, "prefix"))
        cls.key = cls.path("key.pem")
        cls.public = cls.path("public.pem")
        subprocess.run(["openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
                        cls.key], check=True)
        subprocess.run(["openssl", "pkey", "-in", cls.key, "-pubout", "-out", cls.public], check=True)
        der = subprocess.run(["openssl", "pkey", "-pubin", "-in", cls.public, "-outform", "DER"], check=True,
                             capture_output=True).stdout
        cls.key_id = hashlib.sha256(der).hexdigest()[:16]

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=cls.env["HWID_WINEPREFIX"]), timeout=60)
        cls.dir.cleanup()

    @classmethod
    def path(cls, name):
        return os.path.join(cls.dir.name, name)

    def wine(self, *args):
        done = subprocess.run([RUNNER, *args], env=self.env, capture_output=True, timeout=240)
        self.assertEqual(done.returncode, 0, "%s: %s" % (args, done.stderr))
        return done.stdout

    def set_machine_guid(self, guid):
        self.wine("reg", "add", CRYPTOGRAPHY, "/v", "MachineGuid", "/t", "REG_SZ", "/d", guid, "/f", "/reg:64")

    def licence(self, name, report, match="exact", hwid=None, issued=None, expires="never", key_id=None):
        issued = issued or datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(hours=1)
        components = report["components"]

        def digest(name):
            return components[name]["digest"] if components[name]["state"] == "read" else "-"

        lines = ["Format=MVX-LICENCE-1", "Product=Tarnix J2534 PassThru", "Customer=Werkstatt Nord",
                 "Email=it@example.com", "HWID=" + (hwid or report["hwid"]), "Match=" + match,
                 "GUID=" + digest("GUID"), "SYSUUID=" + digest("SYSUUID"), "CPU=" + digest("CPU"),
                 "Issued=" + issued.strftime("%Y-%m-%dT%H:%M:%SZ"), "Expires=" + expires,
                 "Features=diagnostics,flash", "Key=" + (key_id or self.key_id)]
        text = self.path(name + ".txt")
        with open(text, "wb") as f:
            f.write("\n".join(lines).encode())
        der = subprocess.run(["openssl", "dgst", "-sha256", "-sign", self.key, text], check=True,
                             capture_output=True).stdout
        lines.append("Signature=" + base64.b64encode(raw_signature(der)).decode())
        licence = self.path(name + ".mvlicence")
        with open(licence, "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode())
        return licence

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
