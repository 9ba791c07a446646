// The real Tarsel-PC.exe under Wine: which browser it starts and how, the
// profile folder it makes, the fallback to rundll32 and its notice boxes.

#include "scenario.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <strings.h>

namespace fs = std::filesystem;

namespace {

using e2e::kFixedArguments;
using e2e::Result;
using e2e::Scenario;

using e2e::kBrave;
using e2e::kChrome;
using e2e::kDefaultAddress;
using e2e::kEdge;
using e2e::kOpenedByDefaultBrowser;
using e2e::notOpened;

// Candidate names such as kEdge are written with backslashes, which fs::path on the Unix host
// takes as ordinary name characters. Without this step, installFake would be asked for one file
// with a long name instead of nested folders.
std::string unixRelative(const std::string& windows) {
    std::string out = windows;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// Installs a stand-in browser under a base folder of the scenario.
void installBrowser(const Scenario& scenario, const char* base, const std::string& browser) {
    scenario.installFake(fs::path(base) / unixRelative(browser));
}

// Adds the outer quotes only and escapes nothing, so it suits text with no quote inside and no
// backslash at the end; Windows quoting would need extra backslashes for those.
std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The base must come without a trailing separator, since the literal brings its own. Tests that
// hand the launcher an untidy base pass the tidy form here.
std::string profileIn(const std::string& base) {
    return base + R"(\TarselOduvan\WebData)";
}

// The one start of a browser run, with no notice box and status 0.
e2e::Start onlyStart(const Result& result) {
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and so compiles
    // only in void functions.
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(result.boxes.empty());
    EXPECT_EQ(result.starts.size(), 1u);
    // With no start recorded, the failure is already noted above; the empty Start lets the caller
    // carry on with its own checks instead of reading the front of an empty vector.
    return result.starts.empty() ? e2e::Start{} : result.starts.front();
}

// The ASSERT leaves only this helper, not the test that called it. It guards boxes.front() here;
// starts are not looked at, so callers check those themselves.
void expectNotice(const Result& result, const std::string& text) {
    EXPECT_EQ(result.exitStatus, 0);
    ASSERT_EQ(result.boxes.size(), 1u);
    const auto& box = result.boxes.front();
    EXPECT_EQ(box.caption, "Tarsel Oduvan");
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.icon, "information");
    EXPECT_EQ(box.buttons, std::vector<std::string>{"1 OK"});
}

// A browser sits under both Program Files folders, so finding exactly one start, Edge from the x86
// folder, shows both the order of the bases and that the loop ends at the first success.
TEST(Launch, StartsEdgeAsAnAppWindowAndEndsAtOnce) {
    Scenario scenario("edge");
    installBrowser(scenario, "Program Files (x86)", kEdge);
    installBrowser(scenario, "Program Files", kChrome);
    // The two spellings go to opposite ends of the list so that position decides which survives:
    // the later entry must win with its own spelling, GAME_MODE=late.
    scenario.environment.insert(scenario.environment.begin(), "Game_Mode=early");
    scenario.environment.push_back("GAME_MODE=late");
    const Result result = scenario.run();

    const auto start = onlyStart(result);
    const std::string edge = scenario.programFilesX86() + "\\" + kEdge;
    const std::string profile = profileIn(scenario.localAppData());
    EXPECT_EQ(start.program, edge);
    // The profile argument is quoted as a whole, switch name included, because "Local AppData"
    // holds a space; the address has none and stays bare. kFixedArguments brings its own leading
    // space, so none is added before it.
    EXPECT_EQ(start.line, quoted(edge) + " --app=" + kDefaultAddress + " " +
                              quoted("--user-data-dir=" + profile) + kFixedArguments);
    // The browser's own path counts as the first argument, followed by the seven switches that
    // appWindowCommand adds.
    EXPECT_EQ(start.args.size(), 8u);
    EXPECT_EQ(start.cwd, Scenario::windowsPath(scenario.currentFolder));
    EXPECT_TRUE(fs::is_directory(scenario.root() / "Local AppData/TarselOduvan/WebData"));
    // Three null-device handles and the launcher's environment, case
    // duplicates reduced to the last one.
    EXPECT_EQ(start.stdinKind, "char");
    EXPECT_EQ(start.stdoutKind, "char");
    EXPECT_EQ(start.stderrKind, "char");
    const auto& environment = start.environment;
    EXPECT_EQ(std::count(environment.begin(), environment.end(), "GAME_MODE=late"), 1);
    EXPECT_EQ(std::count(environment.begin(), environment.end(), "Game_Mode=early"), 0);
    // The name is compared without regard to case, over the 11 characters of "SYSTEMROOT=", since
    // the launcher looks this variable up separately for the child environment and must not end up
    // passing it twice under two spellings.
    EXPECT_EQ(std::count_if(environment.begin(), environment.end(),
                            [](const std::string& entry) {
                                return strncasecmp(entry.c_str(), "SYSTEMROOT=", 11) == 0;
                            }),
              1);
}

// In the rows that unset or empty ProgramFiles(x86), Edge stays installed in that folder. Starting
// Brave from the next base therefore shows that a base without a value is passed over, not that
// its browser was missing.
TEST(Launch, TriesCandidatesBaseByBase) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::string>> installed;
        std::vector<std::pair<std::string, std::optional<std::string>>> variables;
        std::string expectedBase; // a variable name, or a literal folder
        std::string expectedBrowser;
    };
    const Case cases[] = {
        {"Chrome under ProgramFiles(x86) before Edge under ProgramFiles",
         {{"Program Files (x86)", kChrome}, {"Program Files", kEdge}},
         {},
         "ProgramFiles(x86)",
         kChrome},
        {"Brave under LOCALAPPDATA when nothing else is there",
         {{"Local AppData", kBrave}},
         {},
         "LOCALAPPDATA",
         kBrave},
        {"ProgramFiles(x86) unset",
         {{"Program Files (x86)", kEdge}, {"Program Files", kBrave}},
         {{"ProgramFiles(x86)", std::nullopt}},
         "ProgramFiles",
         kBrave},
        {"ProgramFiles(x86) empty",
         {{"Program Files (x86)", kEdge}, {"Program Files", kBrave}},
         {{"ProgramFiles(x86)", ""}},
         "ProgramFiles",
         kBrave},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario scenario("order");
        for (const auto& [base, browser] : c.installed) {
            installBrowser(scenario, base, browser);
        }
        for (const auto& [name, value] : c.variables) {
            scenario.setVariable(name, value);
        }
        const Result result = scenario.run();
        // The real folders exist only once the scenario is built, so the table names a base by its
        // variable and the path is looked up here.
        const std::string base = c.expectedBase == "ProgramFiles(x86)" ? scenario.programFilesX86()
                                 : c.expectedBase == "ProgramFiles"    ? scenario.programFiles()
                                                                       : scenario.localAppData();
        EXPECT_EQ(onlyStart(result).program, base + "\\" + c.expectedBrowser);
    }
}

TEST(Launch, WritesBaseFoldersAsCleanPaths) {
    for (const char* suffix : {"\\", "\\\\", "/"}) {
        Scenario scenario("clean-base");
        installBrowser(scenario, "Program Files", kChrome);
        std::string slashed = scenario.programFiles();
        // "/" is not appended like the other two suffixes; it selects the variant in which the
        // whole base is written with forward slashes. All three must come out as the same
        // backslashed path with single separators.
        if (std::string(suffix) == "/") {
            std::replace(slashed.begin(), slashed.end(), '\\', '/');
        } else {
            slashed += suffix;
        }
        scenario.setVariable("ProgramFiles", slashed);
        const auto start = onlyStart(scenario.run());
        EXPECT_TRUE(start.line.starts_with(quoted(scenario.programFiles() + "\\" + kChrome) + " "))
            << slashed << ": " << start.line;
    }
}

// The first three candidates in search order are each unusable in a different way, and the fourth
// is a link to a working program. The launcher must get past all three, then start the fourth
// under the link's path rather than its target's.
TEST(Launch, SkipsFoldersDanglingLinksAndFilesThatDoNotStart) {
    Scenario scenario("skips");
    const fs::path x86 = scenario.root() / "Program Files (x86)";
    // Creating directories for the full path makes a folder that is itself named like the
    // browser's executable.
    fs::create_directories(x86 / unixRelative(kEdge)); // a folder
    // Only the parent is made here, because create_symlink does not create missing folders.
    fs::create_directories((x86 / unixRelative(kChrome)).parent_path());
    fs::create_symlink(x86 / "missing.exe", x86 / unixRelative(kChrome)); // dangling
    // This one is a regular file, so main's check for PathKind::File lets it through; it is the
    // failed startProcess that moves the loop on to the next base.
    scenario.writeFile(fs::path("Program Files (x86)") / unixRelative(kBrave), "not a program");
    scenario.installFake("elsewhere/real.exe");
    fs::create_directories((scenario.root() / "Program Files" / unixRelative(kEdge)).parent_path());
    fs::create_symlink(scenario.root() / "elsewhere/real.exe",
                       scenario.root() / "Program Files" / unixRelative(kEdge)); // a good link
    const auto start = onlyStart(scenario.run());
    EXPECT_TRUE(start.line.starts_with(quoted(scenario.programFiles() + "\\" + kEdge) + " "))
        << start.line;
}

TEST(Launch, ProfileFolder) {
    {
        SCOPED_TRACE("without spaces, written bare");
        Scenario scenario("profile-bare");
        installBrowser(scenario, "Program Files", kEdge);
        // The value goes in with a ".." step and a trailing slash, while the expected argument is
        // built from "plain" alone, so the profile path must be normalised before use. The spaces
        // around the searched text also prove that no quotes were added.
        scenario.setVariable("LOCALAPPDATA", scenario.windowsPath("cwd/../plain/"));
        const auto start = onlyStart(scenario.run());
        EXPECT_NE(
            start.line.find(" --user-data-dir=" + profileIn(scenario.windowsPath("plain")) + " "),
            std::string::npos)
            << start.line;
        EXPECT_TRUE(fs::is_directory(scenario.root() / "plain/TarselOduvan/WebData"));
    }
    {
        SCOPED_TRACE("LOCALAPPDATA unset: relative to the current folder");
        Scenario scenario("profile-relative");
        installBrowser(scenario, "Program Files", kEdge);
        installBrowser(scenario, "Local AppData", kBrave);
        scenario.setVariable("LOCALAPPDATA", std::nullopt);
        const auto start = onlyStart(scenario.run());
        EXPECT_EQ(start.line, quoted(scenario.programFiles() + "\\" + kEdge) +
                                  " --app=" + kDefaultAddress +
                                  R"( --user-data-dir=TarselOduvan\WebData)" + kFixedArguments);
        // A relative profile path resolves against the launcher's current folder, which is "cwd"
        // in the scenario, and not against the folder of the executable.
        EXPECT_TRUE(fs::is_directory(scenario.root() / "cwd/TarselOduvan/WebData"));
    }
    {
        SCOPED_TRACE("a file in the way: the browser still gets the folder");
        Scenario scenario("profile-blocked");
        installBrowser(scenario, "Program Files", kEdge);
        // A file named TarselOduvan makes it impossible to create WebData beneath it. main does
        // not look at the result of ensureFolder, so the start must go ahead with the same profile
        // argument.
        scenario.writeFile("Local AppData/TarselOduvan", "a file");
        const auto start = onlyStart(scenario.run());
        EXPECT_NE(start.line.find(quoted("--user-data-dir=" + profileIn(scenario.localAppData()))),
                  std::string::npos);
    }
}

TEST(Launch, StartsTheBrowserAgainOnASecondRun) {
    Scenario scenario("twice");
    installBrowser(scenario, "Program Files (x86)", kEdge);
    const auto first = onlyStart(scenario.run());
    const Result second = scenario.run();
    // The starts add up over the runs of one scenario, so the second result holds both. That is
    // why it is not passed to onlyStart, which would report a failure for two.
    ASSERT_EQ(second.starts.size(), 2u);
    EXPECT_EQ(second.starts[1].line, first.line);
}

// Game address: from the first argument, else server.txt, else built in.
TEST(GameAddress, ReachesTheBrowserAsOneArgument) {
    struct Case {
        const char* what;
        std::string commandLine;
        std::optional<std::string> serverFile;
        std::string appArgument; // as written in the browser's command line
        std::string address;     // as the browser reads it back
    };
    const std::string d = kDefaultAddress;
    const Case cases[] = {
        {"argument without a page", "Tarsel-PC.exe https://arg.example", "https://file.example",
         "--app=https://arg.example/play", "https://arg.example/play"},
        {"argument with a page, kept byte for byte",
         R"(x "https://h/Index.html?a&b^c#%41")",
         {},
         "--app=https://h/Index.html?a&b^c#%41",
         "https://h/Index.html?a&b^c#%41"},
        {"argument with a quote",
         R"(x https://h/a\"b)",
         {},
         R"(--app=https://h/a\"b)",
         "https://h/a\"b"},
        {"argument with a space",
         R"(x "https://h/a b")",
         {},
         R"("--app=https://h/a b")",
         "https://h/a b"},
        {"argument with a tab and trailing backslash",
         "x \"https://h/a\tb\\\\\"",
         {},
         "\"--app=https://h/a\tb\\\\\"",
         "https://h/a\tb\\"},
        {"upper-case scheme argument ignored", "x HTTPS://arg.example", "https://file.example/x",
         "--app=https://file.example/x", "https://file.example/x"},
        {"second argument ignored", "x -flag https://arg.example", {}, "--app=" + d, d},
        {"empty command line", "", "https://file.example", "--app=https://file.example/play",
         "https://file.example/play"},
        {"blanks-only command line", "  ", {}, "--app=" + d, d},
        {"server.txt with a line break", "x", "https://file.example?\r\n",
         "--app=https://file.example/play?", "https://file.example/play?"},
        {"server.txt with two lines", "x", " https://a.example\nhttps://b.example\n",
         "--app=https://a.example\nhttps://b.example", "https://a.example\nhttps://b.example"},
        {"server.txt with a byte-order mark", "x", "\xEF\xBB\xBFhttps://file.example", "--app=" + d,
         d},
        {"server.txt empty", "x", "", "--app=" + d, d},
        {"server.txt of Unicode spaces", "x", "\xE3\x80\x80\xC2\xA0 \t", "--app=" + d, d},
        {"server.txt of just the four letters", "x", "http", "--app=http", "http"},
        {"server.txt not an address", "x", "ftp://file.example", "--app=" + d, d},
        {"server.txt of invalid UTF-8", "x", "https://h/\xFF\xC3",
         "--app=https://h/\xEF\xBF\xBD\xEF\xBF\xBD", "https://h/\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"no server.txt", "x", {}, "--app=" + d, d},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario scenario("address");
        installBrowser(scenario, "Program Files", kEdge);
        scenario.commandLine = c.commandLine;
        // An unset optional means that no server.txt exists, while an empty string writes an empty
        // file; the table has a row for each.
        if (c.serverFile) {
            scenario.writeFile("launcher/server.txt", *c.serverFile);
        }
        const auto start = onlyStart(scenario.run());
        const std::string head = quoted(scenario.programFiles() + "\\" + kEdge) + " ";
        ASSERT_TRUE(start.line.starts_with(head)) << start.line;
        // One character more than the argument is compared, so that the space after it must match
        // too. Otherwise "--app=http" would also accept "--app=http/play" or any longer address.
        EXPECT_EQ(start.line.substr(head.size(), c.appArgument.size() + 1), c.appArgument + " ");
        // The count catches an address that was split into several arguments, which the check of
        // the raw line's start could miss.
        ASSERT_EQ(start.args.size(), 8u) << start.line;
        EXPECT_EQ(start.args[1], "--app=" + c.address);
    }
}

TEST(GameAddress, ServerFileThatIsAFolderGivesTheDefault) {
    Scenario scenario("address-folder");
    installBrowser(scenario, "Program Files", kEdge);
    fs::create_directories(scenario.root() / "launcher/server.txt");
    // at(1) throws when onlyStart had nothing to return, which gtest reports as a failure; plain
    // indexing would read past the end of the empty list.
    EXPECT_EQ(onlyStart(scenario.run()).args.at(1), "--app=" + kDefaultAddress);
}

// Fallback: no browser starts, rundll32 opens the address, a box tells why.
TEST(Fallback, OpensTheDefaultBrowserAndSaysSo) {
    for (const bool candidatesPresent : {false, true}) {
        SCOPED_TRACE(candidatesPresent ? "candidates that fail to start" : "no candidates");
        Scenario scenario("fallback");
        if (!candidatesPresent) {
            scenario.screenshotName = "notice-opened-in-default-browser.png";
        }
        if (candidatesPresent) {
            // Both files exist and pass the check for a regular file, but one has only the first
            // letters of an executable and the other is empty. The fallback is thus reached
            // through failed starts, where the other round reaches it with no candidates at all.
            scenario.writeFile(fs::path("Program Files") / unixRelative(kEdge), "MZ broken");
            scenario.writeFile(fs::path("Program Files") / unixRelative(kChrome), "");
        }
        scenario.commandLine = "Tarsel-PC.exe https://h/a&b";
        const Result result = scenario.run();
        expectNotice(result, kOpenedByDefaultBrowser);
        ASSERT_EQ(result.starts.size(), 1u);
        // The program is the full path found through PATH, while the command line below begins
        // with the bare name, because openWithDefaultHandler passes the two separately.
        EXPECT_EQ(result.starts[0].program, scenario.windowsPath("bin") + R"(\rundll32.exe)");
        EXPECT_EQ(result.starts[0].line, "rundll32 url.dll,FileProtocolHandler https://h/a&b");
        EXPECT_EQ(result.starts[0].cwd, Scenario::windowsPath(scenario.currentFolder));
    }
}

TEST(Fallback, ProgramSearchForRundll32) {
    struct Case {
        const char* what;
        bool plantInCurrentFolder;
        bool runFromBin;
        std::vector<std::pair<std::string, std::optional<std::string>>> variables;
        bool opened;
    };
    // A match in the current folder ends the search with a refusal instead of moving on to PATH,
    // hence the first row opens nothing although bin has a rundll32. Setting
    // NoDefaultCurrentDirectoryInExePath, even to nothing, takes that folder out of the search.
    // The last row does lead to bin from "cwd", yet is refused for being relative. In the quoted
    // row, the semicolon between quotes does not separate entries.
    const Case cases[] = {
        {"a rundll32 in the current folder is never run", true, false, {}, false},
        {"unless the current folder is not searched",
         true,
         false,
         {{"NoDefaultCurrentDirectoryInExePath", ""}},
         true},
        {"the current folder is the PATH folder", false, true, {}, true},
        {"PATH without rundll32", false, false, {{"PATH", R"(C:\nowhere;;)"}}, false},
        {"PATH unset", false, false, {{"PATH", std::nullopt}}, false},
        {"a quoted PATH entry", false, false, {{"PATH", "\";\"x;\"{BIN}\""}}, true},
        {"PATHEXT without .exe", false, false, {{"PATHEXT", ".COM;.BAT"}}, false},
        {"PATHEXT in mixed case", false, false, {{"PATHEXT", ";eXe"}}, true},
        {"a relative PATH entry", false, false, {{"PATH", R"(..\bin)"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario scenario("search");
        scenario.commandLine = "x https://play.example.com/play";
        if (std::string(c.what) == "PATH unset") {
            scenario.screenshotName = "notice-browser-not-opened.png";
        }
        if (c.plantInCurrentFolder) {
            scenario.installFake("cwd/rundll32.exe");
        }
        if (c.runFromBin) {
            scenario.currentFolder = scenario.root() / "bin";
        }
        // Copied, not referenced, because the table is const and the placeholder is replaced in
        // place. {BIN} stands for a path that is known only after the scenario is built; the 5
        // below is its length.
        for (auto [name, value] : c.variables) {
            if (value) {
                if (const auto at = value->find("{BIN}"); at != std::string::npos) {
                    value->replace(at, 5, scenario.windowsPath("bin"));
                }
            }
            scenario.setVariable(name, value);
        }
        const Result result = scenario.run();
        if (c.opened) {
            expectNotice(result, kOpenedByDefaultBrowser);
            ASSERT_EQ(result.starts.size(), 1u);
            // Checking the full path matters in the row with a planted rundll32: the one that ran
            // must be the one in bin, not the one in the current folder.
            EXPECT_EQ(result.starts[0].program, scenario.windowsPath("bin") + R"(\rundll32.exe)");
        } else {
            expectNotice(result, notOpened("https://play.example.com/play"));
            EXPECT_TRUE(result.starts.empty());
        }
    }
}

TEST(Fallback, AddressWithNULStartsNothingAndShowsNoText) {
    Scenario scenario("nul-address");
    installBrowser(scenario, "Program Files (x86)", kEdge);
    scenario.writeFile("launcher/server.txt", std::string("https://h/\0x", 12));
    const Result result = scenario.run();
    // Edge is installed, but an address with a NUL cannot be passed on a command line, so neither
    // it nor rundll32 starts. The notice contains the same address and cannot be converted either,
    // so msgBox passes a null text; the caption still shows.
    expectNotice(result, "");
    EXPECT_TRUE(result.starts.empty());
}

TEST(Fallback, EndsWithStatusTwoWhenTheNoticeBoxCannotBeShown) {
    // Wine's per-program DLL override for this name makes user32.dll unloadable.
    Scenario scenario("no-user32");
    scenario.launcherName = "Tarsel-PC-nouser32.exe";
    // With no browser installed and no PATH to find rundll32 on, nothing starts and main goes on
    // to the notice. Loading user32.dll fails there, and failFatally writes the reason to standard
    // error before exiting with 2.
    scenario.setVariable("PATH", std::nullopt);
    const Result result = scenario.run();
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_TRUE(result.boxes.empty());
    EXPECT_NE(result.standardError.find("user32.dll"), std::string::npos) << result.standardError;
}

// The runner's own troubles fail the case that met them, rather than
// leaving a box unread or a stale screenshot behind unnoticed.
TEST(Runner, ReportsALauncherThatDoesNotEndAndAScreenshotNotSaved) {
    Scenario waiting("runner-timeout");
    // No browser is installed, so the launcher ends up showing a notice; left unanswered, the box
    // keeps it running past the 3000 ms limit.
    waiting.leaveBoxes = true;
    waiting.timeoutMs = 3000;
    // The macro absorbs the expected failure, and itself fails unless run() reports exactly one
    // non-fatal failure containing this text.
    EXPECT_NONFATAL_FAILURE(waiting.run(), "did not end within the runner's time limit");

    Scenario unsaved("runner-screenshot");
    // This folder is never created, so the picture has nowhere to go, while the box itself is
    // handled as usual.
    unsaved.screenshotFolder = unsaved.root() / "no such folder";
    unsaved.screenshotName = "box.png";
    EXPECT_NONFATAL_FAILURE(unsaved.run(), "screenshot was not saved");
}

} // namespace
