#!/usr/bin/env python3
"""The whole run's memory and time over a tree with nothing to change, against
find and du. Needs root. See README.md beside this file.

Usage: bench/memory/run-memory.py [--files N,N,...] [--rounds N] [--memory-runs N]"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
import benchcli  # noqa: E402  (the benchmarks' shared helpers)

REPOSITORY = benchcli.REPOSITORY
BUILD = os.path.join(REPOSITORY, "build", "default")
CLI = os.path.join(BUILD, "tavelin-cli")
TREE_MAKER = os.path.join(BUILD, "bench", "memory", "tavelin-tree-maker")
# No file of a fresh tree is this many days old: the run changes nothing.
DAYS = "36500"


class Image:
    """A fresh btrfs file system on a sparse image of its own, mounted."""

    def __init__(self, size_bytes):
        self.scratch = tempfile.mkdtemp(prefix="tavelin-memory-bench-")
        self.image = os.path.join(self.scratch, "image")
        self.mount_point = os.path.join(self.scratch, "mnt")
        os.mkdir(self.mount_point)
        with open(self.image, "wb") as sparse:
            sparse.truncate(size_bytes)
        subprocess.run(["mkfs.btrfs", "-q", self.image], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["mount", "-o", "loop", self.image, self.mount_point], check=True)

    def close(self):
        subprocess.run(["umount", self.mount_point], check=True)
        shutil.rmtree(self.scratch)


def cli_command(folder, log):
    return [CLI, "--quiet", "--days", DAYS, "--log", log, folder]


def seconds_to_run(command):
    start = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - start


def peak_kilobytes(command):
    """The command's peak resident memory, as /usr/bin/time -v reports it."""
    done = subprocess.run(["/usr/bin/time", "-v"] + command, check=True,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr).group(1))


def spread(values):
    return min(values), statistics.median(values), max(values)


def print_spread(name, values, unit):
    low, middle, high = spread(values)
    print("  %-34s %10.3f / %10.3f / %10.3f%s" % (name, low, middle, high, unit))


def interleave(a, b, rounds, cold):
    """Times both commands in turns, a going first in even rounds; the caches
    dropped before each when cold, one untimed run of each first when warm."""
    if not cold:
        seconds_to_run(a)
        seconds_to_run(b)
    a_seconds, b_seconds = [], []
    for round_number in range(rounds):
        for turn in range(2):
            first = (round_number + turn) % 2 == 0
            if cold:
                benchcli.drop_caches()
            (a_seconds if first else b_seconds).append(seconds_to_run(a if first else b))
    return a_seconds, b_seconds


def compare(what, name, a, other, b, files):
    ratios = [x / y for x, y in zip(a, b)]
    print("%s (min / median / max), load %s:" % (what, benchcli.load_averages()))
    print_spread(name, a, " s")
    print_spread(other, b, " s")
    print_spread("ratio, round by round", ratios, "")
    print_spread("tavelin-cli, microseconds a file", [x / files * 1e6 for x in a], " us")
    print_spread(other + ", microseconds a file", [x / files * 1e6 for x in b], " us")
    return statistics.median(ratios)


def measure(files, rounds, memory_runs):
    # Empty files take about 600 bytes of metadata on btrfs (twice, as DUP).
    image = Image(max(4 << 30, files * 2000))
    try:
        tree = os.path.join(image.mount_point, "tree")
        os.mkdir(tree)
        made = subprocess.run([TREE_MAKER, tree, str(files)], check=True, capture_output=True,
                              text=True).stdout.split()
        files, folders, name_bytes, path_bytes = (int(value) for value in made)
        subprocess.run(["sync"], check=True)
        log = os.path.join(image.scratch, "tavelin.log")
        empty = os.path.join(image.mount_point, "empty")
        os.mkdir(empty)
        baseline = [peak_kilobytes(cli_command(empty, log)) for _ in range(memory_runs)]
        baseline_kilobytes = min(baseline)
        print("\n== %d files in %d folders: names %.1f bytes an entry, paths %.1f bytes a file"
              " (load %s) ==" % (files, folders, name_bytes / (files + folders),
                                 path_bytes / files, benchcli.load_averages()))
        print("baseline, an empty folder: %s kB peak" % " / ".join(str(k) for k in baseline))
        peaks = [peak_kilobytes(cli_command(tree, log)) for _ in range(memory_runs)]
        above = [(kilobytes - baseline_kilobytes) * 1024 for kilobytes in peaks]
        print("peak resident memory, %d runs (min / median / max):" % memory_runs)
        print_spread("MB", [kilobytes / 1024 for kilobytes in peaks], " MB")
        print_spread("above the baseline, bytes a file", [b / files for b in above], "")
        print_spread("above baseline and names, a file", [(b - name_bytes) / files for b in above],
                     "")
        print_spread("above baseline and paths, a file", [(b - path_bytes) / files for b in above],
                     "")
        find = ["find", tree, "-printf", "%s %T@ %m %p\\n"]
        a, b = interleave(cli_command(tree, log), find, rounds, cold=False)
        warm = compare("warm, against find -printf, %d rounds" % rounds, "tavelin-cli", a, "find",
                       b, files)
        a, b = interleave(cli_command(tree, log), ["du", "-s", tree], rounds, cold=True)
        cold = compare("cold, against du -s, %d rounds" % rounds, "tavelin-cli", a, "du -s", b,
                       files)
        return warm, cold
    finally:
        image.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", default="100000,1000000")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--memory-runs", type=int, default=3)
    arguments = parser.parse_args()
    benchcli.build(("tavelin-cli", "tavelin-tree-maker"))
    failed = False
    for files in (int(count) for count in arguments.files.split(",")):
        warm, cold = measure(files, arguments.rounds, arguments.memory_runs)
        failed |= warm > 1.0 or cold > 0.8
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
