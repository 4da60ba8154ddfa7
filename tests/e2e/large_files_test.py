#!/usr/bin/env python3
"""Files that a 32-bit build meets only when it asks for 64-bit sizes and
times, and inputs that would take more memory than their data is worth:
archives padded past 3 and 4 GiB (sparse, made by truncate) and one dated
after 2038, listed, checked and shown by the viewer; repair of files no
archive can be, and of records that share their bytes, within an
address-space limit far below what copying each record would take.

Usage: large_files_test.py --build-dir DIR
"""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

import viewer_runs
from viewer_runs import BANNER, WORKED_EXAMPLE

BUILD_DIR = viewer_runs.parse_build_dir()
EGAARC = viewer_runs.program_command(BUILD_DIR, "egaarc")
EGAVIEW = viewer_runs.program_command(BUILD_DIR, "egaview")
SANITIZED = viewer_runs.is_sanitized_build(BUILD_DIR)
RUN_LIMIT_S = 120
MiB = 1 << 20
GiB = 1 << 30
# The address space repair is given: the program, its libraries (and the
# emulator, in a build for another architecture), the file and an archive
# of 16 MiB fit easily; one copy of each shared stream would not.
REPAIR_SPACE_BYTES = 256 * MiB


def run(command, limit_bytes=None):
    if limit_bytes is not None:
        command = ["prlimit", f"--as={limit_bytes}", *command]
    return subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=RUN_LIMIT_S)


def shared_tail(count, tail_bytes, height, tail_end):
    """count records 8 bytes apart, each a 32767-pixel-wide picture of height
    rows whose stream runs on through the headers after it into one tail of
    0xFF bytes (run counts of 255 that go on), closed by tail_end."""
    start = 7 + 3 * (count + 1)
    end = start + 8 * count + tail_bytes
    header = (3).to_bytes(2, "little") + (32767).to_bytes(2, "little") + height.to_bytes(2, "little") + b"\0\0"
    table = b"".join((start + 8 * n).to_bytes(3, "little") for n in range(count)) + end.to_bytes(3, "little")
    tail = b"\xff" * (tail_bytes - len(tail_end)) + tail_end
    return b"\0" + end.to_bytes(3, "little") + b"\0\0\0" + table + header * count + tail


class LargeFiles(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="egaview-large-")
        self.addCleanup(shutil.rmtree, self.directory)

    def path(self, name):
        return os.path.join(self.directory, name)

    def file(self, name, data, size_bytes=None):
        """A file of data, made sparse up to size_bytes by truncate."""
        with open(self.path(name), "wb") as f:
            f.write(data)
        if size_bytes is not None:
            subprocess.run(["truncate", "-s", str(size_bytes), self.path(name)], check=True)
        return self.path(name)

    def assert_listed_checked_and_shown(self, archive, size_bytes):
        listed = run([*EGAARC, "list", archive])
        self.assertEqual((listed.returncode, listed.stderr), (0, b""))
        self.assertTrue(listed.stdout.decode().endswith(f"the file has {size_bytes} bytes\n"), listed.stdout)
        checked = run([*EGAARC, "check", archive])
        self.assertEqual((checked.returncode, checked.stderr), (0, b""))
        self.assertTrue(checked.stdout.decode().endswith(", no problems\n"), checked.stdout)
        shown = subprocess.run([*EGAVIEW, archive], input=b"\x1b", stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               env=viewer_runs.viewer_environment(draws=True), timeout=RUN_LIMIT_S)
        self.assertEqual((shown.returncode, shown.stdout.decode(), shown.stderr), (0, BANNER, b""))

    def test_an_archive_padded_to_3_gib(self):
        size_bytes = 3 * GiB
        self.assert_listed_checked_and_shown(self.file("padded.arc", WORKED_EXAMPLE, size_bytes), size_bytes)

    def test_an_archive_dated_2040(self):
        archive = self.file("dated.arc", WORKED_EXAMPLE)
        in_2040 = time.mktime((2040, 1, 1, 12, 0, 0, 0, 0, -1))
        os.utime(archive, (in_2040, in_2040))
        self.assertEqual(os.stat(archive).st_mtime, in_2040)
        self.assert_listed_checked_and_shown(archive, len(WORKED_EXAMPLE))

    @unittest.skipIf(SANITIZED, "the sanitizers reserve far more address space than the limit")
    def test_repair_refuses_files_no_archive_can_be_without_reading_them(self):
        with open(os.path.join(BUILD_DIR, "demo.arc"), "rb") as f:
            demo = f.read()
        for size_bytes in (16 * MiB, 3 * GiB, 4 * GiB + 43852):
            with self.subTest(size_bytes=size_bytes):
                damaged = self.file("damaged.arc", demo, size_bytes)
                listed = run([*EGAARC, "list", damaged])
                self.assertTrue(listed.stdout.decode().endswith(f"the file has {size_bytes} bytes\n"))
                out = self.path("out.arc")
                repaired = run([*EGAARC, "repair", damaged, out], REPAIR_SPACE_BYTES)
                self.assertEqual((repaired.returncode, repaired.stdout, repaired.stderr.decode()),
                                 (1, b"", f"egaarc: {damaged}: {size_bytes} bytes, too large for an archive, "
                                          "which is shorter than 16 MiB\n"))
                self.assertFalse(os.path.exists(out))

    @unittest.skipIf(SANITIZED, "the sanitizers reserve far more address space than the limit")
    def test_repair_of_records_sharing_a_tail_fits_the_limit(self):
        # Whole streams that end with the file, and streams cut by its end,
        # kept and completed: each record copied would take gigabytes.
        cases = [("5,000 records, a 2 MiB tail", 5000, 2, 16000, b"\0", []),
                 ("16,384 records, a 4 MiB tail", 16384, 4, 32000, b"\0", []),
                 ("16,384 records cut, kept", 16384, 4, 32767, b"\xff", ["--keep-cut"])]
        for name, count, tail_mib, height, tail_end, options in cases:
            with self.subTest(name):
                damaged = self.file("damaged.arc", shared_tail(count, tail_mib * MiB, height, tail_end))
                out = self.path("out.arc")
                repaired = run([*EGAARC, "repair", *options, damaged, out], REPAIR_SPACE_BYTES)
                self.assertEqual((repaired.returncode, repaired.stderr.decode()),
                                 (1, f"egaarc: {out}: an archive must be shorter than 16 MiB\n"))
                self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
