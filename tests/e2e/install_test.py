#!/usr/bin/env python3
"""cmake --install --strip of the built tree into a directory of its own:
the two programs stripped, the manuals with the version that --version
prints, and the licence; the install manifest lists what was installed,
so that an uninstall can remove exactly that."""

import os
import shutil
import subprocess
import tempfile
import unittest

import viewer_runs


BUILD_DIR = viewer_runs.parse_build_dir()
EXPECTED = ["bin/egaview", "bin/egaarc", "share/man/man1/egaview.1", "share/man/man1/egaarc.1",
            "share/doc/egaview/LICENSE"]


def has_symbol_table(path):
    sections = subprocess.run(["readelf", "-S", "-W", path], check=True, capture_output=True, text=True).stdout
    return ".symtab" in sections


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="egaview-install-")
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", cls.prefix, "--strip"], check=True,
                       capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix)

    def test_every_file_is_installed_and_listed_in_the_manifest(self):
        for path in EXPECTED:
            self.assertTrue(os.path.isfile(os.path.join(self.prefix, path)), path)
        with open(os.path.join(BUILD_DIR, "install_manifest.txt")) as manifest:
            listed = manifest.read().split()
        for path in EXPECTED:
            self.assertIn(os.path.join(self.prefix, path), listed)

    def test_the_programs_are_stripped_and_run(self):
        for program in ("egaview", "egaarc"):
            path = os.path.join(self.prefix, "bin", program)
            self.assertFalse(has_symbol_table(path), f"{program} is not stripped")
            self.assertTrue(has_symbol_table(os.path.join(BUILD_DIR, program)), "the build keeps its symbols")
            version = subprocess.run([path, "--version"], capture_output=True, text=True, stdin=subprocess.DEVNULL)
            self.assertEqual(version.returncode, 0)

    def test_the_manuals_carry_the_version_and_a_date(self):
        version = subprocess.run([os.path.join(self.prefix, "bin", "egaview"), "--version"], capture_output=True,
                                 text=True, stdin=subprocess.DEVNULL).stdout.split()[-1]
        for page in ("egaview.1", "egaarc.1"):
            with open(os.path.join(self.prefix, "share/man/man1", page)) as manual:
                text = manual.read()
            heading = text.splitlines()[0].split('"')
            self.assertRegex(heading[1], r"^\d{4}-\d{2}-\d{2}$", page)
            self.assertEqual(heading[3], f"egaview {version}", page)
            for section in (".SH BUGS", ".SH COPYRIGHT"):
                self.assertIn(section, text, page)


if __name__ == "__main__":
    unittest.main()
