"""What the page's examples are run against, natively: a vendor key made for the run, put into the
example's source in place of the page's placeholder, and licences that mvhwid-licence issues for this
machine's report. Shared by the C, C++, C# and Python example tests."""
import json
import re
import pathlib
import re
import subprocess
import sys

PRODUCT = "Nexolink J2534 PassThru"
# What every example carries in place of the vendor's key, and what it says when left there.
SAMPLE_KEY = "REPLACE-WITH-YOUR-PUBLIC-KEY"
SAMPLE_KEY_MESSAGE = "replace the sample key with your public key"
OTHER_HWID = "3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855a"


def page_block(page, language):
    """The one fenced block of `language` on the page."""
    text = pathlib.Path(page).read_text(encoding="utf-8")
    blocks = re.findall(r"^```%s\n(.*?)^```$" % re.escape(language), text, re.S | re.M)
    if len(blocks) != 1:
        sys.exit(f"expected one {language} example on the page, found {len(blocks)}")
    return blocks[0]


def pem_body(pem):
    """The key's base64 on one line: the library takes a PEM's body in lines of any length."""
    return "".join(line for line in pem.splitlines() if line and not line.startswith("-----"))


def refuses_sample_key(ran):
    """Whether a run of the example as written refused its placeholder, as the page says it does."""
    return ran.returncode != 0 and ran.stderr.strip() == SAMPLE_KEY_MESSAGE and SAMPLE_KEY not in ran.stdout


class Licences:
    """A folder with vendor.key and vendor.pub, and a licence per case, each as the desk issues it."""

    def __init__(self, folder, licence_tool, mvhwid):
        self.folder = pathlib.Path(folder)
        self.tool = licence_tool
        subprocess.run([licence_tool, "keygen", "--out", str(self.folder / "vendor")], check=True,
                       capture_output=True)
        self.public_pem = (self.folder / "vendor.pub").read_text()
        report = subprocess.run([mvhwid, "report"], check=True, capture_output=True, text=True).stdout
        self.report = json.loads(report)
        (self.folder / "this.json").write_text(report)
        other = json.loads(report)
        other["hwid"] = OTHER_HWID
        (self.folder / "other.json").write_text(json.dumps(other))

    def issue(self, name, report="this.json", product=PRODUCT, features=("diagnostics", "flash"), key="vendor",
              options=()):
        out = self.folder / (name + ".mvlicence")
        # A ledger per licence: from one report the desk's ledger keeps one current licence, and each case
        # needs its own. A key keeps one ledger, so each case signs with a copy of the key, beside its own.
        key_file = self.folder / (name + "-" + key + ".key")
        key_file.write_bytes((self.folder / (key + ".key")).read_bytes())
        subprocess.run([self.tool, "ledger", "new", "--key", str(key_file)], check=True, capture_output=True)
        args = [self.tool, "issue", "--key", str(key_file), "--from", str(self.folder / report),
                "--out", str(out), "--product", product, "--customer", "Werkstatt Nord", "--email", "it@example.com",
                *options]
        for feature in features:
            args += ["--feature", feature]
        subprocess.run(args, check=True, capture_output=True)
        return out

    def kinds(self):
        """A licence of each kind the table of codes names, by the code's name: valid, with no flash, and
        each refusal but the two that only a broken system gives."""
        subprocess.run([self.tool, "keygen", "--out", str(self.folder / "another")], check=True, capture_output=True)
        damaged = self.folder / "damaged.mvlicence"
        damaged.write_bytes(self.issue("for-damage").read_bytes().replace(b"Werkstatt Nord", b"Werkstatt Sued"))
        not_a_licence = self.folder / "notes.txt"
        not_a_licence.write_text("Dear support,\nplease find my licence attached.\n")
        return {
            "VALID": self.issue("valid"),
            "VALID, no flash": self.issue("plain", features=("diagnostics",)),
            "MALFORMED": not_a_licence,
            "OTHER_KEY": self.issue("another-key", key="another"),
            "BAD_SIGNATURE": damaged,
            "OTHER_PRODUCT": self.issue("product", product="Tarnix J2534 PassThru"),
            "OTHER_MACHINE": self.issue("other", report="other.json"),
            "ISSUED_IN_FUTURE": self.issue("future", options=("--issued", "2099-01-01T00:00:00Z")),
            "EXPIRED": self.issue("expired", options=("--issued", "2024-01-02T00:00:00Z", "--expires", "2025-01-31",
                                                      "--allow-past")),
        }

    def ending(self):
        """A licence for this machine that ends, long from now: the one a clock set back concerns."""
        return self.issue("ending", options=("--expires", "2099-12-31"))

    def with_key(self, code):
        """The example's source with this run's public key in place of the placeholder. Its first mention
        is the key; the later one is the example's own test for it, which must stay."""
        if code.count(SAMPLE_KEY) < 2:
            sys.exit("the example should carry the placeholder key and refuse it")
        return code.replace(SAMPLE_KEY, pem_body(self.public_pem), 1)


# What the page's table says for each code, where the examples print it whole.
MESSAGES = {
    "VALID": "Licensed to Werkstatt Nord, last day never.\nFlashing is unlocked.\n",
    "VALID, no flash": "Licensed to Werkstatt Nord, last day never.\n",
    "MALFORMED": "This is not a licence file. Choose the .mvlicence file you received.\n",
    "OTHER_KEY": "This licence was issued for another version of the program. Contact us for a new one.\n",
    "BAD_SIGNATURE": "This licence file is damaged. Use the file you received, unchanged.\n",
    "OTHER_PRODUCT": "This licence is for Tarnix J2534 PassThru, not for this program.\n",
    "OTHER_MACHINE": "This licence is for another computer. Send us this computer's request to move it.\n",
    "ISSUED_IN_FUTURE": "Your computer's date is wrong. Set the clock and try again.\n",
    "EXPIRED": "Your licence ended on 2025-01-31. Contact us to renew it.\n",
    "NONE": "No licence is installed on this computer. Send us this computer's request to get one.\n",
    "REMOVED": "The licence was removed from this computer.\n",
    "NONE_TO_REMOVE": "No licence is installed on this computer.\n",
}
# The clock's message names the latest time the home saw.
CLOCK_SET_BACK = (r"Your computer's date is earlier than when this program last ran \(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\)\. "
                  r"Set the clock and try again\.\n")
# The name every example is run with: Windows hands main such a name in the ANSI code page.
NAME = "Pia Nørgaard"
ASK_FOR_NAMES = ("Enter your name or e-mail address (without control characters, at most 255 bytes) for the "
                 "request.\n")


def home_scenario(run, kinds, ending, report, request_of, email):
    """The page's activation example through the library's home, as its C and C++ versions take it:
    run(args, offset=None) -> (exit, stdout, request or None) runs it in a home of its own, emptied when
    `fresh` is passed; request_of(stdout, saved) tells where the request went. Returns the failures."""
    failures = []

    def expect(what, ran, code, text, request=False):
        exit_code, out, saved = ran
        head = out[:len(text)]
        wrong = exit_code != code or head != text
        if request:
            wrong = wrong or check_request(request_of(out[len(text):], saved), report, NAME, email)
        elif saved is not None or (not request and out != text):
            wrong = wrong or f"more than the message: {out[len(text):]!r} {saved!r}"
        if wrong:
            failures.append(f"{what}: exit {exit_code}, {out!r} {wrong}")

    expect("first start", run(["check", NAME, email], fresh=True), 1, MESSAGES["NONE"], request=True)
    for kind, licence in kinds.items():
        ran = run(["install", str(licence), NAME, email], fresh=True)
        holds = kind.startswith("VALID")
        expect(f"install {kind}", ran, 0 if holds else 1, MESSAGES[kind], request=kind == "OTHER_MACHINE")
        # Only a licence that holds is installed.
        expect(f"start after {kind}", run(["check", NAME, email]), 0 if holds else 1,
               MESSAGES[kind] if holds else MESSAGES["NONE"], request=not holds)
    # A licence that does not hold leaves the one before installed; remove takes it away.
    run(["install", str(kinds["VALID"])], fresh=True)
    expect("install over", run(["install", str(kinds["OTHER_PRODUCT"])]), 1, MESSAGES["OTHER_PRODUCT"])
    expect("kept", run(["check"]), 0, MESSAGES["VALID"])
    expect("remove", run(["remove"]), 0, MESSAGES["REMOVED"])
    expect("remove again", run(["remove"]), 1, MESSAGES["NONE_TO_REMOVE"])
    expect("no names", run(["check"]), 1, MESSAGES["NONE"] + ASK_FOR_NAMES)
    # A clock set back three days, with a licence that ends: named; an hour: holds.
    run(["install", str(ending)], fresh=True)
    exit_code, out, _ = run(["check"], offset="-3d")
    if exit_code != 1 or not re.fullmatch(CLOCK_SET_BACK, out):
        failures.append(f"clock set back: exit {exit_code}, {out!r}")
    exit_code, out, _ = run(["check"], offset="-1h")
    if exit_code != 0 or not out.startswith("Licensed to Werkstatt Nord, last day 2099-12-31.\n"):
        failures.append(f"clock an hour back: exit {exit_code}, {out!r}")
    return failures


def check_request(text, report, name, email):
    """Why a request's JSON is not this machine's report with the product and names asked for; "" when it is."""
    try:
        request = json.loads(text)
    except ValueError as error:
        return f"the request is no JSON: {error}"
    wanted = dict(report, request={"product": PRODUCT, "customer": name, "email": email})
    if request != wanted or list(request)[-1] != "request":
        return f"the request is not the report with its request: {request!r}"
    return ""
