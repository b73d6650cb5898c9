"""The C# example of docs/vendor-developers.md, compiled with Debian's mono-mcs with this run's key in place
of the page's, and run by Mono beside a Linux build of the library under the name it loads, mvhwid.dll:
its declarations must marshal the check's struct and texts as the library lays them out.

csharp_example_test.py PAGE LIBRARY LICENCE_TOOL MVHWID
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

from example_licences import Licences, page_block


def main():
    page, library, licence_tool, mvhwid = sys.argv[1:]
    hwid = subprocess.run([mvhwid], capture_output=True, text=True, check=True).stdout.strip()
    with tempfile.TemporaryDirectory() as folder:
        licences = Licences(folder, licence_tool, mvhwid)
        source = pathlib.Path(folder, "Activation.cs")
        source.write_text(licences.with_key(page_block(page, "csharp")))
        program = pathlib.Path(folder, "Activation.exe")
        built = subprocess.run(["mcs", "-warnaserror", "-out:" + str(program), str(source)], capture_output=True,
                               text=True)
        if built.returncode != 0:
            sys.exit(f"the C# example does not build:\n{built.stdout}{built.stderr}")
        shutil.copy(library, pathlib.Path(folder, "mvhwid.dll"))
        cases = {
            "valid": (licences.issue("valid"), 0, "Licensed to Werkstatt Nord, last day never.\nFlashing is unlocked.\n"),
            "no flash": (licences.issue("plain", features=("diagnostics",)), 0, "Licensed to Werkstatt Nord, last day never.\n"),
            "other product": (licences.issue("product", product="Tarnix J2534 PassThru"), 1, ""),
        }
        failures = []
        for name, (licence, code, expected) in cases.items():
            ran = subprocess.run(["mono", str(program), str(licence)], capture_output=True, text=True, cwd=folder)
            if ran.returncode != code or ran.stdout != f"HWID {hwid}\n{expected}":
                failures.append(f"{name}: exit {ran.returncode}, {ran.stdout!r} {ran.stderr!r}")
    if failures:
        sys.exit("\n".join(failures))
    print("ok: the page's C# example marshals the check as the library lays it out")


if __name__ == "__main__":
    main()
