"""GNOME Shell on its headless backend with one virtual monitor, a desktop
of our own: a session bus and a system bus of its own (it asks UPower on
the system one), its settings in a key file (no banners over the windows;
fractional scales allowed), keys through mutter's RemoteDesktop service and
screenshots through the shell's Screenshot service, which answers the
owner of org.gnome.Screenshot.

Run as the user the shell runs as, with /run/systemd hidden (else the shell
wants logind); scripts/check-compositors does both. Needs python3-dbus.
Not a test itself; scripts/check-compositors imports it.
"""

import glob
import os
import shutil
import signal
import subprocess
import tempfile
import time

import dbus

from wayland_session import START_LIMIT_S

SETTINGS = """[org/gnome/desktop/notifications]
show-banners=false

[org/gnome/mutter]
experimental-features=['scale-monitor-framebuffer']
"""

LOGICAL_MONITORS_TEMPORARY = 1
# The shell's services the checks use; it is ready once all are on its bus.
SERVICES = ("org.gnome.Shell.Screenshot", "org.gnome.Mutter.DisplayConfig", "org.gnome.Mutter.RemoteDesktop")


def version():
    result = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "gnome-shell"], capture_output=True, text=True)
    return f"GNOME Shell {result.stdout.strip()}"


class GnomeShell:
    """gnome-shell --headless with a width x height virtual monitor at
    scale."""

    def __init__(self, width=1920, height=1200, scale=1.0):
        self.width_px, self.height_px, self.scale = width, height, scale
        # At a fractional scale the shell tells windows the scale rounded up
        # and shrinks what they draw: blended, whatever the window does.
        self.blends = scale != int(scale)
        self.parent = tempfile.mkdtemp(prefix="egaview-gnome-")
        self.runtime_dir = os.path.join(self.parent, "runtime")
        os.mkdir(self.runtime_dir, 0o700)
        settings = os.path.join(self.parent, "config", "glib-2.0", "settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "keyfile"), "w") as file:
            file.write(SETTINGS)
        system_bus = f"unix:path={self.parent}/system_bus_socket"
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.parent,
                       "XDG_RUNTIME_DIR": self.runtime_dir, "XDG_CONFIG_HOME": os.path.join(self.parent, "config"),
                       "GSETTINGS_BACKEND": "keyfile", "DBUS_SYSTEM_BUS_ADDRESS": system_bus}
        self.log = open(os.path.join(self.parent, "gnome-shell.log"), "w+")
        self.system_bus = subprocess.Popen(["dbus-daemon", "--session", f"--address={system_bus}", "--nofork"],
                                           env=environment, stdout=self.log, stderr=subprocess.STDOUT)
        self.bus_file = os.path.join(self.parent, "bus")
        self.pid_file = os.path.join(self.parent, "pid")
        command = (f'echo "$DBUS_SESSION_BUS_ADDRESS" > {self.bus_file}; echo $$ > {self.pid_file}; '
                   f'exec gnome-shell --headless --wayland --no-x11 --virtual-monitor {width}x{height}')
        self.process = subprocess.Popen(["dbus-run-session", "--", "sh", "-c", command], env=environment,
                                        stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        self.remote_desktop = None
        try:
            self.wait_until_ready()
            self.set_scale(scale)
            # The shell starts in its overview; Esc leaves it for the desktop.
            keys = self.keyboard()
            keys.key(KEY_ESC, 1)
            keys.key(KEY_ESC, 0)
            time.sleep(1)
        except BaseException:
            self.stop()
            raise

    def wait_until_ready(self):
        deadline = time.monotonic() + START_LIMIT_S
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise AssertionError(f"gnome-shell ended with status {self.process.returncode}: {self.log_text()}")
            displays = [path for path in glob.glob(os.path.join(self.runtime_dir, "wayland-*"))
                        if not path.endswith(".lock")]
            if displays and os.path.exists(self.bus_file):
                self.display = os.path.basename(displays[0])
                self.bus = dbus.bus.BusConnection(open(self.bus_file).read().strip())
                if all(self.bus.name_has_owner(name) for name in SERVICES):
                    self.shell_pid = int(open(self.pid_file).read())
                    self.bus.request_name("org.gnome.Screenshot")
                    return
            time.sleep(0.1)
        raise AssertionError("gnome-shell did not start")

    def set_scale(self, scale):
        config = dbus.Interface(self.bus.get_object("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig"),
                                "org.gnome.Mutter.DisplayConfig")
        serial, monitors, _, _ = config.GetCurrentState()
        (connector, _, _, _), modes, _ = monitors[0]
        mode = next(mode for mode in modes if mode[1] == self.width_px and mode[2] == self.height_px)
        config.ApplyMonitorsConfig(serial, LOGICAL_MONITORS_TEMPORARY,
                                   [(0, 0, dbus.Double(scale), dbus.UInt32(0), True,
                                     [(connector, mode[0], dbus.Dictionary({}, signature="sv"))])],
                                   dbus.Dictionary({}, signature="sv"))

    def log_text(self):
        self.log.seek(0)
        return self.log.read()

    def environment(self, base=None):
        environment = dict(os.environ if base is None else base)
        environment.pop("DISPLAY", None)
        environment.update(XDG_RUNTIME_DIR=self.runtime_dir, WAYLAND_DISPLAY=self.display)
        return environment

    def screenshot(self):
        """(width, height, raw RGB) of the whole monitor at device pixels."""
        path = os.path.join(self.parent, "screenshot.png")
        shell = dbus.Interface(self.bus.get_object("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot"),
                               "org.gnome.Shell.Screenshot")
        deadline = time.monotonic() + START_LIMIT_S
        while True:
            try:
                success, _ = shell.Screenshot(False, False, path)
                break
            except dbus.exceptions.DBusException:
                # The shell learns of the name's owner a moment after.
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)
        if not success:
            raise AssertionError("the shell took no screenshot")
        size = subprocess.run(["/usr/bin/identify", "-format", "%w %h", path], capture_output=True, text=True,
                              check=True).stdout.split()
        rgb = subprocess.run(["/usr/bin/convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                             check=True).stdout
        return int(size[0]), int(size[1]), rgb

    def keyboard(self):
        if self.remote_desktop is None:
            self.remote_desktop = RemoteDesktopKeyboard(self.bus)
        return self.remote_desktop

    def close_window(self, app_id):
        """As the user closes the focused window: Alt+F4."""
        keys = self.keyboard()
        keys.key(KEY_LEFTALT, 1)
        keys.key(KEY_F4, 1)
        keys.key(KEY_F4, 0)
        keys.key(KEY_LEFTALT, 0)

    def kill(self):
        os.kill(self.shell_pid, signal.SIGKILL)

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
        self.process.wait()
        self.system_bus.kill()
        self.system_bus.wait()
        self.log.close()
        shutil.rmtree(self.parent, ignore_errors=True)


KEY_ESC = 1
KEY_LEFTALT = 56
KEY_F4 = 62


class RemoteDesktopKeyboard:
    """Keys by evdev code through a RemoteDesktop session; the seat gets
    its keyboard at the first key, so a Shift goes first."""

    def __init__(self, bus):
        remote = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop"),
                                "org.gnome.Mutter.RemoteDesktop")
        self.session = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", remote.CreateSession()),
                                      "org.gnome.Mutter.RemoteDesktop.Session")
        self.session.Start()
        self.key(42, 1)
        self.key(42, 0)
        time.sleep(0.5)

    def key(self, code, state):
        self.session.NotifyKeyboardKeycode(dbus.UInt32(code), bool(state))

    def round_trip(self):
        """Each call returns once mutter has the key."""

    def close(self):
        """The session stays for the next run."""
