// Times what the main window pays for a large archive: the ZIP service reading a
// 200,000-entry central directory, and the view model's fill (rows, folders,
// icons, totals) and sort for every order in both display styles. The directory
// read alone is the baseline: the ratio says what the model adds on top of it.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/ArchiveView.h"
#include "support/ZipBuilder.h"

namespace {

constexpr int kEntries = 200000;

class TNoIcons : public brindle::TIconSource {
public:
    int32_t FolderIcon() override { return 0; }
    int32_t ProgramIcon() override { return 1; }
    int32_t ReadmeIcon() override { return 2; }
    int32_t InstallIcon() override { return 3; }
    int32_t FileTypeIcon(const std::string&) override { return 4; }
};

// Entries spread over 2,000 folders two levels deep, with varied sizes, dates and
// extensions so that no sort order meets presorted input.
std::string BuildArchive() {
    testing_support::ZipBuilder b;
    const char* const exts[] = {".txt", ".c", ".h", ".png", ".doc", ".bin", ""};
    uint32_t seed = 12345;
    for (int i = 0; i < kEntries; ++i) {
        seed = seed * 1103515245u + 12345u;
        const std::string folder =
            "dir" + std::to_string(seed % 40) + "/sub" + std::to_string(seed / 40 % 50) + "/";
        b.Add({.name = folder + "file" + std::to_string(seed % 100000) + exts[i % 7],
               .data = std::string(seed % 7, 'x'),
               .dosDateTime = 0x40000000u + (seed & 0x0FFFFFFF),
               .unpackedSize = static_cast<int64_t>(seed % 1000000)});
    }
    return b.Build();
}

double Millis(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

int main() {
    const std::string path =
        (std::filesystem::temp_directory_path() / "brindle-view-bench.zip").string();
    std::ofstream(path, std::ios::binary) << BuildArchive();

    zipservice::TMarlin marlin;
    const double list = Millis([&] { marlin.SetZipFileName(path); });
    std::printf("directory read (TMarlin.List), %d entries: %.1f ms\n", marlin.EntryCount(), list);

    brindle::TSettings settings;
    TNoIcons icons;
    brindle::TArchiveView view(settings, icons);
    for (int explorer = 0; explorer <= 1; ++explorer) {
        settings.ExplorerStyle = explorer;
        settings.SortOrder = 8;
        view.OpenArchive(path);
        double total = 0;
        for (int order = 1; order <= 8; ++order) {
            settings.SortOrder = order;
            const double ms = Millis([&] { view.FillFileList(); });
            total += ms;
            std::printf("%-8s fill + sort by order %d: %7.1f ms  (%zu rows, %.2fx the read)\n",
                        explorer ? "Explorer" : "Classic", order, ms, view.ViewEntries.size(),
                        ms / list);
        }
        std::printf("%-8s mean fill + sort: %.1f ms\n", explorer ? "Explorer" : "Classic",
                    total / 8);
        view.CloseArchive();
    }
    std::filesystem::remove(path);
    return 0;
}
