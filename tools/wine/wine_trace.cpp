#include "tools/wine/wine_trace.hpp"

#include "core/text.hpp"
#include "core/utf.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>

namespace wine_trace {

namespace {

// Takes the text up to the next `separator` off the front of `text`.
std::optional<std::string_view> takeField(std::string_view& text, char separator) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view field = text.substr(0, at);
    text.remove_prefix(at + 1);
    return field;
}

std::optional<unsigned long> hexNumber(std::string_view text) {
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> seconds(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Calls `visit` with each line of the trace that the process wrote.
void forEachLineOf(std::string_view trace, unsigned long pid,
                   const std::function<bool(const Line&)>& visit) {
    while (!trace.empty()) {
        const std::size_t end = trace.find('\n');
        const std::string_view text = trace.substr(0, end);
        trace.remove_prefix(end == std::string_view::npos ? trace.size() : end + 1);
        const auto line = parseLine(text);
        if (line && line->pid == pid && !visit(*line)) {
            return;
        }
    }
}

bool isProcessCall(const Line& line, std::string_view function) {
    return line.kind == "trace" && line.channel == "process" && line.function == function;
}

bool endsWithIgnoringCase(std::string_view text, std::string_view lowerEnding) {
    return core::asciiLower(text).ends_with(lowerEnding);
}

} // namespace

std::optional<Line> parseLine(std::string_view text) {
    Line line;
    auto first = takeField(text, ':');
    if (!first) {
        return std::nullopt;
    }
    // With +timestamp the line begins with seconds, which hold a dot. Wine
    // writes them as "%3u.%03u", so below 100 they are padded with spaces.
    if (first->find('.') != std::string_view::npos) {
        line.seconds =
            seconds(first->substr(std::min(first->find_first_not_of(' '), first->size())));
        first = takeField(text, ':');
        if (!line.seconds || !first) {
            return std::nullopt;
        }
    }
    const auto pid = hexNumber(*first);
    const auto tidField = takeField(text, ':');
    const auto tid = tidField ? hexNumber(*tidField) : std::nullopt;
    const auto kind = takeField(text, ':');
    const auto channel = takeField(text, ':');
    if (!pid || !tid || !kind || !channel) {
        return std::nullopt;
    }
    line.pid = *pid;
    line.tid = *tid;
    line.kind = *kind;
    line.channel = *channel;
    const std::size_t space = text.find(' ');
    line.function = text.substr(0, space);
    line.text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    return line;
}

std::optional<QuotedString> quotedString(std::string_view text) {
    if (!text.starts_with("L\"")) {
        return std::nullopt;
    }
    std::u16string value;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            std::string_view rest = text.substr(i + 1);
            const bool whole = !rest.starts_with("...");
            rest.remove_prefix(whole ? 0 : 3);
            return QuotedString{core::toUTF8(value), whole, rest};
        }
        if (c != '\\' || i + 1 == text.size()) {
            value.push_back(static_cast<unsigned char>(c));
            continue;
        }
        const char escaped = text[++i];
        if (escaped == 'n' || escaped == 'r' || escaped == 't') {
            value.push_back(escaped == 'n' ? u'\n' : escaped == 'r' ? u'\r' : u'\t');
        } else if (escaped == '"' || escaped == '\\') {
            value.push_back(static_cast<char16_t>(escaped));
        } else if (escaped == 'x') {
            // The server's form: as few digits as the code needs, and four
            // when a hexadecimal digit follows.
            std::size_t digits = 0;
            while (digits < 4 && i + 1 + digits < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 1 + digits]))) {
                ++digits;
            }
            const auto code = digits > 0 ? hexNumber(text.substr(i + 1, digits)) : std::nullopt;
            if (!code) {
                return std::nullopt;
            }
            value.push_back(static_cast<char16_t>(*code));
            i += digits;
        } else if (const auto code =
                       i + 4 <= text.size() ? hexNumber(text.substr(i, 4)) : std::nullopt) {
            value.push_back(static_cast<char16_t>(*code));
            i += 3;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::vector<ProcessStart> processStarts(std::string_view trace, unsigned long pid) {
    std::vector<ProcessStart> starts;
    // The call being made, by thread: a start that succeeds is traced again,
    // on the same thread, before that thread's next call.
    std::vector<std::pair<unsigned long, std::size_t>> pending;
    forEachLineOf(trace, pid, [&](const Line& line) {
        if (!isProcessCall(line, "CreateProcessInternalW")) {
            return true;
        }
        std::string_view text = line.text;
        if (text.starts_with("started process pid ")) {
            text.remove_prefix(std::string_view("started process pid ").size());
            for (auto it = pending.begin(); it != pending.end(); ++it) {
                if (it->first == line.tid) {
                    starts[it->second].startedPid = hexNumber(text.substr(0, text.find(' ')));
                    pending.erase(it);
                    break;
                }
            }
            return true;
        }
        // "app <string or (null)> cmdline <string or (null)>"
        if (!text.starts_with("app ")) {
            return true;
        }
        text.remove_prefix(4);
        ProcessStart start;
        if (const auto application = quotedString(text)) {
            start.application = application->value;
            text = application->rest;
        } else if (text.starts_with("(null)")) {
            text.remove_prefix(6);
        } else {
            return true;
        }
        if (!text.starts_with(" cmdline ")) {
            return true;
        }
        text.remove_prefix(9);
        if (const auto commandLine = quotedString(text)) {
            start.commandLine = commandLine->value;
            start.commandLineWhole = commandLine->whole;
        }
        std::erase_if(pending, [&](const auto& entry) { return entry.first == line.tid; });
        pending.emplace_back(line.tid, starts.size());
        starts.push_back(std::move(start));
        return true;
    });
    return starts;
}

std::vector<std::string> loadedDlls(std::string_view trace, unsigned long pid) {
    std::vector<std::string> dlls;
    forEachLineOf(trace, pid, [&](const Line& line) {
        std::string_view text = line.text;
        if (line.channel != "loaddll" || !text.starts_with("Loaded ")) {
            return true;
        }
        text.remove_prefix(7);
        if (const auto path = quotedString(text)) {
            std::string name =
                core::asciiLower(path->value.substr(path->value.find_last_of('\\') + 1));
            if (!name.ends_with(".exe")) {
                dlls.push_back(std::move(name));
            }
        }
        return true;
    });
    return dlls;
}

std::vector<std::string> fileProbes(std::string_view trace, unsigned long pid) {
    std::vector<std::string> probes;
    forEachLineOf(trace, pid, [&](const Line& line) {
        if (isProcessCall(line, "NtCreateUserProcess")) {
            return false;
        }
        if (line.channel != "file" || line.function != "NtCreateFile") {
            return true;
        }
        const std::size_t at = line.text.find(" name=L\"");
        const auto name =
            at == std::string_view::npos ? std::nullopt : quotedString(line.text.substr(at + 6));
        if (name && !endsWithIgnoringCase(name->value, ".dll") &&
            !endsWithIgnoringCase(name->value, ".manifest")) {
            // Paths reach NtCreateFile in NT form, \??\C:\...
            std::string path = name->value;
            if (path.starts_with("\\??\\")) {
                path.erase(0, 4);
            }
            probes.push_back(std::move(path));
        }
        return true;
    });
    return probes;
}

std::optional<double> secondsToFirstStart(std::string_view trace, unsigned long pid,
                                          std::string_view text) {
    std::optional<double> first, start;
    forEachLineOf(trace, pid, [&](const Line& line) {
        if (!first && line.text.find(text) != std::string_view::npos) {
            first = line.seconds;
        } else if (first && isProcessCall(line, "CreateProcessInternalW")) {
            start = line.seconds;
            return false;
        }
        return true;
    });
    if (!first || !start) {
        return std::nullopt;
    }
    return *start - *first;
}

} // namespace wine_trace
