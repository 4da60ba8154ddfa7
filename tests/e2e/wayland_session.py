"""A Wayland desktop of the tests' own: sway on its headless backend (no GPU,
no input device, pixman drawing, no Xwayland) in a private XDG_RUNTIME_DIR,
screenshots with grim, and a keyboard of our own speaking the wire protocol
(zwp_virtual_keyboard_v1) with the us keymap, as a physical keyboard would.

sway refuses to run as root; as root (as in CI) it runs as the unprivileged
user nobody through setpriv, and the viewer, grim and swaymsg, still root,
join it through the socket in the runtime folder.

Not a test itself; the *_test.py files beside it import it.
"""

import array
import ctypes
import ctypes.util
import glob
import json
import os
import pwd
import select
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import time

START_LIMIT_S = 30

# The desktop's background: no EGA colour, so that what a window leaves
# undrawn shows.
BACKGROUND = "204060"

CONFIG = """xwayland disable
output HEADLESS-1 mode {width}x{height}@{refresh_hz}Hz position 0 0 scale {scale}
output HEADLESS-1 background #{background} solid_color
for_window [app_id=".*"] floating enable
floating_maximum_size -1 x -1
default_border none
focus_follows_mouse no
"""

TOOLS = ("sway", "grim", "swaymsg", "setpriv")


def tools_missing():
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if ctypes.util.find_library("xkbcommon") is None:
        missing.append("libxkbcommon")
    return missing


class Sway:
    """sway on a 1920 x 1200 headless output (or another size, scale and
    refresh rate: a copy of the output waits for its next frame)."""

    def __init__(self, width=1920, height=1200, scale=1, refresh_hz=60):
        # The runtime folder's parent must let the unprivileged user through.
        self.parent = tempfile.mkdtemp(prefix="egaview-sway-")
        os.chmod(self.parent, 0o711)
        self.runtime_dir = os.path.join(self.parent, "runtime")
        os.mkdir(self.runtime_dir, 0o700)
        config = os.path.join(self.parent, "config")
        with open(config, "w") as file:
            file.write(CONFIG.format(width=width, height=height, scale=scale, refresh_hz=refresh_hz,
                                      background=BACKGROUND))
        os.chmod(config, 0o644)
        command = ["sway", "-c", config]
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            os.chown(self.runtime_dir, nobody.pw_uid, nobody.pw_gid)
            command = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}", "--clear-groups",
                       "--"] + command
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.runtime_dir,
                       "XDG_RUNTIME_DIR": self.runtime_dir, "WLR_BACKENDS": "headless",
                       "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
        self.log = open(os.path.join(self.parent, "sway.log"), "w+")
        self.process = subprocess.Popen(command, env=environment, stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        try:
            self.wait_until_ready()
        except BaseException:
            self.stop()
            raise

    def wait_until_ready(self):
        deadline = time.monotonic() + START_LIMIT_S
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                self.log.seek(0)
                raise AssertionError(f"sway ended with status {self.process.returncode}: {self.log.read()}")
            displays = [path for path in glob.glob(os.path.join(self.runtime_dir, "wayland-*"))
                        if not path.endswith(".lock")]
            ipc = glob.glob(os.path.join(self.runtime_dir, "sway-ipc.*.sock"))
            if displays and ipc:
                self.display = os.path.basename(displays[0])
                self.ipc_socket = ipc[0]
                if subprocess.run(["swaymsg", "-t", "get_outputs"], env=self.environment(),
                                  capture_output=True).returncode == 0:
                    return
            time.sleep(0.05)
        raise AssertionError("sway did not start")

    def environment(self, base=None):
        """base (default: this process's) joined to this desktop, with no X
        display to fall back on."""
        environment = dict(os.environ if base is None else base)
        environment.pop("DISPLAY", None)
        environment.update(XDG_RUNTIME_DIR=self.runtime_dir, WAYLAND_DISPLAY=self.display,
                           SWAYSOCK=self.ipc_socket)
        return environment

    def message(self, *arguments):
        result = subprocess.run(["swaymsg", *arguments], env=self.environment(), capture_output=True, text=True,
                                timeout=30)
        if result.returncode != 0:
            raise AssertionError(f"swaymsg {' '.join(arguments)}: {result.stdout}{result.stderr}")
        return result.stdout

    def windows(self):
        """{app_id: (name, (x, y, width, height), pid, fullscreen)} of the
        windows open."""
        found = {}

        def walk(node):
            if node.get("app_id"):
                rect = node["rect"]
                found[node["app_id"]] = (node["name"], (rect["x"], rect["y"], rect["width"], rect["height"]),
                                         node.get("pid"), node.get("fullscreen_mode", 0) != 0)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(json.loads(self.message("-t", "get_tree")))
        return found

    def screenshot(self, rect):
        """Raw RGB of a region given in the output's units; at scale 2 each
        unit is two pixels each way."""
        x, y, width, height = rect
        result = subprocess.run(["grim", "-g", f"{x},{y} {width}x{height}", "-t", "ppm", "-"],
                                env=self.environment(), capture_output=True, timeout=30)
        if result.returncode != 0:
            return b""
        return result.stdout.split(b"\n", 3)[3]

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.log.close()
        shutil.rmtree(self.parent, ignore_errors=True)


class Weston:
    """weston on its headless backend (pixman, its own configuration
    ignored) with a 1,920 x 1,200 pixel output of a whole scale (weston's
    --width and --height are in units of the scale): a compositor
    that offers no xdg-decoration, as GNOME's does not, so that each window
    draws its own frame. --debug lets weston-screenshooter copy the
    output."""

    def __init__(self, scale=1):
        self.runtime_dir = tempfile.mkdtemp(prefix="egaview-weston-")
        self.display = "wayland-egaview"
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.runtime_dir,
                       "XDG_RUNTIME_DIR": self.runtime_dir}
        self.process = subprocess.Popen(["weston", "--backend=headless-backend.so", "--use-pixman",
                                         f"--width={1920 // scale}", f"--height={1200 // scale}",
                                         f"--socket={self.display}", "--idle-time=0",
                                         "--no-config", "--debug", f"--scale={scale}"],
                                        env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + START_LIMIT_S
        while not os.path.exists(os.path.join(self.runtime_dir, self.display)):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise AssertionError("weston did not start")
            time.sleep(0.05)

    def environment(self, base=None):
        environment = dict(os.environ if base is None else base)
        environment.pop("DISPLAY", None)
        environment.update(XDG_RUNTIME_DIR=self.runtime_dir, WAYLAND_DISPLAY=self.display)
        return environment

    def screenshot(self):
        """(width, height, raw RGB) of the whole output, as
        weston-screenshooter saves it (a pixel of alpha 0 is black)."""
        folder = tempfile.mkdtemp(dir=self.runtime_dir)
        try:
            subprocess.run(["weston-screenshooter"], cwd=folder, env=self.environment(), capture_output=True,
                           timeout=30, check=True)
            path = os.path.join(folder, os.listdir(folder)[0])
            size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True,
                                  check=True).stdout.split()
            rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
            return int(size[0]), int(size[1]), rgb
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        shutil.rmtree(self.runtime_dir, ignore_errors=True)


# --- A keyboard over the wire protocol ----------------------------------------

# evdev key codes
KEY_ESC = 1
KEY_ENTER = 28
KEY_LEFTALT = 56
KEY_HOME = 102
KEY_LEFT = 105
KEY_RIGHT = 106
KEY_END = 107
KEY_KP7, KEY_KP4, KEY_KP6, KEY_KP1 = 71, 75, 77, 79

# The keys that step, the keypad's with NumLock off, each with the picture
# of window_pictures.three_pictures() it shows next, from the first.
STEPS = [("Right", KEY_RIGHT, 1), ("Left", KEY_LEFT, 0), ("End", KEY_END, 2), ("Home", KEY_HOME, 0),
         ("keypad 6", KEY_KP6, 1), ("keypad 4", KEY_KP4, 0), ("keypad 1", KEY_KP1, 2), ("keypad 7", KEY_KP7, 0)]

# The Mod1 (Alt) modifier's mask in xkeyboard-config's keymaps.
ALT_MASK = 1 << 3

KEYMAP_FORMAT_XKB_V1 = 1
KEY_PRESSED = 1
KEY_RELEASED = 0


def us_keymap():
    """The us keymap as libxkbcommon compiles it from xkeyboard-config (rules
    evdev, model pc105), in text form, ending in a NUL."""
    xkb = ctypes.CDLL(ctypes.util.find_library("xkbcommon"))

    class RuleNames(ctypes.Structure):
        _fields_ = [(name, ctypes.c_char_p) for name in ("rules", "model", "layout", "variant", "options")]

    xkb.xkb_context_new.restype = ctypes.c_void_p
    xkb.xkb_keymap_new_from_names.restype = ctypes.c_void_p
    xkb.xkb_keymap_new_from_names.argtypes = [ctypes.c_void_p, ctypes.POINTER(RuleNames), ctypes.c_int]
    xkb.xkb_keymap_get_as_string.restype = ctypes.c_void_p
    xkb.xkb_keymap_get_as_string.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xkb.xkb_keymap_unref.argtypes = [ctypes.c_void_p]
    xkb.xkb_context_unref.argtypes = [ctypes.c_void_p]
    libc = ctypes.CDLL(None)
    libc.free.argtypes = [ctypes.c_void_p]
    context = xkb.xkb_context_new(0)
    names = RuleNames(b"evdev", b"pc105", b"us", b"", b"")
    keymap = xkb.xkb_keymap_new_from_names(context, ctypes.byref(names), 0)
    if not keymap:
        raise AssertionError("libxkbcommon did not compile the us keymap")
    text_pointer = xkb.xkb_keymap_get_as_string(keymap, KEYMAP_FORMAT_XKB_V1)
    text = ctypes.string_at(text_pointer) + b"\0"
    libc.free(text_pointer)
    xkb.xkb_keymap_unref(keymap)
    xkb.xkb_context_unref(context)
    return text


class WireClient:
    """A client of the desktop speaking the wire protocol itself: objects
    by number, requests packed by hand, events read until a round trip's
    callback is done."""

    def __init__(self, sway):
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.connect(os.path.join(sway.runtime_dir, sway.display))
        self.received = b""
        self.next_id = 2  # 1 is wl_display
        self.globals = {}
        self.sync_callback = None
        self.registry = self.new_id()
        self.send(1, 1, struct.pack("<I", self.registry))  # wl_display.get_registry
        self.round_trip()

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, object_id, opcode, arguments, fds=()):
        message = struct.pack("<II", object_id, (8 + len(arguments)) << 16 | opcode) + arguments
        ancillary = [(socket.SOL_SOCKET, socket.SCM_RIGHTS, array.array("i", fds))] if fds else []
        self.socket.sendmsg([message], ancillary)

    @staticmethod
    def string(text):
        data = text.encode() + b"\0"
        return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)

    def bind(self, interface, version):
        if interface not in self.globals:
            raise AssertionError(f"the compositor offers no {interface}")
        new = self.new_id()
        self.send(self.registry, 0, struct.pack("<I", self.globals[interface]) + self.string(interface)
                  + struct.pack("<II", version, new))
        return new

    def handle_event(self, object_id, opcode, body):
        """An event for one of the subclass's objects."""

    def dispatch_until(self, done):
        """Reads and handles events until done() is true."""
        deadline = time.monotonic() + START_LIMIT_S
        while not done():
            while len(self.received) >= 8 and not done():
                object_id, size_opcode = struct.unpack_from("<II", self.received)
                size, opcode = size_opcode >> 16, size_opcode & 0xFFFF
                if len(self.received) < size:
                    break
                body, self.received = self.received[8:size], self.received[size:]
                if object_id == 1 and opcode == 0:
                    raise AssertionError(f"protocol error from the compositor: {body!r}")
                if object_id == self.sync_callback:
                    self.sync_callback = None
                    continue
                if object_id == self.registry and opcode == 0:
                    name, length = struct.unpack_from("<II", body)
                    self.globals[body[8:8 + length - 1].decode()] = name
                self.handle_event(object_id, opcode, body)
            if done():
                return
            if time.monotonic() > deadline:
                raise AssertionError("the compositor did not answer")
            chunk = self.socket.recv(1 << 20)
            if not chunk:
                raise AssertionError("the compositor closed the connection")
            self.received += chunk

    def round_trip(self):
        """wl_display.sync, handling events until its done."""
        self.sync_callback = self.new_id()
        self.send(1, 0, struct.pack("<I", self.sync_callback))
        self.dispatch_until(lambda: self.sync_callback is None)

    def close(self):
        self.socket.close()


class VirtualKeyboard(WireClient):
    """One virtual keyboard on the desktop's seat, for the whole test: the
    us keymap sent once, then evdev key codes and modifiers, each followed
    by a round trip so that the compositor has passed it on."""

    def __init__(self, sway):
        super().__init__(sway)
        seat = self.bind("wl_seat", 1)
        manager = self.bind("zwp_virtual_keyboard_manager_v1", 1)
        self.keyboard = self.new_id()
        self.send(manager, 0, struct.pack("<II", seat, self.keyboard))  # create_virtual_keyboard
        keymap = us_keymap()
        memory = os.memfd_create("keymap")
        os.write(memory, keymap)
        self.send(self.keyboard, 0, struct.pack("<II", KEYMAP_FORMAT_XKB_V1, len(keymap)), [memory])
        os.close(memory)
        self.round_trip()
        self.time_ms = 0

    def key(self, code, state):
        self.time_ms += 10
        self.send(self.keyboard, 1, struct.pack("<III", self.time_ms, code, state))

    def modifiers(self, depressed):
        self.send(self.keyboard, 2, struct.pack("<IIII", depressed, 0, 0, 0))

    def press(self, code):
        """A key pressed and released."""
        self.key(code, KEY_PRESSED)
        self.key(code, KEY_RELEASED)
        self.round_trip()

    def alt_press(self, code):
        """A key pressed and released with Left Alt held."""
        self.burst([(KEY_LEFTALT, code)])

    def burst(self, keys, gap_s=0.0):
        """Keys pressed and released one after another, gap_s apart, with
        no round trip between them: each a code, or (KEY_LEFTALT, code) for
        the code with Left Alt held."""
        for key in keys:
            time.sleep(gap_s)
            if isinstance(key, tuple):
                self.key(KEY_LEFTALT, KEY_PRESSED)
                self.modifiers(ALT_MASK)
                self.key(key[1], KEY_PRESSED)
                self.key(key[1], KEY_RELEASED)
                self.key(KEY_LEFTALT, KEY_RELEASED)
                self.modifiers(0)
            else:
                self.key(key, KEY_PRESSED)
                self.key(key, KEY_RELEASED)
        self.round_trip()


class ScreenCopy(WireClient):
    """Copies of a region of the output (zwlr_screencopy_manager_v1), as
    grim takes them but without a process per copy, for a watcher that
    looks for a frame as often as it can."""

    def __init__(self, sway):
        self.buffers = {}
        self.frame = None
        super().__init__(sway)
        self.shm = self.bind("wl_shm", 1)
        self.output = self.bind("wl_output", 1)
        self.manager = self.bind("zwlr_screencopy_manager_v1", 1)
        self.round_trip()

    def buffer(self, width, height, stride, format_):
        """A wl_buffer of that shape over a memfd of ours, made once."""
        key = (width, height, stride, format_)
        if key not in self.buffers:
            memory = os.memfd_create("screencopy")
            os.ftruncate(memory, stride * height)
            pool, buffer = self.new_id(), self.new_id()
            self.send(self.shm, 0, struct.pack("<Ii", pool, stride * height), [memory])  # create_pool
            self.send(pool, 0, struct.pack("<IiiiiI", buffer, 0, width, height, stride, format_))
            self.send(pool, 1, b"")  # destroy
            self.buffers[key] = (buffer, memory)
        return self.buffers[key]

    def handle_event(self, object_id, opcode, body):
        if self.frame is None or object_id != self.frame["id"]:
            return
        if opcode == 0:  # buffer: format, width, height, stride
            format_, width, height, stride = struct.unpack("<IIII", body)
            self.frame.update(shape=(width, height, stride, format_))
            self.frame["memory"] = self.buffer(width, height, stride, format_)
            self.send(object_id, 0, struct.pack("<I", self.frame["memory"][0]))  # copy
        elif opcode == 2:  # ready
            self.frame["ready"] = True
        elif opcode == 3:  # failed
            self.frame["failed"] = True

    def rgb(self, rect):
        """Raw RGB of the region (x, y, width, height) in the output's
        units, at the output's pixels; b"" when the copy failed."""
        frame_id = self.new_id()
        self.frame = {"id": frame_id}
        self.send(self.manager, 1, struct.pack("<IiIiiii", frame_id, 0, self.output, *rect))
        self.dispatch_until(lambda: self.frame.get("ready") or self.frame.get("failed"))
        self.send(frame_id, 1, b"")  # destroy
        frame, self.frame = self.frame, None
        if frame.get("failed"):
            return b""
        width, height, stride, _ = frame["shape"]
        data = os.pread(frame["memory"][1], stride * height, 0)
        rows = b"".join(data[row * stride:row * stride + width * 4] for row in range(height))
        # XRGB8888 and ARGB8888 are B, G, R, X in memory.
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = rows[2::4], rows[1::4], rows[0::4]
        return bytes(rgb)


# --- A compositor that never configures a window ------------------------------

class SilentCompositor:
    """A stand-in compositor on a socket of its own, in a thread: it offers
    the globals a window needs and answers round trips, but never
    configures a surface, as a compositor that has stopped working would
    not. Every other request is taken and left unanswered. Without
    server_decorations it offers no xdg-decoration, so that the window draws
    its own frame through libdecor; without answers_round_trips it answers
    nothing at all."""

    def __init__(self, server_decorations=True, answers_round_trips=True):
        self.answers_round_trips = answers_round_trips
        self.globals = [("wl_compositor", 4), ("wl_subcompositor", 1), ("wl_shm", 1), ("xdg_wm_base", 1)]
        if server_decorations:
            self.globals.append(("zxdg_decoration_manager_v1", 1))
        self.runtime_dir = tempfile.mkdtemp(prefix="egaview-silent-")
        self.display = "wayland-silent"
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(os.path.join(self.runtime_dir, self.display))
        self.listener.listen()
        self.stopping = False
        self.registries = set()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def environment(self, base=None):
        environment = dict(os.environ if base is None else base)
        environment.pop("DISPLAY", None)
        environment.update(XDG_RUNTIME_DIR=self.runtime_dir, WAYLAND_DISPLAY=self.display)
        return environment

    @staticmethod
    def event(object_id, opcode, arguments):
        return struct.pack("<II", object_id, (8 + len(arguments)) << 16 | opcode) + arguments

    def answer(self, object_id, opcode, body):
        if not self.answers_round_trips:
            return b""
        if object_id in self.registries and opcode == 0:  # bind: wl_shm tells its formats
            name, length = struct.unpack_from("<II", body)
            new_id, = struct.unpack_from("<I", body, len(body) - 4)
            if self.globals[name - 1][0] == "wl_shm":
                return b"".join(self.event(new_id, 0, struct.pack("<I", format_)) for format_ in (0, 1))
        if object_id != 1:
            return b""
        new_id, = struct.unpack_from("<I", body)
        if opcode == 0:  # sync: the callback's done, and its id free again
            return self.event(new_id, 0, struct.pack("<I", 0)) + self.event(1, 1, struct.pack("<I", new_id))
        self.registries.add(new_id)
        return b"".join(self.event(new_id, 0, struct.pack("<I", name) + WireClient.string(interface)
                                   + struct.pack("<I", version))
                        for name, (interface, version) in enumerate(self.globals, start=1))

    def serve(self):
        clients = {}
        while not self.stopping:
            readable, _, _ = select.select([self.listener, *clients], [], [], 0.1)
            for ready in readable:
                if ready is self.listener:
                    clients[self.listener.accept()[0]] = b""
                    continue
                data, ancillary, _, _ = ready.recvmsg(1 << 16, socket.CMSG_SPACE(28 * 4))
                for _, _, fds in ancillary:
                    for fd in array.array("i", fds[:len(fds) - len(fds) % 4]):
                        os.close(fd)
                if not data:
                    ready.close()
                    del clients[ready]
                    continue
                received = clients[ready] + data
                while len(received) >= 8:
                    object_id, size_opcode = struct.unpack_from("<II", received)
                    size = size_opcode >> 16
                    if len(received) < size:
                        break
                    reply = self.answer(object_id, size_opcode & 0xFFFF, received[8:size])
                    if reply:
                        ready.sendall(reply)
                    received = received[size:]
                clients[ready] = received
        for client in clients:
            client.close()

    def stop(self):
        self.stopping = True
        self.thread.join()
        self.listener.close()
        shutil.rmtree(self.runtime_dir, ignore_errors=True)
