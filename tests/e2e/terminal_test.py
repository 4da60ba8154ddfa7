#!/usr/bin/env python3
"""The viewer on a real terminal, a tmux pane: the "Press any key" wait after
a missing archive file takes one key without Enter and without echo, and the
terminal's modes are the same afterwards however the program ends (a key,
Ctrl+C, SIGTERM, SIGHUP, and Ctrl+Z with fg in between)."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import viewer_runs

TIMEOUT_S = 10

BANNER = "Vellmoor Software Productions EGA picture viewer. Korvane. 16-jul-2017."
MISSING = "File [MISSING.ARC] does not exist."
PRESS_ANY_KEY = "Press any key to continue . . . "


BUILD_DIR = viewer_runs.parse_build_dir()
# The viewer as a shell command.
EGAVIEW = viewer_runs.shell_command(BUILD_DIR, "egaview")


def wait_for(condition, what):
    deadline = time.monotonic() + TIMEOUT_S
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.02)
    raise AssertionError(f"timed out waiting for {what}")


class Pane:
    """A tmux server of our own with one 80 x 25 pane running command."""

    count = 0

    def __init__(self, command, directory):
        Pane.count += 1
        self.socket = f"egaview-terminal-test-{os.getpid()}-{Pane.count}"
        environment = dict(os.environ, TERM=os.environ.get("TERM", "xterm"))
        self.tmux("new-session", "-d", "-s", "t", "-x", "80", "-y", "25", "-c", directory, command,
                  environment=environment)
        self.tty, self.socket_path = self.tmux("display-message", "-p", "-t", "t",
                                               "#{pane_tty} #{socket_path}").split()

    def tmux(self, *arguments, environment=None):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *arguments], check=True,
                              capture_output=True, text=True, env=environment).stdout

    def send(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def type_line(self, text):
        self.tmux("send-keys", "-t", "t", "-l", text)
        self.send("Enter")

    def screen(self):
        return self.tmux("capture-pane", "-p", "-J", "-t", "t")

    def modes(self):
        """The pane terminal's modes as stty -a lists them."""
        return subprocess.run(["stty", "-F", self.tty, "-a"], check=True, capture_output=True,
                              text=True).stdout.split()

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)
        if os.path.exists(self.socket_path):
            os.remove(self.socket_path)


class TerminalTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="egaview-terminal-")
        self.addCleanup(shutil.rmtree, self.directory)

    def path(self, name):
        return os.path.join(self.directory, name)

    def read(self, name):
        with open(self.path(name)) as file:
            return file.read().strip()

    def file_written(self, name):
        return lambda: os.path.exists(self.path(name)) and self.read(name)

    def start_pane(self, command):
        pane = Pane(command, self.directory)
        self.addCleanup(pane.close)
        return pane

    def start_viewer_in_script(self):
        """Runs the viewer on a missing file from a script that records the
        terminal's modes before and after, and the exit status. The script
        survives Ctrl+C (a handler, so the viewer does not inherit an ignored
        SIGINT)."""
        with open(self.path("run.sh"), "w") as script:
            script.write(
                "stty -g > before\n"
                "trap : INT\n"
                f"sh -c 'echo $$ > pid; exec \"$@\" missing.arc' sh {EGAVIEW}\n"
                "status=$?\n"
                "stty -g > after\n"
                "echo $status > status\n"
                "sleep 60\n")
        pane = self.start_pane("bash run.sh")
        wait_for(lambda: PRESS_ANY_KEY.rstrip() in pane.screen(), "the missing-file report")
        return pane

    def assert_waiting_in_raw_mode(self, pane):
        modes = pane.modes()
        self.assertIn("-icanon", modes)
        self.assertIn("-echo", modes)
        self.assertIn("-icrnl", modes)
        self.assertIn("isig", modes)
        self.assertIn("opost", modes)

    def test_report_then_one_key_ends_with_status_1_and_the_terminal_restored(self):
        pane = self.start_viewer_in_script()
        lines = [line.rstrip() for line in pane.screen().splitlines()]
        self.assertEqual(lines[:3], [BANNER, MISSING, PRESS_ANY_KEY.rstrip()])
        self.assert_waiting_in_raw_mode(pane)

        pane.send("x")
        self.assertEqual(wait_for(self.file_written("status"), "the exit status"), "1")
        self.assertEqual(self.read("after"), self.read("before"))
        self.assertNotIn("x", pane.screen().splitlines()[2], "the key was echoed")

    def test_extended_key_ends_the_wait(self):
        pane = self.start_viewer_in_script()
        pane.send("Right")
        self.assertEqual(wait_for(self.file_written("status"), "the exit status"), "1")
        self.assertEqual(self.read("after"), self.read("before"))

    def test_signals_end_with_128_plus_the_signal_and_the_terminal_restored(self):
        endings = [
            ("Ctrl+C", lambda pane: pane.send("C-c"), 130),
            ("SIGTERM", lambda pane: os.kill(int(self.read("pid")), signal.SIGTERM), 143),
            ("SIGHUP", lambda pane: os.kill(int(self.read("pid")), signal.SIGHUP), 129),
        ]
        for name, end, expected_status in endings:
            with self.subTest(name):
                for leftover in ("status", "before", "after", "pid"):
                    if os.path.exists(self.path(leftover)):
                        os.remove(self.path(leftover))
                pane = self.start_viewer_in_script()
                wait_for(self.file_written("pid"), "the viewer's process id")
                end(pane)
                self.assertEqual(wait_for(self.file_written("status"), "the exit status"), str(expected_status))
                self.assertEqual(self.read("after"), self.read("before"))
                pane.close()

    def test_suspended_viewer_leaves_the_terminal_usable_and_is_raw_again_after_fg(self):
        pane = self.start_pane("env PS1='$ ' bash --norc --noprofile -i")
        wait_for(lambda: "$" in pane.screen(), "the shell's prompt")
        pane.type_line("stty -g > before")
        wait_for(self.file_written("before"), "stty in the shell")
        pane.type_line(f"{EGAVIEW} missing.arc")
        wait_for(lambda: PRESS_ANY_KEY.rstrip() in pane.screen(), "the missing-file report")
        self.assert_waiting_in_raw_mode(pane)

        pane.send("C-z")
        wait_for(lambda: "Stopped" in pane.screen(), "the job to stop")
        pane.type_line("stty -g > suspended")
        self.assertEqual(wait_for(self.file_written("suspended"), "stty in the shell"), self.read("before"))

        # The shell shows the job's command line once it has left its own
        # line editing, whose modes are raw too, and resumes the job.
        pane.type_line("fg; echo $? > status")
        wait_for(lambda: pane.screen().count("missing.arc") >= 3, "fg to resume the job")
        wait_for(lambda: "-icanon" in pane.modes(), "raw mode after fg")
        self.assert_waiting_in_raw_mode(pane)
        pane.send("x")
        self.assertEqual(wait_for(self.file_written("status"), "the exit status"), "1")
        pane.type_line("stty -g > after")
        self.assertEqual(wait_for(self.file_written("after"), "stty in the shell"), self.read("before"))

    def test_a_file_that_is_no_archive_is_explained_after_the_end(self):
        """The report stays as it was; once the viewer has ended, a line on
        the terminal's standard error says where to look. Standard error
        redirected to a file gets nothing."""
        with open(self.path("notes.txt"), "w") as notes:
            notes.write("not a picture archive\n")
        with open(self.path("run.sh"), "w") as script:
            script.write(f"{EGAVIEW} notes.txt; echo $? > status\n"
                         f"{EGAVIEW} notes.txt 2> errors < /dev/null; echo $? > status2\n"
                         "sleep 60\n")
        pane = self.start_pane("bash run.sh")
        wait_for(lambda: "Hit any key to return to system" in pane.screen(), "the run-time error report")
        self.assertNotIn("does not look like", pane.screen())
        # Keys typed in the report's first 200 ms are discarded.
        def status_after_a_key():
            pane.send("x")
            return self.file_written("status")()
        self.assertEqual(wait_for(status_after_a_key, "the exit status"), "9")
        self.assertEqual(wait_for(self.file_written("status2"), "the second exit status"), "9")
        lines = [line.rstrip() for line in pane.screen().splitlines() if line.strip()]
        report = lines.index("Hit any key to return to system")
        self.assertEqual(lines[report + 1], 'egaview: notes.txt does not look like a picture archive; '
                                            '"egaarc check notes.txt" tells why.')
        self.assertEqual(self.read("errors"), "")


if __name__ == "__main__":
    if shutil.which("tmux") is None:
        print("terminal_test: tmux is not installed; skipped")
        sys.exit(0)
    unittest.main()
