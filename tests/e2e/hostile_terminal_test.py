#!/usr/bin/env python3
"""The viewer in the terminal view on a pseudo-terminal that answers its
queries as a broken or hostile terminal would: sizes no screen has, answers
cut, late, split a byte at a time, unterminated or buried in garbage. Each
run must go on until a key or a signal ends it (no answer is taken for a
key, none makes it crash), stay within a bounded peak memory, and leave the
terminal as it found it.

Usage: hostile_terminal_test.py --build-dir DIR.
"""

import dataclasses
import os
import shutil
import signal
import sys
import tempfile
import time
import unittest

import viewer_runs
from viewer_runs import ESC, RIGHT, check_outcome

BUILD_DIR = viewer_runs.parse_build_dir()
EGAVIEW = viewer_runs.program_command(BUILD_DIR, "egaview")
SANITIZED = viewer_runs.is_sanitized_build(BUILD_DIR)

# The largest picture (4096 x 3072) with kitty's pixels of it takes less
# than 100 MiB; the sanitizers' own memory comes on top.
PEAK_MEMORY_BOUND_MIB = 256 if SANITIZED else 192

CURSOR_QUERY = "\x1b[6n"
# The last of the terminal view's queries: XTVERSION, then DA1.
PICTURE_QUERIES_END = "\x1b[>q\x1b[c"
LEAVE_GRAPHICS_SCREEN = "\x1b[?25h\x1b[?1049l"
# How long a run goes on after the last answer before it must still be going.
SETTLE_S = 1.5

KITTY_OK = b"\x1b_Gi=31;OK\x1b\\"
CELL_10_X_20 = b"\x1b[6;20;10t"
TEXT_AREA = b"\x1b[4;480;800t"
DIRECT_COLOUR = b"\x1bP1$r0;38:2::1:2:3m\x1b\\"
NAME_REPLY = b"\x1bP>|hostile(1)\x1b\\"
KITTY_DA1 = b"\x1b[?62;c"
SIXEL_DA1 = b"\x1b[?63;1;2;4;6;9c"
PLAIN_DA1 = b"\x1b[?1;2c"
CURSOR_REPORT = b"\x1b[1;1R"
# What a terminal may answer at any time of a run, to this program's queries
# or another's.
LATE_ANSWERS = (KITTY_OK + DIRECT_COLOUR + NAME_REPLY + CELL_10_X_20 + TEXT_AREA + b"\x1b[8;24;80t" + KITTY_DA1 +
                b"\x1b[>41;379;0c" + b"\x1b[24;1R" + b"\x1b]11;rgb:0000/0000/0000\x07")


def at_once(*answers):
    return [(0.0, b"".join(answers))]


def byte_by_byte(data, start_s, every_s):
    """data a byte at a time, but an ESC with the byte after it: an ESC that
    nothing follows for the Esc time-out is the Esc key, and on a busy
    machine a pause meant to be shorter may not be."""
    pieces = []
    n = 0
    while n < len(data):
        length = 2 if data[n:n + 1] == b"\x1b" and n + 1 < len(data) else 1
        pieces.append(data[n:n + length])
        n += length
    return [(start_s + index * every_s, piece) for index, piece in enumerate(pieces)]


@dataclasses.dataclass
class Case:
    name: str
    answers: list  # (seconds after the picture queries, bytes)
    window_size: tuple = (24, 80, 0, 0)  # rows, columns, width_px, height_px
    cursor_report: list = dataclasses.field(default_factory=lambda: [(0.0, CURSOR_REPORT)])
    missing_file: bool = False  # no archive: the missing-file report waits for a key
    ending: str = "a key"  # or "SIGTERM"


CASES = [
    # The four that broke: sizes whose products overflowed, an answer cut by
    # the answer wait, a cursor report later than its wait.
    Case("cells of 99999 x 99999 px with kitty", at_once(KITTY_OK, b"\x1b[6;99999;99999t", KITTY_DA1)),
    Case("a text area of 99999 x 99999 px and no cell size", at_once(KITTY_OK, b"\x1b[4;99999;99999t", KITTY_DA1)),
    Case("65535 x 65535 cells and no graphics", at_once(PLAIN_DA1), window_size=(65535, 65535, 0, 0)),
    Case("65535 x 65535 cells of 65535 x 65535 px with kitty", at_once(KITTY_OK, KITTY_DA1),
         window_size=(65535, 65535, 65535, 65535)),
    Case("65535 x 65535 cells of 65535 x 65535 px with sixel", at_once(SIXEL_DA1),
         window_size=(65535, 65535, 65535, 65535)),
    Case("the answer wait ends inside an answer",
         [(0.0, KITTY_OK + CELL_10_X_20 + TEXT_AREA), (0.29, b"\x1b"), (0.31, DIRECT_COLOUR[1:]),
          (0.32, NAME_REPLY + KITTY_DA1)]),
    Case("answers a byte every 10 ms",
         byte_by_byte(KITTY_OK + CELL_10_X_20 + DIRECT_COLOUR + NAME_REPLY + KITTY_DA1, 0.0, 0.01)),
    Case("a cursor report 300 ms after its query", [], cursor_report=[(0.3, CURSOR_REPORT)], missing_file=True),
    Case("a cursor report that looks like Ctrl+F3, after its wait", [], cursor_report=[(2.5, b"\x1b[1;5R")],
         missing_file=True),
    Case("answers of every kind, at once and a byte every 20 ms, at the missing-file report",
         at_once(LATE_ANSWERS) + byte_by_byte(LATE_ANSWERS, 0.1, 0.02), missing_file=True),
    Case("the largest picture, ended by SIGTERM", at_once(KITTY_OK, b"\x1b[6;99999;99999t", KITTY_DA1),
         ending="SIGTERM"),
    # Those that held.
    Case("pixel sizes smaller than the grid: symbols", at_once(SIXEL_DA1), window_size=(24, 80, 40, 12)),
    Case("cells of 1 x 1 px with sixel", at_once(SIXEL_DA1), window_size=(24, 80, 80, 24)),
    Case("a grid of 1 x 1 cells", at_once(KITTY_OK, CELL_10_X_20, KITTY_DA1), window_size=(1, 1, 0, 0)),
    Case("a grid of 2 x 1 cells", at_once(PLAIN_DA1), window_size=(1, 2, 0, 0)),
    Case("answers split and late within the wait",
         [(0.0, KITTY_OK[:5]), (0.05, KITTY_OK[5:] + CELL_10_X_20[:4]), (0.1, CELL_10_X_20[4:] + KITTY_DA1)]),
    Case("a megabyte of garbage before DA1", at_once(b"garbage " * 131072, PLAIN_DA1)),
    Case("an unterminated kitty reply", at_once(b"\x1b_Gi=31;OK", KITTY_DA1)),
    Case("an unterminated device string", at_once(b"\x1bP1$r0;38:2::1:2:3m", PLAIN_DA1)),
    Case("no answer at all", []),
]


class HostileTerminalTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="egaview-hostile-terminal-")
        self.addCleanup(shutil.rmtree, self.directory)
        with open(os.path.join(self.directory, viewer_runs.NAME), "wb") as file:
            file.write(viewer_runs.WORKED_EXAMPLE)

    @staticmethod
    def answer(run, script):
        start = time.monotonic()
        for at_s, data in script:
            time.sleep(max(0.0, start + at_s - time.monotonic()))
            # Straight to the terminal: no pause after an ESC, as there is
            # after the Esc key.
            os.write(run.master, data)

    @staticmethod
    def peak_memory_mib(run):
        with open(f"/proc/{run.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
        return 0.0

    def run_case(self, case):
        arguments = EGAVIEW if case.missing_file else [*EGAVIEW, "--terminal", viewer_runs.NAME]
        environment = dict(viewer_runs.viewer_environment(draws=False), TERM="xterm-256color")
        environment.pop("COLORTERM", None)
        run = viewer_runs.ViewerRun(arguments, self.directory, environment, viewer_runs.OutputTo.TERMINAL,
                                    window_size=case.window_size)
        peak = []

        def play(run):
            run.wait_for(CURSOR_QUERY)
            self.answer(run, case.cursor_report)
            if case.missing_file:
                run.wait_for(viewer_runs.PRESS_ANY_KEY.rstrip())
            else:
                run.wait_for(PICTURE_QUERIES_END)
            self.answer(run, case.answers)
            time.sleep(SETTLE_S)
            self.assertIsNone(run.process.poll(), f"the viewer ended by itself; it printed "
                                                  f"{run.output.text()[-200:]!r}")
            peak.append(self.peak_memory_mib(run))

        def end(run):
            if case.ending == "SIGTERM":
                run.process.send_signal(signal.SIGTERM)
            elif case.missing_file:
                run.type(b"x")
            else:
                run.type(RIGHT)
                run.type(ESC)

        outcome = run.outcome_after([play, end])
        status = 128 + signal.SIGTERM if case.ending == "SIGTERM" else 1 if case.missing_file else 0
        check_outcome(self, outcome, status)
        if not case.missing_file:
            self.assertTrue(outcome.output.endswith(LEAVE_GRAPHICS_SCREEN), repr(outcome.output[-80:]))
        self.assertLess(peak[0], PEAK_MEMORY_BOUND_MIB)
        return peak[0]

    def test_hostile_answers(self):
        for case in CASES:
            with self.subTest(case.name):
                peak = self.run_case(case)
                print(f"{case.name}: peak {peak:.0f} MiB", file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
