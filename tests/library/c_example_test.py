"""The C example of docs/vendor-developers.md, built as C and as C++ against the static library, and run
through the library's home (a ProgramData folder of the run) on licences issued for this machine: as
written it refuses its sample key; with this run's key in its place, each licence installed or refused says
what the page's table says, only one that holds is installed, the first start and another computer's
licence print this computer's request for "Pia Nørgaard", a refusal keeps the licence before, remove takes
it away, and a clock set back by faketime is named.

c_example_test.py PAGE LIBRARY INCLUDE LICENCE_TOOL MVHWID CC CXX [FLAG...]
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

from example_licences import Licences, home_scenario, page_block, refuses_sample_key

EMAIL = "it@example.com"


def build(compiler, extra, flags, include, source, library, program):
    return subprocess.run([compiler, *extra, "-Wall", "-Wextra", "-Werror", "-pedantic", *flags, "-DMVHWID_STATIC",
                           "-I", include, str(source), "-x", "none", library, "-lcrypto", "-lstdc++", "-o",
                           str(program)], capture_output=True, text=True)


def runner(program, folder):
    """Runs the example in a home of its own; faketime moves its clock where an offset is given."""
    data = pathlib.Path(folder, "ProgramData")
    env = dict(os.environ, ProgramData=str(data), ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=0")

    def run(args, fresh=False, offset=None):
        if fresh:
            shutil.rmtree(data, ignore_errors=True)
            data.mkdir()
        command = [str(program), *args]
        if offset:
            command = ["faketime", "-f", offset, *command]
        ran = subprocess.run(command, capture_output=True, text=True, env=env, cwd=folder)
        return ran.returncode, ran.stdout + ran.stderr, None

    return run


def main():
    page, library, include, licence_tool, mvhwid, cc, cxx, *flags = sys.argv[1:]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        licences = Licences(folder, licence_tool, mvhwid)
        kinds = licences.kinds()
        ending = licences.ending()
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
            ran = subprocess.run([str(program) + "-as-written", "check"], capture_output=True, text=True)
            if not refuses_sample_key(ran):
                failures.append(f"{language}, as written: exit {ran.returncode}, {ran.stdout!r} {ran.stderr!r}")
            failures += [f"{language}, {failure}" for failure in home_scenario(
                runner(program, folder), kinds, ending, licences.report, lambda out, saved: out, EMAIL)]
    if failures:
        sys.exit("\n".join(failures))
    print("ok: the page's C example refuses its sample key, builds as C and as C++ and says what the page says "
          "through the home for each licence")


if __name__ == "__main__":
    main()
