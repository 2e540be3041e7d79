#!/usr/bin/env python3
"""tavelin-cli with and without --skip-incompressible on a tree a third of
whose bytes are random data (four large files and many small ones) and two
thirds the run benchmarks' mixed text: each side on a fresh btrfs image with
a fresh copy, the caches dropped, in interleaved rounds. Needs root. See
README.md beside this file. Usage: bench/cli/skip-incompressible.py [--rounds N]"""

import argparse
import os

import benchcli


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    rounds = parser.parse_args().rounds
    benchcli.build()
    sides = {"plain": [], "skip": []}
    after = {"plain": set(), "skip": set()}
    skipped = set()
    with benchcli.btrfs_image() as master_mount:
        master = os.path.join(master_mount, "master")
        text, noise, noise_files = benchcli.write_master(master, noise_share=1 / 3)
        print("tree: %s of text in 8,000 files, %s of random data in %d files; load %s" %
              (benchcli.megabytes(text), benchcli.megabytes(noise), noise_files,
               benchcli.load_averages()), flush=True)
        for round_number in range(rounds):
            for turn in range(2):
                side = ("plain", "skip")[(round_number + turn) % 2]
                with benchcli.btrfs_image() as mount:
                    tree = os.path.join(mount, "tree")
                    benchcli.copy_tree(master, tree)
                    options = ["--skip-incompressible"] if side == "skip" else []
                    seconds, summary = benchcli.run_cli(
                        options + [tree], mount, os.path.join(mount, "tavelin-cli.log"))
                    sides[side].append(seconds)
                    measured = benchcli.compsize(tree)[0]
                    after[side].add(measured)
                    if side == "skip":
                        skipped.add(summary["files"]["skipped"])
                    print("  round %d %-5s %.3f s: %d compressed, %d skipped, changed files "
                          "%d -> %d bytes on disk; compsize -b of the tree after %d" %
                          (round_number + 1, side, seconds, summary["files"]["compressed"],
                           summary["files"]["skipped"], summary["disk_bytes_before"]["disk"],
                           summary["disk_bytes_after"]["disk"], measured), flush=True)
    benchcli.print_comparison("compressing a tree a third of it random", "--skip-incompressible",
                              sides["skip"], "without it", sides["plain"])
    for side in ("skip", "plain"):
        print("  %s: the tree's bytes on disk after (compsize -b): %s" %
              (side, ", ".join(str(value) for value in sorted(after[side]))))
    print("  files skipped: %s" % ", ".join(str(value) for value in sorted(skipped)))
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
