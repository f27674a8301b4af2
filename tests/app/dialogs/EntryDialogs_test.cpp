// The choices behind the delete, rename, comment and properties dialogs: which
// stored names a delete hands over (never the parent row, folders as "folder\*.*"),
// when an entry rename is refused or skipped, how an archive name splits and why a
// rename of the archive file is refused, and the texts the properties show.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/dialogs/CommentUnit.h"
#include "app/dialogs/DeleteUnit.h"
#include "app/dialogs/FilePropUnit.h"
#include "app/dialogs/RenameFUnit.h"
#include "app/dialogs/RenameUnit.h"
#include "app/dialogs/ZipPropUnit.h"
#include "support/TempDir.h"

using namespace brindle;
using testing_support::TempDir;

namespace {

// Builds a listing row with a fixed date and fixed size, packed and ratio texts, so each test
// varies only the name, the folder path and the selection. The size texts are plain digits, and
// the properties test expects them back grouped with commas.
tfile Row(std::string name, std::string path = "", bool selected = false) {
    tfile r;
    r.Name = std::move(name);
    r.Path = std::move(path);
    r.Selected = selected;
    r.FileDate = 0x52CF6479;
    r.SizeText = "1234567";
    r.PackedText = "1024";
    r.RatioText = "99%";
    return r;
}

// Every row is in "docs\": index 0 is the parent row, 1 a folder row (its name ends in a
// backslash), 2 and 3 two backups whose names differ only in case, and 4 a plain file. Rows 1 and
// 2 start selected. The selected-mode case and the SelectionDeletable calls depend on this order.
const std::vector<tfile> kRows = {Row("..\\", "docs\\"), Row("old\\", "docs\\", true),
                                  Row("a.bak", "docs\\", true), Row("B.BAK", "docs\\"),
                                  Row("notes.txt", "docs\\")};

} // namespace

// Each case gives the mode, the typed pattern and the stored names DeleteSpecs should return, in
// row order.
TEST(DeleteSpecs, NamesByMode) {
    struct Case {
        const char* Label;
        TDeleteMode Mode;
        const char* Pattern;
        std::vector<std::string> Expected;
    };
    // The pattern cases show a bare extension or a bare base name being completed, and matching
    // that ignores case: ".bak" finds both a.bak and B.BAK. An empty pattern yields an empty list
    // rather than every row.
    const Case cases[] = {
        {"entire, parent row left out",
         TDeleteMode::EntireArchive,
         "",
         {"docs\\old\\*.*", "docs\\a.bak", "docs\\B.BAK", "docs\\notes.txt"}},
        {"selected rows", TDeleteMode::SelectedFiles, "", {"docs\\old\\*.*", "docs\\a.bak"}},
        {"leading dot gets a star, any case",
         TDeleteMode::MatchingFiles,
         ".bak",
         {"docs\\a.bak", "docs\\B.BAK"}},
        {"trailing dot gets a star", TDeleteMode::MatchingFiles, "NOTES.", {"docs\\notes.txt"}},
        {"empty pattern names nothing", TDeleteMode::MatchingFiles, "", {}},
        {"no match", TDeleteMode::MatchingFiles, "*.zip", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeleteSpecs(kRows, c.Mode, c.Pattern), c.Expected) << c.Label;
}

// The second argument is the focused row. With rows 1 and 2 selected, focusing row 2 allows a
// delete of the selection. Focusing row 0, the parent row, refuses it even with a selection.
// Clearing every Selected flag refuses it with row 2 focused.
TEST(DeleteSpecs, SelectionOfferedUnlessParentRowFocused) {
    EXPECT_TRUE(SelectionDeletable(kRows, 2));
    EXPECT_FALSE(SelectionDeletable(kRows, 0));
    std::vector<tfile> none = kRows;
    for (tfile& r : none)
        r.Selected = false;
    EXPECT_FALSE(SelectionDeletable(none, 2));
}

// The expected results show two kinds of comparison. Against other rows, names compare without
// case, so "b.bak" clashes with B.BAK. Against the row's own name they compare exactly: the same
// text is Unchanged, and a change of case alone is a Rename.
TEST(EntryRename, ClashUnchangedOrRename) {
    EXPECT_EQ(CheckEntryRename(kRows, 2, "b.bak"), TRenameCheck::Clash); // other row, other case
    EXPECT_EQ(CheckEntryRename(kRows, 2, "a.bak"), TRenameCheck::Unchanged);
    EXPECT_EQ(CheckEntryRename(kRows, 2, "A.bak"), TRenameCheck::Rename); // own name, new case
    // EntryRename puts the row's Path in front of both the old and the new name and copies the
    // row's FileDate, so the renamed entry keeps its date.
    const TEntryRename r = EntryRename(kRows[2], "c.bak");
    EXPECT_EQ(r.Source, "docs\\a.bak");
    EXPECT_EQ(r.Dest, "docs\\c.bak");
    EXPECT_EQ(r.DateTime, 0x52CF6479);
}

TEST(ArchiveRename, SplitsAtFirstDot) {
    EXPECT_EQ(SplitArchiveName("a.b.zip").Base, "a");
    EXPECT_EQ(SplitArchiveName("a.b.zip").Extension, ".b.zip");
    EXPECT_EQ(SplitArchiveName("README").Extension, "");
}

// RenameArchiveFile keeps the whole extension from the first dot. The base "new" therefore gives
// "new.b.zip" in the same folder, and "taken" is refused because "taken.b.zip" already exists. The
// four refused calls must leave "taken.b.zip" at its 7 bytes and the archive in place, or the
// final rename could not succeed.
TEST(ArchiveRename, MovesInItsFolderAndRefusesHarm) {
    TempDir dir;
    const std::string archive = dir.Write("a.b.zip", "PK");
    const std::string other = dir.Write("taken.b.zip", "keep me");
    EXPECT_FALSE(RenameArchiveFile(archive, "taken").Renamed); // would overwrite
    EXPECT_FALSE(RenameArchiveFile(archive, "../up").Renamed); // leaves the folder
    EXPECT_FALSE(RenameArchiveFile(archive, "").Renamed);
    // A source that does not exist is refused as well.
    EXPECT_FALSE(RenameArchiveFile(dir / "missing.zip", "x").Renamed);
    const TArchiveRenameResult done = RenameArchiveFile(archive, "new");
    // ASSERT stops the test here because the checks below read NewPath, which matters only after a
    // successful rename. Error is printed when the rename fails.
    ASSERT_TRUE(done.Renamed) << done.Error;
    EXPECT_EQ(done.NewPath, dir / "new.b.zip");
    EXPECT_TRUE(std::filesystem::exists(done.NewPath));
    EXPECT_FALSE(std::filesystem::exists(archive));
    EXPECT_EQ(std::filesystem::file_size(other), 7u);
}

TEST(CommentFile, LineEndsAndLengthCap) {
    TempDir dir;
    EXPECT_EQ(ReadCommentFile(dir.Write("a.diz", "one\r\ntwo\r\n")), "one\ntwo\n");
    // A cut never splits a character: 4095 ASCII bytes and one two-byte letter.
    const std::string text =
        ReadCommentFile(dir.Write("b.txt", std::string(4095, 'x') + "\xC3\xA9"));
    EXPECT_EQ(text, std::string(4095, 'x'));
    // A file that cannot be opened throws std::runtime_error instead of giving an empty comment.
    EXPECT_THROW(ReadCommentFile(dir / "none.txt"), std::runtime_error);
}

// Each case maps (extension, file name) to the type text. In some cases the file name decides:
// "x.exe" reads as a self-extracting ZIP with ".zip" and as a self-extracting RAR with ".rar".
// "x.tgz", "x.Z" and "x.uue" give their own texts whatever the extension. A pair nothing knows
// gives an empty text.
TEST(ZipProp, TypeNames) {
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{".zip", "x.zip"}, "ZIP"},
        {{".exe", "x.exe"}, "ZIP, SFX"},
        {{".rar", "x.exe"}, "RAR, SFX"},
        {{".lzh", "x.lzh"}, "LHA"},
        {{".pk3", "x.pk3"}, "Quake 3 PK3 file"},
        {{".gz", "x.tgz"}, "GZIPed TAR"},
        {{".zip", "x.Z"}, "GZIP"},
        {{".enc", "x.uue"}, "UUencoded"},
        {{".foo", "x.foo"}, ""}};
    for (const auto& [in, expected] : cases)
        EXPECT_EQ(ArchiveTypeName(in.first, in.second), expected) << in.second;
}

TEST(FileProp, FileFolderAndParentRows) {
    // FilePropTexts takes a lookup from extension to the desktop's type name. An empty answer
    // falls back to "<ext> File", or to "File" when the name has no extension. A non-empty answer
    // is used as it is.
    const auto noDesktop = [](const std::string&) { return std::string(); };
    const TFilePropTexts file = FilePropTexts(kRows[4], noDesktop);
    EXPECT_EQ(file.Name, "notes.txt");
    EXPECT_EQ(file.Type, "txt File");
    // SizeText "1234567" is regrouped with commas and given the unit "bytes". Path passes through
    // with its trailing backslash.
    EXPECT_EQ(file.Size, "1,234,567 bytes");
    EXPECT_EQ(file.Packed, "1,024 bytes");
    EXPECT_EQ(file.Path, "docs\\");
    EXPECT_FALSE(file.Modified.empty());
    EXPECT_EQ(FilePropTexts(Row("Makefile"), noDesktop).Type, "File");
    EXPECT_EQ(FilePropTexts(kRows[4], [](const std::string& e) { return "Text (" + e + ")"; }).Type,
              "Text (txt)");
    // A folder row drops its trailing backslash in Name, is typed "Sub Folder" and shows no size.
    // The parent row "..\" shows ".." and "Up Folder".
    const TFilePropTexts folder = FilePropTexts(kRows[1], noDesktop);
    EXPECT_EQ(folder.Name, "old");
    EXPECT_EQ(folder.Type, "Sub Folder");
    EXPECT_EQ(folder.Size, "");
    EXPECT_EQ(FilePropTexts(kRows[0], noDesktop).Name, "..");
    EXPECT_EQ(FilePropTexts(kRows[0], noDesktop).Type, "Up Folder");
}
