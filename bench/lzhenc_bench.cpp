// -lh5- compression: our EncodeLh5 beside jlha (jlha-utils) on the same files,
// packed size and time, best of several rounds in which the two take turns.
//
//   lzhenc_bench [--runs=N] [FILE...]
//
// Without files it reads build/bench-corpus/big/*.bin (made by corpus-gen.sh of
// the shared bench folder). Ours runs in this process, fed and emptying 32 KiB
// pieces as the writer does, and its stream is decoded back and compared once.
// jlha is a Java program, so its runs include starting the virtual machine: the
// "net" time subtracts the best time jlha takes for a one-byte file. Its packed
// size is read from the level-0 header it writes, together with the method it
// chose (it stores what it cannot shrink). Ratios: size ours/jlha (below 1 we
// pack tighter), speed ours/jlha net (above 1 we are faster).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/codecs/vroLzh.h"
#include "engine/codecs/vroLzhEncode.h"

namespace {

using bench::Bytes;
using bench::ReadFile;
using bench::Seconds;
namespace fs = std::filesystem;

Bytes EncodeOurs(const Bytes& data) {
    Bytes packed;
    if (vro::EncodeLh5(bench::PieceReader(data, vro::kCodecWindowSize), bench::Appender(packed)) !=
        vro::TLzhEncodeResult::Done)
        std::abort();
    return packed;
}

bool DecodesTo(const Bytes& packed, const Bytes& original) {
    size_t matched = 0;
    return vro::DecodeStatic(bench::PieceReader(packed, SIZE_MAX),
                             bench::Comparer(original, matched), vro::kLh5Params,
                             vro::TLzhHistory::Blanks, original.size()) == vro::TLzhResult::Done &&
           matched == original.size();
}

struct PeerResult {
    uint64_t packed = 0;
    std::string method;
};

// Archives the file with jlha (level-0 header) into `archive` and reads back
// the method and packed size of its one entry.
PeerResult RunJlha(const fs::path& file, const fs::path& archive) {
    fs::remove(archive);
    const std::string command =
        "jlha a0q '" + archive.string() + "' '" + file.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    const Bytes header = ReadFile(archive);
    if (header.size() < 22) return {};
    PeerResult r;
    r.method.assign(header.begin() + 2, header.begin() + 7);
    for (int i = 3; i >= 0; --i)
        r.packed = r.packed << 8 | header[7 + i];
    return r;
}

double Percent(uint64_t part, uint64_t whole) {
    return 100.0 * static_cast<double>(part) / static_cast<double>(std::max<uint64_t>(whole, 1));
}

} // namespace

int main(int argc, char** argv) {
    const bench::TBenchArgs args = bench::ParseBenchArgs(argc, argv, 3, BRINDLE_BENCH_CORPUS);
    if (args.files.empty()) return 1;
    const int runs = args.runs;
    if (std::system("command -v jlha >/dev/null 2>&1") != 0) {
        std::fprintf(stderr, "jlha not on PATH (jlha-utils)\n");
        return 1;
    }

    const fs::path scratch = fs::temp_directory_path() / "lzhenc_bench";
    fs::create_directories(scratch);
    const fs::path tiny = scratch / "tiny";
    std::ofstream(tiny) << 'x';
    double startup = 1e30;
    for (int round = 0; round < runs; ++round)
        startup = std::min(startup, Seconds([&] { RunJlha(tiny, scratch / "tiny.lzh"); }));
    std::printf("jlha start-up (one-byte file): %.2f s, subtracted below\n", startup);
    std::printf("%-12s %10s %8s %8s %6s %9s %10s %10s %9s\n", "file", "bytes", "ours", "jlha",
                "method", "size o/j", "ours MB/s", "jlha MB/s", "speed o/j");

    int failures = 0;
    for (const fs::path& path : args.files) {
        const Bytes original = ReadFile(path);
        Bytes packed;
        PeerResult peer;
        double ours = 1e30, theirs = 1e30;
        for (int round = 0; round < runs; ++round) {
            ours = std::min(ours, Seconds([&] { packed = EncodeOurs(original); }));
            theirs = std::min(theirs, Seconds([&] { peer = RunJlha(path, scratch / "j.lzh"); }));
        }
        if (!DecodesTo(packed, original) || peer.method.empty()) {
            std::printf("%-12s %s\n", path.filename().c_str(),
                        peer.method.empty() ? "jlha failed" : "our stream does not decode");
            ++failures;
            continue;
        }
        const double mb = static_cast<double>(original.size()) / 1e6;
        const double theirsNet = std::max(theirs - startup, 1e-6);
        std::printf("%-12s %10zu %7.2f%% %7.2f%% %6s %9.3f %10.1f %10.1f %9.2f\n",
                    path.filename().c_str(), original.size(),
                    Percent(packed.size(), original.size()), Percent(peer.packed, original.size()),
                    peer.method.c_str(),
                    static_cast<double>(packed.size()) /
                        static_cast<double>(std::max<uint64_t>(peer.packed, 1)),
                    mb / ours, mb / theirsNet, theirsNet / ours);
    }
    fs::remove_all(scratch);
    return failures == 0 ? 0 : 1;
}
