"""Licences signed by openssl with a P-256 key made for one test run, for the tests of the Windows build,
which have no host build of mvhwid-licence beside them: the key, its id, and a licence file from its lines."""
import base64
import hashlib
import pathlib
import subprocess


def _der_integer(der, at):
    assert der[at] == 0x02
    length = der[at + 1]
    value = der[at + 2:at + 2 + length]
    return int.from_bytes(value, "big").to_bytes(32, "big"), at + 2 + length


def raw_signature(der):
    """ECDSA-Sig-Value DER to the licence's r || s."""
    assert der[0] == 0x30
    r, at = _der_integer(der, 2)
    s, _ = _der_integer(der, at)
    return r + s


class OpenSslVendor:
    """key.pem and public.pem in `folder`, and licences signed with them there."""

    def __init__(self, folder):
        self.folder = pathlib.Path(folder)
        self.key = str(self.folder / "key.pem")
        self.public = str(self.folder / "public.pem")
        subprocess.run(["openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
                        self.key], check=True)
        subprocess.run(["openssl", "pkey", "-in", self.key, "-pubout", "-out", self.public], check=True)
        self.public_der = subprocess.run(["openssl", "pkey", "-pubin", "-in", self.public, "-outform", "DER"],
                                         check=True, capture_output=True).stdout
        self.key_id = hashlib.sha256(self.public_der).hexdigest()[:16]

    def sign(self, name, lines):
        """NAME.mvlicence: the lines ("Name=value", Key= among them), signed, with CR LF as a mail client keeps
        them. The signed text is the lines joined by LF."""
        text = self.folder / (name + ".txt")
        text.write_bytes("\n".join(lines).encode())
        der = subprocess.run(["openssl", "dgst", "-sha256", "-sign", self.key, str(text)], check=True,
                             capture_output=True).stdout
        signed = lines + ["Signature=" + base64.b64encode(raw_signature(der)).decode()]
        licence = self.folder / (name + ".mvlicence")
        licence.write_bytes(("\r\n".join(signed) + "\r\n").encode())
        return str(licence)
