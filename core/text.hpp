// Small text helpers shared by the parsers.
#pragma once

#include <string>
#include <string_view>

namespace core {

bool isASCIILetter(char c);
bool isASCIIDigit(char c);
bool isHexDigit(char c);

std::string asciiLower(std::string_view text);

// Trims white space from both ends: the ASCII blanks and line breaks and the
// Unicode spaces U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F and U+3000. A byte-order mark is not white space, and
// neither is any byte that is not valid UTF-8.
std::string_view trimSpace(std::string_view text);

} // namespace core
