#!/usr/bin/env python3
"""Extraction speed of the kinds read through libarchive, side by side with 7-Zip
and bsdtar, in one run.

Generates (once, under build/bench-data/) a tree of one 32 MiB text file and
2,000 small ones, packed as a .tar.xz (xz -6) and a .7z (LZMA2, 7z's default),
from the benchmark corpus when it exists or else from generated text. Times
`brindle-cli extract` against `7z x` and `bsdtar -xf` on each and prints our
ratio to each peer (below 1 is faster).

usage: bench/libarchive_bench.py [--runs N] [--cli PATH]
(after ./run.sh has built build/bin, and scripts/install-deps.sh --peers)
"""
import argparse, os, shutil, subprocess, tempfile

from benchlib import CLI, DATA, best_time, require, sample_text

SMALL_FILES = 2000


def make_tree(root):
    text = sample_text(32 << 20)
    os.makedirs(os.path.join(root, "big"), exist_ok=True)
    with open(os.path.join(root, "big", "text.txt"), "wb") as f:
        f.write(text)
    for i in range(SMALL_FILES):
        folder = os.path.join(root, "d%02d" % (i % 40))
        os.makedirs(folder, exist_ok=True)
        start = (i * 2003) % (len(text) - 8192)
        with open(os.path.join(folder, "f%05d.txt" % i), "wb") as f:
            f.write(text[start:start + 512 + i % 6000])


def make_inputs():
    os.makedirs(DATA, exist_ok=True)
    txz = os.path.join(DATA, "tree.tar.xz")
    sevenz = os.path.join(DATA, "tree.7z")
    if not (os.path.exists(txz) and os.path.exists(sevenz)):
        with tempfile.TemporaryDirectory() as t:
            make_tree(t)
            subprocess.run("tar -cf - big d* | xz -6 > '%s'" % txz, shell=True, cwd=t, check=True)
            subprocess.run(["7z", "a", "-bd", "-t7z", sevenz, "big"] +
                           sorted(d for d in os.listdir(t) if d.startswith("d")),
                           cwd=t, check=True, stdout=subprocess.DEVNULL)
    return txz, sevenz


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cli", default=CLI)
    a = ap.parse_args()
    require(a.cli, ["7z", "bsdtar", "xz"])
    out = tempfile.mkdtemp(prefix="brindle-bench-")
    clear = lambda: (shutil.rmtree(out, ignore_errors=True), os.makedirs(out))
    try:
        for label, path in zip((".tar.xz", ".7z"), make_inputs()):
            ours = best_time([a.cli, "extract", "-o", out, path], a.runs, before=clear)
            sevenz = best_time("7z x -so '%s' | 7z x -si -ttar -y -o'%s'" % (path, out)
                               if path.endswith(".tar.xz") else
                               ["7z", "x", "-y", "-o" + out, path], a.runs, before=clear)
            bsdtar = best_time(["bsdtar", "-xf", path, "-C", out], a.runs, before=clear)
            print("%-8s brindle-cli %7.3f s   7z x %7.3f s (ratio %.2f)   "
                  "bsdtar -x %7.3f s (ratio %.2f)" %
                  (label, ours, sevenz, ours / sevenz, bsdtar, ours / bsdtar))
    finally:
        shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    main()
