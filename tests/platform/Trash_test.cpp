// Guards the undoable delete: the file must land in the trash with an info
// record that says where it came from, and a second file of the same name must
// not overwrite the first one there.
#include "platform/Trash.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

using testing_support::ReadFileBytes;
using testing_support::ScopedEnv;
using testing_support::TempDir;

TEST(Trash, MovesFilesWithInfoRecordsAndKeepsSameNamesApart) {
    TempDir dir;
    const ScopedEnv dataHome("XDG_DATA_HOME", dir / "data");
    const std::string first = dir.Write("work/a b%.zip", "first");
    const std::string second = dir.Write("other/a b%.zip", "second");

    ASSERT_TRUE(platform::MoveToTrash(first));
    ASSERT_TRUE(platform::MoveToTrash(second));

    const std::string trash = dir / "data/Trash";
    EXPECT_EQ(platform::HomeTrashFolder(), trash);
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(ReadFileBytes(trash + "/files/a b%.zip"), "first");
    EXPECT_EQ(ReadFileBytes(trash + "/files/a b%.2.zip"), "second");
    const std::string info = ReadFileBytes(trash + "/info/a b%.zip.trashinfo");
    EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + (dir / "work") + "/a%20b%25.zip\n"))
        << info;
    EXPECT_NE(info.find("\nDeletionDate=20"), std::string::npos) << info;
    EXPECT_TRUE(std::filesystem::exists(trash + "/info/a b%.2.zip.trashinfo"));
}

TEST(Trash, MissingFileIsRefusedWithoutARecord) {
    TempDir dir;
    const ScopedEnv dataHome("XDG_DATA_HOME", dir / "data");
    EXPECT_FALSE(platform::MoveToTrash(dir / "absent.zip"));
    EXPECT_FALSE(std::filesystem::exists(dir / "data/Trash/info/absent.zip.trashinfo"));
}
