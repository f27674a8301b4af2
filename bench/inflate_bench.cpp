// Inflate throughput: our TInflater beside zlib's inflate and libdeflate on the
// same raw DEFLATE streams (each input compressed once by zlib at level 6), in one
// process, best of several rounds in which the three take turns.
//
//   inflate_bench [--runs=N] [FILE...]
//
// Without files it reads build/bench-corpus/big/*.bin (made by corpus-gen.sh of
// the shared bench folder). The engines are fed the way the archive engine uses
// them: ours pulls its input in 32 KiB pieces and hands out 32 KiB pieces; zlib
// streams into a 32 KiB output buffer; libdeflate decodes the whole buffer at once
// (the speed it is known for). Every engine's output is compared with the original
// on every run, inside the timing, so all three pay the same comparison and a fast
// wrong answer fails the run. The ratios are speeds: above 1, ours is faster.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ZlibRaw.h"
#include "engine/codecs/vroInflate.h"

namespace {

using bench::Bytes;
using bench::ReadFile;
constexpr size_t kPiece = 32768;

// Each engine decodes `packed` and returns true when the output equals `original`.
bool RunOurs(vro::TInflater& inflater, const Bytes& packed, const Bytes& original) {
    size_t matched = 0;
    return inflater.Inflate(bench::PieceReader(packed, kPiece),
                            bench::Comparer(original, matched)) == vro::TInflateResult::Done &&
           matched == original.size();
}

bool RunZlib(const Bytes& packed, const Bytes& original) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    uint8_t buffer[kPiece];
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    size_t matched = 0;
    const auto matches = bench::Comparer(original, matched);
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        if (!matches(buffer, sizeof buffer - z.avail_out)) rc = Z_DATA_ERROR;
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END && matched == original.size();
}

bool RunLibdeflate(libdeflate_decompressor* d, const Bytes& packed, const Bytes& original,
                   Bytes& scratch) {
    size_t got = 0;
    return libdeflate_deflate_decompress(d, packed.data(), packed.size(), scratch.data(),
                                         scratch.size(), &got) == LIBDEFLATE_SUCCESS &&
           got == original.size() && std::memcmp(scratch.data(), original.data(), got) == 0;
}

} // namespace

int main(int argc, char** argv) {
    const bench::TBenchArgs args = bench::ParseBenchArgs(argc, argv, 10, BRINDLE_BENCH_CORPUS);
    if (args.files.empty()) return 1;

    vro::TInflater inflater;
    libdeflate_decompressor* ld = libdeflate_alloc_decompressor();
    std::printf("%-12s %10s %7s %12s %12s %12s %10s %10s\n", "file", "bytes", "packed", "ours MB/s",
                "zlib MB/s", "ldefl MB/s", "ours/zlib", "ours/ldefl");
    int failures = 0;
    for (const auto& path : args.files) {
        const Bytes original = ReadFile(path);
        const Bytes packed = bench::ZlibDeflateRaw(6, original);
        Bytes scratch(original.size());
        const auto t = bench::TimeRounds<bool>(
            args.runs, {[&] { return RunOurs(inflater, packed, original); },
                        [&] { return RunZlib(packed, original); },
                        [&] { return RunLibdeflate(ld, packed, original, scratch); }});
        if (!t[0].last || !t[1].last || !t[2].last) {
            std::printf("%-12s output differs (ours %s, zlib %s, libdeflate %s)\n",
                        path.filename().c_str(), t[0].last ? "ok" : "FAIL",
                        t[1].last ? "ok" : "FAIL", t[2].last ? "ok" : "FAIL");
            ++failures;
            continue;
        }
        const double ours = t[0].best, zlib = t[1].best, ldefl = t[2].best;
        const double mb = static_cast<double>(original.size()) / 1e6;
        std::printf("%-12s %10zu %6.1f%% %12.0f %12.0f %12.0f %10.2f %10.2f\n",
                    path.filename().c_str(), original.size(),
                    100.0 * static_cast<double>(packed.size()) /
                        static_cast<double>(std::max<size_t>(original.size(), 1)),
                    mb / ours, mb / zlib, mb / ldefl, zlib / ours, ldefl / ours);
    }
    libdeflate_free_decompressor(ld);
    return failures == 0 ? 0 : 1;
}
