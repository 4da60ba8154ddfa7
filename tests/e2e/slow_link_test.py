#!/usr/bin/env python3
"""The terminal view over a slow link: a relay between the viewer and a real
terminal (a tmux pane; xterm -ti vt340 under Xvfb) delays every byte both
ways by 150 ms and by 500 ms, as a terminal that far away over ssh would.
The picture shows with what the terminal offers, the keys step, Esc ends
with the terminal's modes as before, and the missing-file report waits for
a key.

Usage: slow_link_test.py --build-dir DIR. A terminal that is not installed
is skipped.
"""

import os
import shutil
import sys
import time
import unittest

import terminal_pictures_test as pictures
import viewer_runs
from terminal_pictures_test import PICTURES, PixelTerminal, ScriptedRun, SymbolsInTmux

DELAYS_MS = (150, 500)
RELAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "delay_relay.py")
# The missing-file report must still wait this long after it shows, well
# past the round trip.
REPORT_WAIT_S = 2.0


def relay(delay_ms):
    return [sys.executable, RELAY, str(delay_ms)]


def palette_256(code):
    return f"5,{pictures.palette_256_index(code)}"


@unittest.skipIf(shutil.which("tmux") is None, "tmux is missing")
class SlowLinkInTmuxTest(SymbolsInTmux, unittest.TestCase):
    def test_pictures_and_keys(self):
        for delay_ms in DELAYS_MS:
            with self.subTest(f"{delay_ms} ms each way"):
                self.clear_run_files()
                pane, run = self.start("", relay=relay(delay_ms))
                placement = pictures.symbols_placement(80, 25)
                self.wait_for_cells(pane, PICTURES[0], placement, palette_256, "the first picture")
                for key, shown in [("Right", 1), ("End", 3)]:
                    pane.send(key)
                    self.wait_for_cells(pane, PICTURES[shown], placement, palette_256, f"picture {shown} after {key}")
                pane.send("Escape")
                run.check_ended_with_esc()
                # The main screen comes back once the relay has passed on the last bytes.
                deadline = time.monotonic() + pictures.WAIT_SECONDS
                while "\u2580" in pane.screen_text():
                    self.assertLess(time.monotonic(), deadline, "the picture stayed after the end")
                    time.sleep(0.05)
                pane.close()

    def test_the_missing_file_report_waits_for_a_key(self):
        for delay_ms in DELAYS_MS:
            with self.subTest(f"{delay_ms} ms each way"):
                self.clear_run_files()
                pane, run = self.start("", viewer_arguments="missing.arc", relay=relay(delay_ms))
                deadline = time.monotonic() + pictures.WAIT_SECONDS
                while viewer_runs.PRESS_ANY_KEY.strip() not in pane.screen_text():
                    self.assertLess(time.monotonic(), deadline, "the missing-file report never showed")
                    time.sleep(0.05)
                time.sleep(REPORT_WAIT_S)
                self.assertFalse(os.path.exists(run.path("status")), "the report ended without a key")
                pane.send("x")
                self.assertEqual(run.wait_for_file("status"), "1")
                self.assertEqual(run.read("after"), run.read("before"))
                pane.close()

    def clear_run_files(self):
        for leftover in ("status", "size", "before", "after"):
            if os.path.exists(run_file := os.path.join(self.directory, leftover)):
                os.remove(run_file)


@unittest.skipIf(pictures.PIXEL_TERMINALS_MISSING or not shutil.which("xterm"), "xterm or the X tools are missing")
class SlowLinkInXtermTest(PixelTerminal, unittest.TestCase):
    def tour_over(self, delay_ms):
        run = ScriptedRun(self, self.directory)
        script = pictures.write_run_script(self.directory, "--terminal four.arc")
        window = self.start_xterm_vt340(relay(delay_ms) + ["sh", script])
        # Sixel colours are whole percent: within 3 of the EGA colour.
        self.tour(window, run, self.sixel_placement(run), tolerance=3, tour=[("Right", 1), ("End", 3)])

    def test_sixel_pictures_and_keys_150_ms_away(self):
        self.tour_over(150)

    def test_sixel_pictures_and_keys_500_ms_away(self):
        self.tour_over(500)


def main():
    build_dir = viewer_runs.parse_build_dir()
    pictures.BUILD_DIR = build_dir
    pictures.EGAVIEW = viewer_runs.shell_command(build_dir, "egaview")
    result = unittest.main(exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
