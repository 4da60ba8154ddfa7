"""The viewer in a real X window (Xvfb): keys typed with xdotool, the window's
pixels read back with ImageMagick's import and compared with the picture as
it should look stretched to 640 x 480.

Usage: x11_window_test.py --build-dir DIR. The window test is skipped (exit 0)
when Xvfb, xdotool or import is missing.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import viewer_runs
from viewer_runs import archive
from window_pictures import WINDOW_WIDTH, first_difference, gl_libraries_mapped, picture_record, pixel_stream
from window_pictures import solid_picture, striped_picture, window_image

BUILD_DIR = None

IMPORT = "/usr/bin/import"
WAIT_SECONDS = 15.0


# --- The X server and the viewer --------------------------------------------

# Destroys the window given in decimal, as another client of the server.
DESTROY_WINDOW = """
import ctypes, ctypes.util, sys
x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(None)
x11.XDestroyWindow(display, int(sys.argv[1]))
x11.XCloseDisplay(display)
"""

MISSING_TOOLS = viewer_runs.x_tools_missing() + ([] if os.access(IMPORT, os.X_OK) else [IMPORT])


@unittest.skipIf(MISSING_TOOLS, f"{', '.join(MISSING_TOOLS)} not found")
class WindowTest(unittest.TestCase):
    """The window on an X server of its own, with no window manager."""

    managed = False

    def setUp(self):
        self.work_dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.work_dir.cleanup)
        self.x_server = viewer_runs.XServer()
        self.addCleanup(self.x_server.stop)
        self.env = dict(os.environ, DISPLAY=self.x_server.display)
        self.env.pop("WAYLAND_DISPLAY", None)

    @staticmethod
    def stop(process):
        if process.poll() is None:
            process.kill()
        process.wait()

    def start_viewer(self, archive_path, address_space_bytes=None):
        """The viewer, under an address-space limit when one is given."""
        self.viewer_output = open(os.path.join(self.work_dir.name, "output"), "w+b")
        self.addCleanup(self.viewer_output.close)
        limit = [] if address_space_bytes is None else ["prlimit", f"--as={address_space_bytes}"]
        viewer = subprocess.Popen(limit + [os.path.join(BUILD_DIR, "egaview"), archive_path], env=self.env,
                                  stdin=subprocess.DEVNULL, stdout=self.viewer_output,
                                  stderr=subprocess.STDOUT)
        self.addCleanup(self.stop, viewer)
        return viewer

    def viewer_said(self):
        self.viewer_output.seek(0)
        return self.viewer_output.read().decode("latin-1")

    def run_tool(self, *command):
        return subprocess.run(command, env=self.env, capture_output=True, timeout=30)

    def find_window(self, viewer):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            found = self.run_tool("xdotool", "search", "--onlyvisible", "--name", "egaview").stdout.split()
            if found:
                return found[0].decode()
            if viewer.poll() is not None:
                self.fail(f"the viewer ended with status {viewer.returncode} before its window appeared; "
                          f"it said: {self.viewer_said()!r}")
            time.sleep(0.05)
        self.fail("no window named egaview appeared")

    def screenshot(self, window):
        return self.run_tool(IMPORT, "-silent", "-window", window, "-depth", "8", "rgb:-").stdout

    def wait_for_image(self, window, expected, what, width=WINDOW_WIDTH):
        """The first screenshots can come before the frame: wait for it."""
        deadline = time.monotonic() + WAIT_SECONDS
        actual = b""
        while time.monotonic() < deadline:
            actual = self.screenshot(window)
            if actual == expected:
                return
            time.sleep(0.05)
        self.fail(f"{what} did not appear: first difference: {first_difference(actual, expected, width)}")

    def wait_for_title(self, window, ending):
        """The title says which picture of how many is shown."""
        deadline = time.monotonic() + WAIT_SECONDS
        title = ""
        while time.monotonic() < deadline:
            title = self.run_tool("xdotool", "getwindowname", window).stdout.decode().strip()
            if title.startswith("egaview - ") and title.endswith(ending):
                return
            time.sleep(0.05)
        self.fail(f"the title is {title!r}, expected one ending in {ending!r}")

    def two_picture_archive(self, first, second):
        archive_path = os.path.join(self.work_dir.name, "two.arc")
        with open(archive_path, "wb") as archive_file:
            archive_file.write(archive([picture_record(first), picture_record(second)]))
        return archive_path

    def press(self, window, key):
        self.run_tool("xdotool", "windowfocus", "--sync", window)
        result = self.run_tool("xdotool", "key", key)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_arrows_and_home_move_between_the_pictures_and_esc_ends(self):
        solid = solid_picture(1)
        stripes = striped_picture()
        viewer = self.start_viewer(self.two_picture_archive(solid, stripes))
        window = self.find_window(viewer)
        self.wait_for_image(window, window_image(solid), "picture 0 (solid colour 1)")
        self.press(window, "Right")
        self.wait_for_image(window, window_image(stripes), "picture 1 (stripes) after Right")
        self.wait_for_title(window, " - 2/2 - 320\u00d7200")
        self.press(window, "Home")
        self.wait_for_image(window, window_image(solid), "picture 0 after Home")
        self.press(window, "Escape")
        try:
            status = viewer.wait(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            self.fail("the viewer did not end after Esc")
        self.assertEqual(status, 0, self.viewer_said())

    def test_a_key_typed_as_soon_as_the_window_maps_steps(self):
        """xdotool types Right the moment it finds the window mapped, before
        the viewer has read its keymap."""
        solid = solid_picture(1)
        stripes = striped_picture()
        viewer = self.start_viewer(self.two_picture_archive(solid, stripes))
        result = self.run_tool("xdotool", "search", "--sync", "--onlyvisible", "--name", "egaview",
                               "windowfocus", "--sync", "key", "Right")
        self.assertEqual(result.returncode, 0, result.stderr)
        window = self.find_window(viewer)
        self.wait_for_image(window, window_image(stripes), "picture 1 (stripes) after Right")

    def test_esc_ends_with_status_0_every_time(self):
        """An X error or event that arrives while the window goes (the key's
        release, an exposure) must not end the viewer with another status;
        many short runs give it every chance to show on a busy machine."""
        solid = solid_picture(2)
        archive_path = self.two_picture_archive(solid, solid)
        for round_number in range(15):
            with self.subTest(round=round_number):
                viewer = self.start_viewer(archive_path)
                window = self.find_window(viewer)
                self.wait_for_image(window, window_image(solid), "the picture")
                self.press(window, "Escape")
                self.assertEqual(viewer.wait(timeout=WAIT_SECONDS), 0, self.viewer_said())

    def test_a_resized_window_shows_the_picture_in_4_to_3_with_black_bars(self):
        stripes = striped_picture()
        viewer = self.start_viewer(self.two_picture_archive(stripes, solid_picture(2)))
        window = self.find_window(viewer)
        self.wait_for_image(window, window_image(stripes), "the stripes")
        # The X server's screen is 1024 x 768; a screenshot shows only what is on it.
        self.run_tool("xdotool", "windowmove", "--sync", window, "0", "0")
        for width, height in [(800, 480), (641, 700), (1000, 563), (640, 480)]:
            self.run_tool("xdotool", "windowsize", "--sync", window, str(width), str(height))
            self.wait_for_image(window, window_image(stripes, width, height),
                                f"the stripes at {width} x {height}", width)
        # A new picture in the resized window.
        self.run_tool("xdotool", "windowsize", "--sync", window, "900", "500")
        self.press(window, "Right")
        self.wait_for_image(window, window_image(solid_picture(2), 900, 500), "picture 1 at 900 x 500", 900)

    def test_alt_enter_covers_the_screen_and_gives_it_back(self):
        """Without a window manager the window covers the X screen itself;
        with one, it asks the window manager through EWMH."""
        stripes = striped_picture()
        viewer = self.start_viewer(self.two_picture_archive(stripes, solid_picture(2)))
        window = self.find_window(viewer)
        self.wait_for_image(window, window_image(stripes), "the stripes")
        self.press(window, "alt+Return")
        self.wait_for_image(window, window_image(stripes, 1024, 768), "the stripes over the whole screen", 1024)
        self.press(window, "alt+Return")
        self.wait_for_image(window, window_image(stripes), "the stripes at 640 x 480 again")
        # The toggle was no key: the viewer still shows picture 0 and goes on.
        self.press(window, "Right")
        self.wait_for_image(window, window_image(solid_picture(2)), "picture 1 after Right")

    def test_a_window_killed_or_destroyed_by_another_client_ends_the_run_as_a_closed_one(self):
        """xkill and xdotool windowkill have the server end the viewer's
        connection; another client may destroy the window itself. Each ends
        the viewer with status 0, as its close button does, and a line that
        says what happened: the X server is not lost."""
        solid = solid_picture(2)
        archive_path = self.two_picture_archive(solid, solid)
        killed = "egaview: the X server ended the window's connection, as xkill does; the server runs on\n"
        destroyed = "egaview: the window was destroyed by another X client\n"
        for command, said in ((["xkill", "-id"], killed), (["xdotool", "windowkill"], killed),
                              (["python3", "-c", DESTROY_WINDOW], destroyed)):
            with self.subTest(command=command[-1]):
                viewer = self.start_viewer(archive_path)
                window = self.find_window(viewer)
                self.wait_for_image(window, window_image(solid), "the picture")
                self.run_tool(*command, window)
                self.assertEqual(viewer.wait(timeout=WAIT_SECONDS), 0, self.viewer_said())
                self.assertTrue(self.viewer_said().endswith(said), self.viewer_said())

    def move_window_to(self, window, x, y):
        """Its pixels at (x, y) on the screen, whatever frame a window
        manager puts around them."""
        self.run_tool("xdotool", "windowmove", window, str(x), str(y))
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            info = self.run_tool("xwininfo", "-id", window).stdout.decode()
            at = [int(line.split(":")[1]) for line in info.splitlines() if "Absolute upper-left" in line]
            offset_x, offset_y = x - at[0], y - at[1]
            if offset_x == 0 and offset_y == 0:
                return
            self.run_tool("xdotool", "windowmove", "--relative", window, str(offset_x), str(offset_y))
            time.sleep(0.05)
        self.fail(f"the window did not move to ({x}, {y})")

    def skip_under_sanitizers(self):
        """The sanitizers reserve terabytes of address space."""
        if viewer_runs.is_sanitized_build(BUILD_DIR):
            self.skipTest("an address-space limit leaves no room for the sanitizers")

    @staticmethod
    def peak_rss_bytes(viewer):
        with open(f"/proc/{viewer.pid}/status") as status:
            return next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmHWM:"))

    def test_a_window_claiming_more_than_the_screen_holds_and_draws_pixels_for_the_screen_alone(self):
        """32,767 and 65,535 pixels a side on the 1,024 x 768 screen (4 GiB and
        16 GiB of pixels at their nominal size) under a 64 MiB address-space
        limit: the picture at the screen's size in the window's middle, moved
        onto the screen, and the next picture after a key; at most 24 MiB
        peak RSS (the image takes 3 MiB)."""
        self.skip_under_sanitizers()
        if self.managed:
            self.skipTest("openbox keeps a window this large from being moved to show its middle")
        stripes = striped_picture()
        viewer = self.start_viewer(self.two_picture_archive(stripes, solid_picture(2)),
                                   address_space_bytes=64 << 20)
        window = self.find_window(viewer)
        self.wait_for_image(window, window_image(stripes), "the stripes")
        for side in (32767, 65535):
            self.run_tool("xdotool", "windowsize", window, str(side), str(side))
            # The middle, as far as drawing's 16-bit coordinates reach.
            self.move_window_to(window, -min((side - 1024) // 2, 32768 - 1024), -min((side - 768) // 2, 32768 - 768))
            self.wait_for_image("root", window_image(stripes, 1024, 768),
                                f"the stripes at 1024 x 768 in the middle of a window {side} pixels a side", 1024)
        self.press(window, "Right")
        self.wait_for_image("root", window_image(solid_picture(2), 1024, 768), "picture 1 after Right", 1024)
        self.assertLess(self.peak_rss_bytes(viewer), 24 << 20)
        self.assertIsNone(viewer.poll(), self.viewer_said())

    def test_no_memory_for_the_pixels_shows_black_and_says_so(self):
        """Under an address-space limit that holds the pixels of a 640 x 480
        window but not those of a 4,096 x 4,096 one (64 MiB), the large
        window shows black, never the picture before, with a line on
        standard error; at 640 x 480 again it shows the picture."""
        self.skip_under_sanitizers()
        if self.managed:
            self.skipTest("the large screen has no window manager: the test would only run again")
        large_server = viewer_runs.XServer(screen="4096x4096x24")
        self.addCleanup(large_server.stop)
        self.env = dict(self.env, DISPLAY=large_server.display)
        stripes = striped_picture()
        viewer = self.start_viewer(self.two_picture_archive(stripes, solid_picture(2)),
                                   address_space_bytes=48 << 20)
        window = self.find_window(viewer)
        self.wait_for_image(window, window_image(stripes), "the stripes")
        self.run_tool("xdotool", "windowmove", "--sync", window, "0", "0")
        self.run_tool("xdotool", "windowsize", "--sync", window, "4096", "4096")
        self.wait_for_image(window, bytes(4096 * 4096 * 3), "black at 4096 x 4096", 4096)
        self.assertIn("egaview: no memory for the window's 4096 x 4096 pixels: it shows black\n",
                      self.viewer_said())
        self.run_tool("xdotool", "windowsize", "--sync", window, "640", "480")
        self.press(window, "Right")
        self.wait_for_image(window, window_image(solid_picture(2)), "picture 1 at 640 x 480")
        self.assertIsNone(viewer.poll(), self.viewer_said())

    def test_quick_alt_enters_end_in_the_state_last_asked_for(self):
        """Two, three and four Alt+Enters a millisecond apart, faster than
        the window system answers: an odd number flips the state, an even
        one keeps it; the window comes back at 640 x 480."""
        stripes = striped_picture()
        viewer = self.start_viewer(self.two_picture_archive(stripes, solid_picture(2)))
        window = self.find_window(viewer)
        self.wait_for_image(window, window_image(stripes), "the stripes")
        self.run_tool("xdotool", "windowfocus", "--sync", window)
        fullscreen = False
        for presses in (2, 3, 4, 1):
            with self.subTest(presses=presses):
                result = self.run_tool("xdotool", "key", "--delay", "1", *["alt+Return"] * presses)
                self.assertEqual(result.returncode, 0, result.stderr)
                fullscreen ^= presses % 2 == 1
                if fullscreen:
                    self.wait_for_image(window, window_image(stripes, 1024, 768), "the whole screen", 1024)
                else:
                    self.wait_for_image(window, window_image(stripes), "the window at 640 x 480")
                # Nothing still on its way undoes it.
                time.sleep(0.3)
                self.assertEqual(len(self.screenshot(window)), (1024 * 768 if fullscreen else 640 * 480) * 3)

    def test_no_gl_egl_or_llvm_library_is_mapped(self):
        stripes = striped_picture()
        viewer = self.start_viewer(self.two_picture_archive(stripes, solid_picture(2)))
        window = self.find_window(viewer)
        self.wait_for_image(window, window_image(stripes), "the stripes")
        self.press(window, "Right")
        self.wait_for_image(window, window_image(solid_picture(2)), "picture 1")
        self.assertEqual(gl_libraries_mapped(viewer.pid), [])


@unittest.skipIf(MISSING_TOOLS or shutil.which("openbox") is None,
                 f"{', '.join(MISSING_TOOLS + ['openbox'])} not all found")
class ManagedWindowTest(WindowTest):
    """Every window test again under a window manager that follows EWMH
    (openbox), which frames the window and takes its fullscreen request."""

    managed = True

    def setUp(self):
        super().setUp()
        # openbox runs its start-up command once it manages windows.
        started = os.path.join(self.work_dir.name, "window-manager-started")
        window_manager = subprocess.Popen(["openbox", "--sm-disable", "--startup", f"touch {started}"],
                                          env=dict(self.env, HOME=self.work_dir.name), stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, window_manager)
        deadline = time.monotonic() + WAIT_SECONDS
        while not os.path.exists(started):
            self.assertIsNone(window_manager.poll(), "openbox ended")
            self.assertLess(time.monotonic(), deadline, "openbox did not start")
            time.sleep(0.05)


class ArchiveWriterTest(unittest.TestCase):
    """The test's own archive writer, checked against the format's examples."""

    def test_a_run_after_a_low_nibble_fills_whole_bytes(self):
        # 64000 pixels: two runs of at most 2 + 32767.
        stream = pixel_stream(solid_picture(7))
        first_count = 32767
        second_count = 64000 - 2 - first_count - 2
        expected = (b"\x77" + b"\xff" * (first_count // 255) + bytes([first_count % 255])
                    + b"\x77" + b"\xff" * (second_count // 255) + bytes([second_count % 255]))
        self.assertEqual(stream, expected)

    def test_the_worked_example_stream(self):
        # Rows 4 4 4 4 4 4 9 9 and 1 2 2 2 2 2 15 14, written with the
        # longest runs: 44 04 99 00 12 20 3F E0.
        pixels = [4] * 6 + [9, 9] + [1] + [2] * 5 + [15, 14]
        self.assertEqual(pixel_stream(pixels), bytes.fromhex("44 04 99 00 12 20 3F E0"))

    def test_archive_layout(self):
        example = bytes.fromhex("03 00 08 00 02 00 00 00 44 04 99 00 12 20 3F E0")
        header_and_table = bytes.fromhex("00 1D 00 00 00 00 00 0D 00 00 1D 00 00")
        self.assertEqual(archive([example]), header_and_table + example)


def main():
    global BUILD_DIR
    BUILD_DIR = viewer_runs.parse_build_dir()
    if MISSING_TOOLS:
        print(f"x11_window_test: the window test is skipped, {', '.join(MISSING_TOOLS)} not found")
    result = unittest.main(exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
