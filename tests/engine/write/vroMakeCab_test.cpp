// Guards the cabinet writer over cabinet.so's compression side: every method
// must give cabinets that cabextract accepts and that both cabextract and our
// own extractor turn back into exactly the files that went in (across data
// block, folder and cabinet boundaries, with the LZX window at both ends of its
// range); a set must link its cabinets so readers follow them; a failed run must
// leave the old cabinet untouched; and the library must refuse what it cannot
// write instead of writing something unreadable.
#include "engine/write/vroMakeCab.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "engine/extract/vroUnCab.h"
#include "platform/SharedLibrary.h"
#include "support/ExtractLog.h"
#include "support/TempDir.h"
#include "support/WriterTools.h"

using namespace vro;
using namespace testing_support;

namespace {

namespace fs = std::filesystem;

std::string Text(size_t size) {
    static const char* const words[] = {"cabinet ", "folder ", "block ", "frame\n", "window ",
                                        "slot ",    "tree ",   "match ", "the ",    "of "};
    std::string s;
    uint32_t x = 12345;
    while (s.size() < size) {
        x = x * 1103515245 + 12345;
        s += words[(x >> 16) % std::size(words)];
    }
    s.resize(size);
    return s;
}

// Sizes chosen to end inside a block, on a block's end, and past a folder's
// threshold; random stretches that repeat far back reach deep into the window.
std::map<std::string, std::string> SampleTree() {
    const std::string far = RandomBytes(70000, 4);
    return {
        {"empty.txt", ""},
        {"one.txt", "x"},
        {"block.bin", RandomBytes(32768, 2)},
        {"text/words.txt", Text(200000)},
        {"text/far.bin", far + Text(50000) + far + far.substr(100, 5000)},
        {"noise.bin", RandomBytes(1100000, 3)},
    };
}

void WriteTree(const TempDir& dir, const std::map<std::string, std::string>& tree) {
    for (const auto& [name, bytes] : tree)
        dir.Write("src/" + name, bytes);
}

WriterLog MakeCabinet(TMakeCAB& w, const TempDir& dir, const std::string& cabinet,
                      const std::string& spec = "*") {
    w.SetArchiveFile(cabinet);
    w.SetDefaultDir(dir / "src");
    w.SetFileSpec({spec});
    w.RecurseDirs = true;
    w.OnEnd = nullptr; // RunCompress records the ends of this run only
    return RunCompress(w);
}

struct MethodCase {
    const char* label;
    TCompressMethod method;
    int lzxWindow;
};

class MakeCabMethods : public testing::TestWithParam<MethodCase> {};

TEST_P(MakeCabMethods, PeersAndOurExtractorGiveBackTheTree) {
    TempDir dir;
    const auto tree = SampleTree();
    WriteTree(dir, tree);
    TMakeCAB w;
    w.SetCompressMethod(GetParam().method);
    w.SetLzxLevel(GetParam().lzxWindow);
    const std::string cabinet = dir / "out.cab";
    const WriterLog log = MakeCabinet(w, dir, cabinet);
    ASSERT_TRUE(log.ok);
    EXPECT_TRUE(log.errors.empty());
    EXPECT_EQ(log.ends.size(), tree.size());
    EXPECT_TRUE(LeftoverTemps(dir.path()).empty());

    TUnCAB x;
    const ExtractLog ours = RunExtractor(x, cabinet, dir / "ours");
    EXPECT_TRUE(ours.ok);
    EXPECT_TRUE(ours.errors.empty());
    EXPECT_EQ(Snapshot(dir / "ours"), tree);

    if (!ToolOnPath("cabextract")) GTEST_SKIP() << "cabextract is not installed";
    EXPECT_TRUE(PeerAccepts("cabextract -t " + Quoted(cabinet)));
    ASSERT_TRUE(PeerAccepts("cabextract -q -d " + Quoted(dir / "peer") + " " + Quoted(cabinet)));
    EXPECT_EQ(Snapshot(dir / "peer"), tree);
}

INSTANTIATE_TEST_SUITE_P(Cab, MakeCabMethods,
                         testing::Values(MethodCase{"Stored", cmStore, 21},
                                         MethodCase{"MsZip", cmMsZip, 21},
                                         MethodCase{"LzxWindow15", cmLzx, 15},
                                         MethodCase{"LzxWindow21", cmLzx, 21}),
                         [](const auto& info) { return std::string(info.param.label); });

// MSZIP and LZX must actually compress: text shrinks, noise costs next to nothing.
TEST(MakeCab, CompressedMethodsShrinkTextAndBarelyGrowNoise) {
    for (const TCompressMethod method : {cmMsZip, cmLzx}) {
        SCOPED_TRACE(method == cmMsZip ? "MSZIP" : "LZX");
        TempDir dir;
        WriteTree(dir, {{"a.txt", Text(400000)}, {"b.bin", RandomBytes(400000, 9)}});
        TMakeCAB w;
        w.SetCompressMethod(method);
        ASSERT_TRUE(MakeCabinet(w, dir, dir / "text.cab", "a.txt").ok);
        EXPECT_LT(fs::file_size(dir / "text.cab"), 400000u / 4);
        ASSERT_TRUE(MakeCabinet(w, dir, dir / "noise.cab", "b.bin").ok);
        EXPECT_LT(fs::file_size(dir / "noise.cab"), 400000u + 400000u / 100);
    }
}

// A set: each cabinet stays under the limit, names the next, and readers
// follow the chain from the first.
TEST(MakeCab, SetOfCabinetsIsLinkedAndReadBack) {
    TempDir dir;
    std::map<std::string, std::string> tree;
    for (int i = 0; i < 5; ++i)
        tree["f" + std::to_string(i) + ".bin"] = RandomBytes(60000, static_cast<uint32_t>(i + 20));
    WriteTree(dir, tree);
    TMakeCAB w;
    w.MaxCabinetSize = 150000;
    std::vector<int32_t> estimates;
    w.OnGetNextCabinet = [&](TZipCommon&, TFciCabParameters& p, std::string& name, int32_t estimate,
                             bool& abort) {
        estimates.push_back(estimate);
        name = dir / ("part" + std::to_string(p.CabinetIndex + 1) + ".cab");
        abort = false;
    };
    ASSERT_TRUE(MakeCabinet(w, dir, dir / "part1.cab").ok);
    ASSERT_EQ(estimates.size(), 2u); // two files per cabinet
    for (const char* part : {"part1.cab", "part2.cab", "part3.cab"})
        EXPECT_LE(fs::file_size(dir / part), 150000u) << part;

    TUnCAB x;
    x.OnNextVolume = [](TZipCommon&, std::string&, const std::string&, bool exists, bool& cancel) {
        cancel = !exists;
    };
    EXPECT_TRUE(RunExtractor(x, dir / "part1.cab", dir / "ours").ok);
    EXPECT_EQ(Snapshot(dir / "ours"), tree);
    if (!ToolOnPath("cabextract")) GTEST_SKIP() << "cabextract is not installed";
    ASSERT_TRUE(
        PeerAccepts("cabextract -q -d " + Quoted(dir / "peer") + " " + Quoted(dir / "part1.cab")));
    EXPECT_EQ(Snapshot(dir / "peer"), tree);
}

// Refusing the next cabinet ends the run with the cabinet error, and the set's
// first member is not written over the old file.
TEST(MakeCab, RefusedNextCabinetFailsAndKeepsTheOldCabinet) {
    TempDir dir;
    WriteTree(dir, {{"a.bin", RandomBytes(40000, 1)}, {"b.bin", RandomBytes(40000, 2)}});
    const std::string old = dir.Write("set.cab", "old bytes");
    TMakeCAB w;
    w.MaxCabinetSize = 80000; // room for one file, by the worst case of each
    std::vector<std::string> messages;
    w.OnError = [&](TZipCommon&, const std::string&, const std::string& msg, const std::string&,
                    int32_t) { messages.push_back(msg); };
    w.SetArchiveFile(old);
    w.SetDefaultDir(dir / "src");
    w.SetFileSpec({"*"});
    EXPECT_FALSE(w.Compress());
    EXPECT_EQ(messages, std::vector<std::string>{"Cabinet error 7 (type 0)"});
    EXPECT_EQ(ReadFileBytes(old), "old bytes");
    EXPECT_TRUE(LeftoverTemps(dir.path()).empty());
}

// Cancelling midway leaves an existing cabinet byte for byte as it was.
TEST(MakeCab, CancelledRunKeepsTheOldCabinet) {
    TempDir dir;
    WriteTree(dir, SampleTree());
    TMakeCAB w;
    ASSERT_TRUE(MakeCabinet(w, dir, dir / "keep.cab").ok);
    const std::string before = ReadFileBytes(dir / "keep.cab");
    dir.Write("src/later.txt", Text(1000));
    w.OnBegin = [](TZipCommon& sender, const std::string&, int32_t recNum, bool&) {
        if (recNum == 3) sender.SetCancel(true);
    };
    EXPECT_FALSE(MakeCabinet(w, dir, dir / "keep.cab").ok);
    EXPECT_EQ(ReadFileBytes(dir / "keep.cab"), before);
    EXPECT_TRUE(LeftoverTemps(dir.path()).empty());
}

TEST(MakeCab, PropertiesClamp) {
    TMakeCAB w;
    const std::pair<int32_t, int32_t> lzx[] = {{10, 15}, {30, 21}, {18, 18}};
    for (const auto& [set, read] : lzx) {
        w.SetLzxLevel(set);
        EXPECT_EQ(w.LzxLevel(), read) << set;
    }
    w.SetQuantumLevel(0);
    EXPECT_EQ(w.QuantumLevel(), 1);
    w.SetQuantumMemory(5);
    EXPECT_EQ(w.QuantumMemory(), 10);
    w.SetCompressMethod(cmDeflate); // not a cabinet method: ignored
    EXPECT_EQ(w.CompressMethod(), cmMsZip);
}

// No Quantum compressor yet: the request fails with the library's error and
// leaves no cabinet, rather than MSZIP data labelled Quantum.
TEST(MakeCab, QuantumRequestIsRefusedAndWritesNothing) {
    TempDir dir;
    WriteTree(dir, SampleTree());
    TMakeCAB w;
    w.SetCompressMethod(cmQuantum);
    w.QuantumType = ctMsZip;
    const WriterLog log = MakeCabinet(w, dir, dir / "q.cab");
    EXPECT_FALSE(log.ok);
    EXPECT_FALSE(log.errors.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "q.cab"));
    EXPECT_TRUE(LeftoverTemps(dir.path()).empty());
}

// ---------------------------------------------------------------------------
// The library's own refusals, through its entry points.

struct TFciEntryPoints {
    platform::TSharedLibrary Library{"cabinet.so"};
    TFciCreateFn Create = nullptr;
    TFciAddFileFn AddFile = nullptr;
    TFciDestroyFn Destroy = nullptr;
    bool Bound() {
        return Library.Bind("FCICreate", Create) && Library.Bind("FCIAddFile", AddFile) &&
               Library.Bind("FCIDestroy", Destroy);
    }
};

TEST(Fci, RefusesMethodsAndWindowsItCannotWrite) {
    TFciEntryPoints fci;
    ASSERT_TRUE(fci.Bound());
    TempDir dir;
    const std::string source = dir.Write("a.txt", Text(1000));
    TStreamCabinetFileHandler handler;
    TFciCallbacks cb{};
    cb.Context = &handler;
    cb.Alloc = [](void*, uint32_t size) { return std::malloc(size); };
    cb.Free = [](void*, void* block) { std::free(block); };
    cb.Open = [](void* c, const char* path, int32_t flags, int32_t) {
        return static_cast<TStreamCabinetFileHandler*>(c)->Open(path, flags);
    };
    cb.Read = [](void* c, TFciHandle h, void* b, uint32_t n) {
        return static_cast<uint32_t>(static_cast<TStreamCabinetFileHandler*>(c)->Read(h, b, n));
    };
    cb.Write = [](void* c, TFciHandle h, const void* b, uint32_t n) {
        return static_cast<uint32_t>(static_cast<TStreamCabinetFileHandler*>(c)->Write(h, b, n));
    };
    cb.Close = [](void* c, TFciHandle h) {
        return static_cast<TStreamCabinetFileHandler*>(c)->Close(h) ? 0 : -1;
    };
    cb.Seek = [](void* c, TFciHandle h, int32_t offset, int32_t origin) {
        return static_cast<int32_t>(
            static_cast<TStreamCabinetFileHandler*>(c)->Seek(h, offset, origin));
    };
    cb.Delete = [](void*, const char* path) { return std::remove(path); };
    cb.GetTempFile = [](void*, char*, int32_t) { return 0; };
    const TFciGetOpenInfoFn openInfo = [](void* c, const char* path, uint16_t*, uint16_t*,
                                          uint16_t*, int32_t*) {
        return static_cast<TStreamCabinetFileHandler*>(c)->Open(path, fciOpenReadOnly);
    };
    TFciCabParameters p{};
    p.MaxCabinetSize = 0x7FFFFFFF;
    p.FolderThreshold = 900000;
    std::strcpy(p.CabinetName, (dir / "x.cab").c_str());
    const uint16_t refused[] = {
        fciCompressQuantum | 7 << kFciLevelShift | 21 << kFciWindowShift,
        fciCompressLzx | 14 << kFciWindowShift,
        fciCompressLzx | 22 << kFciWindowShift,
        0x0004,
    };
    for (const uint16_t word : refused) {
        SCOPED_TRACE(word);
        TFciError error{};
        TFciContext context = fci.Create(&error, &cb, &p);
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(
            fci.AddFile(context, source.c_str(), "a.txt", 0, nullptr, nullptr, openInfo, word), 0);
        EXPECT_EQ(error.Oper, fciErrBadCompressionType);
        EXPECT_NE(error.Failed, 0);
        fci.Destroy(context);
        handler.CloseAll();
    }
}

} // namespace
