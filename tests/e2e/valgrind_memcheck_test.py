#!/usr/bin/env python3
"""A handful of end-to-end runs of the viewer under valgrind memcheck: no
invalid read or write, no use of uninitialised memory, no leak, with no
suppression (the window loads no library at run time).

Usage: valgrind_memcheck_test.py --build-dir DIR. Skipped (exit 0) when
valgrind is missing, and for a sanitized build, which valgrind cannot run.
"""

import os
import shutil
import tempfile
import unittest

import viewer_runs
from viewer_runs import (ARCHIVE_DELETED_BETWEEN_PICTURES, NAME,
                         BANNER, CTRL_C, END, ESC, HOME, PRESS_ANY_KEY, RIGHT, archive, check_outcome,
                         error_report, kind_report, missing_report, raw_archive, record)

BUILD_DIR = viewer_runs.parse_build_dir()
# Memcheck runs the viewer 20 to 50 times slower.
viewer_runs.scale_limits(10)
EGAVIEW = os.path.join(BUILD_DIR, "egaview")
# What valgrind exits with when it found an error.
ERRORS_FOUND = 99


def reason_to_skip():
    if shutil.which("valgrind") is None:
        return "valgrind is not installed"
    if viewer_runs.is_sanitized_build(BUILD_DIR):
        return "a sanitized build does not run under valgrind"
    return None


def pictures():
    no_runs = bytes.fromhex("0123456789abcdef")
    # Few rows of the widest picture: valgrind is slow.
    return archive([record(3, 320, 200, no_runs * 8), record(5), record(3, 32767, 3, b"\x11\xff\xff\x00"),
                    record(3, 0, 200)])



@unittest.skipIf(reason_to_skip(), reason_to_skip())
class ValgrindMemcheckTest(unittest.TestCase):
    def checked_run(self, arguments, files, steps, status, output, environment=None, draws=False):
        directory = tempfile.mkdtemp(prefix="egaview-valgrind-")
        self.addCleanup(shutil.rmtree, directory)
        for name, data in files.items():
            with open(os.path.join(directory, name), "wb") as file:
                file.write(data)
        command = ["valgrind", "-q", f"--error-exitcode={ERRORS_FOUND}", "--leak-check=full",
                   "--errors-for-leak-kinds=definite,indirect", EGAVIEW] + arguments
        run = viewer_runs.ViewerRun(command, directory, environment or viewer_runs.viewer_environment(draws))
        outcome = run.outcome_after(steps)
        check_outcome(self, outcome, status, output)

    def test_reports(self):
        self.checked_run(["missing.arc"], {}, (lambda run: run.wait_for(PRESS_ANY_KEY), lambda run: run.type(b"x")),
                         1, missing_report("MISSING.ARC"))
        self.checked_run([NAME], {NAME: raw_archive(100, [16])}, (), 9,
                         error_report("Subscript out of range", "BUILD_OF"))

    def test_drawing_and_moving_between_pictures(self):
        self.checked_run([NAME], {NAME: pictures()},
                         (lambda run: run.wait_for(BANNER), lambda run: run.type(RIGHT + RIGHT + RIGHT + HOME + END),
                          lambda run: run.type(ESC)),
                         0, BANNER + kind_report(5, 1), draws=True)

    def test_the_archive_deleted_between_pictures(self):
        self.checked_run(*ARCHIVE_DELETED_BETWEEN_PICTURES)

    def test_ctrl_c_while_waiting(self):
        self.checked_run([NAME], {NAME: archive([record(5)])},
                         (lambda run: run.wait_for(kind_report(5, 0)), lambda run: run.type(CTRL_C)),
                         130, BANNER + kind_report(5, 0))

    @unittest.skipIf(viewer_runs.x_tools_missing(), f"{', '.join(viewer_runs.x_tools_missing())} not found")
    def test_an_x_window_drawn_and_closed(self):
        home = tempfile.mkdtemp(prefix="egaview-valgrind-home-")
        self.addCleanup(shutil.rmtree, home)
        x_server = viewer_runs.XServer()
        self.addCleanup(x_server.stop)
        self.checked_run([NAME], {NAME: pictures()},
                         (lambda run: run.wait_for(BANNER), lambda run: run.type(RIGHT + RIGHT),
                          lambda run: run.wait_for(kind_report(5, 1)),
                          lambda run: x_server.close_window(x_server.find_window("egaview"))),
                         0, BANNER + kind_report(5, 1), environment=x_server.environment(home))


if __name__ == "__main__":
    if reason_to_skip():
        print(f"valgrind_memcheck_test: {reason_to_skip()}; skipped")
    unittest.main()
