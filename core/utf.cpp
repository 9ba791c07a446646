/*
 * Converts between UTF-8 and UTF-16, replacing malformed input with U+FFFD instead of failing.
 * decodeUTF8 is the one place that judges UTF-8, and toUTF16 calls it in a loop, moving on by the
 * length it reports. toUTF8 pairs surrogates itself. The two append helpers trust their argument,
 * so their callers must pass a code point up to 0x10FFFF that is no surrogate.
 */
#include "core/utf.hpp"

namespace core {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

void appendUTF16(std::u16string& out, char32_t codePoint) {
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    // Twenty bits remain, ten for each half: U+1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
    codePoint -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
}

void appendUTF8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

} // namespace

std::optional<char32_t> decodeUTF8(std::string_view text, std::size_t& length) {
    // Every failure reports length 1, so toUTF16 steps over a single byte and tries again at the
    // next; a length of 0 would keep its loop from ending.
    length = 1;
    if (text.empty()) {
        return std::nullopt;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        return lead;
    }
    std::size_t size = 0;
    char32_t codePoint = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        size = 2, codePoint = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        size = 3, codePoint = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        size = 4, codePoint = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < size) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!isContinuation(byte)) {
            return std::nullopt;
        }
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    // The bytes C0 AF give 0x2F, below the minimum of 0x80 for two bytes, so this overlong form is
    // refused. ED A0 80 gives 0xD800, a surrogate.
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < minimum || codePoint > 0x10FFFF || surrogate) {
        return std::nullopt;
    }
    length = size;
    return codePoint;
}

std::u16string toUTF16(std::string_view utf8) {
    std::u16string out;
    // One unit per byte is always enough: four bytes make at most two units, and a bad byte makes
    // one.
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        std::size_t length = 0;
        const auto codePoint = decodeUTF8(utf8, length);
        appendUTF16(out, codePoint.value_or(kReplacement));
        utf8.remove_prefix(length);
    }
    return out;
}

std::optional<std::u16string> toSystemUTF16(std::string_view utf8) {
    if (utf8.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    return toUTF16(utf8);
}

std::string toUTF8(std::u16string_view utf16) {
    std::string out;
    // Only a starting size, since one unit can take three bytes.
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            const char32_t pair =
                0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{utf16[i + 1]} - 0xDC00);
            appendUTF8(out, pair);
            // Skips the low half just used, which would otherwise be read again as a lone
            // surrogate and add a U+FFFD.
            ++i;
        } else if (high || low) {
            appendUTF8(out, kReplacement);
        } else {
            appendUTF8(out, unit);
        }
    }
    return out;
}

} // namespace core
