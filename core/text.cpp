/*
 * Classifies ASCII characters by plain comparison, so the C locale plays no part, and trims white
 * space by whole characters. trimSpace decodes forwards at the front, while trailingSpaceLength
 * tries ever longer suffixes at the back. The result is a view into the caller's text, which must
 * outlive it.
 */
#include "core/text.hpp"

#include "core/utf.hpp"

namespace core {

bool isASCIILetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isASCIIDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isASCIIDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

namespace {

bool isSpace(char32_t c) {
    switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// Length of the white-space character that ends `text`, or 0.
std::size_t trailingSpaceLength(std::string_view text) {
    // A UTF-8 sequence is at most 4 bytes; find where the last one starts.
    for (std::size_t length = 1; length <= 4 && length <= text.size(); ++length) {
        std::size_t decoded = 0;
        const auto c = decodeUTF8(text.substr(text.size() - length), decoded);
        // The suffix must be one character from end to end. After a space, a stray byte 0x80 makes
        // a suffix of length 2 that decodes as the space alone (decoded 1), so nothing is trimmed.
        if (c && decoded == length) {
            return isSpace(*c) ? length : 0;
        }
    }
    return 0;
}

} // namespace

std::string_view trimSpace(std::string_view text) {
    for (;;) {
        std::size_t length = 0;
        const auto c = decodeUTF8(text, length);
        if (!c || !isSpace(*c)) {
            break;
        }
        text.remove_prefix(length);
    }
    // A text of white space only is already empty here, gives length 0 and ends the loop.
    while (const std::size_t length = trailingSpaceLength(text)) {
        text.remove_suffix(length);
    }
    return text;
}

} // namespace core
