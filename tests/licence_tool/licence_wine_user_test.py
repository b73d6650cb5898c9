#!/usr/bin/env python3
"""mvhwid-licence.exe keygen under Wine as an unprivileged user, then that user's key read by the same user
natively (openssl) and under Wine (issue), and by nobody else. Root reads any file whatever its mode, so only
another user can show what Wine leaves the key's owner. Making that user needs root: skipped (exit 77)
otherwise.

licence_wine_user_test.py EXE
"""
import os
import pwd
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

EXE = os.path.abspath(sys.argv[1])
USER = "mvhwid-keytest"
SKIPPED = 77
EXPORT = "".join(line + "\r\n" for line in [
    "Format=MVX-HWID-1", "Product=Nexolink J2534 PassThru", "Name=Anna Berg", "Email=anna@example.com",
    "Phone=+49 30 1234567", "HWID=ea4bc88470455aa1f583a1398d711ec707d9cb70b2f5164893bb13dd4138fe29",
    "Windows=Windows 10.0 build 19045", "Created=2026-12-07T12:08:40Z"]).encode()


def ensure_user():
    """A system user with a group of its own, made once and kept: runs of other build trees may use it."""
    try:
        return pwd.getpwnam(USER)
    except KeyError:
        pass
    subprocess.run(["useradd", "--system", "--no-create-home", "--user-group", "--shell", "/usr/sbin/nologin", USER],
                   stdin=subprocess.DEVNULL, capture_output=True)
    return pwd.getpwnam(USER)  # made by this run or, meanwhile, by another


class WineKeyOfAnUnprivilegedUser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.user = ensure_user()
        cls.dir = tempfile.mkdtemp(prefix="mvhwid-keytest-")
        # Open to pass through, so that a stranger is refused by the key's own mode and not by its folder.
        os.chmod(cls.dir, 0o755)
        shutil.copy(EXE, os.path.join(cls.dir, "mvhwid-licence.exe"))
        with open(os.path.join(cls.dir, "PC-7.mvhwid"), "wb") as f:
            f.write(EXPORT)
        for name in [".", "mvhwid-licence.exe", "PC-7.mvhwid"]:
            os.chown(os.path.join(cls.dir, name), cls.user.pw_uid, cls.user.pw_gid)
        # One prefix of the user's own (Wine refuses one that another user owns), made by the first run.
        cls.env = ["env", "-i", "PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + cls.dir,
                   "WINEPREFIX=" + os.path.join(cls.dir, "prefix"), "WINEDEBUG=-all",
                   "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d"]
        # Wine without address randomisation, as cmake/wine-run.sh starts it: with Debian's Wine a random
        # program break now and then takes the page a Windows program needs, and it exits 1 unstarted.
        fixed = subprocess.run(["setarch", "-R", "true"], capture_output=True).returncode == 0
        cls.wine = ["setarch", "-R", "wine"] if fixed else ["wine"]

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["runuser", "-u", USER, "--", *cls.env, "wineserver", "-k"], capture_output=True)
        subprocess.run(["runuser", "-u", USER, "--", *cls.env, "wineserver", "-w"], capture_output=True, timeout=60)
        shutil.rmtree(cls.dir, ignore_errors=True)

    def run_as(self, who, *command):
        # The usual umask, set here so that the result does not depend on the one CI runs with; Wine's server,
        # started by the first run, creates the files with it.
        return subprocess.run([*who, *self.env, "sh", "-c", 'umask 022; exec "$@"', "sh", *command], cwd=self.dir,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=180)

    def as_user(self, *command):
        return self.run_as(["runuser", "-u", USER, "--"], *command)

    def test_the_key_made_under_wine_is_its_users_on_both_sides_and_no_one_elses(self):
        made = self.as_user(*self.wine, "mvhwid-licence.exe", "keygen", "--out", "vendor")
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        key = os.path.join(self.dir, "vendor.key")
        st = os.stat(key)
        self.assertEqual(st.st_uid, self.user.pw_uid)
        # Wine gives the group the bits it gives the owner, less the umask, whatever the DACL: the support
        # desk's page says to chmod 600 a key made under Wine. Others get nothing.
        self.assertEqual(stat.S_IMODE(st.st_mode), 0o640, oct(st.st_mode))

        native = self.as_user("openssl", "pkey", "-in", "vendor.key", "-pubout")
        self.assertEqual(native.returncode, 0, native.stderr)
        with open(os.path.join(self.dir, "vendor.pub"), "rb") as f:
            self.assertEqual(native.stdout, f.read())

        issued = self.as_user(*self.wine, "mvhwid-licence.exe", "issue", "--key", "vendor.key", "--from", "PC-7.mvhwid",
                              "--out", "PC-7.mvlicence")
        self.assertEqual(issued.returncode, 0, issued.stdout + issued.stderr)
        self.assertTrue(os.path.exists(os.path.join(self.dir, "PC-7.mvlicence")))

        stranger = self.run_as(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"],
                               "openssl", "pkey", "-in", "vendor.key", "-noout")
        self.assertNotEqual(stranger.returncode, 0, "another user read the key")
        self.assertIn(b"Permission denied", stranger.stderr)


if __name__ == "__main__":
    if os.geteuid() != 0:
        print("skipped: only root can run Wine as another, unprivileged user; as root the key's mode shows nothing")
        sys.exit(SKIPPED)
    unittest.main(argv=sys.argv[:1], verbosity=2)
