// The small file format that the Wine tools, the benchmark and the tests
// share: fields of "<name> <byte count>\n<bytes>\n", so that any text, line
// breaks and NULs included, survives exactly. A name may hold spaces; the
// count follows the last one. tools/wine/records.sh writes it from the shell.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace record {

using Fields = std::vector<std::pair<std::string, std::string>>;

inline void append(std::string& out, std::string_view name, std::string_view value) {
    out.append(name);
    out.push_back(' ');
    out += std::to_string(value.size());
    out.push_back('\n');
    out.append(value);
    out.push_back('\n');
}

// Reads fields until the text ends or stops making sense.
inline Fields parse(std::string_view text) {
    Fields fields;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::size_t space = text.substr(0, newline).rfind(' ');
        if (newline == std::string_view::npos || space == std::string_view::npos) {
            break;
        }
        const std::string name(text.substr(0, space));
        const std::size_t size =
            std::stoul(std::string(text.substr(space + 1, newline - space - 1)));
        text.remove_prefix(newline + 1);
        if (text.size() < size + 1) {
            break;
        }
        fields.emplace_back(name, std::string(text.substr(0, size)));
        text.remove_prefix(size + 1);
    }
    return fields;
}

} // namespace record
