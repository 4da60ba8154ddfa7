"""KWin on its virtual backend, a desktop of our own: a copy of kwin_wayland
without the capability the packaged binary carries (exec fails where the
bounding set lacks it), a session bus of its own, screenshots through its
ScreenShot2 D-Bus service, windows listed and closed by KWin scripts, and
keys through org_kde_kwin_fake_input, which KWin offers only to clients of
its own user.

Run as the user KWin runs as (the checks run as nobody). Needs python3-dbus.
Not a test itself; scripts/check-compositors imports it.
"""

import json
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time

import dbus

from wayland_session import START_LIMIT_S, WireClient

# A script's lines in KWin's log start with this mark.
MARK = "egaview-check"

LIST_SCRIPT = """
for (const c of workspace.clientList()) {
  const g = c.bufferGeometry;
  console.info("%s", JSON.stringify({app_id: c.resourceClass, title: c.caption, pid: c.pid,
                                     fullscreen: c.fullScreen, rect: [g.x, g.y, g.width, g.height]}));
}
console.info("%s end");
""" % (MARK, MARK)

CLOSE_SCRIPT = """
for (const c of workspace.clientList()) if (c.resourceClass == "%s") c.closeWindow();
"""

# QImage::Format_ARGB32_Premultiplied: B, G, R, A in memory.
QIMAGE_ARGB32_PREMULTIPLIED = 6


def version():
    """The package's, since the packaged binary does not run here."""
    result = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "kwin-wayland"], capture_output=True,
                            text=True)
    return f"KWin {result.stdout.strip()}"


class KWin:
    """kwin_wayland --virtual at width x height device pixels and scale
    (its --width and --height are in units of the scale)."""

    def __init__(self, width=1920, height=1200, scale=1.0):
        self.width_px, self.height_px, self.scale = width, height, scale
        self.parent = tempfile.mkdtemp(prefix="egaview-kwin-")
        self.runtime_dir = os.path.join(self.parent, "runtime")
        os.mkdir(self.runtime_dir, 0o700)
        self.display = "wayland-egaview"
        binary = os.path.join(self.parent, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), binary)
        self.bus_file = os.path.join(self.parent, "bus")
        self.pid_file = os.path.join(self.parent, "pid")
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.runtime_dir,
                       "XDG_RUNTIME_DIR": self.runtime_dir, "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1",
                       "KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1", "QT_LOGGING_RULES": "kwin_scripting=true"}
        command = (f'echo "$DBUS_SESSION_BUS_ADDRESS" > {self.bus_file}; echo $$ > {self.pid_file}; '
                   f'exec {binary} --virtual --width {round(width / scale)} --height {round(height / scale)} --scale {scale} '
                   f'--no-lockscreen --socket {self.display}')
        self.log = open(os.path.join(self.parent, "kwin.log"), "w+")
        self.process = subprocess.Popen(["dbus-run-session", "--", "sh", "-c", command], env=environment,
                                        stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        try:
            self.wait_until_ready()
        except BaseException:
            self.stop()
            raise

    def wait_until_ready(self):
        deadline = time.monotonic() + START_LIMIT_S
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise AssertionError(f"KWin ended with status {self.process.returncode}: {self.log_text()}")
            if os.path.exists(os.path.join(self.runtime_dir, self.display)) and os.path.exists(self.bus_file):
                self.bus = dbus.bus.BusConnection(open(self.bus_file).read().strip())
                if self.bus.name_has_owner("org.kde.KWin"):
                    self.kwin_pid = int(open(self.pid_file).read())
                    return
            time.sleep(0.1)
        raise AssertionError("KWin did not start")

    def log_text(self):
        self.log.seek(0)
        return self.log.read()

    def environment(self, base=None):
        environment = dict(os.environ if base is None else base)
        environment.pop("DISPLAY", None)
        environment.update(XDG_RUNTIME_DIR=self.runtime_dir, WAYLAND_DISPLAY=self.display)
        return environment

    def run_script(self, text):
        path = os.path.join(self.parent, f"script-{time.monotonic_ns()}.js")
        with open(path, "w") as file:
            file.write(text)
        scripting = dbus.Interface(self.bus.get_object("org.kde.KWin", "/Scripting"), "org.kde.kwin.Scripting")
        name = os.path.basename(path)
        number = scripting.get_dbus_method("loadScript")(path, name, signature="ss")
        script = self.bus.get_object("org.kde.KWin", f"/{number}", introspect=False)
        dbus.Interface(script, "org.kde.kwin.Script").run()
        scripting.unloadScript(name)

    def windows(self):
        """{app_id: (title, (x, y, width, height) in device pixels, pid,
        fullscreen)}."""
        start = len(self.log_text())
        self.run_script(LIST_SCRIPT)
        deadline = time.monotonic() + START_LIMIT_S
        while f"{MARK} end" not in self.log_text()[start:]:
            if time.monotonic() > deadline:
                raise AssertionError("the KWin script printed nothing")
            time.sleep(0.02)
        found = {}
        for line in self.log_text()[start:].splitlines():
            if f"{MARK} {{" in line:
                window = json.loads(line.split(f"{MARK} ", 1)[1])
                rect = tuple(round(value * self.scale) for value in window["rect"])
                found[window["app_id"]] = (window["title"], rect, window["pid"], window["fullscreen"])
        return found

    def close_window(self, app_id):
        """As the user closes it: KWin asks the window to close."""
        self.run_script(CLOSE_SCRIPT % app_id)

    def screenshot(self):
        """(width, height, raw RGB) of the whole output at device pixels."""
        screenshot = dbus.Interface(self.bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"),
                                    "org.kde.KWin.ScreenShot2")
        read_end, write_end = os.pipe()
        try:
            shape = screenshot.CaptureArea(0, 0, dbus.UInt32(round(self.width_px / self.scale)),
                                           dbus.UInt32(round(self.height_px / self.scale)),
                                           {"native-resolution": True}, dbus.types.UnixFd(write_end))
        finally:
            os.close(write_end)
        with os.fdopen(read_end, "rb") as pipe:
            data = pipe.read()
        width, height, stride = int(shape["width"]), int(shape["height"]), int(shape["stride"])
        if int(shape["format"]) != QIMAGE_ARGB32_PREMULTIPLIED:
            raise AssertionError(f"a screenshot in QImage format {shape['format']}")
        rows = b"".join(data[row * stride:row * stride + width * 4] for row in range(height))
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = rows[2::4], rows[1::4], rows[0::4]
        return width, height, bytes(rgb)

    def keyboard(self):
        return FakeInput(self)

    def kill(self):
        """The compositor ends at once, as a crash would end it."""
        os.kill(self.kwin_pid, signal.SIGKILL)

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
        self.process.wait()
        self.log.close()
        shutil.rmtree(self.parent, ignore_errors=True)


class FakeInput(WireClient):
    """Keys as KWin's own input: org_kde_kwin_fake_input's keyboard_key
    with evdev key codes; KWin keeps the modifiers' state itself."""

    def __init__(self, kwin):
        super().__init__(kwin)
        self.input = self.bind("org_kde_kwin_fake_input", 4)
        self.send(self.input, 0, self.string("egaview-check") + self.string("keys for the checks"))
        self.round_trip()

    def key(self, code, state):
        self.send(self.input, 10, struct.pack("<II", code, state))
