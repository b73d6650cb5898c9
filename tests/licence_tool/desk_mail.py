"""What customers send the desk, as the desk's tests make it: an HWID per named PC and an export."""
import hashlib
import json

NEXOLINK, TARNIX = "Nexolink J2534 PassThru", "Tarnix J2534 PassThru"


def hwid(name):
    return hashlib.sha256(name.encode()).hexdigest()


def export(hwid_, name="", email="", product=NEXOLINK):
    lines = ["Format=MVX-HWID-1", "Product=" + product, "Name=" + name, "Email=" + email, "Phone=",
             "HWID=" + hwid_, "Windows=Windows 10.0 build 19045", "Created=2026-12-07T12:08:40Z"]
    return "".join(line + "\r\n" for line in lines).encode("utf-8")


def report(hwid_, computer, request=None):
    """As mvhwid_request writes it: the report, and the request as its last key."""
    digest = lambda what: {"state": "read", "digest": hashlib.sha256((what + hwid_).encode()).hexdigest()}
    fields = {"hwid": hwid_, "components": {"GUID": digest("g"), "SYSUUID": digest("u"), "CPU": digest("c")},
              "windows": "Windows 10.0 build 19045", "hypervisor": {"present": False, "vendor": None},
              "system": {"manufacturer": "Example", "product": "Board"}, "computer": computer}
    if request is not None:
        fields["request"] = dict(zip(("product", "customer", "email"), request))
    return json.dumps(fields, indent=2).encode() + b"\n"
