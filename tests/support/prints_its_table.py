#!/usr/bin/env python3
"""Runs a benchmark driver's quick mode and checks that it ends with status 0
and prints its table: every --line pattern matches a line of its output and
no --never pattern does. Never a figure: a quick run's figures mean nothing.

Usage: prints_its_table.py [--line REGEX]... [--never REGEX]... -- COMMAND...

The driver starts whatever display it needs itself, so the one this test
may have been started under is taken away."""

import argparse
import os
import re
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--line", action="append", default=[])
    parser.add_argument("--never", action="append", default=[])
    parser.add_argument("command", nargs="+")
    arguments = parser.parse_args()
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("DISPLAY", "WAYLAND_DISPLAY")}
    result = subprocess.run(arguments.command, env=environment, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True)
    lines = result.stdout.splitlines()
    problems = []
    if result.returncode != 0:
        problems.append(f"ended with status {result.returncode}")
    problems += [f"no line matches {pattern!r}" for pattern in arguments.line
                 if not any(re.search(pattern, line) for line in lines)]
    problems += [f"a line matches {pattern!r}" for pattern in arguments.never
                 if any(re.search(pattern, line) for line in lines)]
    if problems:
        print(f"{' '.join(arguments.command)}:", *problems, sep="\n  ")
        print("standard output:", result.stdout, "standard error:", result.stderr[-4000:], sep="\n")
        return 1
    print(result.stdout, end="")
    return 0


if __name__ == "__main__":
    sys.exit(main())
