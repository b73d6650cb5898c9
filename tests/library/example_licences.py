"""What the page's examples are run against, natively: a vendor key made for the run, put into the
example's source in place of the page's own, and licences that mvhwid-licence issues for this machine's
report. Shared by the C, C# and Python example tests."""
import json
import pathlib
import re
import subprocess
import sys

PRODUCT = "Nexolink J2534 PassThru"


def page_block(page, language):
    """The one fenced block of `language` on the page."""
    text = pathlib.Path(page).read_text(encoding="utf-8")
    blocks = re.findall(r"^```%s\n(.*?)^```$" % re.escape(language), text, re.S | re.M)
    if len(blocks) != 1:
        sys.exit(f"expected one {language} example on the page, found {len(blocks)}")
    return blocks[0]


def pem_lines(pem):
    return [line for line in pem.splitlines() if line and not line.startswith("-----")]


class Licences:
    """A folder with vendor.key and vendor.pub, and a licence per case, each as the desk issues it."""

    def __init__(self, folder, licence_tool, mvhwid):
        self.folder = pathlib.Path(folder)
        self.tool = licence_tool
        subprocess.run([licence_tool, "keygen", "--out", str(self.folder / "vendor")], check=True,
                       capture_output=True)
        self.public_pem = (self.folder / "vendor.pub").read_text()
        report = subprocess.run([mvhwid, "report"], check=True, capture_output=True, text=True).stdout
        (self.folder / "this.json").write_text(report)
        other = json.loads(report)
        other["hwid"] = "3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855a"
        (self.folder / "other.json").write_text(json.dumps(other))

    def issue(self, name, report="this.json", product=PRODUCT, features=("diagnostics", "flash")):
        out = self.folder / (name + ".mvlicence")
        # A ledger per licence: from one report the desk's ledger keeps one current licence, and each case
        # needs its own.
        ledger = self.folder / (name + ".ledger")
        subprocess.run([self.tool, "ledger", "new", "--key", str(self.folder / "vendor.key"), "--ledger", str(ledger)],
                       check=True, capture_output=True)
        args = [self.tool, "issue", "--key", str(self.folder / "vendor.key"), "--ledger", str(ledger),
                "--from", str(self.folder / report),
                "--out", str(out), "--product", product, "--customer", "Werkstatt Nord", "--email", "it@example.com"]
        for feature in features:
            args += ["--feature", feature]
        subprocess.run(args, check=True, capture_output=True)
        return out

    def with_key(self, code):
        """The example's source with this run's public key in place of the page's."""
        page_key = ["MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEQCcItOlNkK9xMeZofoPAMfdCnOpk",
                    "C35NaYnzlNsORuCdDq6GvPvGPz7lDEU+pikRO+iBueq/SvLB50jqJoIO7g=="]
        for old, new in zip(page_key, pem_lines(self.public_pem), strict=True):
            if old not in code:
                sys.exit("the example does not carry the page's public key")
            code = code.replace(old, new)
        return code
