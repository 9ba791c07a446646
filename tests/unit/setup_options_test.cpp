// Setup's command lines and install folders, as tables: what a deployment
// tool writes, and what setup must refuse rather than install elsewhere
// than asked.
#include "core/utf.hpp"
#include "installer/engine/options.hpp"
#include "installer/engine/paths.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using setup::Scope;

// What a setup command line gives: "scope | elevated | folder", or the
// name of the text it is refused with.
std::string read(const std::string& line) {
    const auto options = setup::readSetupOptions(core::toUTF16(line));
    if (!options.ok()) {
        EXPECT_EQ(options.refusal().status, setup::status::folderNotAccepted) << line;
        return "refused " + options.refusal().message.name;
    }
    const auto& value = options.value();
    const std::string scope = !value.scope ? "-" : value.scope == Scope::all ? "all" : "user";
    return scope + " | " + (value.elevated ? "elevated" : "-") + " | " + value.folder.value_or("-");
}

struct Row {
    const char* line;
    const char* expected;
};

void check(std::initializer_list<Row> rows) {
    int index = 0;
    for (const Row& row : rows) {
        EXPECT_EQ(read(row.line), row.expected) << "row " << index << ": " << row.line;
        ++index;
    }
}

TEST(SetupOptions, ScopesAndOurOwnOptions) {
    check({
        {"setup.exe", "- | - | -"},
        {"\"C:\\Downloads\\Tarsel Oduvan Setup.exe\" /S", "- | - | -"},
        {"setup.exe /S /AllUsers", "all | - | -"},
        {"setup.exe /CurrentUser /S", "user | - | -"},
        // Our own options are words of their own, in any letter case.
        {"setup.exe /allusers", "all | - | -"},
        {"setup.exe /AllUsersX", "- | - | -"},
        {"setup.exe /AllUsers /Elevated", "all | elevated | -"},
        {"setup.exe /AllUsers /CurrentUser", "refused options.bothScopes"},
        // Others, NSIS's among them, are NSIS's.
        {"setup.exe /NCRC /S", "- | - | -"},
        // Only what comes before /D= is an option: the folder may hold
        // anything a name may.
        {"setup.exe /S /D=C:\\Games\\ /AllUsers", "- | - | C:\\Games\\ /AllUsers"},
        // The program's own name may hold an option's words.
        {"\"C:\\x /AllUsers\\setup.exe\" /S", "- | - | -"},
    });
}

TEST(SetupOptions, TheFolderOnlyAsNsisTakesIt) {
    check({
        {"setup.exe /S /D=C:\\Games\\Tarsel Oduvan", "- | - | C:\\Games\\Tarsel Oduvan"},
        {"\"setup.exe\" /D=C:\\Games\\Tarsel Oduvan", "- | - | C:\\Games\\Tarsel Oduvan"},
        // One separator at the end goes, but a drive's root keeps its own.
        {"setup.exe /D=C:\\Games\\", "- | - | C:\\Games"},
        {"setup.exe /D=C:\\", "- | - | C:\\"},
        {"setup.exe /D=C:\\Games\\\\", "- | - | C:\\Games\\"},
        // NSIS reads /D= only in capitals, after a space, unquoted.
        {"setup.exe /d=C:\\Games", "refused options.folderOption"},
        {"setup.exe \"/D=C:\\Games\"", "refused options.folderOption"},
        {"setup.exe /S\t/D=C:\\Games", "refused options.folderOption"},
        {"setup.exe /D=", "refused options.noFolder"},
        {"setup.exe /S /D=\\", "refused options.noFolder"},
    });
    // Half of a character: read as text, another folder than the one given.
    std::u16string broken = u"setup.exe /S /D=C:\\Games\\";
    broken += char16_t(0xD800);
    broken += u"x";
    const auto refused = setup::readSetupOptions(broken);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.refusal().message.name, "options.brokenFolder");
    // A whole pair is a character like any other.
    const auto paired = setup::readSetupOptions(u"setup.exe /D=C:\\\xD83C\xDFAE");
    ASSERT_TRUE(paired.ok());
    EXPECT_EQ(paired.value().folder, "C:\\\xF0\x9F\x8E\xAE");
}

TEST(SetupOptions, ALineNsisWouldCutShortIsRefused) {
    const std::string start = "setup.exe /S /D=C:\\";
    const std::string fits = start + std::string(setup::kLongestCommandLine - start.size(), 'a');
    EXPECT_EQ(read(fits), "- | - | C:\\" + fits.substr(start.size()));
    EXPECT_EQ(read(fits + "a"), "refused options.lineTooLong");
    // Counted as Windows counts it, in UTF-16 units: "ễ" is one.
    std::string vietnamese = start;
    while (core::toUTF16(vietnamese).size() < setup::kLongestCommandLine + 1) {
        vietnamese += "ễ";
    }
    EXPECT_EQ(read(vietnamese), "refused options.lineTooLong");
}

TEST(UninstallOptions, OptionsBeforeTheFolder) {
    const auto read = [](const std::string& line) {
        return setup::readUninstallOptions(core::toUTF16(line));
    };
    EXPECT_EQ(read("Uninstall.exe /S _?=C:\\Games\\Tarsel Oduvan"), setup::UninstallOptions{});
    setup::UninstallOptions removeData;
    removeData.removeGameData = true;
    EXPECT_EQ(read("\"C:\\Tarsel Oduvan\\Uninstall.exe\" /S /RemoveGameData _?=C:\\Tarsel Oduvan"),
              removeData);
    // What follows _?= is a folder, however it reads.
    EXPECT_EQ(read("Uninstall.exe /S _?=C:\\x /RemoveGameData"), setup::UninstallOptions{});
    setup::UninstallOptions finish;
    finish.finish = Scope::all;
    finish.lockHandle = 132;
    finish.parentHandle = 144;
    EXPECT_EQ(
        read("rundll32 /Finish=all /Lock=132 /Parent=144 _?=C:\\Program Files\\Tarsel Oduvan"),
        finish);
    // A handle that is not a number, and a scope that is none, are no
    // handle and no scope.
    EXPECT_EQ(read("rundll32 /Finish=everyone /Lock=12x /Parent= _?=C:\\x"),
              setup::UninstallOptions{});
}

// The name of the text a folder is refused with, "" when it is accepted.
std::string problem(const std::string& folder) {
    const auto found = setup::folderProblem(folder);
    return found ? found->name : "";
}

TEST(FolderProblem, FoldersSetupTakesExactlyAsWritten) {
    const std::pair<const char*, const char*> rows[] = {
        {"C:\\Games\\Tarsel Oduvan", ""},
        {"d:\\Trò chơi\\Tarsel Oduvan", ""},
        {"\\\\server\\share\\Tarsel Oduvan", ""},
        {"C:\\Games\\Tarsel Oduvan.1", ""},
        {"C:\\CONSOLE", ""},
        // Not a full path, or not a folder.
        {"Games\\Tarsel Oduvan", "path.notFull"},
        {"\\Games", "path.notFull"},
        {"C:Games", "path.notFull"},
        {"1:\\Games", "path.notFull"},
        {"\\\\?\\C:\\Games", "path.notAFolder"},
        {"\\\\.\\C:\\Games", "path.notAFolder"},
        // A root is no install folder.
        {"C:\\", "path.driveRoot"},
        {"\\\\server\\share", "path.rootOrShare"},
        {"\\\\server", "path.rootOrShare"},
        // Characters no name may hold, and control characters.
        {"C:\\Games\\Tarsel?Oduvan", "path.forbiddenCharacter"},
        {"C:\\Games/Tarsel Oduvan", "path.forbiddenCharacter"},
        {"C:\\Games\\Tarsel:Oduvan", "path.forbiddenCharacter"},
        {"C:\\Games\\Tarsel\tOduvan", "path.controlCharacter"},
        // What cmd /c would read as another command, an escape or a
        // variable in the uninstall entry's unquoted _?= folder; what only
        // delayed expansion or a shell would read, and the parentheses of
        // "Program Files (x86)", stay.
        {"C:\\Tom & Jerry", "path.commandCharacter"},
        {"C:\\T&mkdir X", "path.commandCharacter"},
        {"C:\\Games\\%OS%", "path.commandCharacter"},
        {"C:\\Games\\100%", "path.commandCharacter"},
        {"C:\\Games\\a^b", "path.commandCharacter"},
        {"C:\\Program Files (x86)\\Tarsel Oduvan", ""},
        {"C:\\Games!\\Tarsel Oduvan", ""},
        {"C:\\Games\\Tarsel;Oduvan,=", ""},
        // Names Windows would change or take for a device.
        {"C:\\Games\\Tarsel Oduvan.", "path.trailingDotOrSpace"},
        {"C:\\Games \\Tarsel Oduvan", "path.trailingDotOrSpace"},
        {"C:\\Games\\..\\Tarsel Oduvan", "path.dotName"},
        {"C:\\.\\Tarsel Oduvan", "path.dotName"},
        {"C:\\Games\\\\Tarsel Oduvan", "path.emptyName"},
        {"C:\\Games\\CON\\Tarsel Oduvan", "path.deviceName"},
        {"C:\\Games\\lpt9.txt", "path.deviceName"},
        {"C:\\Games\\Nul  .log", "path.deviceName"},
        {"C:\\COM0\\x", "path.deviceName"},
        {"C:\\Games\\lpt0", "path.deviceName"},
        {"C:\\COM\xC2\xB9\\x", "path.deviceName"}, // COM and a superscript 1
        {"C:\\Games\\lpt\xC2\xB3.txt", "path.deviceName"},
        {"C:\\COM10\\x", ""},
    };
    for (const auto& [folder, expected] : rows) {
        EXPECT_EQ(problem(folder), expected) << folder;
    }
}

TEST(FolderProblem, LengthIsCountedAsWindowsCountsIt) {
    const std::string prefix = "C:\\";
    const std::string longest = prefix + std::string(setup::kLongestFolder - prefix.size(), 'a');
    EXPECT_EQ(problem(longest), "");
    EXPECT_EQ(problem(longest + "a"), "path.tooLong");
    // 120 "ễ" are 360 bytes but 120 units.
    std::string vietnamese = prefix;
    for (int i = 0; i < 120; ++i) {
        vietnamese += "ễ";
    }
    EXPECT_EQ(problem(vietnamese), "");
}

TEST(Paths, FoldersUpToTheirRoot) {
    EXPECT_EQ(setup::foldersUpToRoot("C:\\Games\\Tarsel Oduvan"),
              (std::vector<std::string>{"C:\\Games\\Tarsel Oduvan", "C:\\Games", "C:\\"}));
    EXPECT_EQ(setup::foldersUpToRoot("\\\\server\\share\\Games\\Tarsel Oduvan"),
              (std::vector<std::string>{"\\\\server\\share\\Games\\Tarsel Oduvan",
                                        "\\\\server\\share\\Games", "\\\\server\\share"}));
    EXPECT_EQ(setup::parentOf("C:\\"), "");
    EXPECT_EQ(setup::childOf("C:\\", "Games"), "C:\\Games");
    EXPECT_EQ(setup::withoutEndSeparator("C:\\Games\\"), "C:\\Games");
    EXPECT_EQ(setup::withoutEndSeparator("C:\\"), "C:\\");
}

} // namespace
