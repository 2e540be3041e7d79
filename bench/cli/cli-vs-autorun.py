#!/usr/bin/env python3
"""tavelin-cli against `Tavelin /autorun` (offscreen) compressing the run
benchmarks' mixed tree, each side on a fresh btrfs image with a fresh copy,
the caches dropped, in interleaved rounds; and the command-line program's
bytes on disk after against compsize's. Needs root. See README.md beside
this file. Usage: bench/cli/cli-vs-autorun.py [--rounds N]"""

import argparse
import os

import benchcli


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    rounds = parser.parse_args().rounds
    benchcli.build()
    cli_seconds, window_seconds, disagreements = [], [], 0
    with benchcli.btrfs_image() as master_mount:
        master = os.path.join(master_mount, "master")
        text, _, _ = benchcli.write_master(master)
        print("mixed tree: %s of text in 8,000 files, %d-day-old files; load %s" %
              (benchcli.megabytes(text), benchcli.TREE_AGE_DAYS, benchcli.load_averages()),
              flush=True)
        for round_number in range(rounds):
            for turn in range(2):
                with benchcli.btrfs_image() as mount:
                    tree = os.path.join(mount, "tree")
                    benchcli.copy_tree(os.path.join(master, "text"), tree)
                    if (round_number + turn) % 2 == 0:
                        seconds, summary = benchcli.run_cli(
                            [tree], mount, os.path.join(mount, "tavelin-cli.log"))
                        cli_seconds.append(seconds)
                        after = summary["disk_bytes_after"]["disk"]
                        measured = benchcli.compsize(tree)[0]
                        agree = after == measured
                        disagreements += not agree
                        print("  round %d tavelin-cli %.3f s: %d files compressed, on disk "
                              "%d -> %d bytes; compsize -b after %d: %s" %
                              (round_number + 1, seconds, summary["files"]["compressed"],
                               summary["disk_bytes_before"]["disk"], after, measured,
                               "the same" if agree else "DIFFERENT"), flush=True)
                    else:
                        seconds = benchcli.run_window_program_unattended(mount)
                        window_seconds.append(seconds)
                        print("  round %d Tavelin /autorun %.3f s: compsize -b after %d" %
                              (round_number + 1, seconds, benchcli.compsize(tree)[0]),
                              flush=True)
    benchcli.print_comparison("compressing the mixed tree", "tavelin-cli", cli_seconds,
                              "Tavelin /autorun (offscreen)", window_seconds)
    print("tavelin-cli's bytes on disk after against compsize -b: %s" %
          ("the same in every round" if disagreements == 0 else
           "different in %d rounds" % disagreements))
    return 1 if disagreements else 0


if __name__ == "__main__":
    raise SystemExit(main())
