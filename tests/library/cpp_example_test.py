"""The C++ example of docs/vendor-developers.md, built as C++17 against the static library and run through the
library's home (a ProgramData folder of the run) on licences issued for this machine: as written it refuses
its sample key; with this run's key in its place, each licence installed or refused says what the page's
table says, only one that holds is installed, the first start and another computer's licence save this
computer's request for "Pia Nørgaard" as request.json, a refusal keeps the licence before, remove takes it
away, and a clock set back by faketime is named.

cpp_example_test.py PAGE LIBRARY INCLUDE LICENCE_TOOL MVHWID CXX [FLAG...]
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

from example_licences import Licences, home_scenario, page_block, refuses_sample_key

SAVED = "Saved request.json: mail it to us as an attachment.\n"


def main():
    page, library, include, licence_tool, mvhwid, cxx, *flags = sys.argv[1:]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        licences = Licences(folder, licence_tool, mvhwid)
        kinds = licences.kinds()
        code = page_block(page, "cpp")
        programs = {}
        for name, text in (("as-written", code), ("activation", licences.with_key(code))):
            source = pathlib.Path(folder, name + ".cpp")
            source.write_text(text)
            programs[name] = pathlib.Path(folder, name)
            built = subprocess.run([cxx, "-std=c++17", "-Wall", "-Wextra", "-Werror", "-pedantic", *flags,
                                    "-DMVHWID_STATIC", "-I", include, str(source), library, "-lcrypto", "-o",
                                    str(programs[name])], capture_output=True, text=True)
            if built.returncode != 0:
                sys.exit(f"{source.name} does not build:\n{built.stderr}")

        data = pathlib.Path(folder, "ProgramData")
        current = pathlib.Path(folder, "current")
        current.mkdir()
        saved = current / "request.json"
        env = dict(os.environ, ProgramData=str(data), ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=0")

        def run(args, fresh=False, offset=None):
            if fresh:
                shutil.rmtree(data, ignore_errors=True)
                data.mkdir()
            saved.unlink(missing_ok=True)
            command = [str(programs["activation"]), *args]
            if offset:
                command = ["faketime", "-f", offset, *command]
            ran = subprocess.run(command, capture_output=True, text=True, env=env, cwd=current)
            return ran.returncode, ran.stdout + ran.stderr, saved.read_text(encoding="utf-8") if saved.exists() else None

        ran = subprocess.run([str(programs["as-written"]), "check"], capture_output=True, text=True, cwd=current)
        if not refuses_sample_key(ran):
            failures.append(f"as written: exit {ran.returncode}, {ran.stdout!r} {ran.stderr!r}")

        def request_of(rest, request):
            return request or "" if rest == SAVED else f"not saved as said: {rest!r}"

        failures += home_scenario(run, kinds, licences.ending(), licences.report, request_of, "")
    if failures:
        sys.exit("\n".join(failures))
    print("ok: the page's C++ example refuses its sample key and says what the page says through the home for each "
          "licence, saving the request where there is none or another computer's")


if __name__ == "__main__":
    main()
