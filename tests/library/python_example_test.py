"""The ctypes example of docs/vendor-developers.md, run as a vendor's developer would copy it: saved as a
script beside the library under the name it loads, started from another folder. As written it refuses its
sample key; with this run's key in its place it must print the HWID that mvhwid prints on the same machine
and the library's version; given a licence, what the check said.

python_example_test.py PAGE LIBRARY MVHWID VERSION LICENCE_TOOL
"""

import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

from example_licences import Licences, page_block, refuses_sample_key


def main():
    page, library, mvhwid, version, licence_tool = sys.argv[1:]
    code = page_block(page, "python")
    loaded = re.findall(r'"([^"]+\.dll)"', code)
    if loaded != ["mvhwid.dll"]:
        sys.exit(f"the example should load mvhwid.dll by its own folder, loads {loaded}")
    expected_hwid = subprocess.run([mvhwid], capture_output=True, text=True, check=True).stdout.strip()
    if not re.fullmatch(r"[0-9a-f]{64}", expected_hwid):
        sys.exit(f"mvhwid printed no HWID: {expected_hwid!r}")
    with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryDirectory() as elsewhere:
        licences = Licences(folder, licence_tool, mvhwid)
        script = pathlib.Path(folder, "licence_check.py")
        shutil.copy(library, pathlib.Path(folder, "mvhwid.dll"))
        failures = []
        script.write_text(code, encoding="utf-8")
        ran = subprocess.run([sys.executable, str(script), str(licences.issue("as-written"))], cwd=elsewhere,
                             capture_output=True, text=True)
        if not refuses_sample_key(ran):
            failures.append(f"as written: exit {ran.returncode}, {ran.stdout!r} {ran.stderr!r}")
        script.write_text(licences.with_key(code), encoding="utf-8")
        cases = [
            ([], ""),
            ([licences.issue("valid")], "0 Werkstatt Nord never flash \n"),
            ([licences.issue("product", product="Tarnix J2534 PassThru")], "15 Werkstatt Nord never - \n"),
            ([licences.issue("other", report="other.json")], "11 Werkstatt Nord never - \n"),
        ]
        for args, expected in cases:
            ran = subprocess.run([sys.executable, str(script), *map(str, args)], cwd=elsewhere, capture_output=True,
                                 text=True)
            if ran.returncode != 0 or ran.stdout != f"{expected_hwid} {version}\n{expected}":
                failures.append(f"{args}: exit {ran.returncode}, {ran.stdout!r} {ran.stderr!r}")
    if failures:
        sys.exit("\n".join(failures))
    print("ok: the page's example refuses its sample key, and prints mvhwid's HWID, the version and what the check said")


if __name__ == "__main__":
    main()
