#!/usr/bin/env python3
"""Archive-creation speed, side by side with zip, in one run.

Generates (once, under build/bench-data/add-tree/) a tree of 5,000 small text
files in 50 folders, from the benchmark corpus when it exists
(build/bench-corpus/big/text.bin) or else from generated text. Times
`brindle-cli add -r` against `zip -r -q` (both at level 6, into a fresh archive
each run), checks that `unzip -tq` accepts our archive, and prints the archive
sizes and our time ratio (below 1 is faster).

usage: bench/add_bench.py [--runs N] [--files N] [--cli PATH] [--data DIR]
(after ./run.sh has built build/bin, and scripts/install-deps.sh --peers)
"""
import argparse, os, subprocess, sys, tempfile

from benchlib import CLI, DATA, best_time, require, sample_text



def make_tree(count, data_dir):
    tree = os.path.join(data_dir, "add-tree-%d" % count)
    marker = os.path.join(tree, ".complete")
    if os.path.exists(marker):
        return tree
    text = sample_text(16 << 20)
    for i in range(count):
        folder = os.path.join(tree, "d%02d" % (i % 50))
        os.makedirs(folder, exist_ok=True)
        start = (i * 2003) % (len(text) - 8192)
        with open(os.path.join(folder, "f%05d.txt" % i), "wb") as f:
            f.write(text[start:start + 512 + i % 6000])
    open(marker, "w").close()
    return tree


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--files", type=int, default=5000)
    ap.add_argument("--cli", default=CLI, help="the brindle-cli to time (default build/bin)")
    ap.add_argument("--data", default=DATA, help="where the file tree is made (kept)")
    args = ap.parse_args()
    cli = args.cli
    require(cli, ["zip", "unzip"])
    tree = make_tree(args.files, args.data)
    parent, name = os.path.split(tree)
    with tempfile.TemporaryDirectory() as out:
        ours_zip, theirs_zip = os.path.join(out, "ours.zip"), os.path.join(out, "theirs.zip")
        ours = best_time([cli, "add", "-r", "-l", "6", ours_zip, name], args.runs, parent,
                         before=lambda: os.path.exists(ours_zip) and os.remove(ours_zip))
        theirs = best_time(["zip", "-r", "-q", "-6", theirs_zip, name, "-x", "*/.complete"],
                           args.runs, parent,
                           before=lambda: os.path.exists(theirs_zip) and os.remove(theirs_zip))
        if subprocess.run(["unzip", "-tq", ours_zip], stdout=subprocess.DEVNULL).returncode:
            sys.exit("unzip -t rejects the archive brindle-cli wrote")
        print("%d files   brindle-cli add -r %7.3f s (%d bytes)   zip -r %7.3f s (%d bytes)"
              "   ratio %.2f" % (args.files, ours, os.path.getsize(ours_zip), theirs,
                                 os.path.getsize(theirs_zip), ours / theirs))


if __name__ == "__main__":
    main()
