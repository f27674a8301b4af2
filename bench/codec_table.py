#!/usr/bin/env python3
"""Every row of the codec speed table in one run: whole-process tests of an -lh5-
LHA, an ARJ -m1 archive, a .Z file and a cabinet of 5,000 small MSZIP files,
each beside its peers, then the in-process inflate and deflate benches with their
ratios to zlib and libdeflate.

The whole-process rows are paired: each round times ours and then every peer, and
the row prints the median of the rounds' times and of their ratios (below 1 is
faster). Inputs are made once under build/bench-data/ (or --data) from the
benchmark corpus's text (build/bench-corpus/big/text.bin, or generated text).

usage: bench/codec_table.py [--runs N] [--bin DIR] [--data DIR] [--skip-inprocess]
(needs a Release build in build/, scripts/install-deps.sh --peers, and, for the
in-process rows, ../shared/bench/corpus-gen.sh build/bench-corpus)
"""
import argparse, os, shutil, statistics, subprocess, sys, time

from benchlib import DATA, ROOT, require, sample_file
from cab_bench import make_small

# 12 MiB of text packs to about 3.3 MB as -lh5- and 2.9 MB as ARJ -m1.
TEXT_SIZE = 12 << 20

# label, input size, archive name, how to make it (in the data folder), peers
CASES = [
    ("test -lh5- LHA", TEXT_SIZE, "table-lh5.lzh", "jlha ao5q {out} {src}",
     [("7z t", "7z t {a}"), ("bsdtar -xOf", "bsdtar -xOf {a} > /dev/null")]),
    ("test ARJ -m1", TEXT_SIZE, "table-m1.arj", "arj a -m1 -y {out} {src}",
     [("7z t", "7z t {a}")]),
    ("compress .Z decoding", TEXT_SIZE, "table.Z", "compress -c {src} > {out}",
     [("uncompress", "uncompress -c {a} > /dev/null")]),
]


def wall(cmd):
    start = time.perf_counter()
    proc = subprocess.run(cmd, shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    took = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit("failed: %s" % cmd)
    return took


def paired(ours, peers, runs):
    """Median time of ours, and per peer its median time and the median of the
    per-round ratios."""
    mine, theirs = [], {label: [] for label, _ in peers}
    for _ in range(runs):
        mine.append(wall(ours))
        for label, cmd in peers:
            theirs[label].append(wall(cmd))
    rows = []
    for label, _ in peers:
        ratios = [m / t for m, t in zip(mine, theirs[label])]
        rows.append((label, statistics.median(theirs[label]), statistics.median(ratios)))
    return statistics.median(mine), rows


def make(data, size, name, recipe):
    archive = os.path.join(data, name)
    if not os.path.exists(archive):
        src = "table-%d.txt" % size
        sample_file(os.path.join(data, src), size)
        subprocess.run(recipe.format(out=name, src=src), shell=True, cwd=data, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return archive


def small_cabinet(data):
    cabinet = os.path.join(data, "many-small-mszip.cab")
    if not os.path.exists(cabinet):
        text = open(sample_file(os.path.join(data, "table-text-16m.txt"), 16 << 20), "rb").read()
        make_small(cabinet, text)
    return cabinet


def print_row(label, path, ours, rows):
    peers = "   ".join("%s %.3f s (%.2fx)" % (p, t, r) for p, t, r in rows)
    print("%-22s %5.1f MB  ours %.3f s   %s" % (label, os.path.getsize(path) / 1e6, ours, peers),
          flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"))
    ap.add_argument("--data", default=DATA)
    ap.add_argument("--skip-inprocess", action="store_true")
    args = ap.parse_args()
    cli = os.path.abspath(os.path.join(args.bin, "brindle-cli"))
    data = os.path.abspath(args.data)
    require(cli, ("7z", "bsdtar", "jlha", "arj", "compress", "gcab", "cabextract"))
    os.makedirs(data, exist_ok=True)

    print("whole process: median of %d paired rounds, (ours/peer) below 1 is faster" % args.runs)
    for label, size, name, recipe, peers in CASES:
        a = make(data, size, name, recipe)
        ours, rows = paired("%s test %s" % (cli, a), [(p, c.format(a=a)) for p, c in peers],
                            args.runs)
        print_row(label, a, ours, rows)
    cab = small_cabinet(data)
    ours, rows = paired("%s test %s" % (cli, cab), [("cabextract -t", "cabextract -t -q %s" % cab)],
                        args.runs)
    print_row("test 5000 small MSZIP", cab, ours, rows)

    if args.skip_inprocess:
        return
    for bench in ("inflate_bench", "deflate_bench"):
        path = os.path.join(args.bin, bench)
        if not os.access(path, os.X_OK):
            print("%s skipped: not built" % bench)
            continue
        print("\n%s (in process; spd/ldfl and ours/ldefl above 1: ours faster)" % bench, flush=True)
        subprocess.run([path], check=True)


if __name__ == "__main__":
    main()
