#!/usr/bin/env python3
"""tavelin-cli --dry-run's estimate of the bytes on disk after against a real
run's on the same tree, for each algorithm a mount names (compress=zstd,
zlib, lzo), on two trees: the run benchmarks' mixed text, and the same with a
third of the bytes random. Each round a fresh btrfs image gets a fresh copy
written uncompressed, is remounted with the algorithm, and the dry run then
the real run go over it, the caches dropped before each. Needs root. See
README.md beside this file. Usage: bench/cli/dry-run-estimate.py [--rounds N] [--algorithms zstd,zlib,lzo]
[--trees text,third-random]"""

import argparse
import os

import benchcli

ALGORITHMS = ("zstd", "zlib", "lzo")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--algorithms", default=",".join(ALGORITHMS))
    parser.add_argument("--trees", default="text,third-random")
    arguments = parser.parse_args()
    rounds = arguments.rounds
    benchcli.build()
    results = []
    with benchcli.btrfs_image() as master_mount:
        master = os.path.join(master_mount, "master")
        text, noise, noise_files = benchcli.write_master(master, noise_share=1 / 3)
        print("trees: text, %s in 8,000 files; text and random data, %s more in %d files; "
              "load %s" % (benchcli.megabytes(text), benchcli.megabytes(noise), noise_files,
                           benchcli.load_averages()), flush=True)
        trees = {"text": os.path.join(master, "text"), "third-random": master}
        for tree_name in arguments.trees.split(","):
            source = trees[tree_name]
            for algorithm in arguments.algorithms.split(","):
                dry, real, errors = [], [], []
                for round_number in range(rounds):
                    with benchcli.btrfs_image() as mount:
                        tree = os.path.join(mount, "tree")
                        benchcli.copy_tree(source, tree)
                        benchcli.remount(mount, "compress=" + algorithm)
                        log = os.path.join(mount, "tavelin-cli.log")
                        seconds, estimate = benchcli.run_cli(["--dry-run", tree], mount, log)
                        dry.append(seconds)
                        benchcli.drop_caches()
                        seconds, summary = benchcli.run_cli([tree], mount, log)
                        real.append(seconds)
                        estimated = estimate["disk_bytes_after"]["disk"]
                        after = summary["disk_bytes_after"]["disk"]
                        measured = benchcli.compsize(tree)[0]
                        errors.append(100.0 * (estimated - after) / after)
                        print("  %s, %s, round %d: estimated %d%s, real %d (compsize -b %d): "
                              "%+.2f %%; dry run %.3f s, run %.3f s" %
                              (tree_name, algorithm, round_number + 1, estimated,
                               " (sampled)" if estimate["estimate_sampled"] else "", after,
                               measured, errors[-1], dry[-1], real[-1]), flush=True)
                ratios = benchcli.print_comparison(
                    "%s, compress=%s" % (tree_name, algorithm), "dry run", dry, "real run", real)
                results.append((tree_name, algorithm, min(errors), max(errors), ratios[1]))
    print("estimate against the real bytes on disk after, and the dry run's median time "
          "over the real run's:")
    for tree_name, algorithm, least, most, ratio in results:
        print("  %-15s %-5s %+6.2f to %+6.2f %%   time %.3f" %
              (tree_name, algorithm, least, most, ratio))
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
