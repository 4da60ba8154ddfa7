#!/usr/bin/env python3
"""The README's install under ~/.local and its uninstall, run as written by
a user who is not root (nobody, when the suite runs as root), in a copy of
the sources and a home of its own: the build, the install, the refresh of
the desktop's caches, then the uninstall. While installed, GIO and xdg-mime
know the type and open it with egaview; afterwards `gio mime` and every
cache are as before the install, in a home that held nothing and in one
that already held another program's type and menu entry.

Usage: local_install_test.py --build-dir DIR
"""

import hashlib
import os
import pwd
import re
import shutil
import subprocess
import tempfile
import unittest

import viewer_runs

BUILD_DIR = viewer_runs.parse_build_dir()
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MIME_TYPE = "image/x-ega-picture-archive"
# The build compiles the programs afresh: minutes on a busy machine.
LIMIT_S = 600

# Another program's file type and menu entry, as a user's home may hold.
OTHER_TYPE = """<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-other-notes">
    <comment>Other notes</comment>
    <glob pattern="*.notes"/>
  </mime-type>
</mime-info>
"""
OTHER_ENTRY = """[Desktop Entry]
Type=Application
Name=Other
Exec=true %f
Icon=other
MimeType=application/x-other-notes;
"""


def readme_commands():
    """The README's install section as command blocks: each run of indented
    lines, comments after '#' left out."""
    with open(os.path.join(SOURCE_DIR, "README.md")) as readme:
        text = readme.read()
    section = text.split("\n## Install\n", 1)[1].split("\n## ", 1)[0]
    blocks, block = [], []
    for line in section.split("\n"):
        if line.startswith("    "):
            block.append(re.sub(r"\s+#.*$", "", line.strip()))
        elif block:
            blocks.append(block)
            block = []
    if block:
        blocks.append(block)
    return blocks


def block_starting(blocks, start):
    found = [block for block in blocks if block[0].startswith(start)]
    assert len(found) == 1, f"no single block of the README's install starts with {start!r}: {blocks}"
    return found[0]


def as_user():
    """The prefix that runs a command as a user who is not root."""
    if os.geteuid() != 0:
        return []
    return ["setpriv", f"--reuid={pwd.getpwnam('nobody').pw_uid}", f"--regid={pwd.getpwnam('nobody').pw_gid}",
            "--clear-groups", "--"]


def hand_to_user(path):
    """Makes path and all under it the user's, as the user made them."""
    if os.geteuid() != 0:
        return
    nobody = pwd.getpwnam("nobody")
    os.lchown(path, nobody.pw_uid, nobody.pw_gid)
    for root, directories, names in os.walk(path):
        for name in directories + names:
            os.lchown(os.path.join(root, name), nobody.pw_uid, nobody.pw_gid)


def files_under(directory):
    """Each file under directory by its path there, with a digest of its bytes."""
    found = {}
    for root, _, names in os.walk(directory):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as file:
                found[os.path.relpath(path, directory)] = hashlib.sha256(file.read()).hexdigest()
    return found


@unittest.skipIf(os.geteuid() == 0 and shutil.which("setpriv") is None, "needs setpriv to run as nobody")
class LocalInstall(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="egaview-local-install-")
        os.chmod(cls.work, 0o755)
        cls.source = os.path.join(cls.work, "source")
        listed = subprocess.run(["git", "-C", SOURCE_DIR, "ls-files", "-z"], capture_output=True, check=True)
        for name in filter(None, listed.stdout.decode().split("\0")):
            if os.path.isfile(os.path.join(SOURCE_DIR, name)):
                os.makedirs(os.path.dirname(os.path.join(cls.source, name)), exist_ok=True)
                shutil.copy2(os.path.join(SOURCE_DIR, name), os.path.join(cls.source, name))
        hand_to_user(cls.work)
        cls.blocks = readme_commands()
        build = block_starting(cls.blocks, "cmake --preset viewer")
        cls.install = [line for line in cls.blocks[cls.blocks.index(build)] if "--prefix ~/.local" in line]
        cls.refresh = block_starting(cls.blocks, "update-mime-database")
        cls.uninstall = block_starting(cls.blocks, "xargs rm")
        built = cls.run_as_user(os.path.join(cls.work, "build-home"), [build[0]])
        assert built.returncode == 0, built.stdout[-3000:] + built.stderr[-3000:]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    @classmethod
    def run_as_user(cls, home, lines):
        os.makedirs(home, exist_ok=True)
        hand_to_user(home)
        environment = {name: value for name, value in os.environ.items()
                       if not name.startswith(("XDG_", "DBUS_")) and name not in ("DISPLAY", "WAYLAND_DISPLAY")}
        # ~/.local/bin on PATH, as Debian's ~/.profile puts it once it exists;
        # the build as the README has it, with the jobs the machine allows.
        environment.update(HOME=home, XDG_DATA_DIRS="/usr/share", CMAKE_BUILD_PARALLEL_LEVEL="4",
                           PATH=os.path.join(home, ".local/bin") + os.pathsep + os.environ["PATH"])
        return subprocess.run(as_user() + ["sh", "-ec", "\n".join(lines)], cwd=cls.source, env=environment,
                              capture_output=True, text=True, timeout=LIMIT_S)

    def desktop_state(self, home):
        """What the desktop knows: the type and its applications by GIO and
        xdg-mime, the type of an archive, and the files under ~/.local."""
        os.makedirs(home, exist_ok=True)
        archive = os.path.join(home, "pictures.arc")
        shutil.copyfile(os.path.join(BUILD_DIR, "demo.arc"), archive)
        asked = self.run_as_user(home, [
            f"gio mime {MIME_TYPE} || true",
            f"xdg-mime query default {MIME_TYPE} || true",
            f"gio info -a standard::content-type {archive} | tail -n 1",
            f"rm {archive}"])
        self.assertEqual(asked.returncode, 0, asked.stderr)
        return asked.stdout, files_under(os.path.join(home, ".local"))

    def check_install_and_uninstall(self, home):
        before = self.desktop_state(home)
        installed = self.run_as_user(home, self.install + self.refresh)
        self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
        answers, files = self.desktop_state(home)
        self.assertIn("Default application for “image/x-ega-picture-archive”: egaview.desktop", answers)
        self.assertIn("\negaview.desktop\n", answers)
        self.assertIn("standard::content-type: " + MIME_TYPE, answers)
        self.assertIn("share/icons/hicolor/icon-theme.cache", files)
        removed = self.run_as_user(home, self.uninstall)
        self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
        after = self.desktop_state(home)
        return before, after

    def test_the_install_and_uninstall_leave_a_home_with_other_programs_as_it_was(self):
        home = os.path.join(self.work, "home-with-others")
        data = os.path.join(home, ".local/share")
        os.makedirs(os.path.join(data, "mime/packages"))
        os.makedirs(os.path.join(data, "applications"))
        with open(os.path.join(data, "mime/packages/other.xml"), "w") as other_type:
            other_type.write(OTHER_TYPE)
        with open(os.path.join(data, "applications/other.desktop"), "w") as other_entry:
            other_entry.write(OTHER_ENTRY)
        os.makedirs(os.path.join(data, "icons/hicolor/16x16/apps"))
        subprocess.run(["convert", "-size", "16x16", "xc:orange", os.path.join(data, "icons/hicolor/16x16/apps/other.png")],
                       check=True, timeout=LIMIT_S)
        refreshed = self.run_as_user(home, self.refresh)
        self.assertEqual(refreshed.returncode, 0, refreshed.stderr)
        before, after = self.check_install_and_uninstall(home)
        self.assertEqual(after, before)

    def test_the_install_and_uninstall_leave_nothing_known_in_an_empty_home(self):
        home = os.path.join(self.work, "empty-home")
        before, after = self.check_install_and_uninstall(home)
        self.assertEqual(after[0], before[0])
        self.assertEqual(before[1], {})
        # What is left are the caches, which know nothing of ours.
        for name in after[1]:
            with open(os.path.join(home, ".local", name), "rb") as cache:
                contents = cache.read()
            self.assertNotIn(b"egaview", contents, name)
            self.assertNotIn(b"x-ega-picture-archive", contents, name)


if __name__ == "__main__":
    unittest.main()
