#!/usr/bin/env python3
"""The built egaarc: its commands on small archives, the viewer's broken ones
among them; exported images read back by ImageMagick's identify and convert
and by pngcheck, readers independent of the tool; a packed archive opened by
the built viewer; exit statuses, one-line errors and the progress line on a
terminal.

Usage: egaarc_test.py --build-dir DIR
"""

import json
import os
import pty
import re
import shlex
import shutil
import stat
import subprocess
import tempfile
import unittest

import viewer_runs
from viewer_runs import BANNER, WORKED_EXAMPLE, archive, raw_archive, record

BUILD_DIR = viewer_runs.parse_build_dir()
EGAARC = viewer_runs.program_command(BUILD_DIR, "egaarc")
EGAVIEW = viewer_runs.program_command(BUILD_DIR, "egaview")
IDENTIFY = "/usr/bin/identify"
CONVERT = "/usr/bin/convert"
PNGCHECK = shutil.which("pngcheck") or "/usr/bin/pngcheck"
OPTIPNG = shutil.which("optipng") or "/usr/bin/optipng"
RUN_LIMIT_S = 120

EGA_PALETTE = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
               0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]

# What check says after the problems of a damaged table.
REPAIR_HINT = "egaarc repair may recover the pictures from the records themselves"

# The worked example's picture: 8 x 2 colour codes.
WORKED_PIXELS = [4, 4, 4, 4, 4, 4, 9, 9, 1, 2, 2, 2, 2, 2, 15, 14]


def egaarc(*arguments, cwd=None, stderr=subprocess.PIPE):
    return subprocess.run([*EGAARC, *arguments], cwd=cwd, stdout=subprocess.PIPE, stderr=stderr,
                          stdin=subprocess.DEVNULL, timeout=RUN_LIMIT_S)


def rgb_pixels(png):
    """The image's pixels as 0xRRGGBB, by ImageMagick."""
    raw = subprocess.run([CONVERT, png, "-depth", "8", "rgb:-"], stdout=subprocess.PIPE, check=True).stdout
    return [int.from_bytes(raw[i:i + 3], "big") for i in range(0, len(raw), 3)]


def pngcheck_palette(png):
    """The PLTE entries as pngcheck prints them, after its verdict."""
    result = subprocess.run([PNGCHECK, "-p", png], stdout=subprocess.PIPE, text=True)
    entries = re.findall(r"= \(0x(..),0x(..),0x(..)\)", result.stdout)
    return result.returncode, result.stdout, [int(r + g + b, 16) for r, g, b in entries]


class Egaarc(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="egaarc-e2e-")
        self.addCleanup(shutil.rmtree, self.directory)

    def file(self, name, data):
        path = os.path.join(self.directory, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_help_version_and_usage_errors(self):
        self.assertEqual(egaarc("--help").returncode, 0)
        version = egaarc("--version")
        self.assertEqual(version.returncode, 0)
        self.assertRegex(version.stdout.decode(), r"^egaarc \d+\.\d+\.\d+\n$")
        for command in ("list", "check", "export", "sheet", "pack", "repair"):
            result = egaarc(command, "--help")
            self.assertEqual(result.returncode, 0, command)
            self.assertTrue(result.stdout.startswith(b"Usage: egaarc " + command.encode()), command)
        for arguments, message in [((), "egaarc: no command given (see egaarc --help)\n"),
                                   (("frob",), "egaarc: unknown command 'frob' (see egaarc --help)\n"),
                                   (("export", "x.arc", "--scale", "100"),
                                    "egaarc: export: --scale takes a whole number from 1 to 64, not '100'\n"),
                                   (("list", "missing.arc"),
                                    "egaarc: missing.arc: cannot open: No such file or directory\n")]:
            result = egaarc(*arguments, cwd=self.directory)
            self.assertEqual(result.returncode, 2, arguments)
            self.assertEqual(result.stdout, b"", arguments)
            self.assertEqual(result.stderr.decode(), message)

    def test_list_and_check_of_the_viewers_broken_archives(self):
        broken = [
            ("no closing entry", raw_archive(100, [16, 20], record(5)),
             "no entry of the offset table equals the end offset 100 before the end of the file, so the table "
             "never closes"),
            ("end offset 0", raw_archive(0, [10, 0], record(5)),
             "the end offset is 0, so the offset table closes before its first entry"),
            ("no pictures", raw_archive(10, [10]),
             "the first entry of the offset table closes it: the archive holds no pictures"),
            ("a file of one byte", b"\x07", "the end offset is 0, so the offset table closes before its first entry"),
            ("16,385 pictures", archive([record(4)], order=[0] * 16385),
             "the offset table holds 16385 pictures; at most 16384 can be held"),
            ("an empty file", b"", "the file is empty"),
        ]
        for name, data, problem in broken:
            path = self.file("broken.arc", data)
            listed = egaarc("list", path)
            self.assertEqual((listed.returncode, listed.stdout), (1, b""), name)
            self.assertEqual(listed.stderr.decode(), f"egaarc: {path}: {problem}\n", name)
            checked = egaarc("check", path)
            self.assertEqual((checked.returncode, checked.stderr), (1, b""), name)
            hint = "" if name == "an empty file" else f"{path}: {REPAIR_HINT}\n"
            self.assertEqual(checked.stdout.decode(), f"{path}: {problem}\n{hint}", name)

    def test_list_check_and_sheet_of_pictures_the_viewer_reports(self):
        # The worked example's record at 25, a kind-5 record at 41 and the
        # worked example cut after two stream bytes at 49. Picture 2 points
        # past the end of the file, picture 5 into the middle of picture 1.
        body = WORKED_EXAMPLE[13:] + record(5) + WORKED_EXAMPLE[13:23]
        path = self.file("reported.arc", raw_archive(59, [25, 0xFFFFF0, 41, 49, 33, 59], body))
        listed = egaarc("list", path)
        self.assertEqual(listed.returncode, 0)
        self.assertEqual(listed.stdout.decode().splitlines(), [
            "index    offset    kind   width  height     bytes  state",
            "    1        25       3       8       2        16  ok",
            "    2  16777200       0       0       0         0  the record starts at or past the end of the file",
            "    3        41       5     320     200         8  not a picture (kind 5)",
            "    4        49       3       8       2        10  the pixel stream ends past the end of the file",
            "    5        33    1092     153    8210         8  not a picture (kind 1092)",
            "total: 5 pictures, 1 ok; 42 bytes in records; the file has 59 bytes",
        ])
        checked = egaarc("check", path)
        self.assertEqual(checked.returncode, 1)
        self.assertEqual(checked.stdout.decode().splitlines(), [
            f"{path}: picture 2 at offset 16777200: the record starts at or past the end of the file",
            f"{path}: picture 3 at offset 41: not a picture (kind 5)",
            f"{path}: picture 4 at offset 49: the pixel stream ends past the end of the file",
            f"{path}: picture 5 at offset 33: not a picture (kind 1092)",
            f"{path}: picture 5 at offset 33: the record overlaps that of picture 1 at offset 25",
        ])
        sheet = os.path.join(self.directory, "sheet.png")
        self.assertEqual(egaarc("sheet", path, "-o", sheet, "--columns", "2").returncode, 0)
        size = subprocess.run([IDENTIFY, "-format", "%w %h %[png:IHDR.bit-depth-orig]", sheet],
                              stdout=subprocess.PIPE, text=True, check=True).stdout
        self.assertEqual(size, "336 376 4")
        self.assertEqual(subprocess.run([PNGCHECK, "-q", sheet]).returncode, 0)

    def test_exported_images_read_back_by_imagemagick_and_pngcheck(self):
        path = self.file("worked.arc", WORKED_EXAMPLE)
        out = os.path.join(self.directory, "out")
        for arguments, size in [((), "8 2"), (("--scale", "3"), "24 6"), (("--aspect", "--scale", "5"), "40 12")]:
            result = egaarc("export", path, "-o", out, "--force", *arguments)
            self.assertEqual((result.returncode, result.stderr), (0, b""), arguments)
            png = os.path.join(out, "worked-0001.png")
            described = subprocess.run(
                [IDENTIFY, "-format", "%w %h %[png:IHDR.bit-depth-orig] %[png:IHDR.color-type-orig]", png],
                stdout=subprocess.PIPE, text=True, check=True).stdout
            self.assertEqual(described, size + " 4 3", arguments)  # 4-bit, colour type 3: indexed
            status, report, palette = pngcheck_palette(png)
            self.assertEqual(status, 0, report)
            self.assertIn("4-bit palette", report)
            self.assertEqual(palette, EGA_PALETTE)
        self.assertEqual(egaarc("export", path, "-o", out, "--force").returncode, 0)
        self.assertIn("6x5 pixels/unit", subprocess.run([PNGCHECK, "-v", os.path.join(out, "worked-0001.png")],
                                                        stdout=subprocess.PIPE, text=True).stdout)
        self.assertEqual(rgb_pixels(os.path.join(out, "worked-0001.png")),
                         [EGA_PALETTE[code] for code in WORKED_PIXELS])

    def test_pack_makes_an_archive_the_viewer_opens_and_export_gives_back(self):
        source = self.file("worked.arc", WORKED_EXAMPLE)
        out = os.path.join(self.directory, "out")
        self.assertEqual(egaarc("export", source, "-o", out).returncode, 0)
        rgb = os.path.join(self.directory, "rgb.png")
        subprocess.run([CONVERT, os.path.join(out, "worked-0001.png"), "-define", "png:color-type=2", rgb],
                       check=True)
        packed = os.path.join(self.directory, "packed.arc")
        self.assertEqual(egaarc("pack", packed, rgb, os.path.join(out, "worked-0001.png")).returncode, 0)
        with open(packed, "rb") as f:
            # The shortest stream of the worked example's pixels: 4 4 with a
            # run count of 4, 9 9 with 0, then 1 2 2 with 3, 15 and 14.
            self.assertEqual(f.read(), archive([WORKED_EXAMPLE[13:21] + bytes.fromhex("440499001220 3fe0")] * 2))

        refused = egaarc("pack", packed, rgb)
        self.assertEqual(refused.returncode, 2)
        self.assertEqual(refused.stderr.decode(), f"egaarc: {packed}: already exists (--force replaces it)\n")
        self.assertEqual(egaarc("pack", "--force", packed, rgb).returncode, 0)

        viewer = subprocess.run([*EGAVIEW, packed], input=b"\x1b", stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=viewer_runs.viewer_environment(draws=True), timeout=RUN_LIMIT_S)
        self.assertEqual((viewer.returncode, viewer.stdout.decode(), viewer.stderr), (0, BANNER, b""))
        again = os.path.join(self.directory, "again")
        self.assertEqual(egaarc("export", packed, "-o", again).returncode, 0)
        self.assertEqual(rgb_pixels(os.path.join(again, "packed-0001.png")),
                         [EGA_PALETTE[code] for code in WORKED_PIXELS])

    def test_repair_of_a_damaged_demo_archive_passes_check_and_opens_in_the_viewer(self):
        with open(os.path.join(BUILD_DIR, "demo.arc"), "rb") as f:
            demo = f.read()
        table_end = 7 + 3 * 7  # six records and the closing entry
        damaged = self.file("damaged.arc", b"\0" * table_end + demo[table_end:-6])  # table zeroed, cut at the end
        repaired = os.path.join(self.directory, "repaired.arc")
        result = egaarc("repair", damaged, repaired)
        self.assertEqual(result.returncode, 1, result.stdout)
        lines = result.stdout.decode().splitlines()
        self.assertEqual(sum("found by the scan" in line for line in lines), 5, lines)
        self.assertEqual(lines[-1], f"{repaired}: 5 records written, 5 of them pictures")
        checked = egaarc("check", repaired)
        self.assertEqual((checked.returncode, checked.stdout.decode()), (0, f"{repaired}: 5 pictures, no problems\n"))

        # The pictures come back pixel-exact, as ImageMagick reads their exports.
        for name, path in (("demo", self.file("demo.arc", demo)), ("repaired", repaired)):
            self.assertIn(egaarc("export", path, "-o", os.path.join(self.directory, name)).returncode, (0, 1))
        for number in range(1, 6):
            self.assertEqual(rgb_pixels(os.path.join(self.directory, "repaired", f"repaired-000{number}.png")),
                             rgb_pixels(os.path.join(self.directory, "demo", f"demo-000{number}.png")), number)
        viewer = subprocess.run([*EGAVIEW, repaired], input=b"\x1b", stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=viewer_runs.viewer_environment(draws=True), timeout=RUN_LIMIT_S)
        self.assertEqual((viewer.returncode, viewer.stdout.decode(), viewer.stderr), (0, BANNER, b""))

    def test_exported_images_are_as_small_as_optipng_makes_them(self):
        out = os.path.join(self.directory, "demo")
        self.assertIn(egaarc("export", os.path.join(BUILD_DIR, "demo.arc"), "-o", out).returncode, (0, 1))
        optimised = os.path.join(self.directory, "optimised")
        shutil.copytree(out, optimised)
        names = sorted(os.listdir(out))
        subprocess.run([OPTIPNG, "-quiet", "-o2", *(os.path.join(optimised, name) for name in names)], check=True)
        exported = sum(os.path.getsize(os.path.join(out, name)) for name in names)
        smallest = sum(os.path.getsize(os.path.join(optimised, name)) for name in names)
        self.assertLessEqual(exported, smallest * 1.01, (exported, smallest))

    def test_progress_line_only_on_a_terminal(self):
        path = self.file("many.arc", archive([WORKED_EXAMPLE[13:]], order=[0] * 50))
        out = os.path.join(self.directory, "out")
        master, slave = pty.openpty()
        try:
            process = subprocess.Popen([*EGAARC, "export", path, "-o", out], stdout=subprocess.DEVNULL, stderr=slave,
                                       stdin=subprocess.DEVNULL)
            os.close(slave)
            slave = None
            terminal = b""
            while True:
                try:
                    chunk = os.read(master, 4096)
                except OSError:  # the terminal's other end is closed
                    break
                if not chunk:
                    break
                terminal += chunk
            self.assertEqual(process.wait(timeout=RUN_LIMIT_S), 0)
        finally:
            os.close(master)
            if slave is not None:
                os.close(slave)
        self.assertIn(b"\rexporting ", terminal)
        self.assertTrue(terminal.endswith(b"\r"), terminal)  # the line is cleared again
        self.assertEqual(egaarc("export", path, "-o", out, "--force").stderr, b"")


class ShellOutputsAndInputs(unittest.TestCase):
    """Each command that writes one file, given "-", a device, a FIFO, a
    symbolic link or a directory as its output, as a shell user expects of
    it; archives read from pipes."""

    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="egaarc-e2e-")
        self.addCleanup(shutil.rmtree, self.directory)
        self.archive = os.path.join(self.directory, "worked.arc")
        with open(self.archive, "wb") as f:
            f.write(WORKED_EXAMPLE)
        self.picture = os.path.join(self.directory, "worked.png")
        self.assertEqual(egaarc("export", self.archive, "-o", self.picture).returncode, 0)
        # Each writing command with its output; --force where a command
        # refuses to replace a file without it.
        self.commands = {
            "sheet": lambda out: ["sheet", self.archive, "-o", out],
            "thumbnail": lambda out: ["thumbnail", self.archive, out],
            "export": lambda out: ["export", self.archive, "-o", out, "--force"],
            "pack": lambda out: ["pack", out, self.picture, "--force"],
            "repair": lambda out: ["repair", self.archive, out, "--force"],
        }
        self.expected = {}
        for name, arguments in self.commands.items():
            out = os.path.join(self.directory, f"reference-{name}.png")
            self.assertEqual(egaarc(*arguments(out)).returncode, 0, name)
            with open(out, "rb") as f:
                self.expected[name] = f.read()

    def path(self, name):
        return os.path.join(self.directory, name)

    def test_standard_output_holds_the_data_alone(self):
        for name, arguments in self.commands.items():
            result = egaarc(*arguments("-"))
            self.assertEqual(result.returncode, 0, name)
            self.assertEqual(result.stdout, self.expected[name], name)
            self.assertEqual(len(re.findall(rb"records? written", result.stderr)), name == "repair", name)
            if name in ("sheet", "thumbnail", "export"):
                checked = subprocess.run([PNGCHECK, "-q", "-"], input=result.stdout, stdout=subprocess.PIPE)
                self.assertEqual(checked.returncode, 0, name)
                described = subprocess.run([IDENTIFY, "-format", "%m", "png:-"], input=result.stdout,
                                           stdout=subprocess.PIPE, check=True).stdout
                self.assertEqual(described, b"PNG", name)
        self.assertEqual(os.listdir(self.directory).count("-"), 0)

    def test_a_fifo_is_written_and_stays_a_fifo(self):
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        for name, arguments in self.commands.items():
            reader = subprocess.Popen(["cat", fifo], stdout=subprocess.PIPE)
            result = egaarc(*arguments(fifo))
            received = reader.communicate(timeout=RUN_LIMIT_S)[0]
            self.assertEqual((result.returncode, result.stderr.count(b"egaarc:")), (0, 0), name)
            self.assertEqual(received, self.expected[name], name)
            self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode), name)

    @unittest.skipUnless(os.geteuid() == 0, "mknod needs root")
    def test_a_device_is_written_in_place_and_stays_a_device(self):
        device = self.path("null")
        os.mknod(device, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        for name, arguments in self.commands.items():
            result = egaarc(*arguments(device))
            self.assertEqual((result.returncode, result.stderr.count(b"egaarc:")), (0, 0), name)
            status = os.lstat(device)
            self.assertTrue(stat.S_ISCHR(status.st_mode), name)
            self.assertEqual(status.st_rdev, os.makedev(1, 3), name)
        # /dev/stdout on a pipe, as root too, is the pipe.
        piped = subprocess.run(f"{shlex.join(EGAARC)} thumbnail {self.archive} /dev/stdout | cat", shell=True,
                               stdout=subprocess.PIPE, timeout=RUN_LIMIT_S)
        self.assertEqual(piped.stdout, self.expected["thumbnail"])
        self.assertTrue(stat.S_ISLNK(os.lstat("/dev/stdout").st_mode))

    def test_a_link_is_followed_and_kept(self):
        for name, arguments in self.commands.items():
            target = self.path(f"target-{name}.png")
            with open(target, "wb") as f:
                f.write(b"old")
            link = self.path(f"link-{name}.png")
            os.symlink(os.path.basename(target), link)
            self.assertEqual(egaarc(*arguments(link)).returncode, 0, name)
            self.assertEqual(os.readlink(link), os.path.basename(target), name)
            with open(target, "rb") as f:
                self.assertEqual(f.read(), self.expected[name], name)

            # A dangling link's target is made, as the shell's > makes it.
            dangling = self.path(f"dangling-{name}.png")
            os.symlink(f"made-{name}.png", dangling)
            self.assertEqual(egaarc(*arguments(dangling)).returncode, 0, name)
            self.assertTrue(os.path.islink(dangling), name)
            with open(self.path(f"made-{name}.png"), "rb") as f:
                self.assertEqual(f.read(), self.expected[name], name)

    def test_a_directory_is_refused(self):
        folder = self.path("folder.png")
        os.mkdir(folder)
        for name, arguments in self.commands.items():
            result = egaarc(*arguments(folder))
            self.assertEqual((result.returncode, result.stderr.decode()),
                             (2, f"egaarc: {folder}: is a directory\n"), name)
            self.assertEqual(os.listdir(folder), [], name)

    def test_export_refuses_existing_images_and_writes_nothing(self):
        many = self.path("many.arc")
        with open(many, "wb") as f:
            f.write(archive([WORKED_EXAMPLE[13:]], order=[0] * 3))
        out = self.path("out")
        self.assertEqual(egaarc("export", many, "-o", out).returncode, 0)
        names = sorted(os.listdir(out))
        os.remove(os.path.join(out, names[0]))
        stale = os.path.join(out, names[1])
        with open(stale, "wb") as f:
            f.write(b"stale")
        result = egaarc("export", many, "-o", out)
        self.assertEqual((result.returncode, result.stderr.decode()),
                         (2, f"egaarc: {stale}: already exists (--force replaces it)\n"))
        self.assertEqual(sorted(os.listdir(out)), names[1:])
        self.assertEqual(egaarc("export", many, "-o", out, "--force").returncode, 0)
        self.assertEqual(sorted(os.listdir(out)), names)
        # One picture to a file named .png, refused there too without --force.
        single = self.path("single.PNG")
        self.assertEqual(egaarc("export", self.archive, "-o", single).returncode, 0)
        with open(single, "rb") as f:
            self.assertEqual(f.read(), self.expected["export"])
        self.assertEqual(egaarc("export", self.archive, "-o", single).returncode, 2)
        # Several pictures go to a directory, never to standard output.
        self.assertEqual(egaarc("export", many, "-o", "-").returncode, 2)

    def test_pages_of_a_sheet_go_to_files_or_one_to_a_stream(self):
        many = self.path("many.arc")
        with open(many, "wb") as f:
            f.write(archive([WORKED_EXAMPLE[13:]], order=[0] * 200))  # two pages of one column
        refused = egaarc("sheet", many, "--columns", "1", "-o", "-")
        self.assertEqual((refused.returncode, refused.stdout, refused.stderr.decode()),
                         (2, b"", "egaarc: sheet: - takes one page of the 2; give --page N\n"))
        page = egaarc("sheet", many, "--columns", "1", "--page", "2", "-o", "-")
        self.assertEqual(page.returncode, 0)
        checked = subprocess.run([PNGCHECK, "-q", "-"], input=page.stdout, stdout=subprocess.PIPE)
        self.assertEqual(checked.returncode, 0)
        self.assertEqual(sorted(os.listdir(self.directory)).count("-"), 0)

    def test_archives_read_from_pipes(self):
        listed = egaarc("list", self.archive).stdout
        for command in (f"cat {self.archive} | {shlex.join(EGAARC)} list -", f"{shlex.join(EGAARC)} list <(cat {self.archive})",
                        f"{shlex.join(EGAARC)} list /dev/stdin < {self.archive}"):
            result = subprocess.run(["bash", "-c", command], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    timeout=RUN_LIMIT_S)
            self.assertEqual((result.returncode, result.stderr), (0, b""), command)
            self.assertEqual(result.stdout, listed, command)
        # A picture to pack from standard input.
        with open(self.picture, "rb") as picture:
            packed = subprocess.run([*EGAARC, "pack", "-", "-"], stdin=picture, stdout=subprocess.PIPE,
                                    timeout=RUN_LIMIT_S)
        self.assertEqual((packed.returncode, packed.stdout), (0, self.expected["pack"]))
        # Images of an archive from standard input are named stdin-NNNN.png:
        # a name that begins with a dash would be an option to what comes next.
        images = os.path.join(self.directory, "from-stdin")
        with open(self.archive, "rb") as archive:
            exported = subprocess.run([*EGAARC, "export", "-", "1", "-o", images], stdin=archive,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=RUN_LIMIT_S)
        self.assertEqual(exported.returncode, 0, exported.stderr)
        self.assertEqual(os.listdir(images), ["stdin-0001.png"])



def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def table_records(data):
    """The records of a sound archive, in table order, each as its bytes."""
    end_offset = int.from_bytes(data[1:4], "little")
    entries = []
    at = 7
    while True:
        entry = int.from_bytes(data[at:at + 3], "little")
        if entry == end_offset:
            break
        entries.append(entry)
        at += 3
    bounds = entries + [end_offset]
    return [data[bounds[i]:bounds[i + 1]] for i in range(len(entries))]


def walked(folder):
    """The archives egaarc list -r FOLDER reads, in its order: names compared
    as bytes, *.arc in any case, each folder once."""
    found, seen = [], set()

    def walk(path):
        identity = os.stat(path)
        if (identity.st_dev, identity.st_ino) in seen:
            return
        seen.add((identity.st_dev, identity.st_ino))
        for name in sorted(os.listdir(path), key=os.fsencode):
            entry = os.path.join(path, name)
            if os.path.isdir(entry):
                walk(entry)
            elif name.lower().endswith(".arc"):
                found.append(entry)

    walk(folder)
    return found


class Collection(unittest.TestCase):
    """A collection as its owner keeps it, made once for all its tests: 200
    archives in nested folders whose names hold spaces, non-ASCII letters and
    other odd characters, a link to a folder above, one archive of 5,000
    pictures, damaged ones, and two archives of one name."""

    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.mkdtemp(prefix="egaarc-collection-")
        cls.root = os.path.join(cls.directory, "My Pictures")
        # Sixteen 16 x 10 pictures of one colour each, packed by egaarc.
        colours = os.path.join(cls.directory, "colours")
        os.mkdir(colours)
        pngs = []
        for code, rgb in enumerate(EGA_PALETTE):
            pngs.append(os.path.join(colours, f"{code:02d}.png"))
            subprocess.run([CONVERT, "-size", "16x10", f"xc:#{rgb:06X}", "-define", "png:color-type=2", pngs[-1]],
                           check=True)
        packed = os.path.join(cls.directory, "colours.arc")
        assert egaarc("pack", packed, *pngs).returncode == 0
        cls.colour_records = table_records(read_bytes(packed))
        random = __import__("random").Random(29)
        folders = ["1990 summer", "1990 summer/day 2", "Été 1991", "日本語", "it's [odd] & $x",
                   "deep/er/still", "-dash", "#hash"]
        for folder in folders:
            os.makedirs(os.path.join(cls.root, folder))
        cls.sound = []
        for n in range(196):
            name = ["pic", "Bild", "写真", "it's", "a b"][n % 5] + f" {n:03d}" + [".arc", ".ARC", ".Arc"][n % 3]
            path = os.path.join(cls.root, folders[n % len(folders)], name)
            order = [random.randrange(16) for _ in range(1 + n % 7)]
            cls.file_at(path, archive(cls.colour_records, order=order))
            cls.sound.append(path)
        # 5,000 pictures sharing the sixteen records, in a random order.
        cls.big_order = [random.randrange(16) for _ in range(5000)]
        cls.big = cls.file_at(os.path.join(cls.root, "deep", "big.arc"), archive(cls.colour_records, order=cls.big_order))
        demo = read_bytes(os.path.join(BUILD_DIR, "demo.arc"))
        cls.damaged = cls.file_at(os.path.join(cls.root, "Été 1991", "damaged.arc"), b"\0" * 28 + demo[28:])
        cls.png = cls.file_at(os.path.join(cls.root, "日本語", "photo.arc"), read_bytes(pngs[0]))
        cls.twins = [cls.file_at(os.path.join(cls.root, folder, "pics.arc"), archive(cls.colour_records[:2]))
                     for folder in ("1990 summer", "deep/er")]
        cls.file_at(os.path.join(cls.root, "notes.txt"), b"not an archive")
        os.symlink("../..", os.path.join(cls.root, "deep", "er", "up"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.directory)

    @classmethod
    def file_at(cls, path, data):
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_list_of_the_collection_heads_each_table_with_its_archive(self):
        archives = walked(self.root)
        self.assertEqual(len(archives), 201)
        listed = egaarc("list", "-r", self.root)
        self.assertEqual(listed.returncode, 1)  # two tables cannot be read
        readable = [path for path in archives if path not in (self.damaged, self.png)]
        headings = re.findall(r"^Archive: (.*)$", listed.stdout.decode(), re.MULTILINE)
        self.assertEqual(headings, readable)
        self.assertEqual(listed.stderr.decode().splitlines(), [
            f"egaarc: {self.damaged}: the end offset is 0, so the offset table closes before its first entry",
            f"egaarc: {self.png}: the file is a PNG image, not a picture archive"])
        self.assertIn("total: 5000 pictures, 5000 ok;", listed.stdout.decode())
        self.assertIn("total: 1 picture, 1 ok;", listed.stdout.decode())

    def test_json_names_each_archive_and_gives_each_state_as_a_code(self):
        listed = egaarc("list", "--json", "-r", self.root)
        self.assertEqual(listed.returncode, 1)
        archives = json.loads(listed.stdout)
        self.assertEqual([a["archive"] for a in archives],
                         [path for path in walked(self.root) if path not in (self.damaged, self.png)])
        big = next(a for a in archives if a["archive"] == self.big)
        self.assertEqual([p["index"] for p in big["pictures"]], list(range(1, 5001)))
        self.assertEqual({p["state"] for p in big["pictures"]}, {"ok"})

        checked = egaarc("check", "--json", "-r", self.root)
        self.assertEqual(checked.returncode, 1)
        reports = {a["archive"]: a for a in json.loads(checked.stdout)}
        self.assertEqual(len(reports), 201)
        self.assertEqual(reports[self.big]["pictures"], 5000)
        self.assertEqual(reports[self.big]["problems"], [])
        self.assertEqual(reports[self.damaged]["pictures"], None)
        self.assertEqual([p["state"] for p in reports[self.damaged]["problems"]], ["end_offset_zero"])
        self.assertEqual(reports[self.png]["problems"], [{"state": "other_format", "format": "PNG image"}])

    def test_check_gives_the_worst_status_and_quiet_the_problems_alone(self):
        sound_folder = os.path.join(self.root, "1990 summer")
        checked = egaarc("check", "-r", sound_folder)
        self.assertEqual((checked.returncode, checked.stderr), (0, b""))
        self.assertEqual(len(checked.stdout.decode().splitlines()), len(walked(sound_folder)))
        self.assertTrue(all(line.endswith(", no problems") for line in checked.stdout.decode().splitlines()))
        quiet = egaarc("check", "--quiet", "-r", sound_folder)
        self.assertEqual((quiet.returncode, quiet.stdout, quiet.stderr), (0, b"", b""))

        everything = egaarc("check", "-q", "-r", self.root, os.path.join(self.directory, "missing.arc"))
        self.assertEqual(everything.returncode, 2)  # the missing one; the damaged ones give 1
        named = {line.split(": ")[0] for line in everything.stdout.decode().splitlines()}
        self.assertEqual(named, {self.damaged, self.png})
        self.assertEqual(egaarc("check", "-q", *self.sound[:20], self.damaged).returncode, 1)

    def test_the_sheet_of_5000_pictures_is_pages_imagemagick_opens_of_the_pictures_of_their_range(self):
        out = os.path.join(self.directory, "sheet")
        os.mkdir(out)
        self.addCleanup(shutil.rmtree, out)
        sheet = egaarc("sheet", self.big, "-o", os.path.join(out, "big.png"))
        self.assertEqual((sheet.returncode, sheet.stderr), (0, b""))
        pages = [f"big-{n}.png" for n in range(1, 6)]
        self.assertEqual(sorted(os.listdir(out)), pages)
        # Each picture's colour, as ImageMagick reads its export.
        exported = os.path.join(self.directory, "exported")
        self.addCleanup(shutil.rmtree, exported)
        self.assertEqual(egaarc("export", self.big, "-o", exported).returncode, 0)
        names = [os.path.join(exported, f"big-{n:04d}.png") for n in range(1, 5001)]
        raw = subprocess.run([CONVERT, *names, "-depth", "8", "rgb:-"], stdout=subprocess.PIPE, check=True).stdout
        picture_bytes = 16 * 10 * 3
        colours = [raw[i * picture_bytes:i * picture_bytes + 3] for i in range(5000)]
        self.assertEqual(colours[:3], [EGA_PALETTE[code].to_bytes(3, "big") for code in self.big_order[:3]])
        number = 1
        for page in pages:
            path = os.path.join(out, page)
            size = subprocess.run([IDENTIFY, "-format", "%w %h", path], stdout=subprocess.PIPE, text=True, check=True)
            width, height = map(int, size.stdout.split())
            self.assertLessEqual(max(width, height), 16000, page)
            pixels = subprocess.run([CONVERT, path, "-depth", "8", "rgb:-"], stdout=subprocess.PIPE, check=True).stdout
            self.assertEqual(len(pixels), width * height * 3, page)
            rows = (height - 16) // 120
            for tile in range(rows * 8):
                if number > 5000:
                    break
                # The thumbnail's top-left pixel, below the title, the tile's margin and its label.
                x, y = 168 * (tile % 8) + 4, 16 + 120 * (tile // 8) + 16
                at = (y * width + x) * 3
                self.assertEqual(pixels[at:at + 3], colours[number - 1], f"picture {number} on {page}")
                number += 1
        self.assertEqual(number, 5001)

    def test_export_of_several_archives_each_under_its_name(self):
        out = os.path.join(self.directory, "export")
        self.addCleanup(shutil.rmtree, out, True)
        chosen = self.sound[10:14]
        exported = egaarc("export", *chosen, "1-2", "-o", out)
        self.assertEqual((exported.returncode, exported.stderr), (0, b""))
        expected = set()
        for path in chosen:
            stem = os.path.splitext(os.path.basename(path))[0]
            count = len(table_records(read_bytes(path)))
            expected |= {f"{stem}-{n:04d}.png" for n in range(1, min(count, 2) + 1)}
        self.assertEqual(set(os.listdir(out)), expected)
        shutil.rmtree(out)
        refused = egaarc("export", *self.twins, "-o", out)
        self.assertEqual(refused.returncode, 2)
        self.assertIn("would both write pics-*.png into one folder", refused.stderr.decode())
        self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
