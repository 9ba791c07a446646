// Tarsel-PC.exe as the system sees the file: the version information that
// GetFileVersionInfoW and VerQueryValueW report, the icon the shell shows
// for it and for a shortcut to it, and a screenshot of both.

#include "tools/wine/record.hpp"
#include "scenario.hpp"
#include "version_strings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;

namespace {

// Where the screenshot goes: the folder named by TARSEL_SCREENSHOTS when it
// is set (the screenshot script sets it), or the scenario's own folder.
fs::path screenshotFolder(const e2e::Scenario& scenario) {
    const char* folder = std::getenv("TARSEL_SCREENSHOTS");
    return folder != nullptr ? fs::path(folder) : scenario.root();
}

TEST(FileInfo, SystemReportsTheVersionBlockAndShellShowsTheIcon) {
    const e2e::Scenario scenario("file-info");
    const fs::path exe = scenario.root() / "launcher" / "Tarsel-PC.exe";
    const fs::path result = scenario.root() / "out" / "file-info.txt";
    const fs::path picture = screenshotFolder(scenario) / "file-info.png";
    fs::remove(picture);

    const int status =
        e2e::runUnderWine({(e2e::windowsBuild() / "tools/wine/file_info.exe").string(),
                           e2e::Scenario::windowsPath(exe), e2e::Scenario::windowsPath(result),
                           e2e::Scenario::windowsPath(scenario.root() / "Tarsel Oduvan.lnk"),
                           e2e::Scenario::windowsPath(picture)},
                          scenario.root() / "out" / "wine.log");
    ASSERT_EQ(status, 0) << "see " << scenario.root() / "out" / "wine.log";

    record::Fields expected = {
        {"file-version", TARSEL_VERSION_TEXT},
        {"product-version", TARSEL_VERSION_TEXT},
        {"flags-mask", "0x3F"},
        {"flags", "0x0"},
        {"os", "0x40004"},
        {"type", "0x1"},
        {"subtype", "0x0"},
        {"date", "0x0 0x0"},
        {"translation", "042A04B0"},
    };
    expected.insert(expected.end(), expectations::kVersionStrings.begin(),
                    expectations::kVersionStrings.end());
    expected.insert(expected.end(),
                    {
                        {"icon-groups", "1"},
                        {"shell-small-icon-of-file", "own"},
                        {"shell-large-icon-of-file", "own"},
                        {"shell-small-icon-of-shortcut", "own"},
                        {"shell-icon-location-of-shortcut", e2e::Scenario::windowsPath(exe) + ",0"},
                        {"screenshot", "saved"},
                    });
    EXPECT_EQ(record::parse(e2e::readAll(result)), expected);
    EXPECT_TRUE(e2e::readAll(picture).starts_with("\x89PNG\r\n\x1A\n")) << picture;
}

} // namespace
