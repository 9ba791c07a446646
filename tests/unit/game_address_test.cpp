#include "core/browsers.hpp"
#include "core/game_address.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace std::string_literals;

// It has a path of its own and differs from the addresses the tests supply, so a result shows
// which source it came from.
constexpr std::string_view kBuiltIn = "https://built.in/play";

TEST(GameAddress, TakesOnlyAFirstArgumentBeginningWithHTTP) {
    struct Case {
        std::string line, address;
    };
    const Case cases[] = {
        {R"(launcher.exe https://h/x)", "https://h/x"},
        {R"(launcher.exe http)", "http"},
        {R"(launcher.exe "https://h/a b" second)", "https://h/a b"},
        {R"(launcher.exe https://h/a b)", "https://h/a"},
        {R"(launcher.exe https://h)", "https://h/play"},
        {R"(launcher.exe HTTPS://h)", "https://file/p"},
        {R"(launcher.exe htt)", "https://file/p"},
        {R"(launcher.exe -x https://h)", "https://file/p"},
        {R"(launcher.exe "" https://h)", "https://file/p"},
        {R"(launcher.exe)", "https://file/p"},
        {R"(https://h)", "https://file/p"},
        {"", "https://file/p"},
        {"   ", "https://file/p"},
    };
    for (const auto& c : cases) {
        // Starts at zero for each row, so the count checked below is that of one call.
        int reads = 0;
        const auto serverFile = [&]() -> std::optional<std::string> {
            ++reads;
            return "https://file/p";
        };
        EXPECT_EQ(core::gameAddress(c.line, serverFile, kBuiltIn), c.address) << c.line;
        // The file is read only when the command line gives no address.
        EXPECT_EQ(reads, c.address == "https://file/p" ? 1 : 0) << c.line;
    }
}

TEST(GameAddress, TrimsAndTestsTheServerFile) {
    struct Case {
        std::optional<std::string> content; // nullopt: the file cannot be read
        std::string address;
    };
    // Trimming works on whole UTF-8 characters at both ends: U+00A0 or U+3000 goes, while a byte
    // order mark or the cut-off bytes E2 80 stay. A byte order mark in front therefore hides the
    // http and the built-in address is taken. The s suffix keeps the NUL inside the string, where
    // a plain literal would end at it.
    const Case cases[] = {
        {"https://h/p\r\n", "https://h/p"},
        {" \t\v\f https://h/p \n", "https://h/p"},
        {"\xC2\x85\xC2\xA0\xE1\x9A\x80https://h/p\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9"
         "\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80",
         "https://h/p"},
        {"https://h\n", "https://h/play"},
        {"https://a\nhttps://b\n", "https://a\nhttps://b"},
        {"\xEF\xBB\xBFhttps://h/p", std::string(kBuiltIn)},
        {"https://h/p\xEF\xBB\xBF", "https://h/p\xEF\xBB\xBF"},
        {"https://h/p\xE2\x80\x8B", "https://h/p\xE2\x80\x8B"}, // U+200B is not a space
        {"https://h/p\xE2\x80", "https://h/p\xE2\x80"},
        {"", std::string(kBuiltIn)},
        {" \r\n\t", std::string(kBuiltIn)},
        {" htt ", std::string(kBuiltIn)},
        {"ftp://h", std::string(kBuiltIn)},
        {"https://h/\0"s, "https://h/\0"s},
        {"\0"s, std::string(kBuiltIn)},
        {std::nullopt, std::string(kBuiltIn)},
    };
    for (const auto& c : cases) {
        const auto serverFile = [&] { return c.content; };
        EXPECT_EQ(core::gameAddress("launcher.exe", serverFile, kBuiltIn), c.address)
            << c.content.value_or("(unreadable)");
    }
}

TEST(BrowserCandidates, BaseMajorOrderOverTheSetFolders) {
    using Variables = std::map<std::string, std::string, std::less<>>;
    const std::string edge = R"(\Microsoft\Edge\Application\msedge.exe)";
    const std::string chrome = R"(\Google\Chrome\Application\chrome.exe)";
    const std::string brave = R"(\BraveSoftware\Brave-Browser\Application\brave.exe)";
    struct Case {
        Variables variables;
        std::vector<std::string> candidates;
    };
    const Case cases[] = {
        {{{"ProgramFiles(x86)", "X"}, {"ProgramFiles", "P"}, {"LOCALAPPDATA", "L"}},
         {"X" + edge, "X" + chrome, "X" + brave, "P" + edge, "P" + chrome, "P" + brave, "L" + edge,
          "L" + chrome, "L" + brave}},
        {{{"ProgramFiles(x86)", ""}, {"ProgramFiles", "P"}},
         {"P" + edge, "P" + chrome, "P" + brave}},
        {{{"ProgramFiles(x86)", "C:/P"}, {"ProgramFiles", R"(C:\P\)"}},
         {R"(C:\P)" + edge, R"(C:\P)" + chrome, R"(C:\P)" + brave, R"(C:\P)" + edge,
          R"(C:\P)" + chrome, R"(C:\P)" + brave}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        const auto variable = [&](std::string_view name) {
            // The transparent std::less<> lets the map be searched with a string_view, without
            // building a std::string.
            const auto found = c.variables.find(name);
            return found == c.variables.end() ? std::string() : found->second;
        };
        EXPECT_EQ(core::browserCandidates(variable), c.candidates);
    }
}

TEST(ProfileFolder, UnderLocalAppDataOrRelative) {
    EXPECT_EQ(core::profileFolder(R"(C:\Users\A B\AppData\Local\)"),
              R"(C:\Users\A B\AppData\Local\TarselOduvan\WebData)");
    // Without a base the folder stays relative, with no leading backslash that would put it at a
    // drive's root.
    EXPECT_EQ(core::profileFolder(""), R"(TarselOduvan\WebData)");
}

} // namespace
