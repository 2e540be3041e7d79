#!/usr/bin/env python3
"""How long the command-line program takes to end after SIGINT while it
compresses one large file: 2 GB, then 10 GB, of compressible text, each on a
fresh btrfs image of its own (sparse, no compress= option), written plain,
200 days old, synced and out of the cache. The program is started over the
file's folder; once it has read a first part of the file (its read bytes
pass --signal-after-bytes, as /proc/PID/io shows them) it is sent SIGINT, and
the time from the signal to its exit is taken. Each round checks that the
program ended as a stop ends it (exit status 3) and whether the file was
left unmarked with "Cancelled..." in the log (stopped inside it) or marked
compressed (finished first).

With --before PROGRAM it takes the same figures of another build of
tavelin-cli (the one before the change) in the same rounds, sides taking
turns going first. Needs root. See README.md beside this file.

    bench/run/stop-in-large-file.py [--rounds N] [--sizes-gb 2,10] [--before PROGRAM]
                                    [--log-folder FOLDER]
"""

import argparse
import os
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
import benchcli  # noqa: E402

TARGET_MS = 100
# One part of a long file, as the program rewrites it.
WINDOW_BYTES = 8 * 1024 * 1024
EXIT_STOPPED = 3


def compressible_block(size):
    """Text that btrfs compresses well, not one repeated byte."""
    lines = []
    total, number = 0, 0
    while total < size:
        line = "record %d status=ok value=%d\n" % (number * 7919 % 1000003,
                                                   number * 2654435761 % 100000)
        lines.append(line)
        total += len(line)
        number += 1
    return "".join(lines).encode()[:size]


def write_large_file(path, size):
    block = compressible_block(WINDOW_BYTES)
    with open(path, "wb") as file:
        for start in range(0, size, len(block)):
            file.write(block[:min(len(block), size - start)])
    stamp = time.time() - benchcli.TREE_AGE_DAYS * 86400
    os.utime(path, (stamp, stamp))


def read_bytes(pid):
    """The bytes the process has had read from the disk for it, or None once it is gone."""
    try:
        with open("/proc/%d/io" % pid) as io:
            for line in io:
                if line.startswith("read_bytes:"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        return None
    return 0


def is_marked_compressed(path):
    flags = subprocess.run(["lsattr", "-d", path], check=True, capture_output=True,
                           text=True).stdout.split()[0]
    return "c" in flags


def stop_once(program, size, signal_after_bytes, log_folder):
    """One round: the file written on a fresh image, the program started and
    sent SIGINT. Gives (milliseconds from the signal to the exit, seconds from
    the start to the signal, whether the file was left unmarked with
    "Cancelled..." in the log, and the
    milliseconds one part of the file took on average until the signal)."""
    image_bytes = size + size // 4 + 2 * 1000 * 1000 * 1000
    with benchcli.btrfs_image(image_bytes=image_bytes) as mount_point:
        folder = os.path.join(mount_point, "large")
        os.mkdir(folder)
        path = os.path.join(folder, "file")
        write_large_file(path, size)
        benchcli.synced(mount_point)
        benchcli.drop_caches()
        log = os.path.join(log_folder or mount_point, "tavelin-stop-bench.log")
        started = time.monotonic()
        process = subprocess.Popen([program, "--json", "--log", log, folder],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # Polled: the benchmark stands in for a user who presses Ctrl+C once
        # the file is under way, and the poll is not timed.
        done = 0
        while True:
            now = read_bytes(process.pid)
            if now is None or process.poll() is not None:
                break
            done = now
            if done >= signal_after_bytes:
                break
            time.sleep(0.005)
        signalled = time.monotonic()
        process.send_signal(signal.SIGINT)
        output, errors = process.communicate()
        ended = time.monotonic()
        benchcli.synced(mount_point)
        with open(log) as lines:
            cancelled = "Cancelled..." in lines.read().splitlines()
        if process.returncode != EXIT_STOPPED:
            raise RuntimeError("%s ended with %d: %s %s" %
                               (program, process.returncode, output, errors))
        part_ms = (signalled - started) * 1000 * WINDOW_BYTES / max(done, 1)
        return ((ended - signalled) * 1000, signalled - started,
                not is_marked_compressed(path) and cancelled, part_ms)


def print_spread(name, values, unit):
    low, middle, high = benchcli.spread(values)
    print("  %-36s %10.1f / %10.1f / %10.1f %s" % (name, low, middle, high, unit))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--sizes-gb", default="2,10")
    parser.add_argument("--before", help="another tavelin-cli to measure in the same rounds")
    parser.add_argument("--signal-after-bytes", type=int, default=256 * 1024 * 1024)
    # The log is saved durably before the program ends: on the image, its
    # fsync waits for what the rewrite left to the file system's commit.
    parser.add_argument("--log-folder", help="where the log goes (default: the image)")
    arguments = parser.parse_args()
    subprocess.run(["cmake", "--preset", "default"], cwd=benchcli.REPOSITORY, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "default", "-j2", "--target", "tavelin-cli"],
                   cwd=benchcli.REPOSITORY, check=True)
    sides = [("after", benchcli.CLI)]
    if arguments.before:
        sides.append(("before", arguments.before))
    met = True
    for size in [int(float(gb) * 1000 * 1000 * 1000) for gb in arguments.sizes_gb.split(",")]:
        figures = {name: [] for name, _ in sides}
        for round_number in range(arguments.rounds):
            order = sides if round_number % 2 == 0 else list(reversed(sides))
            for name, program in order:
                figure = stop_once(program, size, arguments.signal_after_bytes,
                                   arguments.log_folder)
                figures[name].append(figure)
                print("  round %d, %s: SIGINT %.2f s into the run (a part took %.1f ms), "
                      "exit %.1f ms after it, file %s" %
                      (round_number + 1, name, figure[1], figure[3], figure[0],
                       "left unmarked, Cancelled..." if figure[2] else "finished first"),
                      flush=True)
        print("Stop during one file of %.0f GB, %d rounds (min / median / max), load %s:" %
              (size / 1e9, arguments.rounds, benchcli.load_averages()))
        for name, _ in sides:
            print_spread("%s: SIGINT to exit" % name, [f[0] for f in figures[name]], "ms")
        if arguments.before:
            ratios = [b[0] / a[0] for a, b in zip(figures["after"], figures["before"])]
            print_spread("before / after, round by round", ratios, "")
        after = statistics.median(f[0] for f in figures["after"])
        part = statistics.median(f[3] for f in figures["after"])
        target = TARGET_MS + part
        inside = all(f[2] for f in figures["after"])
        print("  target: %d ms plus one part of %d MiB (one file under way), %.1f ms here: "
              "median %.1f ms, %s, %s" %
              (TARGET_MS, WINDOW_BYTES >> 20, target, after, "met" if after <= target
               else "MISSED", "stopped inside the file" if inside
               else "NOT stopped inside the file"))
        met = met and inside and after <= target
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
