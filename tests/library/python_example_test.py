"""The ctypes example of docs/vendor-developers.md, run as a vendor's developer would copy it: saved as a
script beside the library under the name it loads, started from another folder. As written it refuses its
sample key; with this run's key in its place it must print the HWID that mvhwid prints on the same machine
and the library's version, then what the home's check said: none installed, each licence installed or
refused (a refusal keeps the licence before), and removed; its struct must be the library's, the latest
time seen at its end.

python_example_test.py PAGE LIBRARY MVHWID VERSION LICENCE_TOOL
"""

import os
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
        env = dict(os.environ, ProgramData=str(pathlib.Path(elsewhere, "ProgramData")))
        pathlib.Path(env["ProgramData"]).mkdir()
        seen = r" \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"
        cases = [
            ([], "17   -" + seen),
            (["install", licences.issue("valid")], "0 Werkstatt Nord never flash" + seen),
            (["install", licences.issue("product", product="Tarnix J2534 PassThru")], "15 Werkstatt Nord never -" + seen),
            (["install", licences.issue("other", report="other.json")], "11 Werkstatt Nord never -" + seen),
            ([], "0 Werkstatt Nord never flash" + seen),
            (["remove"], "0"),
            (["remove"], "17"),
        ]
        for args, expected in cases:
            ran = subprocess.run([sys.executable, str(script), *map(str, args)], cwd=elsewhere, capture_output=True,
                                 text=True, env=env)
            if ran.returncode != 0 or not re.fullmatch(re.escape(f"{expected_hwid} {version}\n") + expected + "\n",
                                                       ran.stdout):
                failures.append(f"{args}: exit {ran.returncode}, {ran.stdout!r} {ran.stderr!r}")
    if failures:
        sys.exit("\n".join(failures))
    print("ok: the page's example refuses its sample key, and prints mvhwid's HWID, the version and what the check said")


if __name__ == "__main__":
    main()
