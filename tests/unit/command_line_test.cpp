/*
 * Pins down how command lines are split into elements and put together again. Tables of examples
 * fix the exact output of splitting and quoting, and the last test checks that composing a list
 * and splitting the result gives the list back, first for awkward fixed lists and then for random
 * ones.
 */
#include "core/command_line.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

using Elements = std::vector<std::string>;

struct SplitCase {
    const char* theme;
    std::string line;
    Elements elements;
};

// Backslashes are special only before a quote: there each pair gives one, and an odd one left over
// makes the quote literal, so three and a quote give one and a quote. A doubled quote inside
// quotes gives one quote and ends the quoted part, which is why the blank splits in `"a""b c` but
// not after a third quote. The program name gets no rules of its own.
const SplitCase kSplitCases[] = {
    {"blanks", "", {}},
    {"blanks", " \t ", {}},
    {"blanks", "a  b\t\tc ", {"a", "b", "c"}},
    {"blanks", "a\nb\rc", {"a\nb\rc"}},
    {"quotes", R"("a b" c)", {"a b", "c"}},
    {"quotes", R"(a"b c"d e)", {"ab cd", "e"}},
    {"quotes", R"(a "" b)", {"a", "", "b"}},
    {"quotes", R"("")", {""}},
    {"quotes", R"("unterminated quote)", {"unterminated quote"}},
    {"quotes", R"("a""b c)", {"a\"b", "c"}},
    {"quotes", R"("a"""b c")", {"a\"b c"}},
    {"quotes", R"(a""b)", {"ab"}},
    {"quotes", R"("""")", {"\""}},
    {"backslashes", R"(a\b c\\d)", {R"(a\b)", R"(c\\d)"}},
    {"backslashes", R"(a\"b)", {R"(a"b)"}},
    {"backslashes", R"(a\\"b c")", {R"(a\b c)"}},
    {"backslashes", R"(a\\\"b)", {R"(a\"b)"}},
    {"backslashes", R"("a\\" b)", {R"(a\)", "b"}},
    {"backslashes", R"(trailing\\)", {R"(trailing\\)"}},
    {"program name",
     R"("C:\Program Files\x.exe" http://h/?a&b#c%20)",
     {R"(C:\Program Files\x.exe)", "http://h/?a&b#c%20"}},
    {"program name", R"(C:\dir\x.exe" "y)", {R"(C:\dir\x.exe y)"}},
    {"program name", R"(  "x" y)", {"x", "y"}},
};

TEST(SplitCommandLine, FollowsTheConvention) {
    for (const auto& c : kSplitCases) {
        EXPECT_EQ(core::splitCommandLine(c.line), c.elements) << c.theme << ": " << c.line;
    }
}

struct QuoteCase {
    std::string element;
    std::string quoted;
};

// Only an empty element, a blank or a tab calls for surrounding quotes. Trailing backslashes are
// doubled just when a closing quote follows them, so `C:\dir\` stays as it is. Before an inner
// quote one backslash becomes three: two for itself and one for the quote.
const QuoteCase kQuoteCases[] = {
    {"", R"("")"},
    {"plain", "plain"},
    {"a b", R"("a b")"},
    {"a\tb", "\"a\tb\""},
    {R"(say"hi")", R"(say\"hi\")"},
    {R"(a\"b)", R"(a\\\"b)"},
    {R"(a\\b)", R"(a\\b)"},
    {R"(C:\dir\)", R"(C:\dir\)"},
    {R"(C:\my dir\)", R"("C:\my dir\\")"},
    {R"(C:\my dir\\)", R"("C:\my dir\\\\")"},
    {"new\nline", "new\nline"},
    {"&^%|<>", "&^%|<>"},
};

TEST(QuoteArgument, QuotesExactlyAsNeeded) {
    for (const auto& c : kQuoteCases) {
        EXPECT_EQ(core::quoteArgument(c.element), c.quoted) << c.element;
    }
}

TEST(ComposeCommandLine, JoinsWithSingleSpacesAndNoTrailingSpace) {
    // The empty element must be written as a pair of quotes, or splitting would lose it.
    EXPECT_EQ(core::composeCommandLine({"a b", "", "c"}), R"("a b" "" c)");
    EXPECT_EQ(core::composeCommandLine({"x"}), "x");
    EXPECT_EQ(core::composeCommandLine({}), "");
}

TEST(ComposeCommandLine, SplitsBackToTheSameElements) {
    const Elements fixed[] = {
        {"", ""}, {"\"", "\\"}, {"\\\"", " \\"}, {"a\\ ", "\"\""}, {"\t", "x\\\\\"y z"}};
    for (const auto& elements : fixed) {
        EXPECT_EQ(core::splitCommandLine(core::composeCommandLine(elements)), elements);
    }
    // Random lists over the characters that matter to the convention.
    const unsigned seed = 20261216;
    // The fixed seed and the plain modulo make the same lists with any standard library, which the
    // standard's distributions would not promise.
    std::mt19937 random(seed);
    const std::string alphabet = "ab \t\"\\\n";
    for (int round = 0; round < 20000; ++round) {
        // One to four elements of zero to six characters, so empty elements and runs of quotes and
        // backslashes come up often.
        Elements elements(1 + random() % 4);
        for (auto& element : elements) {
            const std::size_t length = random() % 7;
            for (std::size_t i = 0; i < length; ++i) {
                element.push_back(alphabet[random() % alphabet.size()]);
            }
        }
        const std::string line = core::composeCommandLine(elements);
        ASSERT_EQ(core::splitCommandLine(line), elements)
            << "seed " << seed << ", round " << round << ", line [" << line << "]";
    }
}

} // namespace
