// Guards the writer table's name lookup: a compressed TAR must not be taken for a
// plain gzip file (".tar.gz" ends in ".gz" too), endings match in any case while
// the path is left alone, and a name without a known ending has no writer.
#include "engine/write/vroWriters.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
    const char* archive;
    const char* kind; // nullptr: no writer
};

TEST(WriterTable, FindsTheKindByTheLongestEnding) {
    const NameCase cases[] = {
        {"x.tar.gz", "tgz"},       {"Dir.D/X.TAR.GZ", "tgz"}, {"x.tgz", "tgz"},  {"x.gz", "gz"},
        {"x.lzh", "lzh"},          {"x.LHA", "lzh"},          {"x.zip", "zip"},  {"x.uue", "uue"},
        {"x.tar.gz.bak", nullptr}, {"zip", nullptr},          {".zip", nullptr}, {"x.rar", nullptr},
    };
    for (const NameCase& c : cases) {
        const vro::TWriterKind* kind = vro::FindWriterForName(c.archive);
        if (!c.kind)
            EXPECT_EQ(kind, nullptr) << c.archive;
        else
            EXPECT_STREQ(kind ? kind->Name : "(none)", c.kind) << c.archive;
    }
}

TEST(WriterTable, EveryConverterTypeHasOneWriter) {
    for (vro::TOutArcType type :
         {vro::tyBh, vro::tyCab, vro::tyLzh, vro::tyZip, vro::tyTar, vro::tyGzipTar, vro::tyJar}) {
        const vro::TWriterKind* kind = vro::FindWriter(type);
        ASSERT_NE(kind, nullptr) << int(type);
        EXPECT_EQ(vro::FindWriterNamed(kind->Name), kind);
    }
}

TEST(WriterTable, MakesTheWriterWithItsMethodAndOutput) {
    const auto tgz = vro::MakeWriter(*vro::FindWriterNamed("tgz"), "/t/x.tgz", "/t/inner.tar");
    EXPECT_EQ(tgz->CompressMethod(), vro::cmGzipTar);
    EXPECT_EQ(tgz->ArchiveFile(), "/t/inner.tar");
    const auto lzh = vro::MakeWriter(*vro::FindWriterForName("/t/X.LZH"), "/t/X.LZH");
    EXPECT_EQ(lzh->ArchiveFile(), "/t/X.LZH");
}

} // namespace
