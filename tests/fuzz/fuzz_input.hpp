// What the fuzz targets share: turning libFuzzer's bytes into texts, and a
// check that stops the run with the failed property and the input's texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The parts of the input between NULs: the texts the system hands over as
// NUL-terminated strings cannot hold a NUL themselves.
inline std::vector<std::string> partsBetweenNULs(std::string_view input) {
    std::vector<std::string> parts(1);
    for (char c : input) {
        if (c == '\0')
            parts.emplace_back();
        else
            parts.back().push_back(c);
    }
    return parts;
}

// The bytes as UTF-16 code units, little-endian, lone surrogates and all.
inline std::u16string codeUnits(const std::uint8_t* data, std::size_t size) {
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    return units;
}

// Whether every surrogate is half of a pair.
inline bool wellFormedUTF16(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xDC00 && c <= 0xDFFF)
            return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            ++i;
        }
    }
    return true;
}

inline void printEscaped(const char* name, std::string_view value) {
    std::fprintf(stderr, "  %s: \"", name);
    for (unsigned char c : value) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
            std::fputc(c, stderr);
        else
            std::fprintf(stderr, "\\x%02X", c);
    }
    std::fprintf(stderr, "\"\n");
}

[[noreturn]] inline void
fail(const char* property, std::initializer_list<std::pair<const char*, std::string_view>> values) {
    std::fprintf(stderr, "property broken: %s\n", property);
    for (const auto& [name, value] : values)
        printEscaped(name, value);
    std::abort();
}

} // namespace fuzz
