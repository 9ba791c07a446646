/*
 * Checks how core::withPlayPage adds a page to an address, how core::parseURL divides one and how
 * core::beginsWithHTTP tests a prefix. One table of raw and expected strings drives the first two
 * tests: the first compares the result for each row, and the second feeds the changed results back
 * in, to show that another pass leaves them alone and that parseURL accepts them. The remaining
 * tests use fixed strings of their own.
 */
#include "core/url.hpp"

#include <gtest/gtest.h>

namespace {

// The theme only labels a failure and has no effect on the check. A row whose expected text equals
// its raw text says that the address must come back byte for byte.
struct Case {
    const char* theme;
    std::string raw;
    std::string expected;
};

// Rebuilding can change more than the path: the scheme turns to lower case while the host keeps
// its case, and an empty fragment loses its # while an empty query keeps its question mark. The
// last @ ends the user part and the first colon in it ends the name, so u:p:q@h comes back as
// u:p%3Aq@h. A fragment that needs escaping is escaped as a whole: the quote in 'x y becomes %27,
// though a valid fragment keeps its quote. An address that already has a path stays as typed, even
// with HTTPS in capitals.
const Case kCases[] = {
    {"empty path", "https://play.example.com", "https://play.example.com/play"},
    {"empty path", "https://play.example.com/", "https://play.example.com/play"},
    {"empty path", "http://a-b.c.d:8080", "http://a-b.c.d:8080/play"},
    {"empty path", "https://h:", "https://h:/play"},
    {"query", "https://h/?a=1&b=%zz c", "https://h/play?a=1&b=%zz c"},
    {"query", "https://h?", "https://h/play?"},
    {"query", "https://h/?", "https://h/play?"},
    {"query", "https://h??", "https://h/play??"},
    {"query", "https://h?a?", "https://h/play?a?"},
    {"fragment", "https://h/#", "https://h/play"},
    {"fragment", "https://h#top", "https://h/play#top"},
    {"fragment", "https://h#a/b?c!$&'()*+,;=:@[]%41", "https://h/play#a/b?c!$&'()*+,;=:@[]%41"},
    {"fragment", "https://h#a b", "https://h/play#a%20b"},
    {"fragment", "https://h#%5e^", "https://h/play#%5E%5E"},
    {"fragment", "https://h#a\x01", "https://h/play#a%01"},
    {"fragment", "https://h#'x y", "https://h/play#%27x%20y"},
    {"scheme", "HTTPS://Play.Example.COM", "https://Play.Example.COM/play"},
    {"scheme", "httpS://h", "https://h/play"},
    {"scheme", "http-x+y.z://h", "http-x+y.z://h/play"},
    {"scheme", "http:", "http:///play"},
    {"scheme", "http://", "http:///play"},
    {"scheme", "http:/", "http:/play"},
    {"scheme", "http:///", "http:///play"},
    {"opaque", "http:play.example.com", "http:play.example.com"},
    {"opaque", "HTTP:x%zz?q#f g", "http:x%zz?q#f%20g"},
    {"host", "https://tr\xC3\xACnh.vn", "https://tr%C3%ACnh.vn/play"},
    {"host", "https://h%C3%AC", "https://h%C3%AC/play"},
    {"host", "https://a%25b", "https://a%25b/play"},
    {"host", "https://a!$&'()*+,;=\"<>[]_~", "https://a!$&'()*+,;=\"<>[]_~/play"},
    {"host", "http://[::1]", "http://[::1]/play"},
    {"host", "http://[::1]:80/", "http://[::1]:80/play"},
    {"host", "http://[fe80::1%25eth%200]", "http://[fe80::1%25eth%200]/play"},
    {"host", "http://[fe80::1%25%41%C3]", "http://[fe80::1%25A%C3]/play"},
    {"user", "https://user:pa%20ss@h", "https://user:pa%20ss@h/play"},
    {"user", "https://@h", "https://@h/play"},
    {"user", "https://:@h", "https://:@h/play"},
    {"user", "https://a%40b@c@h", "https://a%40b%40c@h/play"},
    {"user", "https://u!'()*:p@h", "https://u%21%27%28%29%2A:p@h/play"},
    {"user", "https://u:p:q@h", "https://u:p%3Aq@h/play"},
    {"kept", "https://h/index.html", "https://h/index.html"},
    {"kept", "https://H/Play", "https://H/Play"},
    {"kept", "HTTPS://h/x", "HTTPS://h/x"},
    {"kept", "https://h/a b", "https://h/a b"},
    {"kept", "https://h//", "https://h//"},
    {"kept", "https://h/%2F", "https://h/%2F"},
    {"kept", "http//no-scheme", "http//no-scheme"},
    {"kept", "httpx", "httpx"},
    {"rejected", "https://h#%zz", "https://h#%zz"},
    {"rejected", "https://h/%", "https://h/%"},
    {"rejected", "https://h:8x", "https://h:8x"},
    {"rejected", "https://h:-1", "https://h:-1"},
    {"rejected", "https://h h", "https://h h"},
    {"rejected", "https://h^", "https://h^"},
    {"rejected", "https://h`", "https://h`"},
    {"rejected", "https://h{|}", "https://h{|}"},
    {"rejected", "https://h\\x", "https://h\\x"},
    {"rejected", "https://h%41", "https://h%41"},
    {"rejected", "https://h%4", "https://h%4"},
    {"rejected", "https://\xC3\xA0@h", "https://\xC3\xA0@h"},
    {"rejected", "https://u/v@h", "https://u/v@h"},
    {"rejected", "https://u%zz@h", "https://u%zz@h"},
    {"rejected", "https://[::1", "https://[::1"},
    {"rejected", "https://[::1]x", "https://[::1]x"},
    {"rejected", "https://[fe80::1%25%2F]", "https://[fe80::1%25%2F]"},
    {"rejected", "https://[fe80::1%25a b]", "https://[fe80::1%25a b]"},
    {"rejected", "https://h\n", "https://h\n"},
    {"rejected", "https://h\x7F", "https://h\x7F"},
    {"rejected", "https://h?\t", "https://h?\t"},
    {"rejected", "https://h\nhttps://g", "https://h\nhttps://g"},
};

TEST(WithPlayPage, PointsAddressesWithoutAPageAtPlay) {
    for (const auto& c : kCases) {
        EXPECT_EQ(core::withPlayPage(c.raw), c.expected) << c.theme << ": " << c.raw;
    }
}

TEST(WithPlayPage, RebuiltAddressesAreStable) {
    for (const auto& c : kCases) {
        if (c.expected == c.raw) {
            continue;
        }
        EXPECT_EQ(core::withPlayPage(c.expected), c.expected) << c.raw;
        // Coming back unchanged does not prove an address valid, since malformed rows do so too.
        // Parsing the result settles that separately.
        const auto reread = core::parseURL(c.expected);
        ASSERT_TRUE(reread.has_value()) << c.expected;
    }
}

TEST(ParseURL, SplitsTheParts) {
    // Each part is decoded by its own rule: %41 in the password becomes A, %20 in the path a
    // space, and %25 inside the brackets a plain percent sign. The port stays in the host.
    const auto url = core::parseURL("HTTP://u:p%41@[::1%25z]:8/a%20b?q=%zz#f%2F");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->scheme, "http");
    ASSERT_TRUE(url->user.has_value());
    EXPECT_EQ(url->user->name, "u");
    EXPECT_EQ(url->user->password, "pA");
    EXPECT_TRUE(url->user->hasPassword);
    EXPECT_EQ(url->host, "[::1%z]:8");
    EXPECT_FALSE(url->hostOmitted);
    EXPECT_EQ(url->path, "/a b");
    EXPECT_TRUE(url->hasQuery);
    // The query is kept undecoded, so its malformed %zz does not make the address fail.
    EXPECT_EQ(url->query, "q=%zz");
    // Decoding f%2F to f/ loses the fact that the slash was escaped, so the original spelling is
    // held beside it.
    EXPECT_EQ(url->fragment, "f/");
    EXPECT_EQ(url->rawFragment, "f%2F");
}

TEST(BeginsWithHTTP, ComparesTheFirstFourBytesExactly) {
    EXPECT_TRUE(core::beginsWithHTTP("http"));
    EXPECT_TRUE(core::beginsWithHTTP("https://h"));
    EXPECT_TRUE(core::beginsWithHTTP("httpfoo"));
    EXPECT_FALSE(core::beginsWithHTTP("HTTP://h"));
    EXPECT_FALSE(core::beginsWithHTTP("Http://h"));
    EXPECT_FALSE(core::beginsWithHTTP("htt"));
    EXPECT_FALSE(core::beginsWithHTTP("\xEF\xBB\xBFhttps://h"));
    EXPECT_FALSE(core::beginsWithHTTP(" https://h"));
}

} // namespace
