"""The C example of docs/vendor-developers.md, built as C and as C++ against the static library with this
run's key in place of the page's, and run on licences issued for this machine: each case prints what the
page says to tell the user, and exits 0 only where the licence holds.

c_example_test.py PAGE LIBRARY INCLUDE LICENCE_TOOL MVHWID CC CXX [FLAG...]
"""
import pathlib
import subprocess
import sys
import tempfile

from example_licences import Licences, page_block


def main():
    page, library, include, licence_tool, mvhwid, cc, cxx, *flags = sys.argv[1:]
    with tempfile.TemporaryDirectory() as folder:
        licences = Licences(folder, licence_tool, mvhwid)
        source = pathlib.Path(folder, "activation.c")
        source.write_text(licences.with_key(page_block(page, "c")))
        cases = {
            "valid": (licences.issue("valid"), 0, "Licensed to Werkstatt Nord, last day never.\nFlashing is unlocked.\n"),
            "no flash": (licences.issue("plain", features=("diagnostics",)), 0, "Licensed to Werkstatt Nord, last day never.\n"),
            "other product": (licences.issue("product", product="Tarnix J2534 PassThru"), 1,
                              "This licence is for Tarnix J2534 PassThru, not for this program.\n"),
            "other machine": (licences.issue("other", report="other.json"), 1,
                              "This licence is for another computer. Send us this request to move it:\n{"),
            "not a licence": (source, 1, "This is not a licence file. Choose the .mvlicence file you received.\n"),
        }
        failures = []
        for language, compiler, extra in (("C", cc, ["-std=c99", "-x", "c"]), ("C++", cxx, ["-x", "c++"])):
            program = pathlib.Path(folder, "activation-" + language)
            built = subprocess.run([compiler, *extra, "-Wall", "-Wextra", "-Werror", "-pedantic", *flags,
                                    "-DMVHWID_STATIC", "-I", include, str(source), "-x", "none", library,
                                    "-lcrypto", "-lstdc++", "-o", str(program)], capture_output=True, text=True)
            if built.returncode != 0:
                failures.append(f"{language}: does not build:\n{built.stderr}")
                continue
            for name, (licence, code, start) in cases.items():
                ran = subprocess.run([str(program), str(licence)], capture_output=True, text=True)
                if ran.returncode != code or not ran.stdout.startswith(start) or ran.stderr:
                    failures.append(f"{language}, {name}: exit {ran.returncode}, {ran.stdout!r} {ran.stderr!r}")
    if failures:
        sys.exit("\n".join(failures))
    print("ok: the page's C example builds as C and as C++ and says what the page says for each licence")


if __name__ == "__main__":
    main()
