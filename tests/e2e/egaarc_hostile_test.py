#!/usr/bin/env python3
"""The built egaarc under hostile input and hostile ends: runs ended by
signals at many moments (nothing half-written, nothing left behind, also
where the file system has no unnamed files), names that hold control
characters, FIFOs given as inputs, PNG images that declare more pixels than
their data can hold (peak memory of a real run), and libpng's errors (one
line each).

Usage: egaarc_hostile_test.py --build-dir DIR
"""

import os
import random
import shlex
import shutil
import signal
import stat
import struct
import subprocess
import tempfile
import time
import unittest
import zlib

import viewer_runs
from viewer_runs import archive, record

BUILD_DIR = viewer_runs.parse_build_dir()
EGAARC = viewer_runs.program_command(BUILD_DIR, "egaarc")
NO_UNNAMED_FILES = os.path.join(BUILD_DIR, "no_unnamed_files.so")
SANITIZED = viewer_runs.is_sanitized_build(BUILD_DIR)
EMULATED = viewer_runs.runs_emulated(BUILD_DIR)
TIME = "/usr/bin/time"
# Only a guard against a hang: the longest run takes seconds, and a loaded
# machine under the sanitizers takes some times as long.
RUN_LIMIT_S = 300

EGA_PALETTE = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
               0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]


def egaarc(*arguments, cwd=None, env=None):
    return subprocess.run([*EGAARC, *arguments], cwd=cwd, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=RUN_LIMIT_S)


def without_unnamed_files():
    """The environment of a run on a file system without O_TMPFILE."""
    env = dict(os.environ, LD_PRELOAD=NO_UNNAMED_FILES)
    # The sanitizers' runtime would insist on coming first.
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    return env


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, bit_depth, colour_type, raw_rows, interlace=0, palette=None, level=9):
    """A PNG image of the filtered rows given as bytes (a filter byte before
    each row, for each pass when interlaced), compressed at level."""
    header = struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, interlace)
    chunks = png_chunk(b"IHDR", header)
    if palette is not None:
        chunks += png_chunk(b"PLTE", b"".join(rgb.to_bytes(3, "big") for rgb in palette))
    return b"\x89PNG\r\n\x1a\n" + chunks + png_chunk(b"IDAT", zlib.compress(raw_rows, level)) + png_chunk(
        b"IEND", b"")


def ega_noise_png(width, height, seed):
    """An 8-bit indexed image in the EGA palette, each pixel a random colour."""
    noise = random.Random(seed).randbytes(width * height).translate(bytes(n % 16 for n in range(256)))
    rows = b"".join(b"\0" + noise[y * width:(y + 1) * width] for y in range(height))
    return png(width, height, 8, 3, rows, palette=EGA_PALETTE, level=1)


class Directory(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="egaarc-hostile-")
        self.addCleanup(shutil.rmtree, self.directory)

    def path(self, name):
        return os.path.join(self.directory, name)

    def file(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)


def adam7_passes(width, height):
    """The columns and rows of each pass of an interlaced image."""
    for x0, y0, dx, dy in [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
                           (0, 1, 1, 2)]:
        yield max(0, (width - x0 + dx - 1) // dx), max(0, (height - y0 + dy - 1) // dy)


class MemoryBoundedByTheData(Directory):
    """Peak memory of pack for images that declare the largest size: refused
    at once when the data cannot hold it, and one byte per pixel when it can."""

    MiB = 1 << 20
    GiB = 1 << 30

    def test_a_header_alone_is_refused_in_little_memory(self):
        empty_stream = zlib.compress(b"")
        header = struct.pack(">IIBBBBB", 32767, 32767, 8, 2, 0, 0, 1)
        image = self.file("huge.png", b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
                          png_chunk(b"IDAT", empty_stream) + png_chunk(b"IEND", b""))
        status, err, peak = self.run_pack(image)
        self.assertEqual(status, 1)
        self.assertEqual(err, f"egaarc: {image}: cannot read the PNG image: 32767 x 32767 pixels need "
                              f"3221090306 bytes of image data, more than 8 bytes of compressed data can hold\n")
        if not SANITIZED:  # the sanitizers' own memory would be most of it
            self.assertLess(peak, 64 * self.MiB)

    @unittest.skipIf(SANITIZED or EMULATED, "a thousand million pixels take minutes under the sanitizers or an "
                     "emulator, whose memory GNU time would measure")
    def test_the_largest_picture_takes_one_byte_per_pixel(self):
        # Black, one bit per pixel, interlaced: 127 KiB of deflate at its best.
        compressor = zlib.compressobj(9)
        data = b"".join(compressor.compress(bytes(rows * (1 + (columns + 7) // 8)))
                        for columns, rows in adam7_passes(32767, 32767) if columns and rows)
        data += compressor.flush()
        header = struct.pack(">IIBBBBB", 32767, 32767, 1, 0, 0, 0, 1)
        image = self.file("black.png", b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
                          png_chunk(b"IDAT", data) + png_chunk(b"IEND", b""))
        status, err, peak = self.run_pack(image)
        self.assertEqual((status, err), (0, ""))
        self.assertLess(peak, 1.2 * self.GiB)
        listed = egaarc("list", self.path("out.arc"))
        self.assertRegex(listed.stdout.decode(), r"\n +1 +13 +3 +32767 +32767 ")

    @unittest.skipIf(SANITIZED, "the sanitizers reserve far more address space than the limit")
    def test_the_largest_interlaced_image_dithered_is_one_error_line_in_little_memory(self):
        # Black RGB, interlaced, 14 MB of deflate. Dithered, it is held whole
        # at 3 bytes a pixel: more than a 32-bit machine can address, and more
        # than the limit lets a 64-bit one take.
        compressor = zlib.compressobj(1)
        parts = []
        for columns, rows in adam7_passes(32767, 32767):
            row = bytes(1 + 3 * columns)
            parts += [compressor.compress(row * 64) for _ in range(rows // 64)]
            parts.append(compressor.compress(row * (rows % 64)))
        parts.append(compressor.flush())
        header = struct.pack(">IIBBBBB", 32767, 32767, 8, 2, 0, 0, 1)
        image = self.file("black.png", b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
                          png_chunk(b"IDAT", b"".join(parts)) + png_chunk(b"IEND", b""))
        out = self.path("out.arc")
        result = subprocess.run(["prlimit", f"--as={self.GiB}", *EGAARC, "pack", "--dither", out, image],
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=RUN_LIMIT_S)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn(result.stderr.decode(), [
            "egaarc: out of memory\n",
            f"egaarc: {image}: 32767 x 32767 pixels need 4294705156 bytes of memory, more than egaarc can address\n"])
        self.assertFalse(os.path.exists(out))

    def run_pack(self, image):
        """pack's exit status, messages and peak resident set size in bytes,
        as GNU time measures it: a child of this test would count the test's
        own memory, which it starts with, as its own."""
        usage = self.path("usage")
        result = subprocess.run([TIME, "-f", "%M", "-o", usage, *EGAARC, "pack", self.path("out.arc"), image],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                timeout=RUN_LIMIT_S)
        with open(usage) as f:
            peak_kib = int(f.read().split()[-1])
        return result.returncode, result.stderr.decode(), peak_kib * 1024


class InputsOfEveryKind(Directory):
    def test_a_fifo_is_read_as_the_shell_reads_it(self):
        fifo = self.path("fifo.png")
        os.mkfifo(fifo)
        image = ega_noise_png(64, 32, 3)
        writer = subprocess.Popen(["dd", f"of={fifo}", "status=none"], stdin=subprocess.PIPE)
        writer.stdin.write(image)
        writer.stdin.close()
        result = egaarc("pack", self.path("out.arc"), fifo)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(writer.wait(timeout=RUN_LIMIT_S), 0)
        self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
        self.assertEqual(egaarc("list", self.path("out.arc")).returncode, 0)

    def test_a_stream_longer_than_an_archive_is_refused(self):
        # Bounded by what an archive can hold, not by what the stream gives.
        result = subprocess.run(f"head -c 20000000 /dev/zero | {shlex.join(EGAARC)} list -", shell=True,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=RUN_LIMIT_S)
        self.assertEqual((result.returncode, result.stdout), (2, b""))
        self.assertEqual(result.stderr, b"egaarc: -: more than 16 MiB from a stream, more than an archive holds\n")

    def test_each_libpng_error_is_one_line(self):
        good = png(2, 1, 8, 2, b"\0" + bytes(6))
        bad_crc = good[:29] + bytes([good[29] ^ 1]) + good[30:]
        cut = good[:-20]
        bad_filter = png(2, 1, 8, 2, b"\x09" + bytes(6))
        for name, data, message in [("bad_crc.png", bad_crc, "IHDR: CRC error"),
                                    ("cut.png", cut, "the file ends before the image does"),
                                    ("bad_filter.png", bad_filter, "bad adaptive filter value")]:
            image = self.file(name, data)
            result = egaarc("pack", self.path("out.arc"), image)
            self.assertEqual((result.returncode, result.stderr.decode()),
                             (1, f"egaarc: {image}: cannot read the PNG image: {message}\n"), name)


def png_size_and_data_bytes(path):
    """The width and height of a PNG image, and how many bytes its data inflates to."""
    with open(path, "rb") as f:
        data = f.read()
    width, height = struct.unpack(">II", data[16:24])
    position, compressed = 8, b""
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        if kind == b"IDAT":
            compressed += data[position + 8:position + 8 + length]
        position += 12 + length
    return width, height, len(zlib.decompress(compressed))


class LargeImagesWritten(Directory):
    """Images past libpng's default limit of a million rows or columns, which
    the options allow, and a sheet that would be, cut into pages."""

    def test_a_sheet_of_one_column_of_many_pictures(self):
        count = 8334  # 8334 tiles of 120 rows: 1,000,080 rows, on pages of 133 tiles below a title
        source = self.file("many.arc", archive([record(3, 1, 1, b"\x10")], order=[0] * count))
        result = egaarc("sheet", source, "--columns", "1", "-o", self.path("sheet.png"))
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        pages = -(-count // 133)
        self.assertEqual(len([name for name in os.listdir(self.directory) if name.startswith("sheet-")]), pages)
        for page in range(1, pages + 1):
            rows = 16 + 120 * (133 if page < pages else count - 133 * (pages - 1))
            self.assertEqual(png_size_and_data_bytes(self.path(f"sheet-{page}.png")), (168, rows, rows * 85), page)

    def test_an_export_at_the_largest_scale(self):
        # 15,700 white columns.
        image = self.file("wide.png", png(15700, 1, 1, 0, b"\0" + b"\xff" * 1963))
        source = self.path("wide.arc")
        self.assertEqual(egaarc("pack", source, image).returncode, 0)
        result = egaarc("export", source, "--scale", "64", "-o", self.directory)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(png_size_and_data_bytes(self.path("wide-0001.png")),
                         (15700 * 64, 64, 64 * (1 + 15700 * 32)))


# When the signals come, as parts of an uninterrupted run's time; fewer under
# the sanitizers or an emulator, whose runs take several times as long.
SIGNAL_MOMENTS = (0.2, 0.5) if SANITIZED or EMULATED else (0.1, 0.3, 0.5, 0.7)


class SignalledRuns(Directory):
    """Runs of export and pack ended by SIGINT, SIGTERM, SIGHUP and SIGKILL
    at moments spread over the run: each image or archive that is there is
    complete (the same bytes as in a run that was not stopped) and nothing
    else is there."""

    def signalled_runs(self, arguments, outputs, make_empty):
        make_empty()
        started = time.monotonic()
        reference = egaarc(*arguments, cwd=self.directory)
        duration_s = time.monotonic() - started
        self.assertEqual(reference.returncode, 0, reference.stderr)
        expected = {}
        for name in os.listdir(outputs):
            with open(os.path.join(outputs, name), "rb") as f:
                expected[name] = f.read()
        stopped = 0
        for environment, signals in [(None, (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGKILL)),
                                     (without_unnamed_files(), (signal.SIGINT, signal.SIGTERM, signal.SIGHUP))]:
            for number in signals:
                for fraction in SIGNAL_MOMENTS:
                    make_empty()
                    process = subprocess.Popen([*EGAARC, *arguments], cwd=self.directory, env=environment,
                                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.PIPE)
                    time.sleep(duration_s * fraction)
                    process.send_signal(number)
                    _, err = process.communicate(timeout=RUN_LIMIT_S)
                    case = f"{signal.Signals(number).name} after {fraction} of the run, " + (
                        "unnamed files" if environment is None else "temporary names")
                    self.assertIn(process.returncode, (-number, 0), case + ": " + err.decode())
                    stopped += process.returncode == -number
                    for name in os.listdir(outputs):
                        self.assertIn(name, sorted(expected), case)
                        with open(os.path.join(outputs, name), "rb") as f:
                            self.assertEqual(f.read(), expected[name], f"{case}: {name} differs")
        # Many runs must have been stopped midway for the test to mean
        # anything; on a busy machine some end before their signal.
        self.assertGreater(stopped, 7 * len(SIGNAL_MOMENTS) // 4)

    def test_export(self):
        generator = random.Random(16)
        pictures = [record(3, 320, 200, bytes(generator.randrange(256) for _ in range(40000))) for _ in range(4)]
        source = self.file("noise.arc", archive(pictures))
        outputs = self.path("out")

        def make_empty():
            shutil.rmtree(outputs, ignore_errors=True)
            os.mkdir(outputs)

        self.signalled_runs(["export", source, "--scale", "32", "-o", outputs], outputs, make_empty)

    def test_pack(self):
        inputs = [self.file(f"noise-{n}.png", ega_noise_png(1024, 512, n)) for n in range(24)]
        outputs = self.path("out")

        def make_empty():
            shutil.rmtree(outputs, ignore_errors=True)
            os.mkdir(outputs)

        self.signalled_runs(["pack", os.path.join(outputs, "packed.arc"), *inputs], outputs, make_empty)


class QuotedNames(Directory):
    """Names with control characters or invalid UTF-8 are printed in a form
    that bash reads back as the very name, on one line."""

    NAMES = [b"x\nb.arc", b"\x1b]0;pwned\x07.arc", b"tab\there.arc", b"latin-1 \xe9t\xe9.arc", b"del\x7f.arc",
             b"c1 \xc2\x9b2J.arc", b"$'looks quoted'.arc", b"it's fine.arc", "Ümläut.arc".encode()]

    def assert_printed_as(self, printed, name):
        """A quoted name reads back by bash as name; any other is name itself."""
        if printed.startswith(b"$'"):
            self.assertTrue(all(32 <= byte < 127 for byte in printed), printed)
            read_back = subprocess.run(["bash", "-c", "printf %s " + printed.decode()], stdout=subprocess.PIPE,
                                       check=True).stdout
            self.assertEqual(read_back, name)
        else:
            self.assertEqual(printed, name)

    def test_check_output_and_errors(self):
        picture = record(3, 8, 2, bytes.fromhex("4404990012203fe0"))
        for name in self.NAMES:
            with open(os.path.join(self.directory.encode(), name), "wb") as f:
                f.write(archive([picture]))
            checked = subprocess.run([*EGAARC, "check", name], cwd=self.directory, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, timeout=RUN_LIMIT_S)
            self.assertEqual(checked.returncode, 0, name)
            line, newline, rest = checked.stdout.partition(b"\n")
            self.assertEqual((newline, rest), (b"\n", b""), name)
            printed, _, verdict = line.rpartition(b": ")
            self.assertEqual(verdict, b"1 picture, no problems", name)
            self.assert_printed_as(printed, name)

            missing = name + b".gone"
            failed = subprocess.run([*EGAARC, "list", missing], cwd=self.directory, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, timeout=RUN_LIMIT_S)
            self.assertEqual(failed.returncode, 2, name)
            self.assertTrue(failed.stderr.startswith(b"egaarc: "), failed.stderr)
            self.assertTrue(failed.stderr.endswith(b": cannot open: No such file or directory\n"), failed.stderr)
            self.assert_printed_as(failed.stderr[len(b"egaarc: "):-len(b": cannot open: No such file or directory\n")],
                                   missing)


if __name__ == "__main__":
    unittest.main()
