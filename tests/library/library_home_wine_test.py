#!/usr/bin/env python3
"""The licence's home under Wine, with the prefix's own %ProgramData%, through a plain C program against the
DLL and the static library: install (a licence that holds, one that does not), check, none installed,
remove; two processes installing and checking at once; a home outside %ProgramData% refused; and a clock
set back, with Debian's faketime moving the clock the Windows programs read. Licences are signed by openssl
for the prefix's machine.

library_home_wine_test.py PROBE_DLL PROBE_STATIC MVHWID_EXE WINE_RUN [RACE_SECONDS]"""
import datetime
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

from openssl_licences import OpenSslVendor

PROBES = {"dll": sys.argv[1], "static": sys.argv[2]}
MVHWID, RUNNER = sys.argv[3], sys.argv[4]
RACE_SECONDS = int(sys.argv[5]) if len(sys.argv) > 5 else 60
VALID, ARGUMENT, OTHER_PRODUCT, MALFORMED, NONE, CLOCK_SET_BACK = 0, 2, 15, 14, 17, 18
PRODUCT = "Tarnix J2534 PassThru"
HOME = "Nexolink\\J2534 PassThru"
NAME = "Pia Nørgaard"


def windows(path):
    return "Z:" + path.replace("/", "\\")


class HomeUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.prefix = os.path.join(cls.dir.name, "prefix")
        # UTF-8 command lines, for the names; faketime's clock alone, not the files' times, which would
        # make Wine think its prefix out of date.
        cls.env = dict(os.environ, HWID_WINEPREFIX=cls.prefix, LC_ALL="C.UTF-8", NO_FAKE_STAT="1")
        cls.vendor = OpenSslVendor(cls.dir.name)
        cls.report = json.loads(cls.run_wine(None, MVHWID, "report"))
        # One server for the whole test rather than one per call, with Wine's own processes started on none
        # of the test's pipes, which they would otherwise hold open.
        server = dict(os.environ, WINEPREFIX=cls.prefix, WINEDEBUG="-all")
        subprocess.run(["wineserver", "-p"], env=server, timeout=60)
        subprocess.run(["wine", "cmd", "/c", "exit"], env=server, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)
        cls.program_data = os.path.join(cls.prefix, "drive_c", "ProgramData")
        cls.home = os.path.join(cls.program_data, "Nexolink", "J2534 PassThru")
        cls.second = os.path.join(cls.program_data, "Morvane HWID", "Nexolink", "J2534 PassThru")

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=cls.prefix), timeout=60)
        cls.dir.cleanup()

    @classmethod
    def run_wine(cls, offset, *args):
        command = [RUNNER, *args]
        if offset:
            command = ["faketime", "-f", offset, *command]
        done = subprocess.run(command, env=cls.env, capture_output=True, timeout=240)
        if done.returncode != 0:
            raise AssertionError("%s: exit %d %s %s" % (args, done.returncode, done.stdout, done.stderr))
        return done.stdout.decode()

    def setUp(self):
        for folder in (self.home, self.second):
            shutil.rmtree(folder, ignore_errors=True)

    def licence(self, name, customer="Werkstatt Nord", expires="2099-12-31", product=PRODUCT):
        components = self.report["components"]

        def digest(component):
            return components[component]["digest"] if components[component]["state"] == "read" else "-"

        issued = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(days=10)
        return self.vendor.sign(name, [
            "Format=MVX-LICENCE-1", "Product=" + product, "Customer=" + customer, "Email=it@example.com",
            "HWID=" + self.report["hwid"], "Match=exact", "GUID=" + digest("GUID"), "SYSUUID=" + digest("SYSUUID"),
            "CPU=" + digest("CPU"), "Issued=" + issued.strftime("%Y-%m-%dT%H:%M:%SZ"), "Expires=" + expires,
            "Features=flash", "Key=" + self.vendor.key_id])

    def call(self, probe, command, *args, offset=None, home=HOME):
        words = [PROBES[probe], command, home]
        if command != "remove":
            words.append(windows(self.vendor.public))
        out = self.run_wine(offset, *words, *args).strip()
        code, _, rest = out.partition(" ")
        return int(code), rest.split("|") if rest else []

    def install(self, probe, licence, **kwargs):
        return self.call(probe, "install", windows(licence), PRODUCT, **kwargs)

    def installed(self, probe, **kwargs):
        return self.call(probe, "installed", PRODUCT, **kwargs)

    def installed_bytes(self):
        with open(os.path.join(self.home, "licence.mvlicence"), "rb") as f:
            return f.read()

    def test_install_check_and_remove(self):
        first = self.licence("first", customer=NAME)
        other_product = self.licence("other-product", product="Nexolink J2534 PassThru")
        not_a_licence = os.path.join(self.dir.name, "notes.txt")
        with open(not_a_licence, "w") as f:
            f.write("Dear support,\n")
        for probe in PROBES:
            with self.subTest(probe=probe):
                self.setUp()
                self.assertEqual(self.installed(probe)[0], NONE)
                code, info = self.install(probe, first)
                self.assertEqual((code, info[:3]), (VALID, [PRODUCT, NAME, "2099-12-31"]))
                with open(first, "rb") as f:
                    self.assertEqual(self.installed_bytes(), f.read())
                # Refused licences change nothing: the first stays.
                self.assertEqual(self.install(probe, other_product)[0], OTHER_PRODUCT)
                self.assertEqual(self.install(probe, not_a_licence)[0], MALFORMED)
                self.assertEqual(self.install(probe, os.path.join(self.dir.name, "missing"))[0], MALFORMED)
                code, info = self.installed(probe)
                self.assertEqual((code, info[:3]), (VALID, [PRODUCT, NAME, "2099-12-31"]))
                self.assertEqual(self.call(probe, "remove")[0], VALID)
                self.assertFalse(os.path.exists(os.path.join(self.home, "licence.mvlicence")))
                self.assertEqual(self.call(probe, "remove")[0], NONE)
                self.assertEqual(self.installed(probe)[0], NONE)
                # Nothing but the home's own files is left beside them.
                self.assertEqual(sorted(os.listdir(self.home)), ["clock.lock", "clock.mark"])

    def test_a_home_outside_program_data_is_refused(self):
        before = sorted(os.listdir(self.program_data))
        for home in ("C:\\ProgramData\\Nexolink", "..\\Windows", "\\\\server\\share", "Nexolink\\NUL", "Z:\\tmp"):
            for probe in PROBES:
                with self.subTest(probe=probe, home=home):
                    self.assertEqual(self.installed(probe, home=home)[0], ARGUMENT)
                    self.assertEqual(self.call(probe, "remove", home=home)[0], ARGUMENT)
        self.assertEqual(sorted(os.listdir(self.program_data)), before)

    def test_two_processes_installing_and_checking_at_once(self):
        ours, theirs = self.licence("race-ours", customer=NAME), self.licence("race-theirs")
        results = {}

        def race(name, probe, licence, seconds):
            results[name] = self.run_wine(None, PROBES[probe], "race", HOME, windows(self.vendor.public),
                                          windows(licence), PRODUCT, str(seconds)).strip()

        # The static one ends a few seconds later: its last install is the later one, and must be kept.
        racers = [threading.Thread(target=race, args=("dll", "dll", theirs, RACE_SECONDS)),
                  threading.Thread(target=race, args=("static", "static", ours, RACE_SECONDS + 5))]
        for racer in racers:
            racer.start()
        for racer in racers:
            racer.join()
        for name, result in results.items():
            self.assertRegex(result, r"^ok [1-9][0-9]*$", name)
        with open(ours, "rb") as f:
            self.assertEqual(self.installed_bytes(), f.read())
        self.assertEqual([n for n in os.listdir(self.home) if n.endswith(".tmp")], [])

    def test_a_clock_set_back(self):
        ends, never = self.licence("ends"), self.licence("never", expires="never")
        marks = [os.path.join(folder, "clock.mark") for folder in (self.home, self.second)]
        probe = "dll"
        code, info = self.install(probe, ends)
        self.assertEqual(code, VALID)
        seen = info[3]
        code, info = self.installed(probe, offset="-3d")
        self.assertEqual((code, info[3]), (CLOCK_SET_BACK, seen))
        self.assertEqual(self.installed("static", offset="-3d")[0], CLOCK_SET_BACK)
        self.assertEqual(self.installed(probe, offset="-1h")[0], VALID)
        self.assertEqual(self.installed(probe)[0], VALID)
        # Nothing is installed at a clock set back.
        self.assertEqual(self.install(probe, never, offset="-3d")[0], VALID)
        self.assertEqual(self.installed(probe, offset="-3d")[0], VALID)
        self.assertEqual(self.install(probe, ends)[0], VALID)
        # The home's mark deleted alone: the second one still knows.
        os.remove(marks[0])
        self.assertEqual(self.installed(probe, offset="-3d")[0], CLOCK_SET_BACK)
        self.assertTrue(os.path.exists(marks[0]))
        # And the other way round.
        os.remove(marks[1])
        self.assertEqual(self.installed(probe, offset="-3d")[0], CLOCK_SET_BACK)
        # Both deleted: the library starts again from the present time, as the header and the page say.
        for mark in marks:
            os.remove(mark)
        self.assertEqual(self.installed(probe, offset="-3d")[0], VALID)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
