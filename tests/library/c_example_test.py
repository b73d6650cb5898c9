"""The C example of docs/vendor-developers.md, built as C and as C++ against the static library, and run on
licences issued for this machine: as written it refuses its sample key; with this run's key in its place,
each licence prints what the page's table says, exit 0 only where the licence holds, and another computer's
licence prints this computer's request for the names given.

c_example_test.py PAGE LIBRARY INCLUDE LICENCE_TOOL MVHWID CC CXX [FLAG...]
"""
import pathlib
import subprocess
import sys
import tempfile

from example_licences import MESSAGES, Licences, check_request, page_block, refuses_sample_key

NAME, EMAIL = "Jörg Müller", "it@example.com"
ASK_FOR_NAMES = "Enter your name or e-mail address (without control characters, at most 255 bytes) for the request.\n"


def build(compiler, extra, flags, include, source, library, program):
    return subprocess.run([compiler, *extra, "-Wall", "-Wextra", "-Werror", "-pedantic", *flags, "-DMVHWID_STATIC",
                           "-I", include, str(source), "-x", "none", library, "-lcrypto", "-lstdc++", "-o",
                           str(program)], capture_output=True, text=True)


def main():
    page, library, include, licence_tool, mvhwid, cc, cxx, *flags = sys.argv[1:]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        licences = Licences(folder, licence_tool, mvhwid)
        kinds = licences.kinds()
        code = page_block(page, "c")
        as_written = pathlib.Path(folder, "as-written.c")
        as_written.write_text(code)
        source = pathlib.Path(folder, "activation.c")
        source.write_text(licences.with_key(code))
        for language, compiler, extra in (("C", cc, ["-std=c99", "-x", "c"]), ("C++", cxx, ["-x", "c++"])):
            program = pathlib.Path(folder, "activation-" + language)
            for built_source, built_program in ((as_written, program.with_name(program.name + "-as-written")),
                                                (source, program)):
                built = build(compiler, extra, flags, include, built_source, library, built_program)
                if built.returncode != 0:
                    failures.append(f"{language}: {built_source.name} does not build:\n{built.stderr}")
            if failures:
                continue
            ran = subprocess.run([str(program) + "-as-written", str(kinds["VALID"])], capture_output=True, text=True)
            if not refuses_sample_key(ran):
                failures.append(f"{language}, as written: exit {ran.returncode}, {ran.stdout!r} {ran.stderr!r}")
            for kind, licence in kinds.items():
                ran = subprocess.run([str(program), str(licence), NAME, EMAIL], capture_output=True, text=True)
                expected_code = 0 if kind.startswith("VALID") else 1
                head, request = ran.stdout[:len(MESSAGES[kind])], ran.stdout[len(MESSAGES[kind]):]
                wrong = ran.returncode != expected_code or head != MESSAGES[kind] or ran.stderr
                if kind == "OTHER_MACHINE":
                    wrong = wrong or check_request(request, licences.report, NAME, EMAIL)
                elif request:
                    wrong = True
                if wrong:
                    failures.append(f"{language}, {kind}: exit {ran.returncode}, {ran.stdout!r} {ran.stderr!r} {wrong}")
            # A request needs a name or an e-mail address: without both, the example asks for them.
            ran = subprocess.run([str(program), str(kinds["OTHER_MACHINE"])], capture_output=True, text=True)
            if ran.returncode != 1 or ran.stdout != MESSAGES["OTHER_MACHINE"] + ASK_FOR_NAMES:
                failures.append(f"{language}, no names: exit {ran.returncode}, {ran.stdout!r} {ran.stderr!r}")
    if failures:
        sys.exit("\n".join(failures))
    print("ok: the page's C example refuses its sample key, builds as C and as C++ and says what the page says "
          "for each licence")


if __name__ == "__main__":
    main()
