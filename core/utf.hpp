// UTF-8 <-> UTF-16 conversion. The launcher keeps every text in UTF-8 and
// converts at the boundary with the system, which speaks UTF-16.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace core {

// Decodes UTF-8 into UTF-16. Each byte that does not belong to a well-formed
// sequence (stray continuation bytes, truncated or overlong sequences,
// encoded surrogates, values above U+10FFFF) becomes one U+FFFD.
std::u16string toUTF16(std::string_view utf8);

// The same conversion for text handed to the system as a NUL-terminated
// string: a NUL inside the text would silently cut it short there, so such
// a text cannot be converted at all.
std::optional<std::u16string> toSystemUTF16(std::string_view utf8);

// Encodes UTF-16 as UTF-8. A surrogate without its partner becomes U+FFFD.
std::string toUTF8(std::u16string_view utf16);

// Decodes one well-formed UTF-8 sequence at the start of `text`. Returns the
// code point and sets `length`; returns nullopt (length 1) when the first
// byte does not start a well-formed sequence.
std::optional<char32_t> decodeUTF8(std::string_view text, std::size_t& length);

} // namespace core
