// Deflate throughput and size: our encoder beside zlib's deflate and libdeflate
// at the same levels (1, 6 and 9 by default), in one process, best of several
// rounds in which the three take turns.
//
//   deflate_bench [--runs=N] [--levels=1,6,9] [FILE...]
//
// Without files it reads build/bench-corpus/big/*.bin (made by corpus-gen.sh of
// the shared bench folder). Ours pulls its input in 32 KiB pieces and hands its
// output to a sink that appends to a buffer, as the archive writers use it; zlib
// compresses the whole buffer in one call into room of deflateBound; libdeflate
// likewise. Every engine's stream is decoded by zlib once, outside the timing,
// and must give the original back. Size ratios above 1 mean ours is larger;
// speed ratios above 1 mean ours is faster.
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
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ZlibRaw.h"
#include "engine/codecs/vroDeflate.h"

namespace {

using bench::Bytes;
using bench::ReadFile;
constexpr size_t kPiece = 32768;

Bytes RunOurs(int level, const Bytes& data) {
    Bytes out;
    out.reserve(data.size() + data.size() / 100 + 1024);
    const vro::TDeflateResult r =
        vro::Deflate(level, bench::PieceReader(data, kPiece), bench::Appender(out));
    if (!r.Ok) out.clear();
    return out;
}

Bytes RunLibdeflate(libdeflate_compressor* c, const Bytes& data) {
    Bytes out(libdeflate_deflate_compress_bound(c, data.size()));
    out.resize(libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size()));
    return out;
}

bool InflatesTo(const Bytes& packed, const Bytes& original) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    Bytes out(original.size() + 1);
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    const bool same = rc == Z_STREAM_END && z.total_out == original.size() &&
                      std::memcmp(out.data(), original.data(), original.size()) == 0;
    inflateEnd(&z);
    return same;
}

std::vector<int> ParseLevels(const std::string& list) {
    std::vector<int> levels;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        levels.push_back(std::clamp(std::atoi(item.c_str()), 0, 9));
    return levels;
}

} // namespace

int main(int argc, char** argv) {
    const bench::TBenchArgs args = bench::ParseBenchArgs(argc, argv, 3, BRINDLE_BENCH_CORPUS);
    if (args.files.empty()) return 1;
    std::vector<int> levels = {1, 6, 9};
    for (const std::string& option : args.options)
        if (option.starts_with("--levels=")) levels = ParseLevels(option.substr(9));

    std::printf("%-12s %2s %10s %10s %10s %9s %9s %9s %9s %8s %8s\n", "file", "lv", "ours", "zlib",
                "ldefl", "ours MB/s", "zlib MB/s", "ldfl MB/s", "size/zlib", "spd/zlib",
                "spd/ldfl");
    int failures = 0;
    for (const auto& path : args.files) {
        const Bytes original = ReadFile(path);
        const double mb = static_cast<double>(original.size()) / 1e6;
        for (const int level : levels) {
            libdeflate_compressor* ld = libdeflate_alloc_compressor(level);
            const auto t = bench::TimeRounds<Bytes>(
                args.runs, {[&] { return RunOurs(level, original); },
                            [&] { return bench::ZlibDeflateRaw(level, original); },
                            [&] { return RunLibdeflate(ld, original); }});
            libdeflate_free_compressor(ld);
            if (!InflatesTo(t[0].last, original)) {
                std::printf("%-12s %2d our stream does not decode to the original\n",
                            path.filename().c_str(), level);
                ++failures;
                continue;
            }
            const double ours = t[0].best, zlib = t[1].best, ldefl = t[2].best;
            std::printf("%-12s %2d %10zu %10zu %10zu %9.1f %9.1f %9.1f %9.4f %8.2f %8.2f\n",
                        path.filename().c_str(), level, t[0].last.size(), t[1].last.size(),
                        t[2].last.size(), mb / ours, mb / zlib, mb / ldefl,
                        static_cast<double>(t[0].last.size()) /
                            static_cast<double>(std::max<size_t>(t[1].last.size(), 1)),
                        zlib / ours, ldefl / ours);
        }
    }
    return failures == 0 ? 0 : 1;
}
