#include "core/game_address.hpp"

#include "core/command_line.hpp"

#include <gtest/gtest.h>

namespace {

TEST(AddressFromArguments, TakesOnlyAFirstArgumentBeginningWithHTTP) {
    struct Case {
        std::string line;
        std::optional<std::string> address;
    };
    const Case cases[] = {
        {R"(launcher.exe https://h/x)", "https://h/x"},
        {R"(launcher.exe http)", "http"},
        {R"(launcher.exe "https://h/a b" second)", "https://h/a b"},
        {R"(launcher.exe https://h/a b)", "https://h/a"},
        {R"(launcher.exe HTTPS://h)", std::nullopt},
        {R"(launcher.exe htt)", std::nullopt},
        {R"(launcher.exe -x https://h)", std::nullopt},
        {R"(launcher.exe "" https://h)", std::nullopt},
        {R"(launcher.exe)", std::nullopt},
        {R"(https://h)", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::addressFromArguments(core::splitCommandLine(c.line)), c.address) << c.line;
    }
}

TEST(AddressFromServerFile, TrimsAndTestsTheText) {
    struct Case {
        std::string content;
        std::optional<std::string> address;
    };
    const Case cases[] = {
        {"https://h\r\n", "https://h"},
        {" \t\v\f https://h \n", "https://h"},
        {"\xC2\x85\xC2\xA0\xE1\x9A\x80https://h\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9"
         "\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80",
         "https://h"},
        {"https://a\nhttps://b\n", "https://a\nhttps://b"},
        {"\xEF\xBB\xBFhttps://h", std::nullopt},
        {"https://h\xEF\xBB\xBF", "https://h\xEF\xBB\xBF"},
        {"https://h\xE2\x80\x8B", "https://h\xE2\x80\x8B"}, // U+200B is not a space
        {"https://h\xE2\x80", "https://h\xE2\x80"},
        {"", std::nullopt},
        {" \r\n\t", std::nullopt},
        {" htt ", std::nullopt},
        {"ftp://h", std::nullopt},
        {std::string("https://h\0", 10), std::string("https://h\0", 10)},
        {std::string(1, '\0'), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::addressFromServerFile(c.content), c.address) << c.content;
    }
}

} // namespace
