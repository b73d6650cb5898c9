"""The link lines of docs/vendor-developers.md, typed as they stand with the mingw-w64 drivers in a folder that
holds the release's library files, with the page's C and C++ examples (this run's key in their placeholder's
place) as app.c and app.cpp. Each program may import only Windows' own DLLs, and mvhwid.dll where it is
linked against it. With "run", each is run under Wine beside mvhwid.dll on a licence for this machine and one
for another, whose request it must make. And -lmvhwid with -static must fail as the page says.

link_lines_test.py PAGE INCLUDE_DIR DLL IMPORT_LIBRARY STATIC_LIBRARY OBJDUMP CC CXX MVHWID_EXE WINE_RUN run|link
"""
import json
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

from example_licences import MESSAGES, PRODUCT, check_request, page_block
from openssl_licences import OpenSslVendor

SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "advapi32.dll"}
# A name that the ANSI code page would not carry: the examples take their arguments as UTF-16.
NAME, EMAIL = "Pia Nørgaard", "it@example.com"
SAVED = "Saved request.json: mail it to us as an attachment.\n"


def link_lines(page):
    """The lines of the page's shell block that link the library."""
    text = pathlib.Path(page).read_text(encoding="utf-8")
    for block in re.findall(r"^```sh\n(.*?)^```$", text, re.S | re.M):
        lines = [line for line in block.splitlines() if line and not line.startswith("#")]
        if any("libmvhwid.dll.a" in line for line in lines):
            return lines
    sys.exit("the page has no shell block that links libmvhwid.dll.a")


def windows(path):
    return "Z:" + str(path).replace("/", "\\")


def main():
    (page, include, dll, import_library, static_library, objdump, cc, cxx, mvhwid, wine_run,
     mode) = sys.argv[1:]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        vendor = OpenSslVendor(folder)
        key = "".join(line for line in pathlib.Path(vendor.public).read_text().splitlines() if "-----" not in line)
        release = folder / "release"
        release.mkdir()
        for file in (pathlib.Path(include, "mvhwid.h"), dll, import_library, static_library):
            shutil.copy(file, release)
        for name, language in (("app.c", "c"), ("app.cpp", "cpp")):
            code = page_block(page, language)
            (release / name).write_text(code.replace("REPLACE-WITH-YOUR-PUBLIC-KEY", key, 1))

        programs = []
        for number, line in enumerate(link_lines(page), 1):
            words = shlex.split(line)
            driver = {"gcc": cc, "g++": cxx}.get(words[0])
            if driver is None or words.count("app.exe") != 1:
                sys.exit(f"a link line of another shape: {line}")
            exe = f"line{number}.exe"
            built = subprocess.run([driver, *words[1:-1], exe], cwd=release, capture_output=True, text=True)
            if built.returncode != 0:
                failures.append(f"{line}: fails:\n{built.stderr}")
                continue
            dump = subprocess.run([objdump, "-p", exe], cwd=release, capture_output=True, text=True, check=True).stdout
            imports = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)}
            allowed = SYSTEM_DLLS | ({"mvhwid.dll"} if "libmvhwid.dll.a" in words else set())
            if not imports <= allowed or ("mvhwid.dll" in imports) != ("libmvhwid.dll.a" in words):
                failures.append(f"{line}: imports {sorted(imports)}")
            programs.append((line, exe, "app.cpp" in words))
            print(f"linked: {line} (imports {', '.join(sorted(imports))})")

        # The trap the page warns of: with -static, -lmvhwid takes the static library for the DLL's imports.
        trap = subprocess.run([cxx, "-static", "-municode", "app.cpp", "-L.", "-lmvhwid", "-o", "trap.exe"], cwd=release,
                              capture_output=True, text=True)
        # The 32-bit linker prints the import as _imp__mvhwid_check_licence, the 64-bit one as
        # __imp_mvhwid_check_licence.
        if trap.returncode == 0 or not re.search(r"_imp__?mvhwid_", trap.stderr):
            failures.append(f"-static with -lmvhwid: exit {trap.returncode}, {trap.stderr[-400:]}")

        if mode == "run":
            def wine(*args):
                ran = subprocess.run([wine_run, *args], cwd=release, capture_output=True, timeout=120)
                return ran.returncode, ran.stdout.decode("utf-8").replace("\r\n", "\n")

            _, report_text = wine(mvhwid, "report")
            report = json.loads(report_text)
            components = report["components"]

            def digest(name):
                return components[name]["digest"] if components[name]["state"] == "read" else "-"

            def licence(name, hwid):
                return vendor.sign(name, [
                    "Format=MVX-LICENCE-1", "Product=" + PRODUCT, "Customer=Werkstatt Nord", "Email=it@example.com",
                    "HWID=" + hwid, "Match=exact", "GUID=" + digest("GUID"), "SYSUUID=" + digest("SYSUUID"),
                    "CPU=" + digest("CPU"), "Issued=2024-01-02T00:00:00Z", "Expires=never",
                    "Features=diagnostics,flash", "Key=" + vendor.key_id])

            valid, other = licence("valid", report["hwid"]), licence("other", "0" * 64)
            for line, exe, cpp in programs:
                # Through the home, in the prefix's own ProgramData: installed, checked at a start, removed.
                for args, expected_code, expected in ((["install", windows(valid)], 0, MESSAGES["VALID"]),
                                                      (["check"], 0, MESSAGES["VALID"]),
                                                      (["remove"], 0, MESSAGES["REMOVED"])):
                    code, out = wine(exe, *args)
                    if code != expected_code or out != expected:
                        failures.append(f"{line}, {args[0]}: exit {code}, {out!r}")
                saved = release / "request.json"
                saved.unlink(missing_ok=True)
                code, out = wine(exe, "install", windows(other), NAME, EMAIL)
                head = MESSAGES["OTHER_MACHINE"] + (SAVED if cpp else "")
                request = saved.read_text(encoding="utf-8") if cpp and saved.exists() else out[len(head):]
                wrong = code != 1 or not out.startswith(head) or (cpp and out != head)
                wrong = wrong or check_request(request, report, NAME, EMAIL)
                if wrong:
                    failures.append(f"{line}, another computer's: exit {code}, {out!r} {wrong}")
    if failures:
        sys.exit("\n".join(failures))
    print("ok: every link line of the page links" + (" and runs" if mode == "run" else "") +
          "; -lmvhwid with -static fails as said")


if __name__ == "__main__":
    os.environ.setdefault("LC_ALL", "C.UTF-8")
    main()
