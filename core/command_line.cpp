#include "core/command_line.hpp"

namespace core {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Reads one element from the front of `line` and drops it, with the blank
// that ended it, from `line`. The rules:
//  - outside quoted mode a blank ends the element; in it, blanks are ordinary;
//  - 2n backslashes and a quote give n backslashes and toggle quoted mode;
//  - 2n+1 backslashes and a quote give n backslashes and a literal quote;
//  - two quotes in a row inside quoted mode give one literal quote and end
//    quoted mode (the rule of the pre-2008 C runtime that the system's own
//    splitter shares);
//  - backslashes that no quote follows are copied as they are.
std::string readElement(std::string_view& line) {
    std::string element;
    bool quoted = false;
    std::size_t backslashes = 0;
    std::size_t i = 0;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            element.append(backslashes / 2, '\\');
            if (backslashes % 2 == 1) {
                element.push_back('"');
            } else {
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    element.push_back('"');
                    ++i;
                }
                quoted = !quoted;
            }
            backslashes = 0;
            continue;
        }
        element.append(backslashes, '\\');
        backslashes = 0;
        if (isBlank(c) && !quoted) {
            line.remove_prefix(i + 1);
            return element;
        }
        element.push_back(c);
    }
    element.append(backslashes, '\\');
    line = {};
    return element;
}

} // namespace

std::vector<std::string> splitCommandLine(std::string_view line) {
    std::vector<std::string> elements;
    while (!line.empty()) {
        if (isBlank(line.front())) {
            line.remove_prefix(1);
            continue;
        }
        elements.push_back(readElement(line));
    }
    return elements;
}

// The inverse of readElement:
//  - an empty element is written as "";
//  - only a space or a tab makes the element enclosed in quotes;
//  - n backslashes before a quote become 2n+1 backslashes and the quote;
//  - in an enclosed element, trailing backslashes are doubled, so that the
//    closing quote stays a quote.
std::string quoteArgument(std::string_view element) {
    if (element.empty()) {
        return "\"\"";
    }
    const bool enclose = element.find_first_of(" \t") != std::string_view::npos;
    std::string out;
    out.reserve(element.size() + 2);
    if (enclose) {
        out.push_back('"');
    }
    std::size_t backslashes = 0;
    for (const char c : element) {
        if (c == '\\') {
            ++backslashes;
        } else {
            if (c == '"') {
                out.append(backslashes + 1, '\\');
            }
            backslashes = 0;
        }
        out.push_back(c);
    }
    if (enclose) {
        out.append(backslashes, '\\');
        out.push_back('"');
    }
    return out;
}

std::string composeCommandLine(const std::vector<std::string>& elements) {
    std::string line;
    for (const auto& element : elements) {
        if (!line.empty()) {
            line.push_back(' ');
        }
        line += quoteArgument(element);
    }
    return line;
}

} // namespace core
