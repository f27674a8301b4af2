#!/usr/bin/env python3
"""Cabinet test speed, side by side with cabextract, in one run.

Generates (once, under build/bench-data/ or --data, and kept) one large file of
the benchmark corpus's text (build/bench-corpus/big/text.bin, or generated
text) and 5,000 small files cut from it, and from them three cabinets: the large
file in MSZIP and the small files in MSZIP, both written by gcab -z, and the
large file in LZX (21-bit window), written by our own writer through
`brindle-cli add --method lzx`, since no tool on Debian writes LZX. Times
`brindle-cli test` against `cabextract -t` on each and prints our ratio (below 1
is faster). Delete the LZX cabinet to time a changed writer's output.

usage: bench/cab_bench.py [--runs N] [--bin DIR] [--data DIR]
(after ./run.sh has built build/bin, and scripts/install-deps.sh --peers)
"""
import argparse, os, subprocess, tempfile

from benchlib import DATA, ROOT, best_time, require, sample_file

BIN = os.path.join(ROOT, "build", "bin")
LARGE_SIZE = 64 << 20
SMALL_FILES = 5000


def gcab(cabinet, files, folder):
    subprocess.run(["gcab", "-c", "-z", "--nopath", cabinet] + files, cwd=folder, check=True,
                   stdout=subprocess.DEVNULL)


def make_small(cabinet, text):
    with tempfile.TemporaryDirectory() as t:
        names = []
        for i in range(SMALL_FILES):
            start = (i * 2003) % (len(text) - 4096)
            names.append("f%05d.txt" % i)
            with open(os.path.join(t, names[-1]), "wb") as f:
                f.write(text[start:start + 512 + i % 3000])
        gcab(cabinet, names, t)


def make_inputs(cli, data):
    """The cabinets to time, as (label, path), each made only when missing."""
    large = sample_file(os.path.join(data, "cab-large", "large.txt"), LARGE_SIZE)
    folder, name = os.path.split(large)
    cabinets = [("64 MiB MSZIP", os.path.join(data, "one-large-mszip.cab")),
                ("64 MiB LZX", os.path.join(data, "one-large-lzx.cab")),
                ("5000 small MSZIP", os.path.join(data, "many-small-mszip.cab"))]
    (_, mszip), (_, lzx), (_, small) = cabinets
    if not os.path.exists(mszip):
        gcab(mszip, [name], folder)
    if not os.path.exists(lzx):
        subprocess.run([cli, "add", "--method", "lzx", lzx, name], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL)
    if not os.path.exists(small):
        with open(large, "rb") as f:
            make_small(small, f.read(16 << 20))
    return cabinets


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--bin", default=BIN, help="folder of brindle-cli and cabinet.so")
    ap.add_argument("--data", default=DATA, help="where the inputs are made (kept)")
    args = ap.parse_args()
    cli = os.path.abspath(os.path.join(args.bin, "brindle-cli"))
    require(cli, ("gcab", "cabextract"))
    for label, path in make_inputs(cli, os.path.abspath(args.data)):
        ours = best_time([cli, "test", path], args.runs)
        theirs = best_time(["cabextract", "-t", "-q", path], args.runs)
        print("%-17s brindle-cli test %7.3f s   cabextract -t %7.3f s   ratio %.2f" %
              (label, ours, theirs, ours / theirs))


if __name__ == "__main__":
    main()
