#!/usr/bin/env python3
"""The layers of docs/layers.md, read from its two tables and held against
the sources: every include of the project's own headers goes to the folder
itself or to a folder its row lists, every system header of a family (X,
XCB, Wayland...) is included only where the row lists the family, and every
source lies in a folder of the table. The CMake files are held to the same
rows: each folder's CMakeLists.txt names only the targets it defines, and
they link only the libraries of the folders its row lists."""

import dataclasses
import fnmatch
import pathlib
import re
import sys
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
LAYERS = ROOT / "docs" / "layers.md"
SCANNED_FOLDERS = ("archive", "platform", "app", "tools", "tests", "bench", "fuzz", "web")
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
# The folders whose every folder with sources has a row of its own.
PRODUCT_FOLDERS = ("archive/", "platform/", "app/", "tools/")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
BACKTICKED = re.compile(r"`([^`]+)`")
ANY_FOLDER = "any folder"


@dataclasses.dataclass(frozen=True)
class Row:
    may_include: frozenset  # folders, each ending in "/"; None: any folder
    families: frozenset


@dataclasses.dataclass(frozen=True)
class Layers:
    rows: dict  # folder ("platform/tty/") -> Row
    families: list  # (family, [name patterns]) in the table's order

    def folder_of(self, path):
        """The folder of the row that covers path: the longest one it lies in."""
        covering = [folder for folder in self.rows if path.startswith(folder)]
        return max(covering, key=len) if covering else None

    def family_of(self, header):
        return next((family for family, patterns in self.families
                     if any(fnmatch.fnmatchcase(header, pattern) for pattern in patterns)), None)

    def allows(self, folder, target_folder):
        row = self.rows[folder]
        return target_folder == folder or row.may_include is None or target_folder in row.may_include


def cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def table(text, header):
    """The rows of the markdown table whose head row is header, as lists of cells."""
    lines = text.splitlines()
    for number, line in enumerate(lines):
        if line.startswith("|") and cells(line) == header:
            rows = []
            for row in lines[number + 2:]:
                if not row.startswith("|"):
                    break
                rows.append(cells(row))
            return rows
    raise AssertionError(f"docs/layers.md has no table headed {' | '.join(header)}")


def read_layers(text):
    families = [(family, BACKTICKED.findall(headers)) for family, headers in table(text, ["family", "headers"])]
    known = {family for family, _ in families}
    rows = {}
    for folder, _, may_include, system_headers, _ in table(
            text, ["folder", "what it is", "may include", "system headers", "library"]):
        folder = BACKTICKED.fullmatch(folder).group(1)
        listed = None if may_include == ANY_FOLDER else frozenset(BACKTICKED.findall(may_include))
        named = frozenset() if system_headers == "none" else frozenset(
            family.strip() for family in system_headers.split(","))
        if not named <= known:
            raise AssertionError(f"the row of {folder} names families the table has not: {sorted(named - known)}")
        rows[folder] = Row(listed, named)
    return Layers(rows, families)


def judge(layers, includes):
    """What the table does not allow of includes, (source, included name,
    kind) with kind '"' for the project's own headers and '<' for the
    system's: (source, name, why) for each."""
    faults = []
    for source, name, kind in includes:
        folder = layers.folder_of(source)
        if folder is None:
            faults.append((source, name, "the source lies in no folder of the table"))
        elif kind == '"':
            target = layers.folder_of(name)
            if target is None:
                faults.append((source, name, "not a header of a folder of the table, by its folder path"))
            elif not layers.allows(folder, target):
                faults.append((source, name, f"{folder} may not include {target}"))
        else:
            family = layers.family_of(name)
            if family is not None and family not in layers.rows[folder].families:
                faults.append((source, name, f"{folder} may not include {family} headers"))
    return faults


def sources():
    for top in SCANNED_FOLDERS:
        for source in sorted((ROOT / top).rglob("*")):
            if source.suffix in SOURCE_SUFFIXES and "node_modules" not in source.parts and source.is_file():
                yield source.relative_to(ROOT).as_posix(), source


def includes():
    """(source path relative to the root, included name, '<' or '"') for every
    include of the sources."""
    for relative, source in sources():
        for match in INCLUDE.finditer(source.read_text(encoding="utf-8")):
            yield relative, match.group(2), match.group(1)


CMAKE_COMMAND = re.compile(r"^\s*(\w+)\s*\(([^)]*)\)", re.MULTILINE)
TARGET_COMMANDS = ("target_sources", "target_link_libraries", "target_include_directories",
                   "target_compile_definitions", "target_compile_options", "target_link_options",
                   "set_target_properties")


def cmake_commands():
    """(folder ending in "/", command, [arguments]) for every command of the
    project's CMakeLists.txt files."""
    for top in SCANNED_FOLDERS:
        for listing in sorted((ROOT / top).rglob("CMakeLists.txt")):
            folder = listing.parent.relative_to(ROOT).as_posix() + "/"
            for command, arguments in CMAKE_COMMAND.findall(listing.read_text(encoding="utf-8")):
                yield folder, command.lower(), re.sub(r"#[^\n]*", "", arguments).split()


def judge_cmake(layers, commands):
    """What the table does not allow of the CMake commands, (folder, command,
    arguments): a target of another folder named, a library of a folder
    outside the row linked. egaview_platform stands for the libraries it
    gathers."""
    commands = list(commands)
    # A target named by a variable (a function's ${name}) is no one target.
    defined = {arguments[0]: folder for folder, command, arguments in commands
               if command in ("add_library", "add_executable") and arguments and "$" not in arguments[0]}
    gathered = {library for _, command, arguments in commands
                if command == "target_link_libraries" and arguments[:2] == ["egaview_platform", "INTERFACE"]
                for library in arguments[2:]}
    faults = []
    for folder, command, arguments in commands:
        if command not in TARGET_COMMANDS or not arguments:
            continue
        target = arguments[0]
        if defined.get(target, folder) != folder:
            faults.append((folder, target, f"a target of {defined[target]}"))
        if command != "target_link_libraries" or target == "egaview_platform":
            continue
        row_folder = layers.folder_of(folder)
        for library in arguments[1:]:
            for linked in sorted(gathered) if library == "egaview_platform" else [library]:
                if linked in defined and not layers.allows(row_folder, layers.folder_of(defined[linked])):
                    faults.append((folder, target, f"links {linked} of {defined[linked]}"))
    return faults


def planted(includes_, source, name, kind):
    return [*includes_, (source, name, kind)]


class TheTableJudges(unittest.TestCase):
    """The judgement itself, on the tree's includes with one edge planted."""

    @classmethod
    def setUpClass(cls):
        cls.layers = read_layers(LAYERS.read_text(encoding="utf-8"))
        cls.tree = list(includes())
        cls.cmake = list(cmake_commands())

    def test_each_planted_edge_is_a_fault(self):
        edges = [("platform/services/host.h", "platform/screens/screen.h"),
                 ("platform/screens/window_title.cpp", "platform/screens/x11/x11_screen.h"),
                 ("platform/screens/xkb/xkb_keyboard.cpp", "platform/screens/wayland/wayland_screen.h"),
                 ("app/run_viewer.cpp", "platform/screens/x11/x11_screen.h"),
                 ("platform/services/files.cpp", "platform/hosts/linux/linux_host.h"),
                 ("archive/picture.h", "platform/services/framebuffer.h"),
                 ("tools/egaarc/reports/quoted_text.cpp", "tools/egaarc/files/archive_file.h"),
                 ("app/run_viewer.cpp", "tools/egaarc/reports/quoted_text.h"),
                 ("app/run_viewer.cpp", "quoted_text.h"),
                 ("platform/screens/drawing/new_screen.cpp", "platform/screens/terminal/terminal_screen.h")]
        for source, name in edges:
            with self.subTest(source=source, name=name):
                faults = judge(self.layers, planted(self.tree, source, name, '"'))
                self.assertEqual([(fault_source, fault_name) for fault_source, fault_name, _ in faults],
                                 [(source, name)])

    def test_xlib_or_drm_anywhere_but_where_listed_is_a_fault(self):
        for header in ("X11/Xlib.h", "X11/extensions/XShm.h", "xf86drm.h", "xf86drmMode.h"):
            family = self.layers.family_of(header)
            for folder, row in self.layers.rows.items():
                source = folder + "planted.cpp"
                with self.subTest(header=header, folder=folder):
                    faults = judge(self.layers, planted(self.tree, source, header, "<"))
                    self.assertEqual(len(faults), 0 if family in row.families else 1)
        self.assertEqual([folder for folder, row in self.layers.rows.items() if "X/Xlib" in row.families],
                         ["bench/"])
        self.assertEqual([folder for folder, row in self.layers.rows.items() if "DRM" in row.families], [])

    def test_window_system_headers_only_in_their_folders(self):
        cases = [("platform/screens/window_title.cpp", "xcb/xcb.h", 1),
                 ("platform/screens/x11/x11_screen.cpp", "xcb/xcb.h", 0),
                 ("platform/screens/xkb/xkb_keyboard.cpp", "xkbcommon/xkbcommon-x11.h", 1),
                 ("platform/screens/xkb/xkb_keyboard.cpp", "xkbcommon/xkbcommon.h", 0),
                 ("platform/screens/terminal/terminal_screen.cpp", "xkbcommon/xkbcommon.h", 1),
                 ("platform/screens/x11/x11_screen.cpp", "wayland-client.h", 1),
                 ("platform/screens/x11/x11_screen.cpp", "xdg-shell-client-protocol.h", 1),
                 ("platform/hosts/linux/linux_host.cpp", "libdecor.h", 1),
                 ("app/run_viewer.cpp", "png.h", 1),
                 ("tools/egaarc/commands/export_command.cpp", "png.h", 1),
                 ("tools/egaarc/images/ega_png_writer.cpp", "png.h", 0),
                 ("platform/services/files.cpp", "zlib.h", 1),
                 ("platform/screens/terminal/terminal_pictures.cpp", "emscripten/emscripten.h", 1),
                 ("platform/services/files.cpp", "sys/stat.h", 0),
                 ("archive/fast_pixel_decoder.h", "immintrin.h", 0)]
        for source, header, fault_count in cases:
            with self.subTest(source=source, header=header):
                self.assertEqual(len(judge(self.layers, planted(self.tree, source, header, "<"))), fault_count)

    def test_a_folder_names_only_its_own_targets_and_links_by_its_row(self):
        cases = [("platform/screens/web/", "target_sources", ["egaview_web_host", "PRIVATE", "web_screen.cpp"]),
                 ("platform/services/", "target_link_libraries", ["egaview_services", "PUBLIC", "egaview_screens"]),
                 ("platform/screens/xkb/", "target_link_libraries", ["egaview_xkb_keys", "PUBLIC", "egaview_platform"]),
                 ("platform/screens/x11/", "target_link_libraries",
                  ["egaview_x11_screen", "PRIVATE", "egaview_wayland_screen"]),
                 ("app/", "target_link_libraries", ["egaview_app", "PUBLIC", "egaview_platform"]),
                 ("app/", "target_link_libraries", ["egaview_app", "PRIVATE", "egaview_x11_screen"]),
                 ("app/", "target_link_libraries", ["egaview_app", "PRIVATE", "egaarc_reports"]),
                 ("tools/egaarc/files/", "target_link_libraries", ["egaarc_files", "PUBLIC", "egaview_platform"]),
                 ("tools/egaarc/records/", "target_link_libraries", ["egaarc_records", "PUBLIC", "egaview_services"]),
                 ("tools/egaarc/reports/", "target_link_libraries", ["egaarc_reports", "PUBLIC", "egaarc_files"]),
                 ("tools/egaarc/commands/", "target_link_libraries", ["egaarc", "PRIVATE", "egaview_app"]),
                 ("tools/", "target_link_libraries", ["egaview_demo_pictures", "PUBLIC", "egaarc_images"]),
                 ("tools/egaarc/images/", "target_sources", ["egaarc_files", "PRIVATE", "png_file.cpp"])]
        for folder, command, arguments in cases:
            with self.subTest(folder=folder, arguments=arguments):
                faults = judge_cmake(self.layers, [*self.cmake, (folder, command, arguments)])
                self.assertNotEqual(faults, [])
                self.assertEqual({(fault_folder, target) for fault_folder, target, _ in faults},
                                 {(folder, arguments[0])})


class TheTreeKeepsTheTable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.layers = read_layers(LAYERS.read_text(encoding="utf-8"))

    def test_every_include_is_allowed(self):
        self.assertEqual(judge(self.layers, includes()), [])

    def test_every_product_folder_with_sources_has_its_row(self):
        folders = sorted({relative.rsplit("/", 1)[0] + "/" for relative, _ in sources()
                          if relative.startswith(PRODUCT_FOLDERS)})
        self.assertEqual([folder for folder in folders if folder not in self.layers.rows], [])

    def test_every_listed_folder_is_a_folder(self):
        listed = set(self.layers.rows).union(*(row.may_include or () for row in self.layers.rows.values()))
        self.assertEqual(sorted(folder for folder in listed if not (ROOT / folder).is_dir()), [])

    def test_the_cmake_files_keep_to_the_rows(self):
        self.assertEqual(judge_cmake(self.layers, cmake_commands()), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
