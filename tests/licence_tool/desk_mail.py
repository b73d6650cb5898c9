"""What customers send the desk, as the desk's tests make it: an HWID per named PC and an export."""
import hashlib

NEXOLINK, TARNIX = "Nexolink J2534 PassThru", "Tarnix J2534 PassThru"


def hwid(name):
    return hashlib.sha256(name.encode()).hexdigest()


def export(hwid_, name="", email="", product=NEXOLINK):
    lines = ["Format=MVX-HWID-1", "Product=" + product, "Name=" + name, "Email=" + email, "Phone=",
             "HWID=" + hwid_, "Windows=Windows 10.0 build 19045", "Created=2026-12-07T12:08:40Z"]
    return "".join(line + "\r\n" for line in lines).encode("utf-8")
