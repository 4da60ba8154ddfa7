"""The viewer's own window on weston (headless, pixman), which offers no
xdg-decoration: the window frames itself through libdecor. Keys and the
frame's close button come from a seat of the test's own (weston_seat),
pixels from weston-screenshooter, at scales 1 and 2 (weston's scales are
whole).

Usage: weston_window_test.py --build-dir DIR. Skipped (exit 0) when weston,
weston-screenshooter or libxkbcommon is missing.
"""

import ctypes.util
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import viewer_runs
import wayland_session
import weston_seat
from viewer_runs import archive
from wayland_session import KEY_ENTER, KEY_ESC, KEY_LEFTALT, STEPS
from window_pictures import find_image, peak_memory_kib, picture_record, three_pictures, window_image

# libdecor's title bar: its close button is the last, this far from its
# right end, in the middle of the bar's 24 units.
CLOSE_BUTTON_FROM_RIGHT = 12
TITLE_BAR_MIDDLE = 12

BUILD_DIR = None
MISSING = [tool for tool in ("weston", "weston-screenshooter") if shutil.which(tool) is None]
if ctypes.util.find_library("xkbcommon") is None:
    MISSING.append("libxkbcommon")

PICTURES = three_pictures()


@unittest.skipIf(MISSING, f"{', '.join(MISSING)} not found")
class WestonWindowTest(unittest.TestCase):
    SCALE = 1
    OUTPUT_PX = (1920, 1200)

    def setUp(self):
        self.work_dir = tempfile.mkdtemp(prefix="egaview-weston-")
        self.addCleanup(shutil.rmtree, self.work_dir, True)
        self.archive_path = os.path.join(self.work_dir, "three.arc")
        with open(self.archive_path, "wb") as file:
            file.write(archive([picture_record(picture) for picture in PICTURES]))
        self.weston = wayland_session.Weston(scale=self.SCALE)
        self.addCleanup(self.weston.stop)
        self.seat = weston_seat.WestonSeat(self.weston)
        self.addCleanup(self.seat.close)

    def start_viewer(self):
        self.output = open(os.path.join(self.work_dir, "output"), "w+b")
        self.addCleanup(self.output.close)
        return viewer_runs.start_window_viewer(self, [os.path.join(BUILD_DIR, "egaview"), self.archive_path],
                                               self.seat.environment(), self.output)

    def said(self):
        return viewer_runs.text_of(self.output)

    def wait_for_picture(self, viewer, picture, size_px, what):
        """Where the output shows the picture whole at size_px, once it
        does."""
        image = (*size_px, window_image(PICTURES[picture], *size_px))
        deadline = time.monotonic() + viewer_runs.WAIT_LIMIT_S
        while (place := find_image(self.weston.screenshot(), image)) is None:
            if viewer.poll() is not None:
                self.fail(f"the viewer ended with status {viewer.returncode} before {what}: {self.said()!r}")
            if time.monotonic() > deadline:
                self.fail(f"{what} is nowhere on weston's output")
            time.sleep(0.1)
        return place

    def press(self, *codes):
        for code in codes:
            self.seat.key(code, 1)
        for code in reversed(codes):
            self.seat.key(code, 0)

    def wait_for_status(self, viewer, status):
        try:
            self.assertEqual(viewer.wait(timeout=viewer_runs.WAIT_LIMIT_S), status, self.said())
        except subprocess.TimeoutExpired:
            self.fail("the viewer did not end")

    @property
    def window_px(self):
        return 640 * self.SCALE, 480 * self.SCALE

    def test_keys_and_fullscreen_exact_and_the_frames_close_button(self):
        """The arrows, Home, End and the keypad's (NumLock off) step; Alt+Enter
        fills the output and comes back; the title bar is above the
        picture; its close button ends the run as Esc does; peak memory
        stays within two buffers of the output's size beyond the framed
        window's."""
        viewer = self.start_viewer()
        x, y = self.wait_for_picture(viewer, 0, self.window_px, "the first picture")
        width, _, pixels = self.weston.screenshot()
        # A row of the title bar, a few pixels above the picture: one colour
        # at its left end, where no title text is.
        row = pixels[((y - 5 * self.SCALE) * width + x) * 3:((y - 5 * self.SCALE) * width + x + 16) * 3]
        self.assertEqual(row, row[:3] * 16, "no title bar above the picture")
        windowed_kib = peak_memory_kib(viewer.pid)
        for name, code, picture in STEPS:
            self.press(code)
            self.wait_for_picture(viewer, picture, self.window_px, f"picture {picture + 1} after {name}")
        self.press(KEY_LEFTALT, KEY_ENTER)
        self.assertEqual(self.wait_for_picture(viewer, 0, self.OUTPUT_PX, "the picture fullscreen"), (0, 0))
        self.press(KEY_LEFTALT, KEY_ENTER)
        self.wait_for_picture(viewer, 0, self.window_px, "the picture windowed again")
        output_kib = self.OUTPUT_PX[0] * self.OUTPUT_PX[1] * 4 // 1024
        self.assertLess(peak_memory_kib(viewer.pid), windowed_kib + 2 * output_kib + 2048)
        self.seat.click_title_bar(640 - CLOSE_BUTTON_FROM_RIGHT, TITLE_BAR_MIDDLE)
        self.wait_for_status(viewer, 0)

    def test_esc_ends(self):
        viewer = self.start_viewer()
        self.wait_for_picture(viewer, 0, self.window_px, "the first picture")
        self.press(KEY_ESC)
        self.wait_for_status(viewer, 0)

    def test_weston_killed_ends_with_status_1_and_one_line(self):
        viewer = self.start_viewer()
        self.wait_for_picture(viewer, 0, self.window_px, "the first picture")
        self.weston.process.send_signal(signal.SIGKILL)
        self.wait_for_status(viewer, 1)
        self.assertEqual(self.said().splitlines()[1:],
                         ["egaview: the connection to the Wayland compositor was lost (Broken pipe)"])


class WestonWindowAtScale2Test(WestonWindowTest):
    SCALE = 2


def main():
    global BUILD_DIR
    BUILD_DIR = viewer_runs.parse_build_dir()
    if MISSING:
        print(f"weston_window_test: skipped, {', '.join(MISSING)} not found")
    result = unittest.main(exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
