#!/usr/bin/env python3
"""The command-line program compressing three trees against the floors of
that work, in interleaved rounds, each timed side on a fresh btrfs image with
a fresh copy of the tree and the caches dropped (the zstd floor excepted: it
times compression alone, over data in memory). Needs root. See README.md
beside this file.
Usage: bench/floors/compress-vs-floors.py [--rounds N] [--trees mixed,tiny,large]
                                          [--tiny-files N] [--large-mib A,B,C]
                                          [--baseline-cli PATH] [--masters FOLDER]"""

import argparse
import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
import benchcli  # noqa: E402

FLOORS = os.path.join(benchcli.BUILD, "bench", "floors")
CLI = benchcli.CLI
READER_THREADS = 4
WORDS = ("alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike "
         "november oscar papa quebec romeo sierra tango uniform victor whiskey xray").split()


def build():
    subprocess.run(["cmake", "--preset", "default"], cwd=benchcli.REPOSITORY, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "default", "-j2", "--target", "tavelin-cli",
                    "tavelin-mixed-tree", "tavelin-floor-read", "tavelin-floor-zstd"],
                   cwd=benchcli.REPOSITORY, check=True)


def write_tiny(folder, count):
    """count files of 512 B to 8 KiB of text, different in every file, 1,000 a folder."""
    generator = random.Random(20)
    for index in range(count):
        subfolder = os.path.join(folder, "t%d" % (index // 1000))
        if index % 1000 == 0:
            os.makedirs(subfolder)
        size = 512 + generator.randrange(7680)
        words = []
        length = 0
        while length < size:
            word = generator.choice(WORDS) + (" %d\n" % generator.randrange(100000)
                                              if generator.random() < 0.1 else " ")
            words.append(word)
            length += len(word)
        with open(os.path.join(subfolder, "tiny-%d.txt" % index), "w") as file:
            file.write("".join(words)[:size])


def write_large(folder, mixed, sizes):
    """Files of the given sizes, each the mixed tree's files one after the other
    from a different starting file, as long as needed."""
    os.makedirs(folder)
    sources = sorted(os.path.join(parent, name) for parent, _, names in os.walk(mixed)
                     for name in names)
    for index, size in enumerate(sizes):
        left = size
        at = index * 997
        with open(os.path.join(folder, "large-%d.txt" % index), "wb") as target:
            while left > 0:
                with open(sources[at % len(sources)], "rb") as source:
                    data = source.read(left)
                target.write(data)
                left -= len(data)
                at += 1


def floor_output(command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout.split()


def run_side(side, master, baseline_cli):
    """A fresh image with a fresh copy of the tree, caches dropped; gives the
    side's seconds."""
    with benchcli.btrfs_image() as mount:
        tree = os.path.join(mount, "tree")
        benchcli.copy_tree(master, tree)
        if side in ("tavelin-cli", "baseline"):
            benchcli.CLI = baseline_cli if side == "baseline" else CLI
            seconds, summary = benchcli.run_cli(["--days", "0", "--quiet", tree], mount,
                                                os.path.join(mount, "tavelin.log"))
            if summary["files"]["compressed"] == 0:
                raise RuntimeError("tavelin-cli compressed nothing")
            return seconds
        if side == "defragment":
            seconds, status, _ = benchcli.timed(
                ["btrfs", "filesystem", "defragment", "-r", "-czstd", tree], mount)
            if status != 0:
                raise RuntimeError("btrfs filesystem defragment ended with %d" % status)
            return seconds
        return float(floor_output([os.path.join(FLOORS, "tavelin-floor-read"), tree,
                                   "--threads", str(READER_THREADS)])[0])


def zstd_floor(master):
    """Compression alone, over the tree read into memory from the warm cache."""
    return float(floor_output([os.path.join(FLOORS, "tavelin-floor-zstd"), master])[0])


def measure(name, master, rounds, baseline_cli):
    sides = ["tavelin-cli", "defragment", "reader"] + (["baseline"] if baseline_cli else [])
    seconds = {side: [] for side in sides + ["zstd"]}
    for round_number in range(rounds):
        # Each side goes first in turn.
        order = sides[round_number % len(sides):] + sides[:round_number % len(sides)]
        for side in order:
            seconds.setdefault(side, []).append(run_side(side, master, baseline_cli))
        seconds["zstd"].append(zstd_floor(master))
        print("  %s round %d: %s" % (name, round_number + 1, ", ".join(
            "%s %.3f s" % (side, seconds[side][-1]) for side in seconds)), flush=True)
    cli = seconds["tavelin-cli"]
    benchcli.print_comparison(name + ": tavelin-cli against the defragment tool",
                              "tavelin-cli", cli, "btrfs filesystem defragment -r -czstd",
                              seconds["defragment"])
    benchcli.print_comparison(name + ": tavelin-cli against the %d-thread reader, cold" %
                              READER_THREADS, "tavelin-cli", cli, "reader", seconds["reader"])
    benchcli.print_comparison(name + ": tavelin-cli against libzstd 3 over 128 KiB chunks",
                              "tavelin-cli", cli, "zstd floor (%d cores)" % os.cpu_count(),
                              seconds["zstd"])
    if baseline_cli:
        benchcli.print_comparison(name + ": tavelin-cli against the baseline " + baseline_cli,
                                  "tavelin-cli", cli, "baseline", seconds["baseline"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--trees", default="mixed,tiny,large")
    parser.add_argument("--tiny-files", type=int, default=100_000)
    parser.add_argument("--large-mib", default="1024,1536,2048")
    # Another build of tavelin-cli (an earlier commit's), timed as a side of its own.
    parser.add_argument("--baseline-cli")
    # Trees written by an earlier run (mixed/text, tiny, large), to save writing them again.
    parser.add_argument("--masters")
    arguments = parser.parse_args()
    trees = arguments.trees.split(",")
    large_sizes = [int(mib) << 20 for mib in arguments.large_mib.split(",")]
    if "large" in trees:
        benchcli.IMAGE_BYTES = max(benchcli.IMAGE_BYTES, 2 * sum(large_sizes) + (2 << 30))
    build()
    if arguments.masters:
        masters = {"mixed": os.path.join(arguments.masters, "mixed", "text"),
                   "tiny": os.path.join(arguments.masters, "tiny"),
                   "large": os.path.join(arguments.masters, "large")}
        for tree in trees:
            measure(tree, masters[tree], arguments.rounds, arguments.baseline_cli)
        return 0
    with benchcli.btrfs_image() as master_mount:
        mixed = os.path.join(master_mount, "mixed")
        text, _, _ = benchcli.write_master(mixed)
        masters = {"mixed": os.path.join(mixed, "text")}
        if "tiny" in trees:
            masters["tiny"] = os.path.join(master_mount, "tiny")
            write_tiny(masters["tiny"], arguments.tiny_files)
        if "large" in trees:
            masters["large"] = os.path.join(master_mount, "large")
            write_large(masters["large"], masters["mixed"], large_sizes)
        for tree in ("tiny", "large"):
            if tree in masters:
                benchcli.age_tree(masters[tree], benchcli.TREE_AGE_DAYS)
        benchcli.synced(master_mount)
        print("trees: mixed %s in 8,000 files; tiny %d files; large %s MiB; load %s" %
              (benchcli.megabytes(text), arguments.tiny_files, arguments.large_mib,
               benchcli.load_averages()), flush=True)
        for tree in trees:
            measure(tree, masters[tree], arguments.rounds, arguments.baseline_cli)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
