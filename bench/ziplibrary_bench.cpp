// What the ZIP library layer costs: adding a tree and extracting it again
// through TMarlin (command record, zipdll.so / unzdll.so, callbacks) beside the
// engine's writer and extractor called directly, timed alternately in one run.
// Prints the median of each and the ratio library / direct (goal: under 1.05).
//   ziplibrary_bench [--runs=N] [--mb=SIZE]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/extract/vroUnZip.h"
#include "engine/write/vroZipIT.h"
#include "platform/SharedLibrary.h"
#include "zipservice/Marlin.h"

namespace fs = std::filesystem;

namespace {

// Compressible text-like files of 256 KiB, `mb` MiB in all.
void MakeTree(const fs::path& root, int mb) {
    // The fixed seed gives every run of the benchmark the same file contents, so results from
    // different runs compare like with like.
    std::mt19937 rng(7);
    const char* words[] = {"archive ", "entry ", "deflate ", "header ", "stream ", "\n"};
    // mb*4 files of just over 256 KiB each add up to about mb MiB. With the default 16, that is 64
    // files spread over 8 folders by i % 8, so folder 0 holds f0, f8, f16 and so on.
    for (int i = 0; i < mb * 4; ++i) {
        std::string text;
        while (text.size() < 256 * 1024)
            text += words[rng() % 6];
        fs::create_directories(root / std::to_string(i % 8));
        std::ofstream(root / std::to_string(i % 8) / ("f" + std::to_string(i) + ".txt"),
                      std::ios::binary)
            << text;
    }
}

// Uses the steady clock, so a change to the system time during a run cannot distort a timing.
double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes its copy by value, so sorting leaves the caller's timings in run order. With 5 runs it
// picks index 2; with an even count it picks the upper of the two middle values.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Report(const char* what, const std::vector<double>& library,
            const std::vector<double>& direct) {
    // A ratio above 1 means the library path is slower; for example, 1.04 s against 1.00 s prints
    // 1.040.
    const double l = Median(library), d = Median(direct);
    std::printf("%-8s library %.3f s  direct %.3f s  ratio %.3f\n", what, l, d, l / d);
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5, mb = 16;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::atoi(argv[i] + 7);
        if (std::strncmp(argv[i], "--mb=", 5) == 0) mb = std::atoi(argv[i] + 5);
    }
    const fs::path work = fs::temp_directory_path() / "brindle-ziplibrary-bench";
    // Clears leftovers from an earlier run, so the tree is built fresh.
    fs::remove_all(work);
    MakeTree(work / "src", mb);
    const std::string viaLibrary = (work / "lib.zip").string();
    const std::string direct = (work / "direct.zip").string();
    std::vector<double> addLib, addDirect, extractLib, extractDirect;
    // Within each run the library and direct timings alternate, so drift in disk caching or
    // machine load falls on both paths alike.
    for (int r = 0; r < runs; ++r) {
        // Removing the archives and output folders on every run means each Add creates a new
        // archive and each Extract writes into an empty folder.
        fs::remove(viaLibrary);
        fs::remove(direct);
        fs::remove_all(work / "outl");
        fs::remove_all(work / "outd");
        fs::create_directories(work / "outl");
        fs::create_directories(work / "outd");
        // Configuration happens outside the timed lambdas, so only Add and Extract are measured.
        zipservice::TMarlin m;
        m.SetDLLDirectory(platform::ProgramFolder());
        m.SetZipFileName(viaLibrary);
        // Level 6 with recursion matches the settings given to the direct writer below, so both
        // paths do comparable work.
        m.AddCompLevel = 6;
        m.AddOptions = {zipservice::AddDirNames, zipservice::AddRecurseDirs};
        addLib.push_back(Seconds([&] {
            m.FSpecArgs = {(work / "src").string()};
            m.Add();
        }));
        addDirect.push_back(Seconds([&] {
            vro::TZip zip;
            zip.SetArchiveFile(direct);
            zip.SetFileSpec({(work / "src").string()});
            zip.RecurseDirs = true;
            zip.SetLevel(6);
            zip.Compress();
        }));
        // Extracts lib.zip, the archive just written by Add, because ZipFileName still names it.
        extractLib.push_back(Seconds([&] {
            m.ExtrBaseDir = (work / "outl").string();
            m.ExtrOptions = {zipservice::ExtrDirNames, zipservice::ExtrOverWrite};
            m.Extract();
        }));
        extractDirect.push_back(Seconds([&] {
            vro::TUnZIP unzip;
            unzip.SetArchiveFile(direct);
            unzip.SetFileSpec({"*.*"});
            unzip.SetExtractDir((work / "outd").string());
            unzip.Extract();
        }));
        // After Extract, ProcessedCount should equal the number of files made. A shortfall is
        // reported, but the run's timings are still kept.
        if (m.ProcessedCount != mb * 4) std::fprintf(stderr, "library run incomplete\n");
    }
    std::printf("%d MiB in %d files, %d runs\n", mb, mb * 4, runs);
    Report("add", addLib, addDirect);
    Report("extract", extractLib, extractDirect);
    fs::remove_all(work);
    return 0;
}
