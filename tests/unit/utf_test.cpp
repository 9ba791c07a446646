#include "core/utf.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct DecodeCase {
    std::string utf8;
    std::u16string utf16;
};

TEST(ToUTF16, DecodesAndReplacesEachBadByte) {
    const DecodeCase cases[] = {
        DecodeCase{"", u""}, DecodeCase{"plain", u"plain"},
        DecodeCase{"tr\xC3\xACnh", u"tr\u00ECnh"}, DecodeCase{"\xE2\x80\x94", u"\u2014"},
        DecodeCase{"\xF0\x9F\x8E\xAE", u"\U0001F3AE"},
        // stray continuation byte, truncated sequence at the end
        DecodeCase{"a\x80"
                   "b\xE2\x80",
                   u"a\uFFFDb\uFFFD\uFFFD"},
        // overlong "/", encoded surrogate, above U+10FFFF, invalid lead
        DecodeCase{"\xC0\xAF", u"\uFFFD\uFFFD"}, DecodeCase{"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"\xFF\xFE", u"\uFFFD\uFFFD"},
        // a lead byte cut short by an ASCII byte keeps that byte
        DecodeCase{"\xC3(", u"\uFFFD("}};
    for (const auto& c : cases) {
        // An exact-size copy lets the address sanitizer catch a read past the end.
        const std::unique_ptr<char[]> exact(new char[c.utf8.size()]);
        std::copy(c.utf8.begin(), c.utf8.end(), exact.get());
        EXPECT_EQ(core::toUTF16({exact.get(), c.utf8.size()}), c.utf16) << c.utf8;
    }
}

TEST(ToSystemUTF16, RefusesTextWithNUL) {
    EXPECT_EQ(core::toSystemUTF16("ok"), std::u16string(u"ok"));
    EXPECT_EQ(core::toSystemUTF16(std::string("a\0b", 3)), std::nullopt);
    EXPECT_EQ(core::toSystemUTF16(std::string(1, '\0')), std::nullopt);
}

TEST(ToUTF8, EncodesPairsAndReplacesLoneSurrogates) {
    EXPECT_EQ(core::toUTF8(u"Kh\u00F4ng \U0001F3AE"), "Kh\xC3\xB4ng \xF0\x9F\x8E\xAE");
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00};
    EXPECT_EQ(core::toUTF8({lone, 4}), "a\xEF\xBF\xBD"
                                       "b\xEF\xBF\xBD");
    const char16_t reversed[] = {0xDC00, 0xD800};
    EXPECT_EQ(core::toUTF8({reversed, 2}), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(UTF, ValidTextSurvivesTheRoundTrip) {
    const std::string text =
        "Tarsel Oduvan \xE2\x80\x94 tr\xC3\xACnh m\xE1\xBB\x9F game PC \xF0\x9F\x8E\xAE";
    EXPECT_EQ(core::toUTF8(core::toUTF16(text)), text);
}

} // namespace
