#!/usr/bin/env python3
"""The viewer never writes to the file system: under strace -f -e
trace=file,desc it never opens a file for writing, never creates, renames,
truncates or removes one, and never changes a file's metadata; on every path
of a run, from drawing and moving between pictures to the reports and a
vanished archive.

The one open for writing that is allowed: /dev/null, read and write, which
takes the place of a standard descriptor that was closed at start (so that
the archive file cannot become standard output).

Usage: no_writes_strace_test.py --build-dir DIR. Skipped (exit 0) when
strace is missing or ptrace is not permitted here.
"""

import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest

import viewer_runs
from viewer_runs import (ARCHIVE_DELETED_BETWEEN_PICTURES, NAME,
                         BANNER, END, ESC, HOME, PRESS_ANY_KEY, RIGHT, archive, check_outcome, error_report,
                         kind_report, missing_report, raw_archive, record)

BUILD_DIR = viewer_runs.parse_build_dir()
EGAVIEW = os.path.join(BUILD_DIR, "egaview")

WRITING_FLAGS = ("O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND", "O_TMPFILE")
# Every call that creates, removes, renames or changes a file or its
# metadata. creat always creates.
CHANGING_CALLS = {
    "creat", "unlink", "unlinkat", "rename", "renameat", "renameat2", "mkdir", "mkdirat", "rmdir", "truncate",
    "ftruncate", "fallocate", "link", "linkat", "symlink", "symlinkat", "mknod", "mknodat", "chmod", "fchmod",
    "fchmodat", "chown", "fchown", "lchown", "fchownat", "utime", "utimes", "utimensat", "futimesat",
    "setxattr", "lsetxattr", "fsetxattr", "removexattr", "lremovexattr", "fremovexattr", "memfd_create",
}
OPENING_CALLS = {"open", "openat", "openat2", "open_by_handle_at"}
ALLOWED_WRITABLE_PATHS = {"/dev/null"}

# pid, the call's name, its arguments (to the end of the line).
CALL = re.compile(r"^\d+\s+(?:<\.\.\. )?(\w+)\((.*)$")


def strace_works():
    if shutil.which("strace") is None:
        return False
    return subprocess.run(["strace", "-f", "-o", "/dev/null", "true"], capture_output=True).returncode == 0


def file_changes(trace):
    """The lines of an strace log that write to the file system, or start a
    program (after the viewer itself), which could write anything."""
    found = []
    programs_started = 0
    for line in trace.splitlines():
        match = CALL.match(line)
        if not match:
            continue
        call, arguments = match.groups()
        if call == "execve":
            programs_started += 1
            if programs_started > 1:
                found.append(line)
        elif call in CHANGING_CALLS:
            found.append(line)
        elif call in OPENING_CALLS:
            path = re.search(r'"((?:[^"\\]|\\.)*)"', arguments)
            flags = set(re.findall(r"\bO_[A-Z]+\b", arguments))
            if flags & set(WRITING_FLAGS) and not (path and path.group(1) in ALLOWED_WRITABLE_PATHS):
                found.append(line)
    return found



@unittest.skipUnless(strace_works(), "strace is missing or ptrace is not permitted here")
class NoWritesTest(unittest.TestCase):
    def traced_run(self, arguments, files, steps, status, output, draws=False, shell=None, environment=None):
        directory = tempfile.mkdtemp(prefix="egaview-strace-")
        self.addCleanup(shutil.rmtree, directory)
        log_directory = tempfile.mkdtemp(prefix="egaview-strace-log-")
        self.addCleanup(shutil.rmtree, log_directory)
        log = os.path.join(log_directory, "trace")
        for name, data in files.items():
            with open(os.path.join(directory, name), "wb") as file:
                file.write(data)
        traced = ["strace", "-f", "-qq", "-e", "trace=file,desc", "-o", log, EGAVIEW]
        # A shell, for redirections, is not traced: it opens the terminal.
        command = ["bash", "-c", shell.format(traced=shlex.join(traced))] if shell else traced + arguments
        environment = viewer_runs.without_leak_checks(environment or viewer_runs.viewer_environment(draws))
        run = viewer_runs.ViewerRun(command, directory, environment)
        outcome = run.outcome_after(steps)
        check_outcome(self, outcome, status, output)
        with open(log) as trace_file:
            trace = trace_file.read()
        self.assertIn("execve(", trace, "strace traced nothing")
        self.assertEqual(file_changes(trace), [])

    def test_drawing_and_moving_between_pictures(self):
        pictures = archive([record(3, 320, 200, bytes.fromhex("0123456789abcdef") * 8), record(5),
                            record(3, 321, 201, b"\x11\xff\x00")])
        self.traced_run([NAME], {NAME: pictures},
                        (lambda run: run.wait_for(BANNER), lambda run: run.type(RIGHT + RIGHT + HOME + END),
                         lambda run: run.type(ESC)),
                        0, BANNER + kind_report(5, 1), draws=True)

    @unittest.skipIf(viewer_runs.x_tools_missing(), f"{', '.join(viewer_runs.x_tools_missing())} not found")
    def test_drawing_in_an_x_window(self):
        """Nothing behind the window writes a file of its own either: no
        cache in the home directory, no session bus started when there is
        none, no file for the pixels shared with the X server."""
        home = tempfile.mkdtemp(prefix="egaview-strace-home-")
        self.addCleanup(shutil.rmtree, home)
        x_server = viewer_runs.XServer()
        self.addCleanup(x_server.stop)
        pictures = archive([record(3, 320, 200, bytes.fromhex("0123456789abcdef") * 8), record(5)])
        self.traced_run([NAME], {NAME: pictures},
                        (lambda run: run.wait_for(BANNER), lambda run: x_server.find_window("egaview"),
                         lambda run: run.type(RIGHT), lambda run: run.wait_for(kind_report(5, 1)),
                         lambda run: run.type(ESC)),
                        0, BANNER + kind_report(5, 1), environment=x_server.environment(home))
        self.assertEqual(os.listdir(home), [])

    def test_the_missing_file_report(self):
        self.traced_run(["missing.arc"], {}, (lambda run: run.wait_for(PRESS_ANY_KEY), lambda run: run.type(b"x")),
                        1, missing_report("MISSING.ARC"))

    def test_the_empty_file_report(self):
        self.traced_run([NAME], {NAME: b""}, (lambda run: run.wait_for(PRESS_ANY_KEY), lambda run: run.type(b"x")),
                        1, missing_report("ARCHIVE.ARC"))

    def test_run_time_errors(self):
        self.traced_run([NAME], {NAME: raw_archive(100, [16])}, (), 9,
                        error_report("Subscript out of range", "BUILD_OF"))
        self.traced_run(["missing/" + NAME], {}, (), 76, error_report("Path not found", "FILE_CHE"))

    def test_the_archive_deleted_between_pictures(self):
        self.traced_run(*ARCHIVE_DELETED_BETWEEN_PICTURES)

    def test_closed_standard_output(self):
        # The one allowed open for writing: /dev/null in place of standard
        # output.
        self.traced_run([], {NAME: archive([record(5)])},
                        (lambda run: run.wait_for_raw_mode(), lambda run: run.type(ESC)), 0, "",
                        shell="exec {traced} archive.arc >&-")


class FileChangesTest(unittest.TestCase):
    """The log reading itself: it must see what it is there to see."""

    def test_finds_opens_for_writing_and_changing_calls(self):
        trace = "\n".join([
            '12 execve("/build/egaview", ["egaview", "a.arc"], 0x7ffd /* 8 vars */) = 0',
            '12 openat(AT_FDCWD, "/lib/libc.so.6", O_RDONLY|O_CLOEXEC) = 3',
            '12 openat(AT_FDCWD, "archive.arc", O_RDWR|O_CREAT, 0666) = 4',
            '12 openat(AT_FDCWD, "/dev/null", O_RDWR) = 1',
            '13 open("out", O_WRONLY|O_TRUNC) = -1 EACCES (Permission denied)',
            '12 unlink("archive.arc") = 0',
            '12 renameat2(AT_FDCWD, "a", AT_FDCWD, "b", RENAME_NOREPLACE) = 0',
            '12 ftruncate(4, 0) = 0',
            '12 read(3, "\\177ELF", 832) = 832',
            '12 newfstatat(3, "", {st_mode=S_IFREG|0644}, AT_EMPTY_PATH) = 0',
            '14 execve("/usr/bin/dbus-launch", ["dbus-launch", "--autolaunch"], 0x7fff /* 9 vars */) = -1 ENOENT',
        ])
        self.assertEqual(file_changes(trace), [
            '12 openat(AT_FDCWD, "archive.arc", O_RDWR|O_CREAT, 0666) = 4',
            '13 open("out", O_WRONLY|O_TRUNC) = -1 EACCES (Permission denied)',
            '12 unlink("archive.arc") = 0',
            '12 renameat2(AT_FDCWD, "a", AT_FDCWD, "b", RENAME_NOREPLACE) = 0',
            '12 ftruncate(4, 0) = 0',
            '14 execve("/usr/bin/dbus-launch", ["dbus-launch", "--autolaunch"], 0x7fff /* 9 vars */) = -1 ENOENT',
        ])


if __name__ == "__main__":
    if not strace_works():
        print("no_writes_strace_test: strace is missing or ptrace is not permitted here; skipped")
    unittest.main()
