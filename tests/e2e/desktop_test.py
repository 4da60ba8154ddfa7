#!/usr/bin/env python3
"""The desktop files as the desktop's own tools see them: installed into a
DESTDIR, each checked by its validator (desktop-file-validate, appstreamcli,
xmllint); the file type known to GIO, mimetype and xdg-mime once
update-mime-database has read it, without taking over the ARC archives made
by arc that share its name; the menu entry started by gtk-launch on paths
that DOS would have refused; the thumbnailer run as GNOME's thumbnail
library runs it and by XFCE's tumbler service; the icon's SVG rendered by
librsvg equal to its PNGs and to the viewer's window icon; the bash
completions in bash; and the Debian package that cpack makes, checked by
lintian.

Usage: desktop_test.py --build-dir DIR
"""

import configparser
import gzip
import hashlib
import os
import random
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest
import urllib.parse

import viewer_runs
from viewer_runs import archive, record

BUILD_DIR = viewer_runs.parse_build_dir()
MIME_TYPE = "image/x-ega-picture-archive"
LIMIT_S = 120

DESKTOP_FILES = {
    "desktop": "share/applications/egaview.desktop",
    "mime": "share/mime/packages/egaview.xml",
    "thumbnailer": "share/thumbnailers/egaview.thumbnailer",
    "metainfo": "share/metainfo/io.github.egaview.egaview.metainfo.xml",
    "svg": "share/icons/hicolor/scalable/apps/egaview.svg",
    "png48": "share/icons/hicolor/48x48/apps/egaview.png",
    "png256": "share/icons/hicolor/256x256/apps/egaview.png",
    "egaview completion": "share/bash-completion/completions/egaview",
    "egaarc completion": "share/bash-completion/completions/egaarc",
}


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, timeout=LIMIT_S, **options)


def image_size(path):
    return tuple(int(n) for n in run(["identify", "-format", "%w %h", path], check=True).stdout.split())

# How each desktop asks for a file's type: GIO itself (file managers of GTK),
# xdg-mime on GNOME (which asks GIO) and xdg-mime on a desktop it does not
# know or on XFCE (which ask mimetype, of libfile-mimeinfo-perl).
FILE_TYPE_CLIENTS = [
    ("gio info", ["gio", "info", "-a", "standard::content-type"], ""),
    ("mimetype", ["mimetype", "--brief"], ""),
    ("xdg-mime on GNOME", ["xdg-mime", "query", "filetype"], "GNOME"),
    ("xdg-mime on XFCE", ["xdg-mime", "query", "filetype"], "XFCE"),
    ("xdg-mime on sway", ["xdg-mime", "query", "filetype"], "sway"),
]

# The packing methods of ARC archives, by the byte after the marker byte 26.
ARC_METHODS = {"stored": 2, "squeezed": 4, "crunched": 8, "squashed": 9}


def make_arc_archives(directory):
    """ARC archives made by Debian's arc, one per packing method, each named
    METHOD.arc in directory; the method each holds is checked, since arc
    picks the method from the data."""
    contents = {
        "stored": ("s", b"hi\n"),
        # Random bytes of 16 values: Huffman coding beats LZW.
        "squeezed": ("", bytes(random.Random(24).choices(range(16), k=3000))),
        "crunched": ("", b"the picture archive shows pictures " * 200),
        "squashed": ("q", b"the picture archive shows pictures " * 200),
    }
    archives = {}
    for method, (option, data) in contents.items():
        member = os.path.join(directory, f"{method}.txt")
        with open(member, "wb") as file:
            file.write(data)
        name = f"{method}.arc"
        made = run(["arc", "a" + option, name, os.path.basename(member)], cwd=directory)
        assert made.returncode == 0, made.stdout + made.stderr
        os.remove(member)
        with open(os.path.join(directory, name), "rb") as file:
            assert file.read(2) == bytes([26, ARC_METHODS[method]]), f"arc did not make a {method} archive"
        archives[name] = method
    return archives


def without_session(**variables):
    """The environment of a desktop session of its own: no other session's
    bus or desktop names, then the variables given."""
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("DBUS_SESSION_BUS_ADDRESS", "DESKTOP_SESSION", "XDG_CURRENT_DESKTOP",
                                   "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID")}
    environment.update(variables)
    return environment


def rgb_pixels(path):
    """The image's pixels as 8-bit RGB bytes, row by row (ImageMagick)."""
    return subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True,
                          timeout=LIMIT_S).stdout


def run_bytes(command, environment):
    return subprocess.run(command, capture_output=True, timeout=LIMIT_S, env=environment).stdout


def window_picture(rgb, width=640, height=480):
    """A 320 x 200 picture as the window shows it at its first size, 4:3
    filling it: pixel (c, r) shows pixel (c * 320 // width, r * 200 // height)."""
    rows = []
    for r in range(height):
        y = r * 200 // height
        rows.append(b"".join(rgb[3 * (y * 320 + c * 320 // width):3 * (y * 320 + c * 320 // width) + 3]
                             for c in range(width)))
    return b"".join(rows)


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="egaview-desktop-")
        cls.destdir = os.path.join(cls.work, "destdir")
        installed = run(["cmake", "--install", BUILD_DIR, "--prefix", "/usr"],
                        env=dict(os.environ, DESTDIR=cls.destdir))
        assert installed.returncode == 0, installed.stderr
        cls.usr = os.path.join(cls.destdir, "usr")
        cls.archive_path = os.path.join(cls.work, "pictures.arc")
        shutil.copyfile(os.path.join(BUILD_DIR, "demo.arc"), cls.archive_path)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def installed(self, name):
        return os.path.join(self.usr, DESKTOP_FILES[name])

    def desktop_entry(self, name, group):
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(self.installed(name))
        return parser[group]

    def test_every_desktop_file_is_installed(self):
        for name, path in DESKTOP_FILES.items():
            self.assertTrue(os.path.isfile(os.path.join(self.usr, path)), name)

    def test_the_validators_accept_every_file(self):
        for command in (["desktop-file-validate", self.installed("desktop")],
                        ["appstreamcli", "validate", "--no-net", "--pedantic", self.installed("metainfo")],
                        ["xmllint", "--noout", self.installed("mime")],
                        ["xmllint", "--noout", self.installed("metainfo")],
                        ["xmllint", "--noout", self.installed("svg")]):
            result = run(command)
            self.assertEqual(result.returncode, 0, f"{command}: {result.stdout}{result.stderr}")
            if command[0] != "appstreamcli":
                self.assertEqual(result.stdout + result.stderr, "", command)

    def test_the_menu_entry_opens_archives_in_the_viewer(self):
        entry = self.desktop_entry("desktop", "Desktop Entry")
        self.assertEqual(entry["Exec"], "egaview --path %f")
        self.assertEqual(entry["Terminal"], "false")
        self.assertEqual(entry["Icon"], "egaview")
        self.assertEqual(entry["Categories"], "Graphics;Viewer;")
        self.assertEqual(entry["MimeType"], MIME_TYPE + ";")

    def test_every_client_knows_the_archives_and_still_knows_arc_archives(self):
        data_home = os.path.join(self.work, "data")
        shutil.copytree(os.path.join(self.usr, "share/mime/packages"), os.path.join(data_home, "mime/packages"))
        updated = run(["update-mime-database", os.path.join(data_home, "mime")])
        self.assertEqual(updated.returncode, 0, updated.stderr)
        names = os.path.join(self.work, "names")
        os.makedirs(names, exist_ok=True)
        ours = {"pictures.arc": archive([record(3, 8, 2, b"\x44\x04\x99\x00")]),
                "SHOUTED.ARC": archive([record(3, 8, 2, b"\x44\x04\x99\x00")])}
        with open(os.path.join(BUILD_DIR, "demo.arc"), "rb") as demo:
            ours["demo.arc"] = demo.read()
        for name, contents in ours.items():
            with open(os.path.join(names, name), "wb") as file:
                file.write(contents)
        arc_archives = make_arc_archives(names)
        before = os.path.join(self.work, "no-data")
        for client, command, desktop in FILE_TYPE_CLIENTS:
            for installed in (False, True):
                environment = without_session(XDG_DATA_HOME=data_home if installed else before,
                                              XDG_DATA_DIRS="/usr/share", XDG_CURRENT_DESKTOP=desktop)
                for name in list(ours) + list(arc_archives):
                    path = os.path.join(names, name)
                    queried = run(command + [path], env=environment)
                    found = queried.stdout.strip().rsplit(" ", 1)[-1]
                    case = f"{client}, {'after' if installed else 'before'} the install, {name}: {queried.stderr}"
                    if name in arc_archives:
                        self.assertEqual(found, "application/x-arc", case)
                    elif installed:
                        self.assertEqual(found, MIME_TYPE, case)
                    else:
                        self.assertNotEqual(found, MIME_TYPE, case)

    def test_the_thumbnailer_runs_as_a_file_manager_runs_it(self):
        entry = self.desktop_entry("thumbnailer", "Thumbnailer Entry")
        self.assertIn(MIME_TYPE + ";", entry["MimeType"])
        path = dict(os.environ, PATH=os.path.join(self.usr, "bin") + os.pathsep + os.environ["PATH"])
        self.assertIsNotNone(shutil.which(entry["TryExec"], path=path["PATH"]))
        for size, expected in ((128, (128, 96)), (256, (256, 192)), (512, (512, 384))):
            output = os.path.join(self.work, f"thumbnail-{size}.png")
            # As GNOME's thumbnail factory does: split the line as a shell
            # would, then put the file names and the size for the fields.
            fields = {"%i": self.archive_path, "%o": output, "%s": str(size), "%u": "file://" + self.archive_path}
            command = [fields.get(argument, argument) for argument in shlex.split(entry["Exec"])]
            result = run(command, env=path)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(image_size(output), expected)
            pixels = rgb_pixels(output)
            colours = {pixels[i:i + 3] for i in range(0, len(pixels), 3)}
            self.assertGreater(len(colours), 16, "a smoothed picture, not a blank or an EGA image")
        # A file of another format leaves no thumbnail.
        other = os.path.join(self.work, "other.arc")
        with open(other, "wb") as file:
            file.write(b"\x1a\x08README.TXT\x00" + bytes(40))
        output = os.path.join(self.work, "other.png")
        result = run(["egaarc", "thumbnail", other, output, "--size", "128"], env=path)
        self.assertEqual(result.returncode, 1)
        self.assertFalse(os.path.exists(output))

    def test_tumbler_makes_normal_and_large_thumbnails(self):
        """XFCE's thumbnail service, on a session bus of its own, runs the
        installed thumbnailer entry; it makes the output file itself and
        reads the image back through its own descriptor."""
        cache = os.path.join(self.work, "tumbler-cache")
        uri = "file://" + urllib.parse.quote(self.archive_path)
        environment = without_session(XDG_CACHE_HOME=cache,
                                      XDG_DATA_DIRS=os.path.join(self.usr, "share") + ":/usr/share",
                                      PATH=os.path.join(self.usr, "bin") + os.pathsep + os.environ["PATH"])
        # One request at a time: tumbler drops one of two requests for the
        # same file made at once.
        script = """
            for flavor in normal large; do
              gdbus call --session --dest org.freedesktop.thumbnails.Thumbnailer1 \\
                --object-path /org/freedesktop/thumbnails/Thumbnailer1 \\
                --method org.freedesktop.thumbnails.Thumbnailer1.Queue \\
                "['$1']" "['$2']" "$flavor" default 0 || exit 1
              tries=0
              until [ -s "$XDG_CACHE_HOME/thumbnails/$flavor/$3.png" ]; do
                tries=$((tries + 1)); [ $tries -le 1200 ] || exit 2
                sleep 0.1
              done
            done"""
        name = hashlib.md5(uri.encode()).hexdigest()
        result = run(["dbus-run-session", "--", "sh", "-c", script, "sh", uri, MIME_TYPE, name], env=environment)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        for flavor, size in (("normal", 128), ("large", 256)):
            made = os.path.join(cache, "thumbnails", flavor, name + ".png")
            self.assertEqual(image_size(made), (size, size * 3 // 4), flavor)
            expected = os.path.join(self.work, f"expected-{size}.png")
            run(["egaarc", "thumbnail", self.archive_path, expected, "--size", str(size)], check=True,
                env=environment)
            self.assertEqual(rgb_pixels(made), rgb_pixels(expected), flavor)

    def test_the_icon_is_the_same_in_svg_png_and_the_window(self):
        for size, name in ((48, "png48"), (256, "png256")):
            self.assertEqual(image_size(self.installed(name)), (size, size))
            rendered = os.path.join(self.work, f"rendered-{size}.png")
            run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o", rendered, self.installed("svg")],
                check=True)
            self.assertEqual(rgb_pixels(rendered), rgb_pixels(self.installed(name)), f"SVG against {size} px")

        x_server = viewer_runs.XServer()
        self.addCleanup(x_server.stop)
        home = os.path.join(self.work, "home")
        os.makedirs(home, exist_ok=True)
        # Started as a desktop starts it: no terminal, no input.
        viewer = subprocess.Popen([os.path.join(self.usr, "bin/egaview"), self.archive_path],
                                  env=x_server.environment(home), stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: viewer.poll() is None and viewer.kill())
        window = x_server.find_window("egaview")
        # 32c: the icon as numbers, not drawn as text.
        icon = run(["xprop", "-id", str(window), "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"],
                   env=dict(os.environ, DISPLAY=x_server.display))
        values = [int(value) for value in icon.stdout.split("=", 1)[1].replace(",", " ").split()]
        self.assertEqual(values[:2], [48, 48], icon.stdout[:200])
        window_rgb = b"".join(bytes([(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF]) for argb in values[2:])
        self.assertEqual(window_rgb, rgb_pixels(self.installed("png48")))
        x_server.close_window(window)
        self.assertEqual(viewer.wait(timeout=LIMIT_S), 0)

    def test_started_from_the_desktop_a_report_shows_in_the_window(self):
        """With no terminal and no input, the missing-file report is drawn in
        the window, which waits for a key there."""
        x_server = viewer_runs.XServer()
        self.addCleanup(x_server.stop)
        home = os.path.join(self.work, "home")
        os.makedirs(home, exist_ok=True)
        environment = x_server.environment(home)
        viewer = subprocess.Popen([os.path.join(self.usr, "bin/egaview"), os.path.join(self.work, "gone.arc")],
                                  env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: viewer.poll() is None and viewer.kill())
        window = x_server.find_window("egaview")
        x_display = dict(os.environ, DISPLAY=x_server.display)
        deadline = time.monotonic() + LIMIT_S
        while True:
            shot = subprocess.run(["import", "-silent", "-window", str(window), "-depth", "8", "rgb:-"],
                                  capture_output=True, env=x_display, timeout=LIMIT_S).stdout
            # White text on black: the report's lines.
            if b"\xff\xff\xff" in shot:
                break
            self.assertLess(time.monotonic(), deadline, "no text appeared in the window")
            time.sleep(0.05)
        self.assertIsNone(viewer.poll(), "the report waits for a key")
        run(["xdotool", "windowfocus", "--sync", str(window), "key", "space"], env=x_display)
        output, _ = viewer.communicate(timeout=LIMIT_S)
        self.assertEqual(viewer.returncode, 1)
        self.assertIn(b"] does not exist.\nPress any key to continue . . . \n", output)

    def test_the_menu_entry_opens_any_path_a_file_manager_hands_over(self):
        """gtk-launch of the installed entry, as a file manager opens a file:
        no terminal, no input; the path goes over as it is."""
        x_server = viewer_runs.XServer()
        self.addCleanup(x_server.stop)
        home = os.path.join(self.work, "home")
        os.makedirs(home, exist_ok=True)
        # egaview first in PATH: the installed viewer, its arguments and
        # exit status kept, since gtk-launch does not wait for it.
        wrapper = os.path.join(self.work, "wrapper")
        os.makedirs(wrapper, exist_ok=True)
        kept = os.path.join(self.work, "kept")
        with open(os.path.join(wrapper, "egaview"), "w") as script:
            script.write(f"#!/bin/sh\nprintf '%s\\n' \"$@\" > {shlex.quote(kept)}.arguments\n"
                         f"{shlex.quote(os.path.join(self.usr, 'bin/egaview'))} \"$@\"\n"
                         f"echo $? > {shlex.quote(kept)}.status\n")
        os.chmod(os.path.join(wrapper, "egaview"), 0o755)
        environment = dict(x_server.environment(home), XDG_DATA_DIRS=os.path.join(self.usr, "share") + ":/usr/share",
                           PATH=wrapper + os.pathsep + os.path.join(self.usr, "bin") + os.pathsep + os.environ["PATH"])
        x_display = dict(os.environ, DISPLAY=x_server.display)
        expected = window_picture(self.first_picture_rgb())
        long_folder = os.path.join(self.work, "paths")
        while len(long_folder) < 250:
            long_folder = os.path.join(long_folder, "Ordner mit langem Namen")
        long_path = os.path.join(long_folder, "x" * (300 - len(long_folder) - 5) + ".arc")
        self.assertEqual(len(long_path), 300)
        for path in (os.path.join(self.work, "paths", "Meine Bilder", "Urlaub am Strand.arc"),
                     os.path.join(self.work, "paths", "Sammlung [1991]", "demo.arc"),
                     os.path.join(self.work, "paths", "Bilder, alt", "eins,zwei.arc"),
                     os.path.join(self.work, "paths", "Größe ärger café.arc"),
                     os.path.join(self.work, "paths", "it's \"50%\" off; $HOME `x` +=<>|*?.arc"),
                     long_path):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            shutil.copyfile(self.archive_path, path)
            for suffix in (".arguments", ".status"):
                if os.path.exists(kept + suffix):
                    os.remove(kept + suffix)
            # Nothing of the test's: the viewer keeps what it inherits open.
            launched = subprocess.run(["gtk-launch", "egaview", path], env=environment, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=LIMIT_S)
            self.assertEqual(launched.returncode, 0, path)
            window = x_server.find_window("^egaview - ")
            deadline = time.monotonic() + LIMIT_S
            while True:
                shot = run_bytes(["import", "-silent", "-window", str(window), "-depth", "8", "rgb:-"], x_display)
                if shot == expected:
                    break
                self.assertLess(time.monotonic(), deadline, f"the picture did not appear for {path}")
                time.sleep(0.05)
            run(["xdotool", "windowfocus", "--sync", str(window), "key", "Escape"], env=x_display)
            while not os.path.exists(kept + ".status"):
                self.assertLess(time.monotonic(), deadline, f"the viewer did not end for {path}")
                time.sleep(0.05)
            time.sleep(0.1)
            with open(kept + ".status") as status:
                self.assertEqual(status.read().strip(), "0", path)
            with open(kept + ".arguments", encoding="utf-8", errors="surrogateescape") as arguments:
                self.assertEqual(arguments.read(), f"--path\n{path}\n")

    def first_picture_rgb(self):
        """The demo archive's first picture, 320 x 200 RGB, as egaarc exports it."""
        exported = os.path.join(self.work, "exported")
        run(["egaarc", "export", self.archive_path, "-o", exported, "1"], check=True,
            env=dict(os.environ, PATH=os.path.join(self.usr, "bin") + os.pathsep + os.environ["PATH"]))
        return rgb_pixels(os.path.join(exported, "pictures-0001.png"))

    def complete(self, program, line, directory):
        """What bash offers for the last word of line, with bash-completion
        loaded and the installed completion of program."""
        words = shlex.split(line) + ([""] if line.endswith(" ") else [])
        script = (f"source /usr/share/bash-completion/bash_completion\n"
                  f"source {shlex.quote(self.installed(program + ' completion'))}\n"
                  f"COMP_WORDS=({' '.join(shlex.quote(word) for word in words)})\n"
                  f"COMP_CWORD={len(words) - 1}\nCOMP_LINE={shlex.quote(line)}\nCOMP_POINT=${{#COMP_LINE}}\n"
                  f"_{program} {program} {shlex.quote(words[-1])} {shlex.quote(words[-2])}\n"
                  "printf '%s\\n' \"${COMPREPLY[@]}\"\n")
        environment = dict(os.environ, PATH=os.path.join(self.usr, "bin") + os.pathsep + os.environ["PATH"])
        result = run(["bash", "--norc", "--noprofile", "-c", script], cwd=directory, env=environment)
        self.assertEqual(result.returncode, 0, result.stderr)
        return sorted(filter(None, result.stdout.split("\n")))

    def test_bash_completes_commands_options_and_file_names(self):
        directory = os.path.join(self.work, "completion")
        os.makedirs(os.path.join(directory, "folder"), exist_ok=True)
        for name in ("one.arc", "TWO.ARC", "three.Arc", "four.aRc", "image.png", "shot.Png", "notes.txt"):
            open(os.path.join(directory, name), "w").close()
        cases = [
            ("egaview ", ["TWO.ARC", "folder", "four.aRc", "one.arc", "three.Arc"]),
            ("egaview --", ["--help", "--path", "--terminal", "--version", "--window"]),
            ("egaview --window ", ["TWO.ARC", "folder", "four.aRc", "one.arc", "three.Arc"]),
            ("egaarc ", ["--help", "--version", "check", "export", "list", "pack", "sheet", "thumbnail"]),
            ("egaarc th", ["thumbnail"]),
            ("egaarc thumbnail --", ["--help", "--in-place", "--picture", "--size"]),
            ("egaarc thumbnail ", ["TWO.ARC", "folder", "four.aRc", "one.arc", "three.Arc"]),
            ("egaarc thumbnail one.arc ", ["folder", "image.png", "shot.Png"]),
            ("egaarc thumbnail --size 64 one.arc ", ["folder", "image.png", "shot.Png"]),
            ("egaarc pack new.arc ", ["folder", "image.png", "shot.Png"]),
            ("egaarc pack --", ["--dither", "--force", "--help", "--nearest"]),
            ("egaarc export one.arc -o ", ["folder"]),
            ("egaarc list ", ["TWO.ARC", "folder", "four.aRc", "one.arc", "three.Arc"]),
            ("egaarc check -r one.arc ", ["TWO.ARC", "folder", "four.aRc", "one.arc", "three.Arc"]),
            ("egaarc export one.arc 1-3 ", ["TWO.ARC", "folder", "four.aRc", "one.arc", "three.Arc"]),
            ("egaarc sheet one.arc --pictures ", []),
            ("egaarc sheet --page 2 one.arc -o ", ["folder", "image.png", "shot.Png"]),
        ]
        for line, expected in cases:
            program = line.split()[0]
            offered = self.complete(program, line, directory)
            if line == "egaarc ":
                # Other commands may come; these must be there.
                self.assertLessEqual(set(expected), set(offered), line)
            else:
                self.assertEqual(offered, expected, line)


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="egaview-deb-")
        made = run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-B", cls.work])
        assert made.returncode == 0, made.stdout + made.stderr
        packages = [name for name in os.listdir(cls.work) if name.endswith(".deb")]
        assert len(packages) == 1, packages
        cls.package = os.path.join(cls.work, packages[0])
        cls.unpacked = os.path.join(cls.work, "unpacked")
        run(["dpkg-deb", "-x", cls.package, cls.unpacked], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def field(self, name):
        return run(["dpkg-deb", "-f", self.package, name], check=True).stdout.strip()

    def test_lintian_finds_no_error(self):
        result = run(["lintian", "--no-tag-display-limit", self.package])
        tags = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual([tag for tag in tags if tag.startswith("E:")], [], result.stdout)
        self.assertIn(result.returncode, (0, 1), result.stderr)

    def test_dependencies_come_from_the_libraries_linked(self):
        depends = self.field("Depends")
        for library in ("libxcb1", "libxcb-shm0", "libxkbcommon-x11-0", "libwayland-client0", "libdecor-0-0",
                        "libpng16-16", "libc6", "libstdc++6"):
            self.assertIn(library, depends)

    def test_the_package_holds_the_licence_the_manuals_and_a_changelog(self):
        doc = os.path.join(self.unpacked, "usr/share/doc/egaview")
        with open(os.path.join(viewer_runs.__file__.rsplit("/tests/", 1)[0], "LICENSE"), "rb") as licence:
            with open(os.path.join(doc, "copyright"), "rb") as copyright_file:
                self.assertEqual(copyright_file.read(), licence.read())
        with gzip.open(os.path.join(doc, "changelog.gz"), "rt") as changelog:
            self.assertTrue(changelog.readline().startswith(f"egaview ({self.field('Version')}) "))
        for page in ("egaview.1.gz", "egaarc.1.gz"):
            with gzip.open(os.path.join(self.unpacked, "usr/share/man/man1", page), "rt") as manual:
                self.assertTrue(manual.readline().startswith(".TH"), page)
        self.assertGreater(len(self.field("Description").splitlines()), 3, "an extended description")


if __name__ == "__main__":
    unittest.main()
