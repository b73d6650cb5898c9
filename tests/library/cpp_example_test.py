"""The C++ example of docs/vendor-developers.md, built as C++17 against the static library and run on licences
issued for this machine: as written it refuses its sample key; with this run's key in its place, each licence
prints what the page's table says, exit 0 only where the licence holds, and another computer's licence saves
this computer's request for the names given as request.json in the current folder.

cpp_example_test.py PAGE LIBRARY INCLUDE LICENCE_TOOL MVHWID CXX [FLAG...]
"""
import pathlib
import subprocess
import sys
import tempfile

from example_licences import MESSAGES, Licences, check_request, page_block, refuses_sample_key

NAME, EMAIL = "Jörg Müller", ""
SAVED = "Saved request.json: mail it to us as an attachment.\n"
ASK_FOR_NAMES = "Enter your name or e-mail address (without control characters, at most 255 bytes) for the request.\n"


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

        def run(program, *args):
            # A folder of its own, where the request is saved.
            with tempfile.TemporaryDirectory() as current:
                ran = subprocess.run([str(program), *map(str, args)], capture_output=True, text=True, cwd=current)
                saved = pathlib.Path(current, "request.json")
                return ran, saved.read_text(encoding="utf-8") if saved.exists() else None

        ran, _ = run(programs["as-written"], kinds["VALID"])
        if not refuses_sample_key(ran):
            failures.append(f"as written: exit {ran.returncode}, {ran.stdout!r} {ran.stderr!r}")
        for kind, licence in kinds.items():
            ran, request = run(programs["activation"], licence, NAME, EMAIL)
            expected = MESSAGES[kind] + (SAVED if kind == "OTHER_MACHINE" else "")
            wrong = ran.returncode != (0 if kind.startswith("VALID") else 1) or ran.stdout != expected or ran.stderr
            if kind == "OTHER_MACHINE":
                wrong = wrong or check_request(request or "", licences.report, NAME, EMAIL)
            elif request is not None:
                wrong = "saved a request"
            if wrong:
                failures.append(f"{kind}: exit {ran.returncode}, {ran.stdout!r} {ran.stderr!r} {wrong}")
        # Without a name or an e-mail address, the library refuses the request: the example asks for them.
        ran, request = run(programs["activation"], kinds["OTHER_MACHINE"])
        if ran.returncode != 1 or ran.stdout != MESSAGES["OTHER_MACHINE"] + ASK_FOR_NAMES or request is not None:
            failures.append(f"no names: exit {ran.returncode}, {ran.stdout!r} {ran.stderr!r}, saved {request!r}")
    if failures:
        sys.exit("\n".join(failures))
    print("ok: the page's C++ example refuses its sample key and says what the page says for each licence, "
          "saving the request for another computer's")


if __name__ == "__main__":
    main()
