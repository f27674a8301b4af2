#!/usr/bin/env python3
"""Integrity-test speed, side by side with unzip, in one run.

Generates (once, under build/bench-data/) a ZIP holding one large deflated file
and a ZIP of 5,000 small deflated files, from the benchmark corpus when it exists
(build/bench-corpus/big/text.bin, made by ../shared/bench/corpus-gen.sh) or else
from generated text. Times `brindle-cli test` against `unzip -tq` on each and
prints our ratio (below 1 is faster).

usage: bench/test_bench.py [--runs N]
(after ./run.sh has built build/bin, and scripts/install-deps.sh --peers)
"""
import argparse, os, zipfile

from benchlib import CLI, DATA, best_time, require, sample_text

SMALL_FILES = 5000


def make_inputs():
    os.makedirs(DATA, exist_ok=True)
    large = os.path.join(DATA, "one-large.zip")
    small = os.path.join(DATA, "many-small.zip")
    if not os.path.exists(large):
        with zipfile.ZipFile(large, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
            z.writestr("large.txt", sample_text(64 << 20))
    if not os.path.exists(small):
        text = sample_text(16 << 20)
        with zipfile.ZipFile(small, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
            for i in range(SMALL_FILES):
                start = (i * 2003) % (len(text) - 4096)
                z.writestr("d%02d/f%05d.txt" % (i % 50, i), text[start:start + 512 + i % 3000])
    return large, small


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    runs = ap.parse_args().runs
    require(CLI, ["unzip"])
    for label, path in zip(("one 64 MiB file", "5000 small files"), make_inputs()):
        ours = best_time([CLI, "test", path], runs)
        theirs = best_time(["unzip", "-tq", path], runs)
        print("%-17s brindle-cli test %7.3f s   unzip -tq %7.3f s   ratio %.2f" %
              (label, ours, theirs, ours / theirs))


if __name__ == "__main__":
    main()
