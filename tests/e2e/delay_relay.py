#!/usr/bin/env python3
"""A slow link between a terminal and a program, for the tests: runs
COMMAND on a pseudo-terminal of its own and passes every byte between it and
the terminal this relay runs in, each direction delayed by DELAY_MS, as a
terminal that far away would see it. The window size (pixels included)
follows the terminal's. Not a test itself.

Usage: delay_relay.py DELAY_MS COMMAND [ARGUMENT...]
"""

import fcntl
import heapq
import os
import pty
import select
import signal
import sys
import termios
import time
import tty


def copy_window_size(from_fd, to_fd):
    size = fcntl.ioctl(from_fd, termios.TIOCGWINSZ, bytes(8))
    fcntl.ioctl(to_fd, termios.TIOCSWINSZ, size)


def write_all(fd, data):
    while data:
        data = data[os.write(fd, data):]


def main():
    delay_s = int(sys.argv[1]) / 1000
    command = sys.argv[2:]
    terminal = sys.stdin.fileno()
    master, slave = pty.openpty()
    copy_window_size(terminal, slave)
    child = os.fork()
    if child == 0:
        os.close(master)
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        os.execvp(command[0], command)
    os.close(slave)
    signal.signal(signal.SIGWINCH, lambda *_: copy_window_size(terminal, master))
    saved_modes = termios.tcgetattr(terminal)
    tty.setraw(terminal)
    # (when due, sequence, destination, bytes): a heap, so that bytes leave
    # in the order they came, each delay_s after it came.
    due = []
    sequence = 0
    sources = {terminal: master, master: sys.stdout.fileno()}
    try:
        while sources:
            wait_s = max(0.0, due[0][0] - time.monotonic()) if due else None
            try:
                readable, _, _ = select.select(list(sources), [], [], wait_s)
            except InterruptedError:
                continue
            for source in readable:
                try:
                    data = os.read(source, 65536)
                except OSError:
                    data = b""
                if not data:
                    del sources[source]
                    continue
                sequence += 1
                heapq.heappush(due, (time.monotonic() + delay_s, sequence, sources[source], data))
            while due and due[0][0] <= time.monotonic():
                _, _, destination, data = heapq.heappop(due)
                write_all(destination, data)
            if master not in sources and not due:
                break
    finally:
        termios.tcsetattr(terminal, termios.TCSANOW, saved_modes)
    _, status = os.waitpid(child, 0)
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
