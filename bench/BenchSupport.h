// What the codec benchmarks share: their command line, their inputs (the files
// of the benchmark corpus unless files are named), feeding our codecs and
// checking what they give back, and side-by-side timing.
#pragma once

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

namespace bench {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// --runs=N, files to read, and the other --name=value options for the caller.
struct TBenchArgs {
    int runs = 3;
    std::vector<std::filesystem::path> files;
    std::vector<std::string> options;
};

// Parses the command line; with no files named, the corpus folder's files in
// name order. Empty files mean there is nothing to measure (reported here).
inline TBenchArgs ParseBenchArgs(int argc, char** argv, int defaultRuns,
                                 const std::filesystem::path& corpus) {
    TBenchArgs args;
    args.runs = defaultRuns;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("--runs="))
            args.runs = std::max(1, std::atoi(arg.c_str() + 7));
        else if (arg.starts_with("--"))
            args.options.push_back(arg);
        else
            args.files.emplace_back(arg);
    }
    if (args.files.empty()) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(corpus, ec))
            if (entry.is_regular_file()) args.files.push_back(entry.path());
        std::sort(args.files.begin(), args.files.end());
    }
    if (args.files.empty())
        std::fprintf(stderr, "no input: pass files or run corpus-gen.sh into %s\n", corpus.c_str());
    return args;
}

// Our codecs' input as the archive engine feeds them: data in pieces of at most
// `piece` bytes. data must outlive the reader.
inline auto PieceReader(const Bytes& data, size_t piece) {
    return [&data, piece, pos = size_t{0}](uint8_t* buffer, size_t capacity) mutable {
        const size_t n = std::min({capacity, piece, data.size() - pos});
        std::memcpy(buffer, data.data() + pos, n);
        pos += n;
        return n;
    };
}

// A sink that keeps every piece at the end of out.
inline auto Appender(Bytes& out) {
    return [&out](const uint8_t* data, size_t size) {
        out.insert(out.end(), data, data + size);
        return true;
    };
}

// A sink that checks each piece against original where it lands instead of
// keeping it, so a fast wrong answer fails; matched counts the bytes that agreed.
inline auto Comparer(const Bytes& original, size_t& matched) {
    return [&original, &matched](const uint8_t* data, size_t size) {
        if (size > original.size() - matched ||
            std::memcmp(data, original.data() + matched, size) != 0)
            return false;
        matched += size;
        return true;
    };
}

inline double Seconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One engine's runs: the best time in seconds and what its last run returned.
template <class Result> struct TTiming {
    double best = 1e30;
    Result last{};
};

// Runs the engines in turn, `runs` rounds, so that a busy moment on the machine
// slows all of them alike rather than one.
template <class Result>
std::vector<TTiming<Result>> TimeRounds(int runs,
                                        const std::vector<std::function<Result()>>& engines) {
    std::vector<TTiming<Result>> timings(engines.size());
    for (int round = 0; round < runs; ++round)
        for (size_t i = 0; i < engines.size(); ++i)
            timings[i].best =
                std::min(timings[i].best, Seconds([&] { timings[i].last = engines[i](); }));
    return timings;
}

} // namespace bench
