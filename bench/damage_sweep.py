#!/usr/bin/env python3
"""How many damaged archives each tool notices: every archive of the corpus is cut
at several points and has bytes inverted at several offsets; brindle-cli test,
7z t and bsdtar -xOf each test every damaged copy. A copy counts as flagged when
the tool exits non-zero (or hangs past the time limit); a format a peer cannot
open counts as not flagged for it. Copies whose damage misses every byte a tool
could check (a cut that only drops trailing zeros) are left out. Each damaged copy
stands in its archive's place beside the other files of its folder, so the other
volumes of a set are where every tool looks for them.

Prints one row per format: damaged copies, then how many each tool flagged.

usage: bench/damage_sweep.py [--corpus DIR] [--cli PATH] [--misses]
(after ./run.sh has built build/bin, and scripts/install-deps.sh --peers)
"""
import argparse, os, shutil, subprocess, tempfile

from benchlib import CLI, ROOT, require

CUTS = (0.33, 0.5, 0.71, 0.93)
FLIPS = (0.3, 0.5, 0.7, 0.9)
TIME_LIMIT = 30
SKIP = {".md", ".tsv", ".json"}


def damaged_copies(data):
    """(label, bytes) for every cut and flip that leaves the archive changed."""
    last = len(data.rstrip(b"\0"))
    for cut in CUTS:
        keep = int(len(data) * cut)
        if keep < last:
            yield "cut %d%%" % (cut * 100), data[:keep]
    for flip in FLIPS:
        at = int(len(data) * flip)
        if at < len(data):
            changed = bytearray(data)
            for i in range(at, min(at + 4, len(data))):
                changed[i] ^= 0xFF
            yield "flip %d%%" % (flip * 100), bytes(changed)


def flagged(cmd):
    try:
        proc = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              stdin=subprocess.DEVNULL, timeout=TIME_LIMIT)
    except subprocess.TimeoutExpired:
        return True
    return proc.returncode != 0


def opens(cmd):
    """Whether the peer reads the undamaged archive at all."""
    return not flagged(cmd)


def tools(cli):
    return {
        "brindle": lambda p: [cli, "test", p],
        "7z": lambda p: ["7z", "t", p],
        "bsdtar": lambda p: ["bsdtar", "-xOf", p],
    }


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--corpus", default=os.path.join(ROOT, "tests", "data", "corpus"))
    ap.add_argument("--cli", default=CLI)
    ap.add_argument("--misses", action="store_true",
                    help="also name each copy a peer flagged and brindle-cli did not")
    args = ap.parse_args()
    require(args.cli, ("7z", "bsdtar"))
    commands = tools(args.cli)
    print("%-10s %8s %8s %8s %8s" % ("format", "damaged", "brindle", "7z", "bsdtar"))
    with tempfile.TemporaryDirectory() as work:
        for fmt in sorted(os.listdir(args.corpus)):
            source_folder = os.path.join(args.corpus, fmt)
            if not os.path.isdir(source_folder):
                continue
            folder = os.path.join(work, fmt)
            shutil.copytree(source_folder, folder)
            counts = {name: 0 for name in commands}
            total = 0
            for entry in sorted(os.listdir(folder)):
                if os.path.splitext(entry)[1] in SKIP:
                    continue
                path = os.path.join(folder, entry)
                with open(path, "rb") as f:
                    data = f.read()
                readers = {n: c for n, c in commands.items() if opens(c(path))}
                for label, bytes_ in damaged_copies(data):
                    write(path, bytes_)
                    total += 1
                    results = {name: flagged(cmd(path)) for name, cmd in readers.items()}
                    for name, hit in results.items():
                        counts[name] += hit
                    if args.misses and not results.get("brindle", True) and any(results.values()):
                        print("  missed: %s/%s %s" % (fmt, entry, label), flush=True)
                write(path, data)
            print("%-10s %8d %8d %8d %8d" % (fmt, total, counts["brindle"], counts["7z"],
                                             counts["bsdtar"]), flush=True)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)

if __name__ == "__main__":
    main()
