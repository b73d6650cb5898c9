"""The C# example of docs/vendor-developers.md, compiled with Debian's mono-mcs and run by Mono beside a Linux
build of the library under the name it loads, mvhwid.dll: its declarations must marshal the check's struct,
the texts and the request's buffer as the library lays them out. As written it refuses its sample key; with
this run's key in its place, each licence installed through the home (a ProgramData folder of the run) prints
what the page's table says and only one that holds is installed; the first start and another computer's
licence save this computer's request for "Pia Nørgaard" as request.json; remove takes the licence away.

csharp_example_test.py PAGE LIBRARY LICENCE_TOOL MVHWID
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

from example_licences import MESSAGES, Licences, check_request, page_block, refuses_sample_key

NAME, EMAIL = "Pia Nørgaard", "it@example.com"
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
        data = pathlib.Path(folder, "ProgramData")
        env = dict(os.environ, ProgramData=str(data))

        def run(program, *args, fresh=False):
            if fresh:
                shutil.rmtree(data, ignore_errors=True)
                data.mkdir()
            saved.unlink(missing_ok=True)
            ran = subprocess.run(["mono", str(programs[program]), *map(str, args)], capture_output=True, text=True,
                                 cwd=folder, env=env)
            return ran, saved.read_text(encoding="utf-8") if saved.exists() else None

        def expect(what, done, code, message, request=False):
            ran, saved_request = done
            wrong = ran.returncode != code or ran.stdout != message + (SAVED if request else "")
            if request:
                wrong = wrong or check_request(saved_request or "", licences.report, NAME, EMAIL)
            elif saved_request is not None:
                wrong = "saved a request"
            if wrong:
                failures.append(f"{what}: exit {ran.returncode}, {ran.stdout!r} {ran.stderr!r} {wrong}")

        ran, _ = run("AsWritten", "check")
        if not refuses_sample_key(ran):
            failures.append(f"as written: exit {ran.returncode}, {ran.stdout!r} {ran.stderr!r}")
        head = f"HWID {hwid}\n"
        expect("first start", run("Activation", "check", NAME, EMAIL, fresh=True), 1, head + MESSAGES["NONE"], True)
        for kind, licence in kinds.items():
            holds = kind.startswith("VALID")
            expect(kind, run("Activation", "install", licence, NAME, EMAIL, fresh=True), 0 if holds else 1,
                   head + MESSAGES[kind], kind == "OTHER_MACHINE")
            expect(f"start after {kind}", run("Activation", "check", NAME, EMAIL), 0 if holds else 1,
                   head + MESSAGES[kind if holds else "NONE"], not holds)
        expect("no names", run("Activation", "check"), 1, head + MESSAGES["NONE"] + ASK_FOR_NAMES)
        run("Activation", "install", kinds["VALID"])
        expect("remove", run("Activation", "remove"), 0, MESSAGES["REMOVED"])
        expect("remove again", run("Activation", "remove"), 1, MESSAGES["NONE_TO_REMOVE"])
    if failures:
        sys.exit("\n".join(failures))
    print("ok: the page's C# example refuses its sample key and marshals the check and the request as the "
          "library lays them out")


if __name__ == "__main__":
    main()
