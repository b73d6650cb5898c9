"""The ctypes example of docs/vendor-developers.md, run as a vendor's developer would copy it: saved as a
script beside the library under the name it loads, started from another folder. It must print the HWID that mvhwid prints
on the same machine, then the library's version.

python_example_test.py PAGE LIBRARY MVHWID VERSION
"""

import pathlib
import re
import shutil
import subprocess
import sys
import tempfile


def example_from(page):
    text = page.read_text(encoding="utf-8")
    blocks = re.findall(r"^```python\n(.*?)^```$", text, re.S | re.M)
    if len(blocks) != 1:
        sys.exit(f"expected one Python example on the page, found {len(blocks)}")
    return blocks[0]


def main():
    page, library, mvhwid, version = sys.argv[1:]
    code = example_from(pathlib.Path(page))
    loaded = re.findall(r'"([^"]+\.dll)"', code)
    if loaded != ["mvhwid.dll"]:
        sys.exit(f"the example should load mvhwid.dll by its own folder, loads {loaded}")
    expected_hwid = subprocess.run([mvhwid], capture_output=True, text=True, check=True).stdout.strip()
    if not re.fullmatch(r"[0-9a-f]{64}", expected_hwid):
        sys.exit(f"mvhwid printed no HWID: {expected_hwid!r}")
    with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryDirectory() as elsewhere:
        script = pathlib.Path(folder, "licence_check.py")
        script.write_text(code, encoding="utf-8")
        shutil.copy(library, pathlib.Path(folder, "mvhwid.dll"))
        ran = subprocess.run([sys.executable, str(script)], cwd=elsewhere, capture_output=True, text=True)
    print(ran.stdout, ran.stderr, sep="")
    if ran.returncode != 0 or ran.stdout != f"{expected_hwid} {version}\n":
        sys.exit(f"expected '{expected_hwid} {version}' (exit 0), got exit {ran.returncode}")
    print("ok: the page's example prints mvhwid's HWID and the version")


if __name__ == "__main__":
    main()
