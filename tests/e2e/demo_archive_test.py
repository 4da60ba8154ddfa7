"""The demo archive made at build time: its table, its records and their pixels.

The pixel streams are decoded here by a decoder of this test's own, to the
picture's own size, so that the archive is checked against the format and not
against the program that wrote it.
"""
import argparse
import os
import sys
import unittest


def parse_build_dir():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    args, rest = parser.parse_known_args()
    sys.argv[1:] = rest
    return args.build_dir


BUILD_DIR = parse_build_dir()


def value_24(data, offset):
    return data[offset] | data[offset + 1] << 8 | data[offset + 2] << 16


def word(data, offset):
    value = data[offset] | data[offset + 1] << 8
    return value - 0x10000 if value >= 0x8000 else value


def decode(data, start, width, height):
    """The pixels row by row and the stream's length in bytes."""
    nibbles = []  # consumed nibbles, so that their count gives the length

    def next_nibble():
        position = len(nibbles)
        byte = data[start + position // 2] if start + position // 2 < len(data) else 0
        nibble = byte >> 4 if position % 2 == 0 else byte & 15
        nibbles.append(nibble)
        return nibble

    total = width * height
    pixels = []
    previous = -1
    while len(pixels) < total:
        code = next_nibble()
        pixels.append(code)
        if code != previous:
            previous = code
            continue
        count = 0
        while True:
            chunk = 16 * next_nibble()
            chunk += next_nibble()
            count += chunk
            if chunk != 255:
                break
        if len(pixels) + count > total:
            raise AssertionError("a run goes on past the last pixel")
        pixels.extend([code] * count)
        previous = -1
    return pixels, (len(nibbles) + 1) // 2


class DemoArchive(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(os.path.join(BUILD_DIR, "demo.arc"), "rb") as archive:
            cls.data = archive.read()
        end_offset = value_24(cls.data, 1)
        cls.offsets = []
        position = 7
        while value_24(cls.data, position) != end_offset:
            cls.offsets.append(value_24(cls.data, position))
            position += 3
        cls.end_offset = end_offset

    def test_table_closes_at_the_end_of_the_file(self):
        self.assertEqual(self.end_offset, len(self.data))
        self.assertEqual(self.offsets[0], 7 + 3 * (len(self.offsets) + 1))

    def test_pictures_of_every_size_then_a_record_of_another_kind(self):
        headers = [tuple(word(self.data, offset + 2 * i) for i in range(3)) for offset in self.offsets]
        self.assertEqual(headers, [(3, 320, 200), (3, 320, 200), (3, 320, 200), (3, 120, 80), (3, 480, 300),
                                   (5, 0, 0)])

    def test_each_stream_ends_where_the_next_record_begins(self):
        bounds = self.offsets + [self.end_offset]
        for index, offset in enumerate(self.offsets):
            if word(self.data, offset) != 3:
                continue
            _, length = decode(self.data, offset + 8, word(self.data, offset + 2), word(self.data, offset + 4))
            self.assertEqual(offset + 8 + length, bounds[index + 1], "picture %d" % index)

    def test_colour_bars_show_the_16_colours_in_order(self):
        pixels, _ = decode(self.data, self.offsets[0] + 8, 320, 200)
        for colour in range(16):
            x = (colour // 8) * 160 + 150  # right of the label
            y = (colour % 8) * 25 + 12
            self.assertEqual(pixels[y * 320 + x], colour)

    def test_fractal_has_detail(self):
        pixels, _ = decode(self.data, self.offsets[1] + 8, 320, 200)
        self.assertGreaterEqual(len(set(pixels)), 12)


if __name__ == "__main__":
    unittest.main()
