#!/usr/bin/env python3
"""How many damaged archives each tool notices: every archive of the corpus is cut
at several points and has bytes inverted at several offsets; brindle-cli test,
7z t and bsdtar -xOf each test every damaged copy. A copy counts as flagged when
the tool exits non-zero (or hangs past the time limit); a format a peer cannot
open counts as not flagged for it. Copies whose damage misses every byte a tool
could check (a cut that only drops trailing zeros) are left out.

Prints one row per format: damaged copies, then how many each tool flagged.

usage: bench/damage_sweep.py [--corpus DIR] [--cli PATH]
(after ./run.sh has built build/bin, and scripts/install-deps.sh --peers)
"""
import argparse, os, subprocess, tempfile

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
    args = ap.parse_args()
    require(args.cli, ("7z", "bsdtar"))
    commands = tools(args.cli)
    print("%-10s %8s %8s %8s %8s" % ("format", "damaged", "brindle", "7z", "bsdtar"))
    with tempfile.TemporaryDirectory() as work:
        for fmt in sorted(os.listdir(args.corpus)):
            folder = os.path.join(args.corpus, fmt)
            if not os.path.isdir(folder):
                continue
            counts = {name: 0 for name in commands}
            total = 0
            for entry in sorted(os.listdir(folder)):
                if os.path.splitext(entry)[1] in SKIP:
                    continue
                source = os.path.join(folder, entry)
                data = open(source, "rb").read()
                readers = {n: c for n, c in commands.items() if opens(c(source))}
                for label, bytes_ in damaged_copies(data):
                    copy = os.path.join(work, entry)
                    with open(copy, "wb") as f:
                        f.write(bytes_)
                    total += 1
                    for name, cmd in readers.items():
                        counts[name] += flagged(cmd(copy))
            print("%-10s %8d %8d %8d %8d" % (fmt, total, counts["brindle"], counts["7z"],
                                             counts["bsdtar"]))


if __name__ == "__main__":
    main()
