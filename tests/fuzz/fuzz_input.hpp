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
