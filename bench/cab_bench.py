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
import argparse, os, random, shutil, subprocess, sys, tempfile, time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "build", "bench-data")
BIN = os.path.join(ROOT, "build", "bin")
CORPUS_TEXT = os.path.join(ROOT, "build", "bench-corpus", "big", "text.bin")
SMALL_FILES = 5000


def sample_text(size):
    if os.path.exists(CORPUS_TEXT):
        with open(CORPUS_TEXT, "rb") as f:
            data = f.read(size)
        if len(data) == size:
            return data
    rng = random.Random(1)
    words = [bytes(rng.choice(b"etaoinshrdlu") for _ in range(rng.randint(2, 9)))
             for _ in range(3000)]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words) + (b"\n" if rng.random() < 0.1 else b" ")
    return bytes(out[:size])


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


def best_time(cmd, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        proc = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
        if proc.returncode != 0:
            sys.exit("failed: %s" % " ".join(cmd))
    return min(times)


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
