#!/usr/bin/env python3
"""The folders' include rules of docs/layers.md that the compiler does not
hold by itself: each screen keeps to its own folder (and to the folders the
screens share, such as the window screens' keyboard in screens/xkb/), the
window system's and the browser's headers stay in the folder of the screen
that needs them, and the format library includes nothing of ours but
itself."""

import pathlib
import re
import sys
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
PRODUCT_FOLDERS = ("app", "archive", "platform", "tools")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)


def includes():
    """(source path relative to the root, included name, '<' or '"') for every
    include of the product's sources."""
    for folder in PRODUCT_FOLDERS:
        for source in sorted((ROOT / folder).rglob("*")):
            if source.suffix not in (".h", ".cpp"):
                continue
            relative = source.relative_to(ROOT).as_posix()
            for match in INCLUDE.finditer(source.read_text(encoding="utf-8")):
                yield relative, match.group(2), match.group(1)


# Folders under platform/screens/ that are no screen but what several
# screens share: any screen may include them.
SHARED_SCREEN_FOLDERS = ("xkb",)


def screen_folder(path):
    """The screen a path belongs to ('terminal', 'x11', 'web'...), or None."""
    parts = path.split("/")
    if parts[:2] == ["platform", "screens"] and len(parts) > 3 and parts[2] not in SHARED_SCREEN_FOLDERS:
        return parts[2]
    return None


class IncludeRules(unittest.TestCase):
    def test_no_screen_includes_another_screens_folder(self):
        crossings = [(source, name) for source, name, _ in includes()
                     if screen_folder(source) and screen_folder(name)
                     and screen_folder(source) != screen_folder(name)]
        self.assertEqual(crossings, [])

    def test_system_headers_of_a_screen_only_in_its_folder(self):
        owners = {"xcb/": ("platform/screens/x11/",),
                  "xkbcommon/xkbcommon-x11": ("platform/screens/x11/",),
                  "xkbcommon/": ("platform/screens/xkb/", "platform/screens/x11/", "platform/screens/wayland/"),
                  "wayland-": ("platform/screens/wayland/",),
                  "libdecor": ("platform/screens/wayland/",),
                  "emscripten": ("platform/screens/web/", "platform/hosts/web/", "app/web_main.cpp")}
        misplaced = [(source, name) for source, name, kind in includes() for prefix, folders in owners.items()
                     if kind == "<" and name.startswith(prefix) and not source.startswith(folders)]
        self.assertEqual(misplaced, [])

    def test_format_library_includes_only_itself(self):
        reaching_out = [(source, name) for source, name, kind in includes()
                        if source.startswith("archive/") and kind == '"' and not name.startswith("archive/")]
        self.assertEqual(reaching_out, [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
