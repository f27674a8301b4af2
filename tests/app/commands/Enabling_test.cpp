// The per-kind enabling table: what ZIP kinds add, what engine kinds, read-only
// files, spanned sets and self-extractors take away.
#include <gtest/gtest.h>

#include <map>

#include "app/MainIds.h"
#include "app/commands/Enabling.h"

using namespace brindle;

namespace {

// Turns the id/state pairs from CommandStates into a map; reading `on[id]` for an id the list
// lacks inserts false, so a missing command counts as disabled, and with a repeated id the map
// keeps the first pair.
std::map<int, bool> States(const TArchiveState& s) {
    const auto list = CommandStates(s);
    return {list.begin(), list.end()};
}

} // namespace

// Each row is one open archive, with Kind and Extension set apart (".enc" with ".uue", ".xz" with
// ".txz") so that both fields are in play; Add and Delete share one column because they are
// expected to switch together.
TEST(Enabling, ByKind) {
    struct Case {
        const char* kind;
        const char* ext;
        bool add, comment, test, makeExe, exeToZip;
    };
    // Only ".zip" expects Make EXE and only ".exe" expects EXE-to-ZIP; ".cab" and ".enc" expect
    // neither Comment nor Test.
    const Case cases[] = {
        {".zip", ".zip", true, true, true, true, false},
        {".jar", ".jar", true, true, true, false, false},
        {".exe", ".exe", true, true, true, false, true},
        {".rar", ".rar", false, false, true, false, false},
        {".cab", ".cab", false, false, false, false, false},
        {".enc", ".uue", false, false, false, false, false},
        {".7z", ".7z", false, false, true, false, false},
        {".xz", ".txz", false, false, true, false, false},
    };
    for (const Case& c : cases) {
        TArchiveState s;
        s.Open = true;
        s.Kind = c.kind;
        s.Extension = c.ext;
        auto on = States(s);
        EXPECT_EQ(on[idAdd], c.add) << c.kind;
        EXPECT_EQ(on[idDelete], c.add) << c.kind;
        EXPECT_EQ(on[idComment], c.comment) << c.kind;
        EXPECT_EQ(on[idTest], c.test) << c.kind;
        EXPECT_EQ(on[idMakeExe], c.makeExe) << c.kind;
        EXPECT_EQ(on[idExeToZip], c.exeToZip) << c.kind;
        EXPECT_TRUE(on[idExtract]) << c.kind;
    }
}

// A read-only ZIP loses every command that changes or moves the archive but can still be copied; a
// spanned set loses Rename and Make EXE.
TEST(Enabling, ReadOnlySpannedAndClosed) {
    TArchiveState s;
    s.Open = true;
    s.Kind = s.Extension = ".zip";
    s.ReadOnly = true;
    auto on = States(s);
    for (int id : {idAdd, idDelete, idMoveArchive, idDeleteArchive, idRenameArchive, idRename})
        EXPECT_FALSE(on[id]) << id;
    EXPECT_TRUE(on[idCopyArchive]);
    s.ReadOnly = false;
    s.Spanned = true;
    on = States(s);
    EXPECT_FALSE(on[idRename]);
    EXPECT_FALSE(on[idMakeExe]);
    // A default TArchiveState is not open, so every id CommandStates returns, whatever their
    // number, must come back disabled.
    for (const auto& [id, enabled] : CommandStates(TArchiveState{}))
        EXPECT_FALSE(enabled) << id;
}
