/*
 * Exercises the search for a program along a PATH string against a file system held in memory.
 * Each search test fills a Files value and calls its find, which hands core::findProgram the
 * settings and two lambdas: one says whether a path is a file, the other which file it is. A hit
 * in the current folder or through a relative entry counts only when a later absolute entry leads
 * to the same file, and the absolute path is then the one returned.
 */
#include "core/program_search.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// A file system of a few paths; paths with the same number are one file or
// folder, and the paths in `folders` name folders. `find` searches it.
struct Files {
    // A negative number stands for a path that is there but whose identity cannot be read.
    std::map<std::string, int> ids;
    std::set<std::string> folders = {};

    // An empty pathExtensions leads to the list .com, .exe, .bat, .cmd. The current folder comes
    // before the entries of path unless the last argument is false.
    std::optional<std::string> find(std::string_view name, std::string path,
                                    std::string pathExtensions = "",
                                    bool searchCurrentFolder = true) const {
        return core::findProgram(
            name, {std::move(path), std::move(pathExtensions), searchCurrentFolder},
            [this](const std::string& p) { return ids.count(p) > 0 && !folders.count(p); },
            [this](const std::string& p) -> std::optional<core::FileID> {
                const auto found = ids.find(p);
                if (found == ids.end() || found->second < 0) {
                    return std::nullopt;
                }
                // The first field is the same throughout, so two identities are equal exactly when
                // their numbers in ids are.
                return core::FileID{1, static_cast<std::uint64_t>(found->second)};
            });
    }
};

const std::string kSystem = R"(C:\windows\system32)";
const std::string kSystemRundll = R"(C:\windows\system32\rundll32.exe)";

TEST(ProgramExtensions, ReadsPathExt) {
    using List = std::vector<std::string>;
    // When no usable entry is left the four defaults apply. Otherwise entries are put in lower
    // case and given a missing dot, so Bat becomes .bat.
    EXPECT_EQ(core::programExtensions(""), (List{".com", ".exe", ".bat", ".cmd"}));
    EXPECT_EQ(core::programExtensions(";;"), (List{".com", ".exe", ".bat", ".cmd"}));
    EXPECT_EQ(core::programExtensions(".EXE;;Bat;.Cmd;"), (List{".exe", ".bat", ".cmd"}));
}

TEST(SplitSearchPath, HonoursQuotesAndSkipsEmptyEntries) {
    using List = std::vector<std::string>;
    // Quotes keep the semicolon of C:\b;c from splitting the entry and are then removed, even a
    // lone one as after C:\d.
    EXPECT_EQ(core::splitSearchPath(R"(;C:\a;;"C:\b;c";C:\d")"),
              (List{R"(C:\a)", R"(C:\b;c)", R"(C:\d)"}));
    EXPECT_EQ(core::splitSearchPath(R"("";;)"), List{});
}

TEST(FindProgram, TakesTheFirstHitThroughAnAbsoluteEntry) {
    const Files files{
        {{R"(C:\first\rundll32.bat)", 1}, {kSystemRundll, 2}, {R"(C:\late\rundll32.exe)", 3}}};
    // The map minds case, so .EXE can find rundll32.exe only after being put in lower case.
    EXPECT_EQ(files.find("rundll32", R"(C:\none;)" + kSystem + R"(;C:\late)", ".EXE"),
              kSystemRundll);
    // Folders outrank extensions: .exe comes before .bat in the default list, yet the .bat in the
    // first folder wins over the .exe in the second.
    EXPECT_EQ(files.find("rundll32", R"(C:\first;)" + kSystem), R"(C:\first\rundll32.bat)");
    EXPECT_EQ(files.find("rundll32", R"("C:\windows\system32")", "exe"), kSystemRundll);
    EXPECT_EQ(files.find("rundll32", R"(C:\none)"), std::nullopt);
    EXPECT_EQ(files.find("rundll32", ""), std::nullopt);
}

TEST(FindProgram, SkipsFolders) {
    const Files files{{{R"(C:\dir\rundll32.exe)", 1}, {kSystemRundll, 2}},
                      {R"(C:\dir\rundll32.exe)"}};
    EXPECT_EQ(files.find("rundll32", R"(C:\dir;)" + kSystem, ".exe"), kSystemRundll);
}

TEST(FindProgram, DistrustsTheCurrentFolderAndRelativeEntries) {
    struct Case {
        const char* what;
        Files files;
        std::string path;
        bool searchCurrentFolder;
        std::optional<std::string> found;
    };
    // The numbers decide. With 9 and 2 the files differ, and the search gives up instead of
    // passing on to the system folder. With 2 and 2 it returns the absolute path. C:bin and \bin
    // count as relative, since they depend on a current folder or drive.
    const Case cases[] = {
        {"planted in the current folder",
         {{{"rundll32.exe", 9}, {kSystemRundll, 2}}},
         kSystem,
         true,
         std::nullopt},
        {"current folder not searched",
         {{{"rundll32.exe", 9}, {kSystemRundll, 2}}},
         kSystem,
         false,
         kSystemRundll},
        {"current folder is the system folder",
         {{{"rundll32.exe", 2}, {kSystemRundll, 2}}},
         kSystem,
         true,
         kSystemRundll},
        {"relative entry",
         {{{R"(bin\rundll32.exe)", 5}, {kSystemRundll, 2}}},
         "bin;" + kSystem,
         true,
         std::nullopt},
        {"relative entry, same file later",
         {{{R"(bin\rundll32.exe)", 2}, {kSystemRundll, 2}}},
         "bin;" + kSystem,
         true,
         kSystemRundll},
        {"two relative entries, then the same file",
         {{{"rundll32.exe", 2}, {R"(bin\rundll32.exe)", 2}, {kSystemRundll, 2}}},
         "bin;" + kSystem,
         true,
         kSystemRundll},
        {"drive-relative entry", {{{R"(C:bin\rundll32.exe)", 5}}}, "C:bin", true, std::nullopt},
        {"rooted entry without a drive",
         {{{R"(\bin\rundll32.exe)", 5}}},
         R"(\bin)",
         true,
         std::nullopt},
        {"only the current folder", {{{"rundll32.exe", 2}}}, "", true, std::nullopt},
        {"cannot be examined",
         {{{"rundll32.exe", -1}, {kSystemRundll, -1}}},
         kSystem,
         true,
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.files.find("rundll32", c.path, ".exe", c.searchCurrentFolder), c.found)
            << c.what;
    }
}

TEST(FindProgram, TriesANameWithAnExtensionAsWritten) {
    const Files files{{{R"(C:\bin\tool.exe)", 1}}};
    // A search that merely appended extensions would look for tool.exe.exe and miss the one file
    // there is.
    EXPECT_EQ(files.find("tool.exe", R"(C:\bin)"), R"(C:\bin\tool.exe)");
}

} // namespace
