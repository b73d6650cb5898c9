"""The C# example of docs/vendor-developers.md, compiled with Debian's mono-mcs and run by Mono beside a Linux
build of the library under the name it loads, mvhwid.dll: its declarations must marshal the check's struct,
the texts and the request's buffer as the library lays them out. As written it refuses its sample key; with
this run's key in its place, each licence prints what the page's table says, and another computer's saves
this computer's request as request.json.

csharp_example_test.py PAGE LIBRARY LICENCE_TOOL MVHWID
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

from example_licences import MESSAGES, Licences, check_request, page_block, refuses_sample_key

NAME, EMAIL = "", "it@example.com"
SAVED = "Saved request.json: mail it to us as an attachment.\n"
ASK_FOR_NAMES = "Enter your name or e-mail address (without control characters, at most 255 bytes) for the request.\n"


def main():
    page, library, licence_tool, mvhwid = sys.argv[1:]
    hwid = subprocess.run([mvhwid], capture_output=True, text=True, check=True).stdout.strip()
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        licences = Licences(folder, licence_tool, mvhwid)
        kinds = licences.kinds()
        code = page_block(page, "csharp")
        programs = {}
        for name, text in (("AsWritten", code), ("Activation", licences.with_key(code))):
            source = pathlib.Path(folder, name + ".cs")
            source.write_text(text)
            programs[name] = pathlib.Path(folder, name + ".exe")
            built = subprocess.run(["mcs", "-warnaserror", "-out:" + str(programs[name]), str(source)],
                                   capture_output=True, text=True)
            if built.returncode != 0:
                sys.exit(f"{source.name} does not build:\n{built.stdout}{built.stderr}")
        shutil.copy(library, pathlib.Path(folder, "mvhwid.dll"))
        saved = pathlib.Path(folder, "request.json")

        def run(program, *args):
            saved.unlink(missing_ok=True)
            ran = subprocess.run(["mono", str(programs[program]), *map(str, args)], capture_output=True, text=True,
                                 cwd=folder)
            return ran, saved.read_text(encoding="utf-8") if saved.exists() else None

        ran, _ = run("AsWritten", kinds["VALID"])
        if not refuses_sample_key(ran):
            failures.append(f"as written: exit {ran.returncode}, {ran.stdout!r} {ran.stderr!r}")
        for kind, licence in kinds.items():
            ran, request = run("Activation", licence, NAME, EMAIL)
            expected = f"HWID {hwid}\n" + MESSAGES[kind] + (SAVED if kind == "OTHER_MACHINE" else "")
            wrong = ran.returncode != (0 if kind.startswith("VALID") else 1) or ran.stdout != expected
            if kind == "OTHER_MACHINE":
                wrong = wrong or check_request(request or "", licences.report, NAME, EMAIL)
            elif request is not None:
                wrong = "saved a request"
            if wrong:
                failures.append(f"{kind}: exit {ran.returncode}, {ran.stdout!r} {ran.stderr!r} {wrong}")
        ran, request = run("Activation", kinds["OTHER_MACHINE"])
        if ran.returncode != 1 or ran.stdout != f"HWID {hwid}\n" + MESSAGES["OTHER_MACHINE"] + ASK_FOR_NAMES or request:
            failures.append(f"no names: exit {ran.returncode}, {ran.stdout!r} {ran.stderr!r}, saved {request!r}")
    if failures:
        sys.exit("\n".join(failures))
    print("ok: the page's C# example refuses its sample key and marshals the check and the request as the "
          "library lays them out")


if __name__ == "__main__":
    main()
