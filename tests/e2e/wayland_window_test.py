"""The viewer's own window on Wayland, under a headless sway of the test's
own: its pixels read back with grim and compared with the picture as it
should look at every size and scale, keys from a virtual keyboard with the
us keymap and from wtype (a new keymap with every key), the window closed
by the compositor, and the compositor going away.

Usage: wayland_window_test.py --build-dir DIR. Skipped (exit 0) when sway,
grim, swaymsg, setpriv or libxkbcommon is missing.
"""

import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import viewer_runs
import wayland_session
from viewer_runs import archive
from wayland_session import KEY_ENTER, KEY_ESC, KEY_HOME, KEY_KP1, KEY_KP4, KEY_KP6, KEY_KP7, KEY_RIGHT

# The Shift and NumLock (Mod2) masks of xkeyboard-config's keymaps.
SHIFT_MASK = 1 << 0
NUM_LOCK_MASK = 1 << 4
from window_pictures import first_difference, gl_libraries_mapped, picture_record, solid_picture, striped_picture
from window_pictures import WINDOW_HEIGHT, WINDOW_WIDTH, find_image, window_image

BUILD_DIR = None
MISSING_TOOLS = wayland_session.tools_missing()


def thread_count(pid):
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("Threads:"))


@unittest.skipIf(MISSING_TOOLS, f"{', '.join(MISSING_TOOLS)} not found")
class WaylandWindowTest(unittest.TestCase):
    SCALE = 1

    def setUp(self):
        self.work_dir = tempfile.mkdtemp(prefix="egaview-wayland-")
        self.addCleanup(shutil.rmtree, self.work_dir, True)
        self.sway = wayland_session.Sway(scale=self.SCALE)
        self.addCleanup(self.sway.stop)
        self.stripes = striped_picture()
        self.solid = solid_picture(1)
        self.archive_path = os.path.join(self.work_dir, "two.arc")
        with open(self.archive_path, "wb") as file:
            file.write(archive([picture_record(self.stripes), picture_record(self.solid)]))
        # The title names the archive as the viewer's DOS names do.
        self.archive_name = self.archive_path.upper()

    def viewer_environment(self):
        return viewer_runs.without_leak_checks(self.sway.environment())

    def start_viewer(self, prefix=()):
        """The viewer on the archive, its command after prefix (which execs
        it, so that the process is the viewer's)."""
        self.viewer_output = open(os.path.join(self.work_dir, "output"), "w+b")
        self.addCleanup(self.viewer_output.close)
        command = [*prefix, os.path.join(BUILD_DIR, "egaview"), self.archive_path]
        return viewer_runs.start_window_viewer(self, command, self.viewer_environment(), self.viewer_output)

    def viewer_said(self):
        return viewer_runs.text_of(self.viewer_output)

    def window(self, viewer):
        """The viewer's window as sway has it: (title, rect in the output's
        units), once it is on the desktop."""
        deadline = time.monotonic() + viewer_runs.WAIT_LIMIT_S
        while time.monotonic() < deadline:
            found = self.sway.windows().get("egaview")
            if found:
                return found[0], found[1]
            if viewer.poll() is not None:
                self.fail(f"the viewer ended with status {viewer.returncode} before its window appeared; "
                          f"it said: {self.viewer_said()!r}")
            time.sleep(0.05)
        self.fail("no window with the app id egaview appeared")

    def wait_for_image(self, viewer, pixels, width, height, what):
        """The window at width x height units shows pixels, at the output's
        scale; the first screenshots may come before the frame."""
        deadline = time.monotonic() + viewer_runs.WAIT_LIMIT_S
        expected = window_image(pixels, width * self.scale, height * self.scale)
        actual, rect = b"", None
        while time.monotonic() < deadline:
            _, rect = self.window(viewer)
            if rect[2:] == (width, height):
                actual = self.sway.screenshot(rect)
                if actual == expected:
                    return
            time.sleep(0.05)
        self.fail(f"{what} did not appear: window {rect}, first difference: "
                  f"{first_difference(actual, expected, width * self.scale)}")

    @property
    def scale(self):
        return self.SCALE

    def write_archive(self, pictures):
        with open(self.archive_path, "wb") as file:
            file.write(archive([picture_record(picture) for picture in pictures]))

    def wait_for_title(self, viewer, number, count, archive_name=None):
        deadline = time.monotonic() + viewer_runs.WAIT_LIMIT_S
        title = f"egaview - {archive_name or self.archive_name} - {number}/{count} - 320\u00d7200"
        while self.window(viewer)[0] != title:
            if time.monotonic() > deadline:
                self.fail(f"the title is {self.window(viewer)[0]!r}, not {title!r}")
            time.sleep(0.05)

    def wait_for_state(self, viewer, pixels, fullscreen, what):
        """The window fullscreen or not as sway has it, showing pixels at the
        size sway gives it. (sway 1.7 answers some quick toggles with a
        window whose size is the other state's, which the window takes.)"""
        deadline = time.monotonic() + viewer_runs.WAIT_LIMIT_S
        actual, expected, window = b"", b"", None
        while time.monotonic() < deadline:
            window = self.sway.windows()["egaview"]
            if window[3] == fullscreen:
                if not fullscreen and window[1][:2] != (0, 0):
                    # Where the output holds the whole window.
                    self.sway.message("[app_id=egaview] move position 0 0")
                    continue
                width, height = window[1][2:]
                expected = window_image(pixels, width * self.scale, height * self.scale)
                actual = self.sway.screenshot(window[1])
                if actual == expected:
                    return
            time.sleep(0.05)
        self.fail(f"{what} did not appear: window {window}, first difference: "
                  f"{first_difference(actual, expected, window[1][2] * self.scale)}")

    def wait_for_status(self, viewer, status):
        try:
            self.assertEqual(viewer.wait(timeout=viewer_runs.WAIT_LIMIT_S), status, self.viewer_said())
        except subprocess.TimeoutExpired:
            self.fail("the viewer did not end")

    def test_keys_move_between_the_pictures_with_one_thread_and_no_gl_and_esc_ends(self):
        viewer = self.start_viewer()
        keyboard = wayland_session.VirtualKeyboard(self.sway)
        self.addCleanup(keyboard.close)
        self.wait_for_image(viewer, self.stripes, 640, 480, "picture 0 (stripes)")
        self.assertEqual(self.window(viewer)[0], f"egaview - {self.archive_name} - 1/2 - 320\u00d7200")
        keyboard.press(KEY_RIGHT)
        self.wait_for_image(viewer, self.solid, 640, 480, "picture 1 (solid colour 1) after Right")
        self.assertEqual(self.window(viewer)[0], f"egaview - {self.archive_name} - 2/2 - 320\u00d7200")
        keyboard.press(KEY_HOME)
        self.wait_for_image(viewer, self.stripes, 640, 480, "picture 0 after Home")
        self.assertEqual(gl_libraries_mapped(viewer.pid), [])
        self.assertEqual(thread_count(viewer.pid), 1)
        keyboard.press(KEY_ESC)
        self.wait_for_status(viewer, 0)

    def test_the_keypads_arrows_home_and_end_with_num_lock_off_or_shift_step(self):
        """The keypad's 6, 4, 1 and 7 are Right, Left, End and Home with
        NumLock off, and with Shift while NumLock is locked."""
        viewer = self.start_viewer()
        keyboard = wayland_session.VirtualKeyboard(self.sway)
        self.addCleanup(keyboard.close)
        self.wait_for_image(viewer, self.stripes, 640, 480, "the stripes")
        steps = [(KEY_KP6, self.solid), (KEY_KP4, self.stripes), (KEY_KP1, self.solid), (KEY_KP7, self.stripes)]
        for code, picture in steps:
            keyboard.press(code)
            self.wait_for_image(viewer, picture, 640, 480, f"the picture after keypad key {code}, NumLock off")
        for code, picture in steps:
            # Shift held, NumLock locked: wl_keyboard.modifiers' depressed and
            # locked masks.
            keyboard.send(keyboard.keyboard, 2, struct.pack("<IIII", SHIFT_MASK, 0, NUM_LOCK_MASK, 0))
            keyboard.key(code, wayland_session.KEY_PRESSED)
            keyboard.key(code, wayland_session.KEY_RELEASED)
            keyboard.send(keyboard.keyboard, 2, struct.pack("<IIII", 0, 0, NUM_LOCK_MASK, 0))
            keyboard.round_trip()
            self.wait_for_image(viewer, picture, 640, 480, f"the picture after Shift and keypad key {code}")
        keyboard.press(KEY_ESC)
        self.wait_for_status(viewer, 0)

    def test_resized_to_odd_sizes_and_fullscreen_and_back(self):
        viewer = self.start_viewer()
        keyboard = wayland_session.VirtualKeyboard(self.sway)
        self.addCleanup(keyboard.close)
        self.wait_for_image(viewer, self.stripes, 640, 480, "the stripes")
        for width, height in [(800, 590), (333, 251), (901, 563), (617, 533)]:
            self.sway.message(f"[app_id=egaview] resize set {width} {height}")
            self.wait_for_image(viewer, self.stripes, width, height, f"the stripes at {width} x {height}")
        output_width, output_height = 1920 // self.scale, 1200 // self.scale
        keyboard.alt_press(KEY_ENTER)
        self.wait_for_image(viewer, self.stripes, output_width, output_height, "the stripes fullscreen")
        keyboard.press(KEY_RIGHT)
        self.wait_for_image(viewer, self.solid, output_width, output_height, "picture 1 fullscreen")
        keyboard.alt_press(KEY_ENTER)
        self.wait_for_image(viewer, self.solid, 617, 533, "picture 1 back in its window")
        keyboard.press(KEY_ESC)
        self.wait_for_status(viewer, 0)

    def test_closing_the_window_ends_as_esc_does(self):
        viewer = self.start_viewer()
        self.wait_for_image(viewer, self.stripes, 640, 480, "the stripes")
        self.sway.message("[app_id=egaview] kill")
        self.wait_for_status(viewer, 0)


class WaylandWindowAtScale2Test(WaylandWindowTest):
    """The same on an output of scale 2: the window is drawn at the output's
    pixels, each screen pixel as the floor mapping gives it there."""

    SCALE = 2


@unittest.skipIf(MISSING_TOOLS, f"{', '.join(MISSING_TOOLS)} not found")
class WaylandWindowAtFractionalScaleTest(WaylandWindowTest):
    """sway at 1.5, which tells the window a scale of 2 (as GNOME does) and
    shows the output's 1,280 x 800 units at 1,920 x 1,200 pixels: the window
    is drawn at 2 and shrunk by sway (blended), so that only fullscreen,
    where the buffer is the output's pixels, can be exact."""

    SCALE = 1.5

    # The windowed pictures of the base class are sway's blend here.
    test_keys_move_between_the_pictures_with_one_thread_and_no_gl_and_esc_ends = None
    test_the_keypads_arrows_home_and_end_with_num_lock_off_or_shift_step = None
    test_resized_to_odd_sizes_and_fullscreen_and_back = None
    test_closing_the_window_ends_as_esc_does = None

    def test_fullscreen_fills_the_output_at_its_pixels(self):
        """The fullscreen window's 1,280 x 800 units are a buffer of the
        output's 1,920 x 1,200 pixels that sway maps one to one, not the
        960 x 600 units that those pixels make at the scale of 2."""
        keyboard = wayland_session.VirtualKeyboard(self.sway)
        self.addCleanup(keyboard.close)
        viewer = self.start_viewer()
        self.window(viewer)
        keyboard.alt_press(KEY_ENTER)
        expected = window_image(self.stripes, 1920, 1200)
        deadline = time.monotonic() + viewer_runs.WAIT_LIMIT_S
        actual = b""
        while actual != expected:
            if time.monotonic() > deadline:
                self.fail(f"the fullscreen stripes did not appear: {self.sway.windows()['egaview']}, first "
                          f"difference: {first_difference(actual, expected, 1920)}")
            if self.sway.windows()["egaview"][3]:
                actual = self.sway.screenshot((0, 0, 1280, 800))
            time.sleep(0.05)
        keyboard.press(KEY_ESC)
        self.wait_for_status(viewer, 0)


@unittest.skipIf(MISSING_TOOLS, f"{', '.join(MISSING_TOOLS)} not found")
class WaylandSessionChangesTest(WaylandWindowTest):
    """What changes under the window while it is open."""

    def setUp(self):
        super().setUp()
        self.current_scale = 1

    @property
    def scale(self):
        return self.current_scale

    # The tests of the base class run once, at scale 1, in it.
    test_keys_move_between_the_pictures_with_one_thread_and_no_gl_and_esc_ends = None
    test_resized_to_odd_sizes_and_fullscreen_and_back = None
    test_closing_the_window_ends_as_esc_does = None

    def test_keys_typed_as_the_window_maps_come_with_the_modifiers_set_before_it(self):
        """NumLock locked before the window opens: the keypad's 6, typed the
        moment the window maps, is a 6 and steps nowhere, and Right after it
        steps once. The window's first key comes with the modifiers it was
        given as it got the focus."""
        self.write_archive([self.stripes, self.solid, solid_picture(2)])
        keyboard = wayland_session.VirtualKeyboard(self.sway)
        self.addCleanup(keyboard.close)
        keyboard.send(keyboard.keyboard, 2, struct.pack("<IIII", 0, 0, NUM_LOCK_MASK, 0))
        keyboard.round_trip()
        viewer = self.start_viewer()
        self.window(viewer)
        keyboard.burst([KEY_KP6, KEY_RIGHT])
        self.wait_for_image(viewer, self.solid, 640, 480, "picture 2 after the keypad's 6 and Right")
        # A 6 taken as the keypad's Right would have stepped on to picture 3.
        time.sleep(0.5)
        self.assertEqual(self.window(viewer)[0], f"egaview - {self.archive_name} - 2/3 - 320\u00d7200")
        keyboard.press(KEY_ESC)
        self.wait_for_status(viewer, 0)

    def test_a_live_scale_change_is_drawn_at_the_new_scale(self):
        viewer = self.start_viewer()
        self.wait_for_image(viewer, self.stripes, 640, 480, "the stripes at scale 1")
        # Where the output, halved at scale 2, still holds the whole window.
        self.sway.message("[app_id=egaview] move position 0 0")
        for scale in (2, 1, 2):
            self.sway.message(f"output HEADLESS-1 scale {scale}")
            self.current_scale = scale
            self.wait_for_image(viewer, self.stripes, 640, 480, f"the stripes after a change to scale {scale}")

    @unittest.skipIf(shutil.which("wtype") is None, "wtype not found")
    def test_keys_with_a_new_keymap_for_every_key(self):
        """wtype sends each call's keys with a keymap of its own, made for
        them: the window takes each as it comes."""
        # The seat has a keyboard all along, as on a desktop, so that
        # wtype's keyboard is only another keymap for the window's. (On a
        # seat with no keyboard but wtype's, each call makes one appear
        # and go, and its key may be down before the window has it: the
        # compositor then gives it as held at the focus, not as a press.)
        keyboard = wayland_session.VirtualKeyboard(self.sway)
        self.addCleanup(keyboard.close)
        viewer = self.start_viewer()
        self.wait_for_image(viewer, self.stripes, 640, 480, "the stripes")
        environment = self.sway.environment()
        for round_number in range(8):
            with self.subTest(round=round_number):
                subprocess.run(["wtype", "-k", "Right"], env=environment, check=True, timeout=30)
                self.wait_for_image(viewer, self.solid, 640, 480, "picture 1 after Right")
                subprocess.run(["wtype", "-k", "Home"], env=environment, check=True, timeout=30)
                self.wait_for_image(viewer, self.stripes, 640, 480, "picture 0 after Home")
        subprocess.run(["wtype", "-k", "Escape"], env=environment, check=True, timeout=30)
        self.wait_for_status(viewer, 0)

    def test_a_held_key_repeats(self):
        """Wayland leaves the repeat of a held key to the window: Right held
        down goes on from picture to picture until it is let go."""
        pictures = [self.stripes] + [solid_picture(colour) for colour in (1, 2, 3, 4)]
        with open(self.archive_path, "wb") as file:
            file.write(archive([picture_record(picture) for picture in pictures]))
        keyboard = wayland_session.VirtualKeyboard(self.sway)
        self.addCleanup(keyboard.close)
        viewer = self.start_viewer()
        self.wait_for_image(viewer, self.stripes, 640, 480, "the stripes")
        keyboard.key(KEY_RIGHT, wayland_session.KEY_PRESSED)
        keyboard.round_trip()
        self.wait_for_image(viewer, pictures[-1], 640, 480, "the last picture while Right is held")
        keyboard.key(KEY_RIGHT, wayland_session.KEY_RELEASED)
        keyboard.press(KEY_HOME)
        self.wait_for_image(viewer, self.stripes, 640, 480, "picture 0 after Home")
        keyboard.press(KEY_ESC)
        self.wait_for_status(viewer, 0)

    def test_sizes_beyond_the_output_are_drawn_at_the_outputs_size_in_bounded_memory(self):
        """The window's buffers are at most the output's size, whatever size
        the window is given: the address space is limited to 128 MiB (the
        pixels of a 32,767-pixel square alone take 4 GiB) and the peak
        resident memory stays under 64 MiB (128 MiB under the sanitizers,
        which cannot run in a limited address space)."""
        sanitized = viewer_runs.is_sanitized_build(BUILD_DIR)
        prefix = () if sanitized else ("prlimit", f"--as={128 << 20}")
        peak_limit_kib = (128 if sanitized else 64) << 10
        keyboard = wayland_session.VirtualKeyboard(self.sway)
        self.addCleanup(keyboard.close)
        viewer = self.start_viewer(prefix)
        self.wait_for_image(viewer, self.stripes, 640, 480, "the stripes")
        pictures = [self.stripes, self.solid]
        for step, side in enumerate((32767, 65535)):
            with self.subTest(side=side):
                self.sway.message(f"[app_id=egaview] resize set {side} {side}")
                self.sway.message("[app_id=egaview] move position 0 0")
                self.wait_for_image(viewer, pictures[step % 2], 1920, 1200, f"the picture at {side} x {side}")
                keyboard.press(KEY_RIGHT if step % 2 == 0 else KEY_HOME)
                self.wait_for_image(viewer, pictures[(step + 1) % 2], 1920, 1200, f"the next picture at {side}")
                self.sway.message("[app_id=egaview] resize set 640 480")
                self.wait_for_image(viewer, pictures[(step + 1) % 2], 640, 480, "the picture back at 640 x 480")
        with open(f"/proc/{viewer.pid}/status") as status:
            peak_kib = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
        self.assertLess(peak_kib, peak_limit_kib)
        keyboard.press(KEY_ESC)
        self.wait_for_status(viewer, 0)

    def test_a_frame_with_no_memory_for_it_ends_the_run_instead_of_leaving_a_stale_picture(self):
        """Under an address space 4 MiB larger than the viewer's peak at 640 x
        480, a window of 1900 x 1200 (8.7 MiB of pixels) cannot be drawn."""
        if viewer_runs.is_sanitized_build(BUILD_DIR):
            self.skipTest("the sanitizers cannot run in a limited address space")
        viewer = self.start_viewer()
        self.wait_for_image(viewer, self.stripes, 640, 480, "the stripes without a limit")
        with open(f"/proc/{viewer.pid}/status") as status:
            peak_kib = next(int(line.split()[1]) for line in status if line.startswith("VmPeak:"))
        viewer.kill()
        viewer.wait()
        viewer = self.start_viewer(("prlimit", f"--as={(peak_kib + 4096) << 10}"))
        self.wait_for_image(viewer, self.stripes, 640, 480, "the stripes")
        self.sway.message("[app_id=egaview] resize set 1900 1200")
        self.wait_for_status(viewer, 1)
        self.assertEqual(self.viewer_said(),
                         viewer_runs.BANNER + "egaview: no shared memory for the window's 1900 x 1200 pixels\n")

    def test_2000_keys_typed_before_the_window_maps_step_to_the_last_picture(self):
        """Keys typed on the terminal all at once, as the window opens: the
        viewer steps through them all, drawing what the compositor has time
        to show, and ends on the last picture."""
        count = 2001
        pictures = [solid_picture(1 + number % 15) for number in range(count - 1)] + [self.stripes]
        self.write_archive(pictures)
        run = viewer_runs.ViewerRun([os.path.join(BUILD_DIR, "egaview"), "two.arc"], self.work_dir,
                                    self.viewer_environment())
        # What it says goes to the run's standard error.
        self.viewer_said = run.errors.text

        def type_keys(run):
            run.wait_for_raw_mode()
            run.type(viewer_runs.RIGHT * (count - 1))

        def last_picture(run):
            self.wait_for_title(run.process, count, count, "TWO.ARC")
            self.wait_for_image(run.process, self.stripes, 640, 480, "the last picture")

        outcome = run.outcome_after([type_keys, last_picture, lambda run: run.type(viewer_runs.ESC)])
        viewer_runs.check_outcome(self, outcome, 0)
        self.assertEqual(outcome.errors, "")

    def test_bursts_of_fullscreen_toggles_among_steps_end_windowed_on_the_last_step(self):
        """Toggles and steps faster than the compositor answers them: the
        window keeps up, and ends windowed (an even number of toggles) on
        the picture the steps reached. All at once: queued while the viewer
        is stopped, as many as the compositor holds for a client that reads
        nothing (libwayland-server drops one whose socket fills: about 50 of
        these groups here); and at key speed, 5 ms apart, 100 groups."""
        count = 101
        pictures = [solid_picture(1 + number % 15) for number in range(count - 1)] + [self.stripes]
        self.write_archive(pictures)
        keyboard = wayland_session.VirtualKeyboard(self.sway)
        self.addCleanup(keyboard.close)
        viewer = self.start_viewer()
        self.wait_for_image(viewer, pictures[0], 640, 480, "the first picture")
        toggle = (wayland_session.KEY_LEFTALT, KEY_ENTER)
        for groups, gap_s, while_stopped in ((25, 0.0, True), (count - 1, 0.005, False)):
            with self.subTest(groups=groups, gap_s=gap_s):
                if while_stopped:
                    os.kill(viewer.pid, signal.SIGSTOP)
                try:
                    keyboard.burst([toggle, toggle, KEY_RIGHT] * groups, gap_s)
                finally:
                    os.kill(viewer.pid, signal.SIGCONT)
                self.wait_for_title(viewer, groups + 1, count)
                self.wait_for_state(viewer, pictures[groups], False, f"picture {groups + 1} in its window")
                self.assertIsNone(viewer.poll(), self.viewer_said())
                keyboard.press(KEY_HOME)
                self.wait_for_title(viewer, 1, count)
        keyboard.press(KEY_ESC)
        self.wait_for_status(viewer, 0)
        self.assertEqual(self.viewer_said(), viewer_runs.BANNER)

    def test_quick_toggles_end_in_the_state_the_last_one_asked_for(self):
        """Toggles faster than the compositor answers them: each flips the
        state the one before asked for. A step after each burst shows when
        the viewer has taken it."""
        pictures = [self.stripes] + [solid_picture(colour) for colour in (1, 2, 3)]
        self.write_archive(pictures)
        keyboard = wayland_session.VirtualKeyboard(self.sway)
        self.addCleanup(keyboard.close)
        viewer = self.start_viewer()
        self.wait_for_image(viewer, self.stripes, 640, 480, "the stripes")
        toggle = (wayland_session.KEY_LEFTALT, KEY_ENTER)
        for number, (toggles, fullscreen) in enumerate([(3, True), (2, True), (1, False)], start=1):
            with self.subTest(toggles=toggles):
                keyboard.burst([toggle] * toggles + [KEY_RIGHT])
                self.wait_for_state(viewer, pictures[number], fullscreen, f"picture {number + 1} after {toggles} toggles")
                # The state holds once every answer has come.
                time.sleep(0.5)
                self.wait_for_state(viewer, pictures[number], fullscreen, f"picture {number + 1}, settled")
        keyboard.press(KEY_ESC)
        self.wait_for_status(viewer, 0)

    def test_the_compositor_gone_ends_with_status_1_and_the_terminal_restored(self):
        run = viewer_runs.ViewerRun([os.path.join(BUILD_DIR, "egaview"), "two.arc"], self.work_dir,
                                    self.sway.environment())
        outcome = run.outcome_after([lambda run: run.wait_for(viewer_runs.BANNER),
                                     lambda run: self.wait_for_image(run.process, self.stripes, 640, 480,
                                                                     "the stripes"),
                                     lambda run: self.sway.stop()])
        viewer_runs.check_outcome(self, outcome, 1, viewer_runs.BANNER)
        # The reason, from the socket, is a broken pipe or a reset connection.
        self.assertRegex(outcome.errors, r"\Aegaview: the connection to the Wayland compositor was lost \([^\n]*\)\n\Z")


class WaylandUnconfiguredWindowTest(unittest.TestCase):
    """A compositor that never configures the window: the viewer does not
    wait for ever."""

    def test_a_window_never_configured_ends_with_status_1_and_the_terminal_restored(self):
        for server_decorations, answers, error in (
                (True, True, "the Wayland compositor did not configure the window within 10 s"),
                (False, True, "the Wayland compositor did not configure the window within 10 s"),
                (True, False, "the Wayland compositor did not answer within 10 s")):
            with self.subTest(server_decorations=server_decorations, answers_round_trips=answers):
                compositor = wayland_session.SilentCompositor(server_decorations, answers)
                self.addCleanup(compositor.stop)
                work_dir = tempfile.mkdtemp(prefix="egaview-silent-")
                self.addCleanup(shutil.rmtree, work_dir, True)
                with open(os.path.join(work_dir, "two.arc"), "wb") as file:
                    file.write(archive([picture_record(striped_picture()), picture_record(solid_picture(1))]))
                environment = viewer_runs.without_leak_checks(compositor.environment())
                run = viewer_runs.ViewerRun([os.path.join(BUILD_DIR, "egaview"), "two.arc"], work_dir, environment)
                outcome = run.outcome_after([])
                viewer_runs.check_outcome(self, outcome, 1, viewer_runs.BANNER)
                self.assertEqual(outcome.errors, f"egaview: {error}\n")


def mapped_paths(pid):
    with open(f"/proc/{pid}/maps") as maps:
        return {line.split()[5] for line in maps if len(line.split()) >= 6}


@unittest.skipIf(shutil.which("weston") is None, "weston not found")
class WaylandWindowFrameTest(unittest.TestCase):
    """Under a compositor that draws no window frames the window draws its
    own, through libdecor and its plugin, still with no GL and one thread;
    its picture exact on weston's output, the frame's title bar above it."""

    def test_the_window_frames_itself_where_the_compositor_does_not(self):
        weston = wayland_session.Weston()
        self.addCleanup(weston.stop)
        work_dir = tempfile.mkdtemp(prefix="egaview-weston-")
        self.addCleanup(shutil.rmtree, work_dir, True)
        with open(os.path.join(work_dir, "two.arc"), "wb") as file:
            file.write(archive([picture_record(striped_picture()), picture_record(solid_picture(1))]))
        environment = viewer_runs.without_leak_checks(weston.environment())
        run = viewer_runs.ViewerRun([os.path.join(BUILD_DIR, "egaview"), "two.arc"], work_dir, environment)

        def framed(run):
            deadline = time.monotonic() + viewer_runs.WAIT_LIMIT_S
            while not any("/libdecor/plugins" in path for path in mapped_paths(run.process.pid)):
                if run.process.poll() is not None or time.monotonic() > deadline:
                    self.fail("no libdecor plugin was loaded for the window's frame")
                time.sleep(0.05)
            self.assertEqual(gl_libraries_mapped(run.process.pid), [])
            # The plugin's Pango starts fontconfig in a thread of its own,
            # which ends once the fonts are known; none stays.
            while thread_count(run.process.pid) != 1:
                if time.monotonic() > deadline:
                    self.fail(f"the viewer runs {thread_count(run.process.pid)} threads")
                time.sleep(0.05)

        def shown(run):
            expected = window_image(striped_picture())
            deadline = time.monotonic() + viewer_runs.WAIT_LIMIT_S
            while (place := find_image(weston.screenshot(), (WINDOW_WIDTH, WINDOW_HEIGHT, expected))) is None:
                if run.process.poll() is not None or time.monotonic() > deadline:
                    self.fail("the window's picture is nowhere on weston's output")
                time.sleep(0.1)
            # A row of the title bar, a few pixels above the picture: one
            # colour at its left end, where no title text is.
            width, _, pixels = weston.screenshot()
            x, y = place
            row = pixels[((y - 5) * width + x) * 3:((y - 5) * width + x + 16) * 3]
            self.assertEqual(row, row[:3] * 16, "no title bar above the picture")

        outcome = run.outcome_after([lambda run: run.wait_for(viewer_runs.BANNER), framed, shown,
                                     lambda run: run.process.terminate()])
        # SIGTERM ends the viewer as the signal does, the terminal restored.
        viewer_runs.check_outcome(self, outcome, 128 + 15, viewer_runs.BANNER)


def main():
    global BUILD_DIR
    BUILD_DIR = viewer_runs.parse_build_dir()
    if MISSING_TOOLS:
        print(f"wayland_window_test: skipped, {', '.join(MISSING_TOOLS)} not found")
    result = unittest.main(exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
