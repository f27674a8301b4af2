// The View dialog's caption for the desktop's program and the text the internal
// viewer shows for UTF-8, OEM and binary bytes.
#include <gtest/gtest.h>

#include "app/dialogs/AViewUnit.h"
#include "app/dialogs/ViewUnit.h"

using namespace brindle;

// A 9-character path is shown whole. Paths of 13 or more characters become "..." plus their last
// 12 characters, as "/usr/bin/12ch" shows. Entries ending in .EXE or .com, in either case, and an
// empty program give the bare caption.
TEST(AssocCaption, NamesTheProgramShortOrByItsEnd) {
    struct Case {
        const char* entry;
        std::string program;
        std::string caption;
    } cases[] = {
        {"a.txt", "/bin/less", "&Associated program [/bin/less]"},
        {"a.txt", "/usr/bin/a-long-viewer-program-name-x", "&Associated program [...ogram-name-x]"},
        {"a.txt", "/usr/bin/12ch", "&Associated program [...usr/bin/12ch]"}, // 13 characters
        {"setup.EXE", "/usr/bin/wine", "&Associated program"},
        {"run.com", "/usr/bin/dosbox", "&Associated program"},
        {"a.txt", "", "&Associated program"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AssocCaption(c.entry, c.program), c.caption) << c.program;
}

// Valid UTF-8 passes through unchanged, CRLF included. Bytes that are not valid UTF-8 are read in
// the OEM code page. Each NUL byte becomes a space, and empty input stays empty.
TEST(TextForViewing, KeepsUtf8ReadsOemAndBlanksNuls) {
    EXPECT_EQ(TextForViewing("Gr\xc3\xbc\xc3\x9f"
                             "e\r\n"),
              "Grüße\r\n");
    EXPECT_EQ(TextForViewing("Gr\x81\xE1"
                             "e"),
              "Grüße"); // code page 437
    EXPECT_EQ(TextForViewing(std::string("a\0b", 3)), "a b");
    EXPECT_EQ(TextForViewing(""), "");
}
