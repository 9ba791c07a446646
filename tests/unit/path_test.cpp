/*
 * Pins down the lexical rules for Windows paths: cleaning, joining, taking the parent folder,
 * telling absolute from relative and listing a path's folders. The expected results follow from
 * the text of the input alone. A volume, either a drive such as C: or a share such as
 * \\server\share, is kept apart from the folders after it, which is why drive-relative paths and
 * bare shares recur in the tables.
 */
#include "core/path.hpp"

#include <gtest/gtest.h>

namespace {

struct Case {
    std::string input;
    std::string expected;
};

TEST(CleanPath, ResolvesLexically) {
    const Case cases[] = {
        // separators
        {R"(C:\a\b)", R"(C:\a\b)"},
        {"C:/a//b/", R"(C:\a\b)"},
        {R"(C:\a\\\b\\)", R"(C:\a\b)"},
        {R"(C:\)", R"(C:\)"},
        {"C:/", R"(C:\)"},
        {R"(\)", R"(\)"},
        {"//", R"(\)"},
        // dots
        {R"(C:\a\.\b\.)", R"(C:\a\b)"},
        {R"(C:\a\..\b)", R"(C:\b)"},
        {R"(C:\..\..\a)", R"(C:\a)"},
        {R"(\..\a)", R"(\a)"},
        {R"(a\..\..\b)", R"(..\b)"},
        {R"(..\a\..\..)", R"(..\..)"},
        {R"(a\..)", "."},
        {"", "."},
        {".", "."},
        {"..", ".."},
        {"...", "..."},
        // drives keep their case and stay drive-relative when written so
        {"c:", "c:."},
        {"C:a/../b", "C:b"},
        {"C:..", "C:.."},
        {R"(C:a\..)", "C:."},
        // a relative path never turns into a drive path
        {R"(a\..\C:\U)", R"(.\C:\U)"},
        {"a/../c:", R"(.\c:)"},
        {R"(.\C:\x)", R"(.\C:\x)"},
        {"x:y", "x:y"},
        // shares are a root of their own
        {R"(\\server\share)", R"(\\server\share)"},
        {"//server/share/x/../..", R"(\\server\share\)"},
        {R"(\\server\share\a\.\b\)", R"(\\server\share\a\b)"},
        {R"(\\server)", R"(\server)"},
        {R"(\\\server\share)", R"(\server\share)"},
        {R"(\\?\C:\x\..\y)", R"(\\?\C:\y)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::cleanPath(c.input), c.expected) << c.input;
        EXPECT_EQ(core::cleanPath(c.expected), c.expected) << "cleaning again: " << c.expected;
    }
}

TEST(JoinPath, JoinsNonEmptyElementsAndCleans) {
    // With no element left the result is empty, unlike the "." that cleaning an empty path gives.
    EXPECT_EQ(core::joinPath({}), "");
    EXPECT_EQ(core::joinPath({"", ""}), "");
    EXPECT_EQ(core::joinPath({"", "TarselOduvan", "WebData"}), R"(TarselOduvan\WebData)");
    EXPECT_EQ(core::joinPath({R"(C:\Users\a b\AppData\Local)", "TarselOduvan", "WebData"}),
              R"(C:\Users\a b\AppData\Local\TarselOduvan\WebData)");
    EXPECT_EQ(core::joinPath({R"(C:\PF\)", "x"}), R"(C:\PF\x)");
    EXPECT_EQ(core::joinPath({"C:/PF/", "x"}), R"(C:\PF\x)");
    // No separator goes after a bare drive: C:\x would be another place than C:x.
    EXPECT_EQ(core::joinPath({"C:", "x", "y"}), R"(C:x\y)");
    EXPECT_EQ(core::joinPath({"C:", R"(\x)"}), R"(C:\x)");
    // A root and \server\share must not run together into the two leading backslashes of a share.
    EXPECT_EQ(core::joinPath({R"(\)", R"(\server\share)"}), R"(\server\share)");
    EXPECT_EQ(core::joinPath({"/", "/server/share"}), R"(\server\share)");
    EXPECT_EQ(core::joinPath({"a", "", "b"}), R"(a\b)");
    EXPECT_EQ(core::joinPath({".", "rundll32"}), "rundll32");
    EXPECT_EQ(core::joinPath({R"(C:\a)", R"(..\..\..\b)"}), R"(C:\b)");
}

TEST(FolderOf, KeepsRootsAsRoots) {
    // The parent of a file at a root is that root, and C:x.exe gives C:. so that the drive is not
    // lost. A trailing separator ends a folder, so C:/game//x/ gives the folder x itself.
    const Case cases[] = {
        {R"(C:\game\Tarsel-PC.exe)", R"(C:\game)"},
        {R"(C:\Tarsel-PC.exe)", R"(C:\)"},
        {"C:/game//x/", R"(C:\game\x)"},
        {"C:x.exe", "C:."},
        {"x.exe", "."},
        {R"(\\server\share\x.exe)", R"(\\server\share\)"},
        {R"(\\server\share)", R"(\\server\share)"},
        {R"(\x.exe)", R"(\)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::folderOf(c.input), c.expected) << c.input;
    }
    // The dot of C:. has to vanish again on joining.
    EXPECT_EQ(core::joinPath({core::folderOf("C:x.exe"), "server.txt"}), "C:server.txt");
}

// C:Windows depends on that drive's current folder and \Windows on the current drive, so neither
// is absolute.
TEST(IsAbsolutePath, NeedsADriveRootOrAShare) {
    EXPECT_TRUE(core::isAbsolutePath(R"(C:\Windows)"));
    EXPECT_TRUE(core::isAbsolutePath("c:/"));
    EXPECT_TRUE(core::isAbsolutePath(R"(\\server\share)"));
    EXPECT_FALSE(core::isAbsolutePath("C:Windows"));
    EXPECT_FALSE(core::isAbsolutePath("C:"));
    EXPECT_FALSE(core::isAbsolutePath(R"(\Windows)"));
    EXPECT_FALSE(core::isAbsolutePath("bin"));
    EXPECT_FALSE(core::isAbsolutePath(""));
}

TEST(FolderChain, ListsFoldersOutermostFirstWithoutTheVolume) {
    using Chain = std::vector<std::string>;
    // Each entry is a full path with its volume in front, parents before children. A volume by
    // itself gives an empty chain.
    EXPECT_EQ(core::folderChain(R"(C:\a\b)"), (Chain{R"(C:\a)", R"(C:\a\b)"}));
    EXPECT_EQ(core::folderChain(R"(TarselOduvan\WebData)"),
              (Chain{"TarselOduvan", R"(TarselOduvan\WebData)"}));
    EXPECT_EQ(core::folderChain(R"(C:x\y)"), (Chain{"C:x", R"(C:x\y)"}));
    EXPECT_EQ(core::folderChain(R"(\\server\share\a)"), (Chain{R"(\\server\share\a)"}));
    EXPECT_EQ(core::folderChain(R"(\a)"), (Chain{R"(\a)"}));
    EXPECT_EQ(core::folderChain(R"(C:\)"), Chain{});
    EXPECT_EQ(core::folderChain(R"(\\server\share)"), Chain{});
    EXPECT_EQ(core::folderChain("C:"), Chain{});
}

} // namespace
