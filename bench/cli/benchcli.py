"""What the command-line program's benchmarks share: the build, btrfs images
of their own, the mixed trees, cold timed runs, compsize and the figures.
Needs root. See README.md beside this file."""

import contextlib
import ctypes
import json
import os
import random
import shutil
import statistics
import subprocess
import tempfile
import time

REPOSITORY = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.join(REPOSITORY, "build", "default")
CLI = os.path.join(BUILD, "tavelin-cli")
WINDOW_PROGRAM = os.path.join(BUILD, "Tavelin")
IMAGE_BYTES = 6 * 1000 * 1000 * 1000
# Every file of a tree this many days old: older than any run's day count here.
TREE_AGE_DAYS = 200
_LIBC = ctypes.CDLL(None, use_errno=True)


def build(targets=("tavelin-cli", "Tavelin", "tavelin-mixed-tree")):
    subprocess.run(["cmake", "--preset", "default"], cwd=REPOSITORY, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "default", "-j2", "--target", *targets],
                   cwd=REPOSITORY, check=True)


def load_averages():
    with open("/proc/loadavg") as averages:
        return " ".join(averages.read().split()[:3])


def drop_caches():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as caches:
        caches.write("3\n")


def synced(folder):
    """Waits until the file system of the folder has written everything out."""
    descriptor = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        _LIBC.syncfs(descriptor)
    finally:
        os.close(descriptor)


@contextlib.contextmanager
def btrfs_image(options="", image_bytes=IMAGE_BYTES):
    """A fresh btrfs file system on a sparse image of its own, mounted while
    the block runs; gives its mount point."""
    scratch = tempfile.mkdtemp(prefix="tavelin-cli-bench-")
    image = os.path.join(scratch, "image")
    mount_point = os.path.join(scratch, "mnt")
    os.mkdir(mount_point)
    with open(image, "wb") as sparse:
        sparse.truncate(image_bytes)
    subprocess.run(["mkfs.btrfs", "-q", image], check=True, stdout=subprocess.DEVNULL)
    command = ["mount", "-o", "loop" + ("," + options if options else ""), image, mount_point]
    subprocess.run(command, check=True)
    try:
        yield mount_point
    finally:
        subprocess.run(["umount", mount_point], check=True)
        shutil.rmtree(scratch)


def remount(mount_point, options):
    subprocess.run(["mount", "-o", "remount," + options, mount_point], check=True)


def write_noise(folder, total_bytes, seed):
    """Random data, which does not compress: half of total_bytes in four large
    files, half in small files of 2 KB to 82 KB. Gives the number of files."""
    generator = random.Random(seed)
    os.makedirs(folder, exist_ok=True)
    large = total_bytes // 2 // 4
    sizes = [large] * 4
    left = total_bytes - large * 4
    while left > 0:
        size = min(left, 2048 + generator.randrange(80_000))
        sizes.append(size)
        left -= size
    for index, size in enumerate(sizes):
        subfolder = os.path.join(folder, "n%d" % (index % 20))
        os.makedirs(subfolder, exist_ok=True)
        with open(os.path.join(subfolder, "noise-%d.bin" % index), "wb") as file:
            for start in range(0, size, 1 << 20):
                file.write(generator.randbytes(min(1 << 20, size - start)))
    return len(sizes)


def age_tree(folder, days):
    stamp = time.time() - days * 86400
    for parent, _, names in os.walk(folder):
        for name in names:
            os.utime(os.path.join(parent, name), (stamp, stamp))


def write_master(folder, noise_share=0.0):
    """The run benchmarks' mixed tree of text in folder/text and, when
    noise_share is above 0, random data in folder/noise making that share of
    all the bytes; every file TREE_AGE_DAYS old. Gives (text bytes, noise
    bytes, noise files)."""
    text = int(subprocess.run([os.path.join(BUILD, "bench", "cli", "tavelin-mixed-tree"),
                               os.path.join(folder, "text")], check=True, capture_output=True,
                              text=True).stdout)
    noise_bytes, noise_files = 0, 0
    if noise_share > 0:
        noise_bytes = int(text * noise_share / (1 - noise_share))
        noise_files = write_noise(os.path.join(folder, "noise"), noise_bytes, seed=19)
    age_tree(folder, TREE_AGE_DAYS)
    synced(folder)
    return text, noise_bytes, noise_files


def copy_tree(master, target):
    """A copy of the master (its times kept, no data shared), on disk and out
    of the cache."""
    subprocess.run(["cp", "-r", "--reflink=never", "--preserve=timestamps", "-T", master, target],
                   check=True)
    drop_caches()


def timed(command, sync_folder, environment=None):
    """Runs the command until it ends and its file system has synced; gives
    (seconds, exit status, standard output)."""
    start = time.monotonic()
    done = subprocess.run(command, capture_output=True, text=True, env=environment)
    synced(sync_folder)
    seconds = time.monotonic() - start
    if done.stderr:
        print("  stderr of %s: %s" % (os.path.basename(command[0]), done.stderr.strip()))
    return seconds, done.returncode, done.stdout


def run_cli(arguments, sync_folder, log):
    """A timed run of the command-line program with --json; gives (seconds,
    its summary)."""
    seconds, status, output = timed([CLI, "--json", "--log", log] + arguments, sync_folder)
    summary = json.loads(output)
    if status != 0 or summary["files"]["failed"]:
        raise RuntimeError("tavelin-cli ended with %d: %s" % (status, output))
    return seconds, summary


def run_window_program_unattended(root):
    """A timed `Tavelin /autorun` with root as its "/" (so that its drive C:
    is root), in a mount namespace of its own with the system's /usr, /etc
    and /dev bound in and a /proc, which its walk does not enter; offscreen,
    with only PATH and HOME set, as cron runs it. Gives the seconds."""
    for folder in ("usr", "etc", "dev", "proc", "root", "tmp", "var/cache/fontconfig",
                   "opt/tavelin"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    for link in ("bin", "lib", "lib64", "sbin"):
        if not os.path.islink(os.path.join(root, link)):
            os.symlink("usr/" + link, os.path.join(root, link))
    shutil.copy(WINDOW_PROGRAM, os.path.join(root, "opt/tavelin/Tavelin"))
    script = ("for f in usr etc dev; do mount --rbind /$f \"$0/$f\"; done; "
              "mount -t proc proc \"$0/proc\"; exec \"$1\" \"$0\" /opt/tavelin/Tavelin /autorun")
    environment = {"PATH": "/usr/bin:/bin", "HOME": "/root", "QT_QPA_PLATFORM": "offscreen"}
    seconds, status, _ = timed(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                                script, root, shutil.which("chroot")], root, environment)
    if status != 0:
        raise RuntimeError("Tavelin /autorun ended with %d" % status)
    return seconds


def compsize(path):
    """compsize -b's totals of the tree: (disk, uncompressed, referenced) bytes."""
    output = subprocess.run(["compsize", "-b", path], check=True, capture_output=True,
                            text=True).stdout
    for line in output.splitlines():
        fields = line.split()
        if fields and fields[0] == "TOTAL":
            return int(fields[2]), int(fields[3]), int(fields[4])
    raise RuntimeError("no TOTAL in compsize's output: " + output)


def spread(values):
    return min(values), statistics.median(values), max(values)


def print_spread(name, values, unit=""):
    low, middle, high = spread(values)
    print("  %-44s %10.3f / %10.3f / %10.3f%s" % (name, low, middle, high, unit))


def print_comparison(what, first_name, first, second_name, second):
    """One line per side and one for the ratio of the first to the second,
    taken round by round, each as min / median / max; gives the ratio's spread."""
    ratios = [a / b for a, b in zip(first, second)]
    print("%s, %d rounds (min / median / max), load %s:" % (what, len(ratios), load_averages()))
    print_spread(first_name, first, " s")
    print_spread(second_name, second, " s")
    print_spread("ratio, round by round", ratios)
    return spread(ratios)


def megabytes(count):
    return "%.1f MB" % (count / 1e6)
