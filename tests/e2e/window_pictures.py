"""What the window tests share: pictures written as archive records, and
each picture as the window should show it, to compare pixel for pixel."""

import os

from viewer_runs import record

SCREEN_WIDTH = 320
SCREEN_HEIGHT = 200
WINDOW_WIDTH = 640
WINDOW_HEIGHT = 480

EGA_PALETTE = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
]

# The decoder holds a run count in 16 signed bits; longer runs are split.
LONGEST_RUN_COUNT = 32767


# --- Writing an archive ------------------------------------------------------

def run_count_nibbles(count):
    """A run count as chunks of two nibbles: 255 continues, less ends it."""
    chunks = [255] * (count // 255) + [count % 255]
    nibbles = []
    for chunk in chunks:
        nibbles += [chunk >> 4, chunk & 15]
    return nibbles


def pixel_stream(pixels):
    """The nibbles of a row-major list of colour codes, packed high nibble
    first. Two equal codes start a run, so each stretch of one colour is
    written as single codes (1 pixel) or as code, code, count (2 + count)."""
    nibbles = []
    i = 0
    while i < len(pixels):
        colour = pixels[i]
        end = i
        while end < len(pixels) and pixels[end] == colour:
            end += 1
        left = end - i
        while left > 0:
            if left == 1:
                nibbles.append(colour)
                left = 0
            else:
                count = min(left - 2, LONGEST_RUN_COUNT)
                nibbles += [colour, colour] + run_count_nibbles(count)
                left -= 2 + count
        i = end
    if len(nibbles) % 2:
        nibbles.append(0)
    return bytes(nibbles[k] << 4 | nibbles[k + 1] for k in range(0, len(nibbles), 2))


def picture_record(pixels):
    """A full-screen kind-3 picture."""
    return record(3, SCREEN_WIDTH, SCREEN_HEIGHT, pixel_stream(pixels))


def solid_picture(colour):
    return [colour] * (SCREEN_WIDTH * SCREEN_HEIGHT)


def striped_picture():
    """Vertical stripes four pixels wide crossed by a colour change on every
    row, so that a row or a column out of place shows."""
    return [(x // 4 + y) % 16 for y in range(SCREEN_HEIGHT) for x in range(SCREEN_WIDTH)]


def three_pictures():
    """Stripes, then two solid colours: each step between them shows."""
    return [striped_picture(), solid_picture(1), solid_picture(12)]


def peak_memory_kib(pid):
    """The process's peak resident memory (VmHWM)."""
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))


def window_image(pixels, width=WINDOW_WIDTH, height=WINDOW_HEIGHT):
    """The picture as raw RGB in a window of that size: the largest centred
    4:3 area, black around it; in it, pixel (c, r) shows screen pixel
    (c * 320 // area width, r * 200 // area height)."""
    if width * 3 >= height * 4:
        area_width, area_height = height * 4 // 3, height
    else:
        area_width, area_height = width, width * 3 // 4
    left, top = (width - area_width) // 2, (height - area_height) // 2
    black = bytes(3)
    rows = [black * width] * top
    for r in range(area_height):
        y = r * SCREEN_HEIGHT // area_height
        row = bytearray(black * left)
        for c in range(area_width):
            x = c * SCREEN_WIDTH // area_width
            row += EGA_PALETTE[pixels[y * SCREEN_WIDTH + x]].to_bytes(3, "big")
        row += black * (width - left - area_width)
        rows.append(bytes(row))
    rows += [black * width] * (height - top - area_height)
    return b"".join(rows)


def find_image(screen, image):
    """Where image = (width, height, raw RGB) lies whole in screen = (width,
    height, raw RGB), as (x, y), or None: its middle row found, then every
    row compared."""
    screen_width, screen_height, pixels = screen
    width, height, rgb = image
    middle = height // 2
    needle = rgb[middle * width * 3:(middle + 1) * width * 3]
    start = pixels.find(needle)
    while start >= 0:
        x, y = start // 3 % screen_width, start // 3 // screen_width - middle
        if start % 3 == 0 and x + width <= screen_width and 0 <= y and y + height <= screen_height and all(
                pixels[((y + row) * screen_width + x) * 3:((y + row) * screen_width + x + width) * 3]
                == rgb[row * width * 3:(row + 1) * width * 3] for row in range(height)):
            return x, y
        start = pixels.find(needle, start + 1)
    return None


def first_difference(actual, expected, width=WINDOW_WIDTH):
    if len(actual) != len(expected):
        return f"{len(actual)} bytes, expected {len(expected)}"
    for i in range(0, len(expected), 3):
        if actual[i:i + 3] != expected[i:i + 3]:
            pixel = i // 3
            return (f"pixel ({pixel % width}, {pixel // width}) is "
                    f"{actual[i:i + 3].hex()}, expected {expected[i:i + 3].hex()}")
    return "none"


# Libraries of the GL stack, by the start of their file names: none of them
# may be mapped, the window draws its pixels itself.
GL_LIBRARY_NAMES = ("libGL", "libEGL", "libGLX", "libGLdispatch", "libOpenGL", "libGLES", "libLLVM")


def gl_libraries_mapped(pid):
    with open(f"/proc/{pid}/maps") as maps:
        paths = {line.split()[5] for line in maps if len(line.split()) >= 6}
    return sorted(path for path in paths
                  if os.path.basename(path).startswith(GL_LIBRARY_NAMES) or path.endswith("_dri.so"))
