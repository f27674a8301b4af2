#!/usr/bin/env python3
"""Cabinet test speed, side by side with cabextract, in one run.

Generates (once, under build/bench-data/) an MSZIP cabinet holding one large file
and one holding 5,000 small files, both written by gcab -z, from the benchmark
corpus when it exists (build/bench-corpus/big/text.bin) or else from generated
text. Times `brindle-cli test` against `cabextract -t` on each and prints our
ratio (below 1 is faster).

No tool on Debian writes LZX cabinets (gcab writes stored and MSZIP only, 7-Zip
reads cabinets but does not write them), so LZX is not benchmarked here.

usage: bench/cab_bench.py [--runs N] [--bin DIR]
(after ./run.sh has built build/bin, and scripts/install-deps.sh --peers)
"""
import argparse, os, shutil, subprocess, sys, tempfile

from benchlib import DATA, ROOT, best_time, sample_text

BIN = os.path.join(ROOT, "build", "bin")
SMALL_FILES = 5000


def gcab(cabinet, files, folder):
    subprocess.run(["gcab", "-c", "-z", "--nopath", cabinet] + files, cwd=folder, check=True,
                   stdout=subprocess.DEVNULL)


def make_inputs():
    os.makedirs(DATA, exist_ok=True)
    large = os.path.join(DATA, "one-large-mszip.cab")
    small = os.path.join(DATA, "many-small-mszip.cab")
    if not os.path.exists(large):
        with tempfile.TemporaryDirectory() as t:
            with open(os.path.join(t, "large.txt"), "wb") as f:
                f.write(sample_text(64 << 20))
            gcab(large, ["large.txt"], t)
    if not os.path.exists(small):
        text = sample_text(16 << 20)
        with tempfile.TemporaryDirectory() as t:
            names = []
            for i in range(SMALL_FILES):
                start = (i * 2003) % (len(text) - 4096)
                names.append("f%05d.txt" % i)
                with open(os.path.join(t, names[-1]), "wb") as f:
                    f.write(text[start:start + 512 + i % 3000])
            gcab(small, names, t)
    return large, small


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--bin", default=BIN, help="folder of brindle-cli and cabinet.so")
    args = ap.parse_args()
    runs, cli = args.runs, os.path.join(args.bin, "brindle-cli")
    if not os.access(cli, os.X_OK):
        sys.exit("build first: ./run.sh (needs build/bin/brindle-cli)")
    for tool in ("gcab", "cabextract"):
        if not shutil.which(tool):
            sys.exit("needs %s: scripts/install-deps.sh --peers" % tool)
    for label, path in zip(("one 64 MiB file", "5000 small files"), make_inputs()):
        ours = best_time([cli, "test", path], runs)
        theirs = best_time(["cabextract", "-t", "-q", path], runs)
        print("%-17s brindle-cli test %7.3f s   cabextract -t %7.3f s   ratio %.2f" %
              (label, ours, theirs, ours / theirs))


if __name__ == "__main__":
    main()
