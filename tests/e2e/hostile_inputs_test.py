#!/usr/bin/env python3
"""The built viewer against every bad input and fault we could think of, one
table row each: broken archives, odd pictures, files that are not archives,
bad names, the archive changing while the viewer runs, signals, closed
standard streams and a closed window.

Every row must give the expected output and exit status, end in bounded
time, not crash (no death by a signal, no sanitizer report), leave the
terminal's modes as they were (stty -g of its keyboard, a pseudo-terminal)
and leave the directory as it was (listing, modes and checksums).

Usage: hostile_inputs_test.py --build-dir DIR
"""

import dataclasses
import os
import shlex
import shutil
import signal
import tempfile
import time
import typing
import unittest

import viewer_runs
from viewer_runs import (NAME,
                         BANNER, END, ESC, HOME, LEFT, PRESS_ANY_KEY, RIGHT, CTRL_C, WORKED_EXAMPLE, archive,
                         check_outcome, error_report, kind_report, missing_report, raw_archive, record,
                         remove_archive)

BUILD_DIR = viewer_runs.parse_build_dir()
EGAVIEW = viewer_runs.program_command(BUILD_DIR, "egaview")


# --- Steps of a run -----------------------------------------------------------

def wait(text):
    return lambda run: run.wait_for(text)


def type_keys(*keys):
    def step(run):
        for key in keys:
            run.type(key)
    return step


def change(what):
    return lambda run: run.changed_files(what)


def send_signal(number):
    return lambda run: run.process.send_signal(number)


def wait_until_drawing(run):
    """Drawing is the only long stretch of work: the viewer is running, not
    waiting for a key, from then on for seconds."""
    deadline = time.monotonic() + viewer_runs.WAIT_LIMIT_S
    while run.process_state() != "R":
        if time.monotonic() > deadline:
            raise AssertionError("the viewer never started drawing")
        time.sleep(0.005)


def wait_for_raw_mode(run):
    run.wait_for_raw_mode()


def keep_typing(key):
    """Types key again and again until the viewer ends: keys typed before a
    report's wait begins are discarded."""
    def step(run):
        deadline = time.monotonic() + viewer_runs.WAIT_LIMIT_S
        while run.process.poll() is None and time.monotonic() < deadline:
            run.type(key)
            time.sleep(0.1)
    return step


def hang_up(run):
    run.hang_up()


ANY_KEY = (wait(PRESS_ANY_KEY), type_keys(b"x"))
ESC_AFTER_BANNER = (wait(BANNER), type_keys(ESC))


# --- Rows ---------------------------------------------------------------------



@dataclasses.dataclass
class Case:
    name: str
    status: int
    output: typing.Optional[str]
    files: dict = dataclasses.field(default_factory=dict)
    # Makes what files cannot hold: directories, links, FIFOs, modes.
    setup: typing.Optional[typing.Callable[[str], None]] = None
    # The command line after the program; None for none at all.
    arguments: typing.Optional[list] = dataclasses.field(default_factory=lambda: [NAME])
    steps: tuple = ()
    # The run opens the window (on the harness's X server, unseen).
    draws: bool = False
    # Through bash -c, for redirections; {egaview} stands for the program.
    shell: typing.Optional[str] = None
    as_nobody: bool = False


def archive_error(name, files, setup=None, message="Subscript out of range", module="BUILD_OF", status=9,
                  arguments=None):
    return Case(name, status, error_report(message, module), files=files, setup=setup,
                arguments=[NAME] if arguments is None else arguments)


def cut_worked_example_cases():
    """The worked example cut after every byte. Up to byte 10 the closing
    entry is not all there: error 9. Up to byte 13 the record is missing:
    kind 0. From byte 14 the kind is 3 and the rest of the record reads as
    zeros: a picture is drawn."""
    cases = []
    for length in range(len(WORKED_EXAMPLE) + 1):
        files = {NAME: WORKED_EXAMPLE[:length]}
        name = f"the worked example cut to {length} bytes"
        if length == 0:
            cases.append(Case(name, 1, missing_report("ARCHIVE.ARC"), files=files, steps=ANY_KEY))
        elif length <= 10:
            cases.append(archive_error(name, files))
        elif length <= 13:
            cases.append(Case(name, 0, BANNER + kind_report(0, 0), files=files, steps=ESC_AFTER_BANNER))
        else:
            cases.append(Case(name, 0, BANNER, files=files, steps=ESC_AFTER_BANNER, draws=True))
    return cases


def table_cases():
    past_the_end = raw_archive(24, [16, 0xFFFFF0, 24], record(5))
    return [
        Case("an entry past the end of the file", 0, BANNER + kind_report(5, 0) + kind_report(0, 1),
             files={NAME: past_the_end}, steps=(wait(BANNER), type_keys(RIGHT, ESC))),
        Case("entries in descending order", 0,
             BANNER + kind_report(7, 0) + kind_report(6, 1) + kind_report(5, 2) + kind_report(7, 0)
             + kind_report(5, 2),
             files={NAME: archive([record(5), record(6), record(7)], order=[2, 1, 0])},
             steps=(wait(BANNER), type_keys(RIGHT, RIGHT, HOME, END, ESC))),
        Case("repeated entries", 0,
             BANNER + kind_report(5, 0) + kind_report(5, 1) + kind_report(5, 2) + kind_report(5, 1),
             files={NAME: archive([record(5)], order=[0, 0, 0])},
             steps=(wait(BANNER), type_keys(RIGHT, RIGHT, LEFT, ESC))),
        Case("16,384 pictures", 0, BANNER + kind_report(4, 0) + kind_report(4, 16383),
             files={NAME: archive([record(4)], order=[0] * 16384)},
             steps=(wait(BANNER), type_keys(END, ESC))),
        archive_error("16,385 pictures", {NAME: archive([record(4)], order=[0] * 16385)}),
        archive_error("no closing entry", {NAME: raw_archive(100, [16, 20], record(5))}),
        archive_error("end offset 0", {NAME: raw_archive(0, [10, 0], record(5))}),
        archive_error("no pictures: the first entry closes the table", {NAME: raw_archive(10, [10])}),
        archive_error("a file of one byte", {NAME: b"\x07"}),
    ]


# Sixteen colours without two equal codes in a row: no runs.
NO_RUNS = bytes.fromhex("0123456789abcdef")


def drawn_then_reported(name, picture):
    """A drawn picture, then a kind-5 record: its report shows that the
    viewer went on after drawing."""
    return Case(name, 0, BANNER + kind_report(5, 1), files={NAME: archive([picture, record(5)])},
                steps=(wait(BANNER), type_keys(RIGHT, ESC)), draws=True)


def picture_cases():
    cases = []
    for width in (0, -1, -32768, 1, 320, 321, 32767):
        cases.append(drawn_then_reported(f"width {width}", record(3, width, 200, NO_RUNS * 4)))
    for height in (0, -1, -32768, 1, 200, 201, 320, 321, 32767):
        cases.append(drawn_then_reported(f"height {height}", record(3, 320, height, NO_RUNS * 4)))
    large_ff = b"\xff" * (4 << 20)
    cases += [
        drawn_then_reported("width and height 32,767", record(3, 32767, 32767, NO_RUNS * 4)),
        # Code 1 twice, then chunks: 128 x 255 + 128 = 32,768, and 300 x 255.
        drawn_then_reported("a run count of 32,768", record(3, 320, 200, b"\x11" + b"\xff" * 128 + b"\x80")),
        drawn_then_reported("a run count of 76,500", record(3, 320, 200, b"\x11" + b"\xff" * 300 + b"\x00")),
        drawn_then_reported("a run count of 76,500 in a picture of 32,767 x 32,767",
                            record(3, 32767, 32767, b"\x11" + b"\xff" * 300 + b"\x00")),
        drawn_then_reported("FF bytes to the end of a 4 MiB file", record(3, 320, 200, large_ff)),
        drawn_then_reported("FF bytes to the end of a 4 MiB file, 32,767 x 32,767",
                            record(3, 32767, 32767, large_ff)),
        drawn_then_reported("a stream that ends early", record(3, 320, 200, b"\x12")),
        drawn_then_reported("kind 3 in the header and nothing else", record(3, 320, 200)),
    ]
    return cases


def make_directory(directory):
    os.mkdir(os.path.join(directory, NAME))


def make_fifo(directory):
    os.mkfifo(os.path.join(directory, NAME))


def make_link_loop(directory):
    os.symlink("loop-b", os.path.join(directory, NAME))
    os.symlink(NAME, os.path.join(directory, "loop-b"))


def make_dangling_link(directory):
    os.symlink("nowhere.arc", os.path.join(directory, NAME))


def make_unreadable(directory):
    os.chmod(os.path.join(directory, NAME), 0)


REFUSED_CHARACTERS = '*?"+,:;<=>[]|\x01\x1b\x7f'


def name_cases():
    cases = [
        Case("no argument", 1, missing_report(""), arguments=None, steps=ANY_KEY),
        Case("an empty file", 1, missing_report("ARCHIVE.ARC"), files={NAME: b""}, steps=ANY_KEY),
        Case("a missing file", 1, missing_report("ARCHIVE.ARC"), steps=ANY_KEY),
        archive_error("a directory", {}, make_directory, "Path/File access error", "FILE_CHE", 75),
        archive_error("a FIFO", {}, make_fifo, "Path/File access error", "FILE_CHE", 75),
        archive_error("/dev/zero", {}, None, "Path/File access error", "FILE_CHE", 75, ["/dev/zero"]),
        archive_error("/dev/urandom", {}, None, "Path/File access error", "FILE_CHE", 75, ["/dev/urandom"]),
        archive_error("a symbolic link loop", {}, make_link_loop, "Path not found", "FILE_CHE", 76),
        Case("a dangling symbolic link", 1, missing_report("ARCHIVE.ARC"), setup=make_dangling_link,
             steps=ANY_KEY),
        dataclasses.replace(
            archive_error("an unreadable file", {NAME: WORKED_EXAMPLE}, make_unreadable, "Path/File access error",
                          "FILE_CHE", 75), as_nobody=True),
        archive_error("a name in a missing directory", {}, None, "Path not found", "FILE_CHE", 76,
                      ["missing/" + NAME]),
        archive_error("a name of 130 characters", {}, None, "Bad file name", "FILE_CHE", 64,
                      ["n" * 126 + ".arc"]),
        Case("a name of 129 characters", 1, missing_report("N" * 125 + ".ARC"), arguments=["n" * 125 + ".arc"],
             steps=ANY_KEY),
        archive_error("a name of 100,000 characters", {}, None, "Bad file name", "FILE_CHE", 64, ["n" * 100000]),
        Case("a name of blanks only", 1, missing_report(""), arguments=["   "], steps=ANY_KEY),
        # Of two files whose names differ only in case, the one typed.
        Case("the lower-case one of two spellings", 0, BANNER + kind_report(5, 0),
             files={NAME: two_reports(), NAME.upper(): b""}, steps=(wait(kind_report(5, 0)), type_keys(ESC))),
        Case("the upper-case one of two spellings", 1, missing_report(NAME.upper()),
             files={NAME: two_reports(), NAME.upper(): b""}, arguments=[NAME.upper()], steps=ANY_KEY),
        # After --path: a host path as it is, named upper-cased.
        Case("a path with refused characters after --path", 0, BANNER + kind_report(5, 0),
             files={"a,b [1]+c.arc": two_reports()}, arguments=["--path", "a,b [1]+c.arc"],
             steps=(wait(kind_report(5, 0)), type_keys(ESC))),
        Case("a path of 204 characters after --path", 0, BANNER + kind_report(5, 0),
             files={"n" * 200 + ".arc": two_reports()}, arguments=["--path", "n" * 200 + ".arc"],
             steps=(wait(kind_report(5, 0)), type_keys(ESC))),
        Case("another spelling after --path", 1, missing_report("A,B.ARC"), files={"a,b.arc": two_reports()},
             arguments=["--path", "A,B.arc"], steps=ANY_KEY),
        Case("a spelling of its own", 0, BANNER + kind_report(5, 0),
             files={NAME: b"", "Archive.arc": two_reports()}, arguments=["ARCHIVE.arc"],
             steps=(wait(kind_report(5, 0)), type_keys(ESC))),
        archive_error("the current directory", {}, None, "Path/File access error", "FILE_CHE", 75, ["."]),
    ]
    for character in REFUSED_CHARACTERS:
        cases.append(archive_error(f"a name with {character!r}", {}, None, "Bad file name", "FILE_CHE", 64,
                                   [f"a{character}b.arc"]))
    return cases


def two_reports():
    return archive([record(5), record(6)])


def replace_with_another(directory):
    other = os.path.join(directory, "other.arc")
    with open(other, "wb") as file:
        file.write(archive([record(8), record(9)]))
    os.replace(other, os.path.join(directory, NAME))


def truncate_to(length):
    return lambda directory: os.truncate(os.path.join(directory, NAME), length)



def change_cases():
    first_shown = wait(kind_report(5, 0))
    return [
        Case("the archive deleted between pictures", 0, BANNER + kind_report(5, 0) + kind_report(0, 1),
             files={NAME: two_reports()},
             steps=(first_shown, change(remove_archive), type_keys(RIGHT), wait(kind_report(0, 1)),
                    type_keys(ESC))),
        Case("the archive truncated between pictures", 0, BANNER + kind_report(5, 0) + kind_report(0, 1),
             files={NAME: two_reports()},
             steps=(first_shown, change(truncate_to(12)), type_keys(RIGHT), wait(kind_report(0, 1)),
                    type_keys(ESC))),
        Case("the archive replaced by another between pictures", 0,
             BANNER + kind_report(5, 0) + kind_report(9, 1) + kind_report(8, 0), files={NAME: two_reports()},
             steps=(first_shown, change(replace_with_another), type_keys(RIGHT, HOME), wait(kind_report(8, 0)),
                    type_keys(ESC))),
    ]


def slow_archive():
    """Forty entries of one picture that takes a good part of a second to
    draw: 32,767 x 200 pixels without a run."""
    width, height = 32767, 200
    return archive([record(3, width, height, NO_RUNS * (width * height // 16 + 1))], order=[0] * 40)


def signal_cases():
    waiting = {NAME: archive([record(5)])}
    ways = [("Ctrl+C", type_keys(CTRL_C), 130), ("SIGTERM", send_signal(signal.SIGTERM), 143),
            ("SIGHUP", send_signal(signal.SIGHUP), 129)]
    cases = []
    for name, end, status in ways:
        cases.append(Case(f"{name} while waiting for a key", status, BANNER + kind_report(5, 0), files=waiting,
                          steps=(wait(kind_report(5, 0)), end)))
    slow = {NAME: slow_archive()}
    for name, end, status in ways:
        cases.append(Case(f"{name} while drawing", status, BANNER, files=slow, draws=True,
                          steps=(wait(BANNER), type_keys(RIGHT * 39), wait_until_drawing, end)))
    cases.append(Case("the terminal hung up", 129, BANNER + kind_report(5, 0), files=waiting,
                      steps=(wait(kind_report(5, 0)), hang_up)))
    return cases


def stream_cases():
    files = {NAME: two_reports()}
    return [
        # head ends after the banner's first write; the reports after it go
        # to a pipe nobody reads.
        Case("standard output to head, which ends early", 0, BANNER[:20], files=files,
             shell="{egaview} archive.arc | head -c 20; exit ${{PIPESTATUS[0]}}",
             steps=(wait(BANNER[:20]), type_keys(RIGHT, LEFT, ESC))),
        Case("standard output closed", 0, "", files=files, shell="exec {egaview} archive.arc >&-",
             steps=(wait_for_raw_mode, type_keys(RIGHT, ESC))),
        Case("standard output a full device", 0, "", files=files, shell="exec {egaview} archive.arc >/dev/full",
             steps=(wait_for_raw_mode, type_keys(RIGHT, ESC))),
        Case("standard input closed", 0, BANNER + kind_report(5, 0), files=files,
             shell="exec {egaview} archive.arc <&-"),
        Case("standard input closed at the missing-file report", 1, missing_report("ARCHIVE.ARC"),
             shell="exec {egaview} archive.arc <&-"),
    ]


# --- Running rows -------------------------------------------------------------

def remove_tree(directory):
    for root, directories, files in os.walk(directory):
        for name in directories + files:
            path = os.path.join(root, name)
            if not os.path.islink(path):
                os.chmod(path, 0o700)
    shutil.rmtree(directory)


def nobody_prefix():
    """Root reads every file; an unreadable one is only unreadable to
    another user."""
    if os.geteuid() != 0:
        return []
    if shutil.which("setpriv") is None:
        return None
    return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]


class HostileInputsTest(unittest.TestCase):
    def run_case(self, case):
        directory = tempfile.mkdtemp(prefix="egaview-hostile-")
        self.addCleanup(remove_tree, directory)
        os.chmod(directory, 0o755)
        for name, data in case.files.items():
            with open(os.path.join(directory, name), "wb") as file:
                file.write(data)
        if case.setup:
            case.setup(directory)
        if case.shell:
            command = ["bash", "-c", case.shell.format(egaview=shlex.join(EGAVIEW))]
        else:
            command = EGAVIEW + (case.arguments or [])
        if case.as_nobody:
            prefix = nobody_prefix()
            if prefix is None:
                self.skipTest("setpriv is needed to read as another user than root")
            command = prefix + command
        run = viewer_runs.ViewerRun(command, directory, viewer_runs.viewer_environment(case.draws))
        outcome = run.outcome_after(case.steps)
        check_outcome(self, outcome, case.status, case.output)

    def run_cases(self, cases):
        for case in cases:
            with self.subTest(case.name):
                self.run_case(case)

    def test_the_worked_example_cut_at_every_byte(self):
        self.run_cases(cut_worked_example_cases())

    def test_broken_offset_tables(self):
        self.run_cases(table_cases())

    def test_odd_picture_sizes_and_streams(self):
        self.run_cases(picture_cases())

    def test_names_and_files_that_are_not_archives(self):
        self.run_cases(name_cases())

    def test_the_archive_changing_between_pictures(self):
        self.run_cases(change_cases())

    def test_signals_and_hang_up(self):
        self.run_cases(signal_cases())

    def test_closed_standard_streams(self):
        self.run_cases(stream_cases())

    def test_reports_on_the_terminal(self):
        """With standard input and output on the terminal, a run-time error
        report waits for a key after discarding those typed early; the
        missing-file report waits too. A key ends either wait, and so do
        the signals."""
        error_ending = ("Subscript out of range in module BUILD_OF at address XXXX:XXXX",
                        "Hit any key to return to system")
        missing_ending = ("File [ARCHIVE.ARC] does not exist.", PRESS_ANY_KEY.rstrip("\n"))
        endings = [("a key", keep_typing(b"x"), None), ("Ctrl+C", type_keys(CTRL_C), 130),
                   ("SIGTERM", send_signal(signal.SIGTERM), 143), ("SIGHUP", send_signal(signal.SIGHUP), 129)]
        for files, report, key_status in (({NAME: b"\x07"}, error_ending, 9), ({}, missing_ending, 1)):
            for name, end, status in endings:
                with self.subTest(f"{report[0]}, then {name}"):
                    directory = tempfile.mkdtemp(prefix="egaview-hostile-")
                    self.addCleanup(remove_tree, directory)
                    for file_name, data in files.items():
                        with open(os.path.join(directory, file_name), "wb") as file:
                            file.write(data)
                    run = viewer_runs.ViewerRun([*EGAVIEW, NAME], directory, viewer_runs.viewer_environment(False),
                                                viewer_runs.OutputTo.TERMINAL)
                    outcome = run.outcome_after([lambda run: run.wait_for(report[1]), end])
                    check_outcome(self, outcome, key_status if status is None else status)
                    self.assertIn(BANNER.rstrip("\n"), outcome.output)
                    for line in report:
                        self.assertIn(line, outcome.output)

    def test_no_window_system_and_no_runtime_directory(self):
        """As over ssh without X forwarding: no display, no Wayland session,
        no XDG_RUNTIME_DIR. The report is the viewer's own, and the
        libraries behind the window write nothing on standard error: the
        one line there says why no window opened."""
        directory = tempfile.mkdtemp(prefix="egaview-hostile-")
        self.addCleanup(remove_tree, directory)
        with open(os.path.join(directory, NAME), "wb") as file:
            file.write(archive([record(3, 320, 200, NO_RUNS)]))
        environment = viewer_runs.viewer_environment(draws=False)
        environment.pop("XDG_RUNTIME_DIR", None)
        run = viewer_runs.ViewerRun([*EGAVIEW, NAME], directory, environment)
        outcome = run.outcome_after(())
        check_outcome(self, outcome, 5, error_report("Illegal function call", "SHOW_PIC"))
        self.assertEqual(outcome.errors, "egaview: no window system: neither WAYLAND_DISPLAY nor DISPLAY is set\n")

    @unittest.skipIf(viewer_runs.x_tools_missing(), f"{', '.join(viewer_runs.x_tools_missing())} not found")
    def test_the_window_closed_and_the_x_server_gone(self):
        # The window ends the program with one line and exit(1) when the
        # server goes; the terminal is restored all the same.
        endings = [("the window closed", lambda x_server, window: x_server.close_window(window), 0, ""),
                   ("the X server gone", lambda x_server, window: x_server.stop(), 1,
                    "egaview: the connection to the X server was lost\n")]
        for name, end, status, errors in endings:
            with self.subTest(name):
                directory = tempfile.mkdtemp(prefix="egaview-hostile-")
                self.addCleanup(remove_tree, directory)
                with open(os.path.join(directory, NAME), "wb") as file:
                    file.write(archive([record(3, 320, 200, NO_RUNS), record(5)]))
                home = tempfile.mkdtemp(prefix="egaview-hostile-home-")
                self.addCleanup(remove_tree, home)
                x_server = viewer_runs.XServer()
                self.addCleanup(x_server.stop)
                run = viewer_runs.ViewerRun([*EGAVIEW, NAME], directory, x_server.environment(home))
                outcome = run.outcome_after([lambda run: run.wait_for(BANNER),
                                             lambda run: end(x_server, x_server.find_window("egaview"))])
                check_outcome(self, outcome, status, BANNER)
                self.assertEqual(outcome.errors, errors)
                self.assertEqual(os.listdir(home), [], "files were left in the home directory")


if __name__ == "__main__":
    unittest.main()
