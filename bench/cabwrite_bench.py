#!/usr/bin/env python3
"""Cabinet-writing speed and size, side by side with gcab, in one run.

Writes the same inputs with `brindle-cli add` (MSZIP, the cabinet writer's
default) and with `gcab -c -z` (MSZIP through zlib): the tree of 5,000 small
text files add_bench.py makes, and one large file of the benchmark corpus's text
(build/bench-corpus/big/text.bin, or generated text). Checks that cabextract
accepts our cabinets, then prints both times and sizes and our ratios (below 1
is faster or smaller).

usage: bench/cabwrite_bench.py [--runs N] [--cli PATH] [--data DIR]
(after ./run.sh has built build/bin, and scripts/install-deps.sh --peers)
"""
import argparse, os, subprocess, sys, tempfile

from add_bench import make_tree
from benchlib import CLI, DATA, best_time, require, sample_file

LARGE_SIZE = 32 << 20


def tree_files(tree):
    names = []
    for base, _, files in os.walk(tree):
        names += [os.path.relpath(os.path.join(base, f), tree) for f in files
                  if not f.startswith(".")]
    return sorted(names)


def compare(label, cli, folder, names, runs):
    with tempfile.TemporaryDirectory() as out:
        ours_cab, theirs_cab = os.path.join(out, "ours.cab"), os.path.join(out, "theirs.cab")
        remove = lambda p: (lambda: os.path.exists(p) and os.remove(p))
        ours = best_time([cli, "add", "-r", ours_cab, "."], runs, folder, before=remove(ours_cab))
        theirs = best_time(["gcab", "-c", "-z", theirs_cab] + names, runs, folder,
                           before=remove(theirs_cab))
        if subprocess.run(["cabextract", "-t", "-q", ours_cab],
                          stdout=subprocess.DEVNULL).returncode:
            sys.exit("cabextract -t rejects the cabinet brindle-cli wrote")
        ours_size, theirs_size = os.path.getsize(ours_cab), os.path.getsize(theirs_cab)
        print("%-17s brindle-cli %7.3f s %10d bytes   gcab -z %7.3f s %10d bytes"
              "   time ratio %.2f   size ratio %.3f" %
              (label, ours, ours_size, theirs, theirs_size, ours / theirs,
               ours_size / theirs_size))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cli", default=CLI, help="the brindle-cli to time (default build/bin)")
    ap.add_argument("--data", default=DATA, help="where the inputs are made (kept)")
    args = ap.parse_args()
    args.cli, args.data = os.path.abspath(args.cli), os.path.abspath(args.data)
    require(args.cli, ("gcab", "cabextract"))
    tree = make_tree(5000, args.data)
    compare("5000 small files", args.cli, tree, tree_files(tree), args.runs)
    large = sample_file(os.path.join(args.data, "cabwrite-large", "large.txt"), LARGE_SIZE)
    compare("one 32 MiB file", args.cli, os.path.dirname(large), ["large.txt"], args.runs)


if __name__ == "__main__":
    main()
