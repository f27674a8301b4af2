"""What the whole-process benchmarks share: where things are, the sample text they
compress, the check for the tools they run, and the best-of-N wall time of a
command."""
import os, random, shutil, subprocess, sys, time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "build", "bench-data")
CLI = os.path.join(ROOT, "build", "bin", "brindle-cli")
CORPUS_TEXT = os.path.join(ROOT, "build", "bench-corpus", "big", "text.bin")


def sample_text(size):
    """size bytes of the benchmark corpus's text (../shared/bench/corpus-gen.sh)
    when it has them, else of generated words with the same repetitiveness."""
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


def sample_file(path, size):
    """path, holding sample_text(size); written once and kept."""
    if not os.path.exists(path) or os.path.getsize(path) != size:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(sample_text(size))
    return path


def require(cli, peers=()):
    """Exits saying what to do when cli is not built or a peer tool is missing."""
    if not os.access(cli, os.X_OK):
        sys.exit("build first: ./run.sh (needs %s)" % cli)
    for tool in peers:
        if not shutil.which(tool):
            sys.exit("needs %s: scripts/install-deps.sh --peers" % tool)


def best_time(cmd, runs, cwd=None, before=None):
    """The shortest of runs wall times of cmd (a list, or a shell line when a
    string); before() runs ahead of each timing, e.g. to remove an output."""
    times = []
    for _ in range(runs):
        if before:
            before()
        start = time.perf_counter()
        proc = subprocess.run(cmd, cwd=cwd, shell=isinstance(cmd, str),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
        if proc.returncode != 0:
            sys.exit("failed: %s" % (cmd if isinstance(cmd, str) else " ".join(cmd)))
    return min(times)
