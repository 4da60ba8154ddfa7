#!/usr/bin/env python3
"""The pictures in real terminals with no window system: sixel in
xterm -ti vt340 and kitty's graphics in kitty, both under Xvfb and read back
from screenshots of the terminal's window; coloured symbols in a tmux pane,
read back with capture-pane -e. Each run goes through the first picture,
Right, Left, End and Home, and ends with Esc: status 0, the terminal's modes
as before, and its main screen back without the pictures.

Usage: terminal_pictures_test.py --build-dir DIR. A terminal that is not
installed is skipped.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import viewer_runs
from viewer_runs import archive
from window_pictures import EGA_PALETTE, SCREEN_HEIGHT, SCREEN_WIDTH, picture_record, striped_picture

BUILD_DIR = None
EGAVIEW = None

WAIT_SECONDS = 20.0
IMPORT = "/usr/bin/import"
BEFORE = "before the viewer"
BANNER = viewer_runs.BANNER.strip()


# --- The pictures and where they must show ------------------------------------

def pattern(function):
    return [function(x, y) % 16 for y in range(SCREEN_HEIGHT) for x in range(SCREEN_WIDTH)]


# Four pictures whose every row and column differ from their neighbours', so
# that a pixel out of place shows.
PICTURES = [
    striped_picture(),
    pattern(lambda x, y: (x // 3) ^ (y // 2)),
    pattern(lambda x, y: x + y // 3),
    pattern(lambda x, y: x // 8 + (y // 8) * 3 + 1),
]

# The keys of a tour and the picture each one shows.
TOUR = [("Right", 1), ("Left", 0), ("End", 3), ("Home", 0)]


def area_43(width, height):
    """The largest 4:3 area in width x height: (width, height)."""
    if width * 3 >= height * 4:
        return height * 4 // 3, height
    return width, width * 3 // 4


def sampled(pixels, width, height):
    """The picture at width x height, nearest neighbour: (c, r) shows
    (c * 320 // width, r * 200 // height)."""
    columns = [c * SCREEN_WIDTH // width for c in range(width)]
    return [[pixels[(r * SCREEN_HEIGHT // height) * SCREEN_WIDTH + x] for x in columns] for r in range(height)]


def rgb(code):
    colour = EGA_PALETTE[code]
    return colour >> 16, colour >> 8 & 255, colour & 255


def palette_256_index(code):
    """The nearest of the 256-colour palette's fixed colours (16-255)."""
    levels = [0, 0x5F, 0x87, 0xAF, 0xD7, 0xFF]
    candidates = [(16 + i, (levels[i // 36], levels[i // 6 % 6], levels[i % 6])) for i in range(216)]
    candidates += [(232 + i, (8 + 10 * i,) * 3) for i in range(24)]
    target = rgb(code)
    return min(candidates, key=lambda c: sum((a - b) ** 2 for a, b in zip(c[1], target)))[0]


# --- A terminal that runs the viewer from a script -----------------------------

def write_run_script(directory, viewer_arguments, environment_prefix=""):
    """The script the terminal runs: the terminal's size and modes before,
    the viewer, its status and the modes after; then it stays, so that the
    main screen can be looked at."""
    path = os.path.join(directory, "run.sh")
    size_program = ("import fcntl, struct, termios; "
                    "print(*struct.unpack('HHHH', fcntl.ioctl(0, termios.TIOCGWINSZ, bytes(8))))")
    with open(path, "w") as script:
        script.write(f"cd '{directory}'\n"
                     f"python3 -c \"{size_program}\" > size.tmp && mv size.tmp size\n"
                     "stty -g > before\n"
                     f"echo '{BEFORE}'\n"
                     "trap : INT\n"
                     f"{environment_prefix}{EGAVIEW} {viewer_arguments} 2> errors\n"
                     "status=$?\n"
                     "stty -g > after\n"
                     "echo $status > status.tmp && mv status.tmp status\n"
                     "sleep 600\n")
    return path


class ScriptedRun:
    def __init__(self, test, directory):
        self.test = test
        self.directory = directory

    def path(self, name):
        return os.path.join(self.directory, name)

    def read(self, name):
        with open(self.path(name)) as file:
            return file.read().strip()

    def wait_for_file(self, name):
        deadline = time.monotonic() + WAIT_SECONDS
        while not os.path.exists(self.path(name)):
            if time.monotonic() > deadline:
                errors = self.read("errors") if os.path.exists(self.path("errors")) else ""
                self.test.fail(f"{name} was never written; the viewer said {errors!r}")
            time.sleep(0.05)
        return self.read(name)

    def terminal_size(self):
        """Columns, rows and the pixel width and height, as TIOCGWINSZ gave them."""
        rows, columns, width_px, height_px = map(int, self.wait_for_file("size").split())
        return columns, rows, width_px, height_px

    def check_ended_with_esc(self):
        self.test.assertEqual(self.wait_for_file("status"), "0", self.read("errors"))
        self.test.assertEqual(self.read("after"), self.read("before"), "the terminal's modes were not restored")


# --- Screenshots ------------------------------------------------------------------

def read_ppm(data):
    """Width, height and rows of (r, g, b) of a binary PPM."""
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    at += 1
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at:at + width * height * 3]
    return width, height, pixels


class Screenshots:
    def __init__(self, x_server, window):
        self.x_server = x_server
        self.window = window

    def take(self):
        result = subprocess.run([IMPORT, "-silent", "-window", str(self.window), "-depth", "8", "ppm:-"],
                                env=dict(os.environ, DISPLAY=self.x_server.display), capture_output=True,
                                timeout=30)
        return read_ppm(result.stdout) if result.returncode == 0 and result.stdout else (0, 0, b"")


def first_difference(shot, expected_rows, left, top, tolerance):
    """Where the screenshot differs from the expected colour codes placed at
    (left, top); None when it matches within tolerance per channel."""
    width, height, pixels = shot
    if left + len(expected_rows[0]) > width or top + len(expected_rows) > height:
        return f"the screenshot is {width} x {height}"
    for r, row in enumerate(expected_rows):
        line = (top + r) * width * 3
        for c, code in enumerate(row):
            at = line + (left + c) * 3
            actual = tuple(pixels[at:at + 3])
            expected = rgb(code)
            if any(abs(a - e) > tolerance for a, e in zip(actual, expected)):
                return f"pixel ({c}, {r}) of the picture is {actual}, expected {expected}"
    return None


def chromatic_pixels(shot):
    """How many pixels have a colour that is not a grey: text and the
    terminal's background are grey, every test picture is not."""
    _, _, pixels = shot
    return sum(1 for at in range(0, len(pixels), 3)
               if not pixels[at] == pixels[at + 1] == pixels[at + 2])


PIXEL_TERMINALS_MISSING = viewer_runs.x_tools_missing() + ([] if os.access(IMPORT, os.X_OK) else [IMPORT])


class PixelTerminal:
    """A terminal window on Xvfb running the viewer with no window system:
    what the tests of such terminals share."""

    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="egaview-terminal-pictures-")
        self.addCleanup(shutil.rmtree, self.directory)
        with open(os.path.join(self.directory, "four.arc"), "wb") as file:
            file.write(archive([picture_record(p) for p in PICTURES]))
        self.x_server = viewer_runs.XServer()
        self.addCleanup(self.x_server.stop)

    def start_terminal(self, command, title):
        environment = dict(os.environ, DISPLAY=self.x_server.display, HOME=self.directory)
        for name in ("WAYLAND_DISPLAY", "TMUX", "STY", "COLORTERM"):
            environment.pop(name, None)
        terminal = subprocess.Popen(command, env=environment, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(self.stop, terminal)
        return self.x_server.find_window(title)

    @staticmethod
    def stop(process):
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
        process.wait()

    def press(self, window, key):
        environment = dict(os.environ, DISPLAY=self.x_server.display)
        subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], env=environment, check=True,
                       capture_output=True)
        subprocess.run(["xdotool", "key", key], env=environment, check=True, capture_output=True)

    def wait_for_picture(self, screenshots, expected_rows, left, top, tolerance, what):
        deadline = time.monotonic() + WAIT_SECONDS
        difference = "no screenshot"
        while time.monotonic() < deadline:
            difference = first_difference(screenshots.take(), expected_rows, left, top, tolerance)
            if difference is None:
                return
            time.sleep(0.1)
        self.fail(f"{what} did not appear: {difference}")

    def start_xterm_vt340(self, command):
        return self.start_terminal(["xterm", "-ti", "vt340", "-geometry", "100x40", "-title", "egaview-sixel",
                                    "-xrm", "XTerm*internalBorder: 2", "-e", *command], "egaview-sixel")

    @staticmethod
    def sixel_placement(run):
        """Where the sixel picture shows in xterm's window: (left, top,
        width, height) in pixels."""
        columns, rows, width_px, height_px = run.terminal_size()
        # The kernel's pixel size counts the border of 2 on each side; a
        # sixel image starts at a cell's corner and stays above the last row.
        border = 2
        cell_width, cell_height = width_px // columns, height_px // rows
        room_width, room_height = columns * cell_width, (rows - 1) * cell_height
        width, height = area_43(min(room_width, 1000), min(room_height, 1000))
        column = (room_width - width) // 2 // cell_width
        row = (room_height - height) // 2 // cell_height
        return border + column * cell_width, border + row * cell_height, width, height

    def tour(self, window, run, placement, tolerance, tour=TOUR):
        """The first picture, then each key of the tour, then Esc."""
        left, top, width, height = placement
        screenshots = Screenshots(self.x_server, window)
        expected = [sampled(p, width, height) for p in PICTURES]
        self.wait_for_picture(screenshots, expected[0], left, top, tolerance, "the first picture")
        for key, shown in tour:
            self.press(window, key)
            self.wait_for_picture(screenshots, expected[shown], left, top, tolerance, f"picture {shown} after {key}")
        self.press(window, "Escape")
        run.check_ended_with_esc()
        deadline = time.monotonic() + WAIT_SECONDS
        while chromatic_pixels(screenshots.take()) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(chromatic_pixels(screenshots.take()), 0, "the picture stayed after the end")


class PixelTerminalTest(PixelTerminal, unittest.TestCase):
    @unittest.skipIf(PIXEL_TERMINALS_MISSING or not shutil.which("xterm"), "xterm or the X tools are missing")
    def test_sixel_in_xterm_vt340(self):
        run = ScriptedRun(self, self.directory)
        script = write_run_script(self.directory, "--terminal four.arc")
        window = self.start_xterm_vt340(["sh", script])
        # Sixel colours are whole percent: within 3 of the EGA colour.
        self.tour(window, run, self.sixel_placement(run), tolerance=3)

    @unittest.skipIf(PIXEL_TERMINALS_MISSING or not shutil.which("kitty"), "kitty or the X tools are missing")
    def test_kitty_graphics_in_kitty(self):
        run = ScriptedRun(self, self.directory)
        script = write_run_script(self.directory, "--terminal four.arc")
        window = self.start_terminal(["kitty", "--config", "NONE", "-o", "initial_window_width=90c", "-o",
                                      "initial_window_height=30c", "-o", "remember_window_size=no", "-T",
                                      "egaview-kitty", "sh", script], "egaview-kitty")
        columns, rows, width_px, height_px = run.terminal_size()
        # kitty places the image at any pixel of the text area.
        width, height = area_43(width_px // columns * columns, height_px // rows * rows)
        placement = ((width_px // columns * columns - width) // 2, (height_px // rows * rows - height) // 2,
                     width, height)
        self.tour(window, run, placement, tolerance=0)


# --- tmux ---------------------------------------------------------------------------

class Pane:
    """A tmux server of our own with one pane running a script."""

    def __init__(self, script, columns, rows, environment):
        self.socket = f"egaview-terminal-pictures-{os.getpid()}-{time.monotonic_ns()}"
        self.tmux("new-session", "-d", "-s", "t", "-x", str(columns), "-y", str(rows), "sh " + script,
                  environment=environment)

    def tmux(self, *arguments, environment=None):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *arguments], check=True,
                              capture_output=True, text=True, env=environment).stdout

    def send(self, key):
        self.tmux("send-keys", "-t", "t", key)

    def type_line(self, text):
        self.tmux("send-keys", "-t", "t", "-l", text)
        self.send("Enter")

    def resize(self, columns, rows):
        self.tmux("resize-window", "-t", "t", "-x", str(columns), "-y", str(rows))

    def cells(self):
        """Each row of the pane as a list of (character, foreground,
        background), the colours as tmux's SGR parameters give them."""
        text = self.tmux("capture-pane", "-p", "-e", "-t", "t")
        rows = []
        for line in text.split("\n"):
            cells = []
            foreground = background = "default"
            at = 0
            while at < len(line):
                if line.startswith("\x1b[", at):
                    end = at + 2
                    while not line[end].isalpha():
                        end += 1
                    parameters = line[at + 2:end].split(";") if end > at + 2 else ["0"]
                    i = 0
                    while i < len(parameters):
                        p = parameters[i]
                        if p in ("38", "48"):
                            length = 5 if parameters[i + 1] == "2" else 3
                            value = ",".join(parameters[i + 1:i + length])
                            if p == "38":
                                foreground = value
                            else:
                                background = value
                            i += length
                            continue
                        if p in ("0", ""):
                            foreground = background = "default"
                        elif p == "39":
                            foreground = "default"
                        elif p == "49":
                            background = "default"
                        i += 1
                    at = end + 1
                    continue
                cells.append((line[at], foreground, background))
                at += 1
            rows.append(cells)
        return rows

    def screen_text(self):
        """The pane's screen and history, wrapped lines joined."""
        return self.tmux("capture-pane", "-p", "-J", "-S", "-", "-t", "t")

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)


def expected_symbol_cells(pixels, columns, rows, colour):
    """The picture as upper half blocks on columns x rows cells: the
    foreground the upper pixel, the background the lower one."""
    image = sampled(pixels, columns, rows * 2)
    return [[("\u2580", colour(image[2 * r][c]), colour(image[2 * r + 1][c])) for c in range(columns)]
            for r in range(rows)]


def symbols_placement(columns, rows):
    """Cells twice as tall as wide: as many rows as fit with the columns for
    4:3, centred; (first column, first row, columns, rows) from 0."""
    width = (rows * 8 + 1) // 3
    height = rows
    if width > columns:
        width, height = columns, (columns * 3 + 4) // 8
    return (columns - width) // 2, (rows - height) // 2, width, height


class SymbolsInTmux:
    """A tmux pane running the viewer with no window system: what the
    tests of symbols share."""

    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="egaview-terminal-symbols-")
        self.addCleanup(shutil.rmtree, self.directory)
        with open(os.path.join(self.directory, "four.arc"), "wb") as file:
            file.write(archive([picture_record(p) for p in PICTURES]))

    def start(self, colorterm, viewer_arguments="four.arc", environment_prefix="", relay=None):
        """relay: a command that runs the script's command line, as the
        pane's."""
        environment = dict(os.environ, TERM="xterm-256color")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "COLORTERM", "TMUX"):
            environment.pop(name, None)
        prefix = environment_prefix + (f"COLORTERM={colorterm} " if colorterm else "")
        # No option: with no window system named the terminal is chosen.
        script = write_run_script(self.directory, viewer_arguments, prefix)
        if relay:
            relayed = os.path.join(self.directory, "relayed.sh")
            with open(relayed, "w") as file:
                file.write(" ".join(f"'{word}'" for word in relay + ["sh", script]) + "\n")
            script = relayed
        pane = Pane(script, 80, 25, environment)
        self.addCleanup(pane.close)
        return pane, ScriptedRun(self, self.directory)

    def wait_for_cells(self, pane, pixels, placement, colour, what):
        left, top, columns, rows = placement
        expected = expected_symbol_cells(pixels, columns, rows, colour)
        deadline = time.monotonic() + WAIT_SECONDS
        actual = None
        while time.monotonic() < deadline:
            cells = pane.cells()
            actual = [row[left:left + columns] for row in cells[top:top + rows]]
            if actual == expected:
                return
            time.sleep(0.1)
        for r, (actual_row, expected_row) in enumerate(zip(actual, expected)):
            if actual_row != expected_row:
                self.fail(f"{what}: row {r} is {actual_row[:6]}..., expected {expected_row[:6]}...")
        self.fail(f"{what}: {len(actual)} rows, expected {len(expected)}")


@unittest.skipIf(shutil.which("tmux") is None, "tmux is missing")
class SymbolsInTmuxTest(SymbolsInTmux, unittest.TestCase):
    def test_symbols_in_256_and_24_bit_colour_through_a_tour_and_a_resize(self):
        colourings = [
            ("256 colours", "", lambda code: f"5,{palette_256_index(code)}"),
            ("24-bit colour", "truecolor", lambda code: "2," + ",".join(map(str, rgb(code)))),
        ]
        for what, colorterm, colour in colourings:
            with self.subTest(what):
                for leftover in ("status", "size", "before", "after"):
                    if os.path.exists(os.path.join(self.directory, leftover)):
                        os.remove(os.path.join(self.directory, leftover))
                pane, run = self.start(colorterm)
                placement = symbols_placement(80, 25)
                self.wait_for_cells(pane, PICTURES[0], placement, colour, "the first picture")
                for key, shown in TOUR:
                    pane.send(key)
                    self.wait_for_cells(pane, PICTURES[shown], placement, colour, f"picture {shown} after {key}")
                pane.resize(60, 20)
                self.wait_for_cells(pane, PICTURES[0], symbols_placement(60, 20), colour, "after a resize")
                pane.send("Escape")
                run.check_ended_with_esc()
                screen = pane.screen_text()
                self.assertIn(f"{BEFORE}\n{BANNER}\n", screen)
                self.assertNotIn("\u2580", screen)
                pane.close()

    def test_ctrl_z_shows_the_main_screen_and_fg_the_picture_again(self):
        environment = dict(os.environ, TERM="xterm-256color", PS1="$ ")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "COLORTERM", "TMUX"):
            environment.pop(name, None)
        script = os.path.join(self.directory, "shell.sh")
        with open(script, "w") as file:
            file.write(f"cd '{self.directory}'\nexec bash --norc --noprofile -i\n")
        pane = Pane(script, 80, 25, environment)
        self.addCleanup(pane.close)
        run = ScriptedRun(self, self.directory)
        colour = lambda code: f"5,{palette_256_index(code)}"
        deadline = time.monotonic() + WAIT_SECONDS
        while "$" not in pane.screen_text() and time.monotonic() < deadline:
            time.sleep(0.05)
        pane.type_line("stty -g > before.tmp && mv before.tmp before")
        run.wait_for_file("before")
        pane.type_line(f"{EGAVIEW} four.arc")
        self.wait_for_cells(pane, PICTURES[0], symbols_placement(80, 25), colour, "the first picture")
        pane.send("C-z")
        deadline = time.monotonic() + WAIT_SECONDS
        while "Stopped" not in pane.screen_text() and time.monotonic() < deadline:
            time.sleep(0.05)
        screen = pane.screen_text()
        self.assertIn(BANNER, screen)
        self.assertNotIn("\u2580", screen)
        pane.type_line("stty -g > suspended.tmp && mv suspended.tmp suspended")
        self.assertEqual(run.wait_for_file("suspended"), run.read("before"))
        pane.type_line("fg; echo $? > status.tmp && mv status.tmp status")
        self.wait_for_cells(pane, PICTURES[0], symbols_placement(80, 25), colour, "the picture after fg")
        pane.send("Right")
        self.wait_for_cells(pane, PICTURES[1], symbols_placement(80, 25), colour, "picture 1 after fg and Right")
        pane.send("Escape")
        self.assertEqual(run.wait_for_file("status"), "0")
        self.assertNotIn("\u2580", pane.screen_text())

    def test_a_window_system_that_refuses_a_window_leaves_the_terminal(self):
        # No X server listens on display 9999.
        pane, run = self.start("", environment_prefix="DISPLAY=:9999 ")
        self.wait_for_cells(pane, PICTURES[0], symbols_placement(80, 25), lambda code: f"5,{palette_256_index(code)}",
                            "the first picture")
        pane.send("Escape")
        run.check_ended_with_esc()
        self.assertEqual(run.read("errors"), "")

    def test_window_asked_for_without_a_window_system_is_error_5(self):
        pane, run = self.start("", viewer_arguments="--window four.arc")
        deadline = time.monotonic() + WAIT_SECONDS
        while "Hit any key" not in pane.screen_text() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertIn("Illegal function call in module", pane.screen_text())
        # Keys typed during the report's pause are discarded: a key until it ends.
        deadline = time.monotonic() + WAIT_SECONDS
        while not os.path.exists(run.path("status")) and time.monotonic() < deadline:
            pane.send("x")
            time.sleep(0.2)
        self.assertEqual(run.wait_for_file("status"), "5")
        self.assertEqual(run.read("after"), run.read("before"))
        self.assertEqual(run.read("errors"), "egaview: no window system: neither WAYLAND_DISPLAY nor DISPLAY is set")

    def test_ctrl_c_ends_with_130_and_the_main_screen_back(self):
        pane, run = self.start("")
        self.wait_for_cells(pane, PICTURES[0], symbols_placement(80, 25), lambda code: f"5,{palette_256_index(code)}",
                            "the first picture")
        pane.send("C-c")
        self.assertEqual(run.wait_for_file("status"), "130")
        self.assertEqual(run.read("after"), run.read("before"))
        screen = pane.screen_text()
        self.assertIn(f"{BEFORE}\n{BANNER}\n", screen)
        self.assertNotIn("\u2580", screen)


def main():
    global BUILD_DIR, EGAVIEW
    BUILD_DIR = viewer_runs.parse_build_dir()
    EGAVIEW = viewer_runs.shell_command(BUILD_DIR, "egaview")
    result = unittest.main(exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
