#!/bin/sh
# Export speed: egaarc export of a large archive (2000 full-screen pictures)
# against ImageMagick converting the same pictures, stored as 4-bit
# run-length (BI_RLE4) BMP files, to PNG in one mogrify run. Prints both
# times (the best of three runs each) and the ratio; the goal is egaarc at
# least 5 times faster. Then the size of egaarc's images of the different
# pictures against what optipng -o2 makes of the same images; the goal is at
# most 1 % larger.
#
# Usage: bench/export_vs_imagemagick.sh [--quick] [BUILD_DIR]
# BUILD_DIR (default: build, the optimised preset) must hold egaarc and
# demo.arc. --quick runs once on 8 pictures of 4 different ones, to show
# that the comparison still runs (the test suite does so); its figures mean
# nothing.
set -eu
export LC_ALL=C
picture_count=2000
runs=3
shifts=$(seq 0 16 304)
if [ "${1:-}" = --quick ]; then
  picture_count=8
  runs=1
  shifts="0 16"
  shift
fi
build_dir=$(cd "${1:-build}" && pwd)
egaarc="$build_dir/egaarc"
convert=/usr/bin/convert
mogrify=/usr/bin/mogrify
optipng=/usr/bin/optipng
for program in "$egaarc" "$convert" "$mogrify" "$optipng"; do
  [ -x "$program" ] || { echo "$0: $program is missing" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/export-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# Forty different full-screen pictures: the demo's colour bars and fractal,
# each rolled sideways by twenty different amounts (two with --quick).
"$egaarc" export "$build_dir/demo.arc" -o "$work/demo" 1 2
mkdir "$work/variants"
for shift in $shifts; do
  for picture in 0001 0002; do
    "$convert" "$work/demo/demo-$picture.png" -roll "+$shift+0" "$work/variants/$picture-$shift.png"
  done
done
set -- "$work"/variants/*.png
variant_count=$#

# The archive cycles through the variants; the BMP files are the same
# pictures in the same order.
python3 - "$work" "$picture_count" "$@" <<'PYTHON'
"""Writes the archive's input list and one 4-bit run-length BMP file per
picture, from the pixels ImageMagick reads out of the variant images."""
import os
import shutil
import struct
import subprocess
import sys

work, count, variants = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
EGA = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
       0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]
CODE = {rgb: code for code, rgb in enumerate(EGA)}
WIDTH, HEIGHT = 320, 200


def codes_of(png):
    raw = subprocess.run(["/usr/bin/convert", png, "-depth", "8", "rgb:-"], stdout=subprocess.PIPE,
                         check=True).stdout
    return [CODE[int.from_bytes(raw[i:i + 3], "big")] for i in range(0, len(raw), 3)]


def rle4_row(row):
    """Encoded mode only: runs of one colour, at most 255 pixels each, then
    the end of the line."""
    out = bytearray()
    x = 0
    while x < len(row):
        end = x
        while end < len(row) and row[end] == row[x] and end - x < 255:
            end += 1
        out += bytes([end - x, row[x] << 4 | row[x]])
        x = end
    return out + b"\0\0"


def bmp_rle4(codes):
    rows = [codes[y * WIDTH:(y + 1) * WIDTH] for y in range(HEIGHT)]
    data = b"".join(rle4_row(row) for row in reversed(rows)) + b"\0\1"  # bottom-up, end of bitmap
    palette = b"".join(struct.pack("<BBBB", rgb & 0xFF, rgb >> 8 & 0xFF, rgb >> 16, 0) for rgb in EGA)
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 4, 2, len(data), 2835, 2835, 16, 0)
    return struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset) + info + palette + data


os.mkdir(os.path.join(work, "bmp"))
variant_bmps = []
for i, png in enumerate(variants):
    path = os.path.join(work, f"variant-{i}.bmp")
    with open(path, "wb") as f:
        f.write(bmp_rle4(codes_of(png)))
    variant_bmps.append(path)
with open(os.path.join(work, "inputs"), "w") as inputs:
    for n in range(count):
        inputs.write(variants[n % len(variants)] + "\n")
        shutil.copyfile(variant_bmps[n % len(variants)], os.path.join(work, "bmp", f"picture-{n:04d}.bmp"))
PYTHON

xargs "$egaarc" pack "$work/big.arc" < "$work/inputs"

# ImageMagick must read the BMP files as the same pictures.
"$egaarc" export "$work/big.arc" -o "$work/check" 1
"$convert" "$work/bmp/picture-0000.bmp" "$work/check/bmp.png"
if [ "$("$convert" "$work/check/big-0001.png" "$work/check/bmp.png" -metric AE -compare -format '%[distortion]' info:)" != 0 ]; then
  echo "$0: the BMP files do not hold the archive's pictures" >&2
  exit 1
fi

# Seconds of wall-clock time that the command takes, the best of the runs.
best_time() {
  best=""
  for run in $(seq "$runs"); do
    rm -rf "$work/out" && mkdir "$work/out"
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    best=$(echo "$start $end ${best:-inf}" | awk '{ t = $2 - $1; if ($3 == "inf" || t < $3) print t; else print $3 }')
  done
  echo "$best"
}

egaarc_s=$(best_time "$egaarc" export "$work/big.arc" -o "$work/out")
imagemagick_s=$(best_time "$mogrify" -path "$work/out" -format png "$work"/bmp/*.bmp)
echo "$picture_count full-screen pictures ($variant_count different ones; the archive has" \
  "$(wc -c < "$work/big.arc") bytes), the best of $runs runs each:"
printf '  egaarc export of the archive:         %8.3f s\n' "$egaarc_s"
printf '  ImageMagick mogrify of the BMP files: %8.3f s\n' "$imagemagick_s"
echo "$egaarc_s $imagemagick_s" | awk '{ printf "ratio: egaarc is %.1f times as fast (goal: at least 5)\n", $2 / $1 }'

# The images of the different pictures, as egaarc wrote them and as optipng
# -o2 rewrites them.
"$egaarc" export "$work/big.arc" -o "$work/optimised" "1-$variant_count"
egaarc_bytes=$(cat "$work"/optimised/*.png | wc -c)
"$optipng" -quiet -o2 "$work"/optimised/*.png
optipng_bytes=$(cat "$work"/optimised/*.png | wc -c)
echo "the images of the $variant_count different pictures: egaarc $egaarc_bytes bytes, optipng -o2 $optipng_bytes"
echo "$egaarc_bytes $optipng_bytes" |
  awk '{ printf "size: egaarc'"'"'s images are %.2f %% of optipng -o2'"'"'s (goal: at most 101 %%)\n", 100 * $1 / $2 }'
