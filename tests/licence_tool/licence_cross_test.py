#!/usr/bin/env python3
"""mvhwid-licence.exe (CNG under Wine) against OpenSSL on the host: openssl reads the keys it writes,
openssl verifies the licences it signs, and it signs with and verifies for a key that openssl made.

licence_cross_test.py EXE RUNNER   (RUNNER: cmake/wine-run.sh)
"""
import base64
import hashlib
import os
import subprocess
import sys
import tempfile
import unittest

EXE = os.path.abspath(sys.argv[1])
RUNNER = [os.path.abspath(sys.argv[2])]
HWID = "ea4bc88470455aa1f583a1398d711ec707d9cb70b2f5164893bb13dd4138fe29"
EXPORT = "".join(line + "\r\n" for line in [
    "Format=MVX-HWID-1", "Product=Nexolink J2534 PassThru", "Name=J\u00fcrgen Beispiel", "Email=juergen@example.com",
    "Phone=+49 30 1234567", "HWID=" + HWID, "Windows=Windows 10.0 build 19045", "Created=2026-12-07T12:08:40Z"]).encode()


def der_length(n):
    return bytes([n]) if n < 0x80 else bytes([0x81, n])


def der_integer(value):
    body = value.lstrip(b"\x00") or b"\x00"
    if body[0] & 0x80:
        body = b"\x00" + body
    return b"\x02" + der_length(len(body)) + body


def der_sequence_item(data, at):
    """The INTEGER at `at` of an ECDSA-Sig-Value, at its fixed width of 32 bytes, and the next offset."""
    assert data[at] == 0x02
    size = data[at + 1]
    return data[at + 2:at + 2 + size][-32:].rjust(32, b"\x00"), at + 2 + size


class CrossPlatform(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def tool(self, *args):
        r = subprocess.run(RUNNER + [EXE, *args], cwd=self.dir, capture_output=True, timeout=120)
        return r.returncode, r.stdout.decode(), r.stderr.decode()

    def openssl(self, *args, data=None):
        return subprocess.run(["openssl", *args], cwd=self.dir, input=data, capture_output=True, check=True).stdout

    def issue(self, key):
        with open(self.path("PC-7.mvhwid"), "wb") as f:
            f.write(EXPORT)
        code, out, err = self.tool("issue", "--key", key, "--from", "PC-7.mvhwid", "--out", "PC-7.mvlicence")
        self.assertEqual(code, 0, out + err)
        with open(self.path("PC-7.mvlicence"), "rb") as f:
            return f.read().decode()

    def assert_openssl_verifies(self, licence, pub):
        """The signed text (the lines before Signature=, joined with LF) and r ‖ s as DER for openssl dgst."""
        lines = licence.splitlines()
        self.assertTrue(lines[-1].startswith("Signature="))
        rs = base64.b64decode(lines[-1][len("Signature="):])
        self.assertEqual(len(rs), 64)
        body = der_integer(rs[:32]) + der_integer(rs[32:])
        with open(self.path("text"), "wb") as f:
            f.write("\n".join(lines[:-1]).encode())
        with open(self.path("sig.der"), "wb") as f:
            f.write(b"\x30" + der_length(len(body)) + body)
        out = self.openssl("dgst", "-sha256", "-verify", pub, "-signature", "sig.der", "text")
        self.assertIn(b"Verified OK", out)

    def test_openssl_reads_the_keys_and_verifies_the_licences_made_with_cng(self):
        code, out, err = self.tool("keygen", "--out", "vendor")
        self.assertEqual((code, err), (0, ""))
        self.openssl("pkey", "-in", "vendor.key", "-noout")
        with open(self.path("vendor.pub"), "rb") as f:
            self.assertEqual(self.openssl("pkey", "-in", "vendor.key", "-pubout"), f.read())
        self.assert_openssl_verifies(self.issue("vendor.key"), "vendor.pub")

    def test_a_key_and_a_licence_made_by_openssl_work_with_cng(self):
        self.openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", "openssl.key")
        self.openssl("pkey", "-in", "openssl.key", "-pubout", "-out", "openssl.pub")
        code, out, err = self.tool("ledger", "new", "--key", "openssl.key")
        self.assertEqual(code, 0, out + err)
        licence = self.issue("openssl.key")
        self.assert_openssl_verifies(licence, "openssl.pub")

        # Signed on the host alone: the same fields, re-signed by openssl, verify with CNG.
        lines = licence.splitlines()[:-1]
        text = "\n".join(lines).encode()
        der = self.openssl("dgst", "-sha256", "-sign", "openssl.key", data=text)
        r, at = der_sequence_item(der, 2 if der[1] < 0x80 else 3)
        s, _ = der_sequence_item(der, at)
        with open(self.path("host.mvlicence"), "wb") as f:
            f.write("".join(line + "\r\n" for line in lines).encode())
            f.write(b"Signature=" + base64.b64encode(r + s) + b"\r\n")
        code, out, err = self.tool("verify", "--pub", "openssl.pub", "host.mvlicence")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("signature good", out)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
