"""Running the built viewer as a user would, for the end-to-end tests of bad
input and faults: its keyboard a pseudo-terminal of our own, its standard
output a pipe (so that every message arrives as plain lines), archives made
byte by byte, and the checks that every run must pass whatever its input.

Not a test itself; the *_test.py files beside it import it.
"""

import argparse
import atexit
import ctypes
import ctypes.util
import dataclasses
import enum
import fcntl
import hashlib
import os
import pty
import re
import shlex
import shutil
import stat
import struct
import subprocess
import sys
import termios
import threading
import time

# A run ends, and what a test waits for arrives, well within a second or two
# (under valgrind, a few); a run still going after these limits has hung. A harness that runs the viewer under a
# slower tool scales them with scale_limits.
RUN_LIMIT_S = 60
WAIT_LIMIT_S = 30


def scale_limits(factor):
    """Multiplies every limit of the harness by factor, for runs under a
    tool that slows the viewer down (valgrind: about 20 times)."""
    global RUN_LIMIT_S, WAIT_LIMIT_S
    RUN_LIMIT_S *= factor
    WAIT_LIMIT_S *= factor

BANNER = "Vellmoor Software Productions EGA picture viewer. Korvane. 16-jul-2017.\n"
PRESS_ANY_KEY = "Press any key to continue . . . \n"

ESC = b"\x1b"
RIGHT = b"\x1b[C"
LEFT = b"\x1b[D"
HOME = b"\x1b[H"
END = b"\x1b[F"
CTRL_C = b"\x03"

SANITIZER_MARKS = ("AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "runtime error:")


def parse_build_dir():
    """Takes --build-dir DIR off the command line, leaving the rest for
    unittest."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    arguments, rest = parser.parse_known_args()
    sys.argv[1:] = rest
    return os.path.abspath(arguments.build_dir)


def cache_value(build_dir, name):
    """The value of a variable in the build's CMake cache, or None."""
    try:
        with open(os.path.join(build_dir, "CMakeCache.txt")) as cache:
            for line in cache:
                key, _, value = line.rstrip("\n").partition("=")
                if key.partition(":")[0] == name:
                    return value
    except OSError:
        pass
    return None


def is_sanitized_build(build_dir):
    return cache_value(build_dir, "EGAVIEW_SANITIZE") == "ON"


def program_command(build_dir, name):
    """The command that runs the built program name: in a build for another
    architecture, under its emulator (qemu-user), since this machine's
    kernel may not run that architecture's programs by itself."""
    emulator = cache_value(build_dir, "CMAKE_CROSSCOMPILING_EMULATOR")
    return [*(emulator.split(";") if emulator else []), os.path.join(build_dir, name)]


def runs_emulated(build_dir):
    """Whether the build's programs run under an emulator, several times as
    slowly ("env", the i386 build's, runs them natively)."""
    return cache_value(build_dir, "CMAKE_CROSSCOMPILING_EMULATOR") not in (None, "", "env")


def shell_command(build_dir, name):
    """program_command as a shell would be given it."""
    return shlex.join(program_command(build_dir, name))


# --- What the viewer prints ---------------------------------------------------

PLAIN_LINE_WIDTH = 80


def plain_line(text):
    """A line as plain output shows it: text past the 80th column goes on in
    the next line."""
    return "\n".join(text[start:start + PLAIN_LINE_WIDTH] for start in range(0, len(text), PLAIN_LINE_WIDTH)) + "\n"


def missing_report(name):
    return BANNER + plain_line(f"File [{name}] does not exist.") + PRESS_ANY_KEY


def error_report(message, module):
    """The run-time error report after the banner. The address depends on
    the source line of the call, so it is compared as XXXX:XXXX."""
    return BANNER + f"\n{message} in module {module:<8} at address XXXX:XXXX\n"


def number_text(n):
    return (" " if n >= 0 else "-") + str(abs(n)) + " "


def kind_report(kind, index):
    return f"check failed:{number_text(kind)}\n{number_text(index)}\n"


def with_fixed_addresses(output):
    return re.sub(r" at address [0-9A-F]{4}:[0-9A-F]{4}", " at address XXXX:XXXX", output)


# --- Archives, byte by byte ---------------------------------------------------

def value_24(value):
    return value.to_bytes(3, "little")


def word(value):
    return value.to_bytes(2, "little", signed=True)


def record(kind, width=320, height=200, stream=b""):
    """A picture record: kind, width, height, the fourth word 0, the stream."""
    return word(kind) + word(width) + word(height) + word(0) + stream


def raw_archive(end_offset, entries, body=b""):
    """The seven-byte header holding end_offset, the entries as given (the
    closing one too, if any), then body."""
    return b"\0" + value_24(end_offset) + b"\0\0\0" + b"".join(value_24(e) for e in entries) + body


def archive(records, order=None):
    """The records one after another behind a table that closes properly;
    the end offset is the archive's length. order, a list of record numbers,
    gives the table's entries (default: each record once, in turn)."""
    order = list(range(len(records))) if order is None else order
    start = 7 + 3 * (len(order) + 1)
    offsets = []
    for r in records:
        offsets.append(start + sum(len(earlier) for earlier in records[:len(offsets)]))
    end_offset = start + sum(len(r) for r in records)
    return raw_archive(end_offset, [offsets[n] for n in order] + [end_offset], b"".join(records))


# The format's worked example: one picture of 8 x 2 pixels, 29 bytes.
WORKED_EXAMPLE = bytes.fromhex("001d0000000000" "0d0000" "1d0000" "0300080002000000" "4404990012203fe0")


# --- The directory a run may not change --------------------------------------

# The archive name the end-to-end tests give the viewer.
NAME = "archive.arc"


def remove_archive(directory):
    os.remove(os.path.join(directory, NAME))


# The archive removed while the viewer shows its first picture, then Right:
# the arguments, files, steps, exit status and output of such a run.
ARCHIVE_DELETED_BETWEEN_PICTURES = (
    [NAME], {NAME: archive([record(5), record(6)])},
    (lambda run: run.wait_for(kind_report(5, 0)), lambda run: run.changed_files(remove_archive),
     lambda run: run.type(RIGHT), lambda run: run.wait_for(kind_report(0, 1)), lambda run: run.type(ESC)),
    0, BANNER + kind_report(5, 0) + kind_report(0, 1))


def snapshot(directory):
    """Every entry under directory with its type, mode and contents (the
    target of a link, the checksum of a regular file), without opening
    anything but regular files."""
    entries = {}
    for root, directories, files in os.walk(directory):
        for name in directories + files:
            path = os.path.join(root, name)
            status = os.lstat(path)
            if stat.S_ISLNK(status.st_mode):
                content = "-> " + os.readlink(path)
            elif stat.S_ISREG(status.st_mode):
                with open(path, "rb") as file:
                    content = hashlib.sha256(file.read()).hexdigest()
            else:
                content = ""
            entries[os.path.relpath(path, directory)] = (stat.S_IFMT(status.st_mode), status.st_mode & 0o7777,
                                                         status.st_size, status.st_mtime_ns, content)
    return entries


# --- One run of the viewer ----------------------------------------------------

class Stream:
    """Collects what a pipe of the viewer's gives, in a thread of its own."""

    def __init__(self, pipe):
        self.pipe = pipe
        self.data = bytearray()
        self.changed = threading.Condition()
        self.thread = threading.Thread(target=self.collect, daemon=True)
        self.thread.start()

    def collect(self):
        while True:
            try:
                chunk = self.pipe.read1(65536)
            except OSError:
                chunk = b""
            with self.changed:
                if not chunk:
                    self.changed.notify_all()
                    return
                self.data += chunk
                self.changed.notify_all()

    def text(self):
        with self.changed:
            return with_fixed_addresses(bytes(self.data).decode("latin-1"))

    def wait_for(self, text, process):
        deadline = time.monotonic() + WAIT_LIMIT_S
        with self.changed:
            while text not in with_fixed_addresses(bytes(self.data).decode("latin-1")):
                left = deadline - time.monotonic()
                if left <= 0 or (process.poll() is not None and not self.thread.is_alive()):
                    raise AssertionError(f"the viewer never printed {text!r}; it printed {self.data!r}")
                self.changed.wait(min(left, 0.05))

    def finish(self):
        self.thread.join(WAIT_LIMIT_S)


@dataclasses.dataclass
class Outcome:
    status: int
    output: str
    errors: str
    modes_before: str
    modes_after: str
    listing_expected: dict
    listing_after: dict


def terminal_modes(fd):
    return subprocess.run(["stty", "-g"], stdin=fd, capture_output=True, text=True, check=True).stdout.strip()


def viewer_environment(draws):
    """No display unless the run draws: then a window on the harness's own
    X server, which nobody looks at."""
    environment = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        environment.pop(name, None)
    if draws:
        environment["DISPLAY"] = shared_x_server().display
    return environment


def without_leak_checks(environment):
    """environment with LeakSanitizer off for the viewer: the system's
    window libraries leak at exit, and LeakSanitizer cannot work under
    ptrace; memory errors are still caught."""
    environment["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    return environment


def start_window_viewer(test, command, environment, output):
    """The viewer's window started by command, standard input empty, its
    standard output and error into the file output; killed, if it still
    runs, when test ends."""
    viewer = subprocess.Popen(command, env=without_leak_checks(environment), stdin=subprocess.DEVNULL,
                              stdout=output, stderr=subprocess.STDOUT)

    def stop():
        if viewer.poll() is None:
            viewer.kill()
        viewer.wait()

    test.addCleanup(stop)
    return viewer


def text_of(output):
    """What was written to the file output, whole."""
    output.seek(0)
    return output.read().decode("latin-1")


_shared_x_server = None


def shared_x_server():
    """An X server for the runs that draw, started at the first and stopped
    when the harness ends."""
    global _shared_x_server
    if _shared_x_server is None:
        _shared_x_server = XServer()
        atexit.register(_shared_x_server.stop)
    return _shared_x_server


class OutputTo(enum.Enum):
    PIPE = "a pipe: every message as plain lines"
    TERMINAL = "the keyboard's terminal, as when run from a shell"


class ViewerRun:
    """The viewer started in directory with arguments; standard input a
    pseudo-terminal that is the viewer's controlling terminal (so Ctrl+C
    typed there is SIGINT, and its hang-up is SIGHUP), standard error a
    pipe, and standard output a pipe or the same terminal."""

    def __init__(self, command, directory, environment, output_to=OutputTo.PIPE, window_size=None):
        """window_size: the terminal's (rows, columns, width_px, height_px)."""
        self.directory = directory
        self.output_to = output_to
        self.master, self.slave = pty.openpty()
        if window_size is not None:
            fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", *window_size))
        self.modes_before = terminal_modes(self.slave)
        # What the directory must look like at the end.
        self.listing = snapshot(directory)
        self.started = time.monotonic()
        slave = self.slave

        def take_the_terminal():
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        stdout = subprocess.PIPE if output_to == OutputTo.PIPE else self.slave
        self.process = subprocess.Popen(command, cwd=directory, env=environment, stdin=self.slave,
                                        stdout=stdout, stderr=subprocess.PIPE, preexec_fn=take_the_terminal)
        # A terminal's output is read from its other side, which reads
        # nothing more (an error) once no one holds the terminal open.
        self.output = Stream(self.process.stdout if output_to == OutputTo.PIPE else
                             os.fdopen(os.dup(self.master), "rb"))
        self.errors = Stream(self.process.stderr)
        self.master_open = True

    def wait_for(self, text):
        self.output.wait_for(text, self.process)

    def wait_for_raw_mode(self):
        """For a run whose output cannot be seen: its keyboard in raw mode
        shows that the viewer has started."""
        deadline = time.monotonic() + WAIT_LIMIT_S
        while terminal_modes(self.slave) == self.modes_before:
            if time.monotonic() > deadline:
                raise AssertionError("the viewer never put its keyboard in raw mode")
            time.sleep(0.01)

    def type(self, keys):
        os.write(self.master, keys)
        # Esc is told from the start of a sequence by the quiet after it.
        if keys.endswith(ESC):
            time.sleep(0.1)

    def changed_files(self, change):
        """Makes a change of the test's own to the directory; the viewer must
        leave the directory as that change left it."""
        change(self.directory)
        self.listing = snapshot(self.directory)

    def process_state(self):
        try:
            with open(f"/proc/{self.process.pid}/stat") as status:
                return status.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            return "gone"

    def hang_up(self):
        os.close(self.master)
        self.master_open = False

    def outcome_after(self, steps):
        """Takes each step (a function of this run) in turn, then waits for
        the viewer to end; the run is closed however that goes."""
        try:
            for step in steps:
                step(self)
            return self.finish()
        finally:
            self.close()

    def finish(self):
        try:
            status = self.process.wait(RUN_LIMIT_S - (time.monotonic() - self.started))
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError(f"the viewer did not end within {RUN_LIMIT_S} s")
        self.errors.finish()
        if self.output_to == OutputTo.PIPE:
            self.output.finish()
        else:
            time.sleep(0.1)  # the last bytes written to the terminal reach its other side
        output = self.output.text()
        # A terminal that was hung up has no modes left to compare.
        modes_after = terminal_modes(self.slave) if self.master_open else self.modes_before
        outcome = Outcome(status, output, self.errors.text(), self.modes_before, modes_after, self.listing,
                          snapshot(self.directory))
        self.close()
        return outcome

    def close(self):
        """Ends the run if it is still going and lets go of the terminal and
        the pipes; safe to call more than once."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.slave is None:
            return
        for fd in ([self.master] if self.master_open else []) + [self.slave]:
            os.close(fd)
        self.master_open = False
        self.slave = None
        self.output.finish()
        self.output.pipe.close()
        self.process.stderr.close()


def check_outcome(test, outcome, status, output=None):
    """What every run must give: the status and the output expected, no
    crash and no sanitizer report, the terminal's modes as before, and the
    directory as before."""
    test.assertEqual(outcome.status, status, f"exit status; output {outcome.output!r}, errors {outcome.errors!r}")
    if output is not None:
        test.assertEqual(outcome.output, output)
    for mark in SANITIZER_MARKS:
        test.assertNotIn(mark, outcome.errors)
    test.assertEqual(outcome.modes_after, outcome.modes_before, "the terminal's modes were not restored")
    test.assertEqual(outcome.listing_after, outcome.listing_expected, "the directory changed")


# --- A real X server for the window ---------------------------------------------

class XServer:
    """Xvfb on a display of its own, and what a window manager would do to
    the viewer's window. Without a window manager, closing a window is the
    WM_DELETE_WINDOW message that one would send; it is sent through Xlib
    itself (by ctypes), since xdotool has no command for it."""

    def __init__(self, screen="1024x768x24"):
        # -noreset: without it the server resets when its last client goes,
        # and a client connecting just then fails now and again.
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as display_file:
            number = display_file.readline().strip()
        if not number.isdigit():
            self.stop()
            raise AssertionError("Xvfb did not start")
        self.display = ":" + number

    def environment(self, home):
        """For a viewer in a window on this server, with home as its home
        directory, where the libraries behind a window like to keep files.
        No session bus, as on a machine reached over ssh -X."""
        environment = viewer_environment(draws=False)
        for name in ("DBUS_SESSION_BUS_ADDRESS", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"):
            environment.pop(name, None)
        environment.update(DISPLAY=self.display, HOME=home)
        return environment

    def find_window(self, title):
        deadline = time.monotonic() + WAIT_LIMIT_S
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title], capture_output=True,
                                   text=True, env=dict(os.environ, DISPLAY=self.display)).stdout.split()
            if found:
                return int(found[0])
            time.sleep(0.05)
        raise AssertionError(f"no window {title!r} appeared")

    def close_window(self, window):
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(XEvent)]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(self.display.encode())
        event = XEvent()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
        x11.XFlush(display)
        x11.XCloseDisplay(display)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


CLIENT_MESSAGE = 33


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def x_tools_missing():
    missing = [tool for tool in ("Xvfb", "xdotool") if shutil.which(tool) is None]
    if ctypes.util.find_library("X11") is None:
        missing.append("libX11")
    return missing
