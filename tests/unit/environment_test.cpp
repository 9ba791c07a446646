/*
 * Checks how a child process's environment is built and encoded: which duplicate survives, when
 * SYSTEMROOT is added, where a name ends, and how entries become one UTF-16 block.
 */
#include "core/environment.hpp"

#include <gtest/gtest.h>

namespace {

using Entries = std::vector<std::string>;

TEST(ChildEnvironment, KeepsTheLastOfCaseDuplicatesInItsPlace) {
    // The three spellings of Path are one name. The last wins and keeps its own position, after
    // TEMP, not the position of the first.
    const Entries entries = {"Path=a", "TEMP=t", "PATH=b", "x=1", "path=c", "X=2", "SystemRoot=S"};
    EXPECT_EQ(core::childEnvironment(entries, "ignored"),
              (Entries{"TEMP=t", "path=c", "X=2", "SystemRoot=S"}));
}

TEST(ChildEnvironment, AppendsSystemRootWhenMissing) {
    EXPECT_EQ(core::childEnvironment({"A=1"}, R"(C:\windows)"),
              (Entries{"A=1", R"(SYSTEMROOT=C:\windows)"}));
    EXPECT_EQ(core::childEnvironment({}, ""), (Entries{"SYSTEMROOT="}));
    // An empty value still counts as present, so nothing is appended.
    EXPECT_EQ(core::childEnvironment({"systemroot=", "B=2"}, "X"), (Entries{"systemroot=", "B=2"}));
    // A name that merely begins with SYSTEMROOT does not count.
    EXPECT_EQ(core::childEnvironment({"SYSTEMROOTX=1"}, "R"),
              (Entries{"SYSTEMROOTX=1", "SYSTEMROOT=R"}));
}

TEST(ChildEnvironment, PassesDriveFoldersThrough) {
    // The leading equals sign belongs to the name, so these entries stay distinct instead of
    // collapsing into one empty name.
    const Entries entries = {R"(=C:=C:\dir)", R"(=D:=D:\)", "=::=::\\", "A==b",
                             R"(SYSTEMROOT=C:\w)"};
    EXPECT_EQ(core::childEnvironment(entries, ""), entries);
}

TEST(EnvironmentName, EndsAtTheFirstEqualsAfterTheFirstByte) {
    EXPECT_EQ(core::environmentName("PATH=a=b"), "PATH");
    EXPECT_EQ(core::environmentName(R"(=C:=C:\)"), "=C:");
    EXPECT_EQ(core::environmentName("A="), "A");
    EXPECT_EQ(core::environmentName("NOVALUE"), "NOVALUE");
}

TEST(EnvironmentBlock, EndsEachEntryAndTheBlockWithNUL) {
    using namespace std::string_literals;
    // The `s` suffix keeps the embedded NULs; a plain literal would be cut at the first.
    EXPECT_EQ(core::environmentBlock({"A=1", "B=2"}), u"A=1\0B=2\0\0"s);
    EXPECT_EQ(core::environmentBlock({"\xC3\xA9=1"}), u"\u00E9=1\0\0"s);
    // An empty block still holds one empty entry.
    EXPECT_EQ(core::environmentBlock({}), u"\0\0"s);
    // A NUL inside an entry would end it early and make a second entry.
    EXPECT_EQ(core::environmentBlock({"A=1", "B=x\0C=y"s}), std::nullopt);
}

} // namespace
