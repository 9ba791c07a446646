/*
 * Turns the text of a Wine debug trace into answers about a run: processes started, DLLs loaded,
 * paths probed, time taken, files renamed. Most queries walk the trace line by line, read each
 * line's header with parseLine, and filter on process, channel and function; quotedString then
 * decodes the strings in what follows. renames reads a different line form, the relay trace, and
 * pairs a thread's call with its return to learn whether it succeeded. Lines that do not parse are
 * skipped. No state outlasts a query, but Line, RelayLine and the `rest` of a QuotedString are
 * views into the caller's text, which must outlive them.
 */
#include "tools/wine/wine_trace.hpp"

#include "core/text.hpp"
#include "core/utf.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>

namespace wine_trace {

namespace {

// Takes the text up to the next `separator` off the front of `text`.
std::optional<std::string_view> takeField(std::string_view& text, char separator) {
    // Without a separator the text is left untouched. Otherwise the separator goes too:
    // "0020:0024:x" gives "0020" and leaves "0024:x".
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view field = text.substr(0, at);
    text.remove_prefix(at + 1);
    return field;
}

// The whole text must be hexadecimal digits: a prefix, a blank, a trailing character or a value
// too large for unsigned long gives none. "0020" is 32, while "0x20" stops at the x and is
// refused.
std::optional<unsigned long> hexNumber(std::string_view text) {
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// As strict as hexNumber: from_chars does not skip leading blanks, so the caller strips Wine's
// padding first.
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
    // A visitor that returns false ends the walk. A last line without a line break is still
    // visited.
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

// The kind is checked as well, so a warning or error from the same function does not pass for a
// traced call.
bool isProcessCall(const Line& line, std::string_view function) {
    return line.kind == "trace" && line.channel == "process" && line.function == function;
}

// Only `text` is lowered here; the ending must already be in lower case to match.
bool endsWithIgnoringCase(std::string_view text, std::string_view lowerEnding) {
    return core::asciiLower(text).ends_with(lowerEnding);
}

} // namespace

// "  3.250:0020:0024:trace:process:Name rest" gives 3.25 seconds, pid 32, tid 36, function "Name"
// and text "rest". Without a dot in the first field, that field is taken as the process id.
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
    // The fields are taken one after the other and checked together: a missing separator leaves an
    // empty optional, which refuses the line here.
    if (!pid || !tid || !kind || !channel) {
        return std::nullopt;
    }
    line.pid = *pid;
    line.tid = *tid;
    line.kind = *kind;
    line.channel = *channel;
    // A line with nothing after the function name has no space: the whole remainder becomes the
    // function and the text stays empty.
    const std::size_t space = text.find(' ');
    line.function = text.substr(0, space);
    line.text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    return line;
}

// Gives none unless the text begins with L", every escape can be read and the closing quote is
// found.
std::optional<QuotedString> quotedString(std::string_view text) {
    if (!text.starts_with("L\"")) {
        return std::nullopt;
    }
    // Collected as UTF-16 and converted once, at the closing quote, so that two escapes forming a
    // surrogate pair are converted together.
    std::u16string value;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // The mark of a cut string stands after the quote and is dropped from the rest:
            // L"ab"... cmdline gives "ab", not whole, and " cmdline".
            std::string_view rest = text.substr(i + 1);
            const bool whole = !rest.starts_with("...");
            rest.remove_prefix(whole ? 0 : 3);
            return QuotedString{core::toUTF8(value), whole, rest};
        }
        if (c != '\\' || i + 1 == text.size()) {
            value.push_back(static_cast<unsigned char>(c));
            continue;
        }
        // The letters n, r, t and x are not hexadecimal digits, so these escapes cannot be
        // confused with the four-digit form tried last.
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
            // An \x with no digit after it makes the whole string unreadable.
            const auto code = digits > 0 ? hexNumber(text.substr(i + 1, digits)) : std::nullopt;
            if (!code) {
                return std::nullopt;
            }
            value.push_back(static_cast<char16_t>(*code));
            // The index stands on the x; moving it by the digits puts it on the last one, and the
            // loop's own step goes past it.
            i += digits;
        } else if (const auto code =
                       i + 4 <= text.size() ? hexNumber(text.substr(i, 4)) : std::nullopt) {
            value.push_back(static_cast<char16_t>(*code));
            // The index is already on the first of the four digits, and the loop adds the last
            // step: \00e9 becomes the one character U+00E9.
            i += 3;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Any line with a readable header counts, whatever its channel. The search through `pids` keeps
// the order of first appearance.
std::vector<unsigned long> processes(std::string_view trace) {
    std::vector<unsigned long> pids;
    while (!trace.empty()) {
        const std::size_t end = trace.find('\n');
        const auto line = parseLine(trace.substr(0, end));
        trace.remove_prefix(end == std::string_view::npos ? trace.size() : end + 1);
        if (line && std::find(pids.begin(), pids.end(), line->pid) == pids.end()) {
            pids.push_back(line->pid);
        }
    }
    return pids;
}

std::vector<ProcessStart> processStarts(std::string_view trace, unsigned long pid) {
    std::vector<ProcessStart> starts;
    // The call being made, by thread: a start that succeeds is traced again,
    // on the same thread, before that thread's next call.
    std::vector<std::pair<unsigned long, std::size_t>> pending;
    // Starts are recorded in the order the calls began. `pending` holds indexes into `starts`, not
    // pointers, because the vector may move its elements as it grows.
    forEachLineOf(trace, pid, [&](const Line& line) {
        if (!isProcessCall(line, "CreateProcessInternalW")) {
            return true;
        }
        std::string_view text = line.text;
        if (text.starts_with("started process pid ")) {
            text.remove_prefix(std::string_view("started process pid ").size());
            for (auto it = pending.begin(); it != pending.end(); ++it) {
                if (it->first == line.tid) {
                    // The id is hexadecimal and ends at the next space: "0024 tid 0028" gives 36.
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
            // An application that is neither a readable string nor (null) makes the call's line
            // unusable, and it is not recorded.
            return true;
        }
        if (!text.starts_with(" cmdline ")) {
            return true;
        }
        text.remove_prefix(9);
        // A command line that is (null) or cannot be read stays empty, and the start is still
        // recorded.
        if (const auto commandLine = quotedString(text)) {
            start.commandLine = commandLine->value;
            start.commandLineWhole = commandLine->whole;
        }
        // A call of this thread still pending here was not traced as started, so it keeps no
        // process id. Dropping it leaves one entry per thread, and the next success line goes to
        // the newer call.
        std::erase_if(pending, [&](const auto& entry) { return entry.first == line.tid; });
        // The size is taken before the push below, so it is the index the new start will have.
        pending.emplace_back(line.tid, starts.size());
        starts.push_back(std::move(start));
        return true;
    });
    return starts;
}

// A DLL traced as loaded twice is listed twice. The program's own image is left out through its
// .exe ending.
std::vector<std::string> loadedDlls(std::string_view trace, unsigned long pid) {
    std::vector<std::string> dlls;
    forEachLineOf(trace, pid, [&](const Line& line) {
        std::string_view text = line.text;
        if (line.channel != "loaddll" || !text.starts_with("Loaded ")) {
            return true;
        }
        text.remove_prefix(7);
        if (const auto path = quotedString(text)) {
            // A name without a backslash is kept whole, since npos + 1 wraps to 0.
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
        // The walk ends at the first process creation, even one that goes on to fail.
        if (isProcessCall(line, "NtCreateUserProcess")) {
            return false;
        }
        if (line.channel != "file" || line.function != "NtCreateFile") {
            return true;
        }
        const std::size_t at = line.text.find(" name=L\"");
        // The offset 6 skips " name=" and leaves the L" that quotedString expects.
        const auto name =
            at == std::string_view::npos ? std::nullopt : quotedString(line.text.substr(at + 6));
        if (name && !endsWithIgnoringCase(name->value, ".dll") &&
            !endsWithIgnoringCase(name->value, ".manifest")) {
            // Paths reach NtCreateFile in NT form, \??\C:\...
            std::string path = name->value;
            if (path.starts_with("\\??\\")) {
                path.erase(0, 4);
            }
            // The result of the open is not looked at, so missing files are listed too, and a path
            // asked for twice appears twice.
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
        // Starts before the first mention of `text` are passed over, and the mentioning line
        // cannot itself be the start. With lines at 1.250 and 1.750 the answer is 0.5. A line
        // without a timestamp leaves `first` empty, so the result is none.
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

namespace {

// One call the relay trace shows: "pid:tid:Call KERNEL32.Name(args) ret=..."
// and, when it returns, "pid:tid:Ret  KERNEL32.Name() retval=value ...".
struct RelayLine {
    std::string_view thread; // "pid:tid"
    bool call = false;
    std::string_view function;
    std::string_view arguments; // a call's, between its parentheses
    std::string_view value;     // a return's
};

// The line must begin with the process id: with a timestamp in front, the text after the second
// colon would start with the thread id and match neither form.
std::optional<RelayLine> relayLine(std::string_view line) {
    const std::size_t pid = line.find(':');
    const std::size_t tid = pid == std::string_view::npos ? pid : line.find(':', pid + 1);
    if (tid == std::string_view::npos) {
        return std::nullopt;
    }
    RelayLine relay;
    relay.thread = line.substr(0, tid);
    std::string_view rest = line.substr(tid + 1);
    if (rest.starts_with("Call KERNEL32.")) {
        relay.call = true;
        rest.remove_prefix(14);
    } else if (rest.starts_with("Ret  KERNEL32.")) {
        rest.remove_prefix(14);
    } else {
        return std::nullopt;
    }
    const std::size_t open = rest.find('(');
    // A call is searched from its end, because a string argument may itself contain ") ret=".
    const std::size_t close = relay.call ? rest.rfind(") ret=") : rest.find(") retval=");
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return std::nullopt;
    }
    relay.function = rest.substr(0, open);
    relay.arguments = rest.substr(open + 1, close - open - 1);
    if (!relay.call) {
        const std::size_t value = rest.find("retval=");
        if (value == std::string_view::npos) {
            return std::nullopt;
        }
        // The value ends at the next space: "retval=00000058 ret=..." gives "00000058".
        relay.value = rest.substr(value + 7);
        relay.value = relay.value.substr(0, relay.value.find(' '));
    }
    return relay;
}

// The strings among a call's arguments ("00c9c710 L\"C:\\x\",40000000,..."),
// and its other arguments, in order: a string's place holds "".
std::vector<std::string> relayArguments(std::string_view arguments,
                                        std::vector<std::string>& strings) {
    std::vector<std::string> plain;
    while (!arguments.empty()) {
        const std::size_t quote = arguments.find("L\"");
        const std::size_t comma = arguments.find(',');
        // A quote before the first comma means the current argument carries a string; the pointer
        // printed before it is dropped. As quotedString finds the end, commas inside the string do
        // not split it: 00c9c710 L"C:\\a,b",40000000 gives the string C:\a,b and the arguments ""
        // and "40000000".
        if (quote != std::string_view::npos && (comma == std::string_view::npos || quote < comma)) {
            const auto quoted = quotedString(arguments.substr(quote));
            if (!quoted) {
                // The end of an unreadable string is unknown, so the arguments from there on are
                // left out.
                break;
            }
            strings.push_back(quoted->value);
            plain.emplace_back();
            arguments = quoted->rest;
        } else {
            plain.emplace_back(arguments.substr(0, comma));
            if (comma == std::string_view::npos) {
                break;
            }
            arguments.remove_prefix(comma);
        }
        if (arguments.starts_with(',')) {
            arguments.remove_prefix(1);
        }
    }
    return plain;
}

// Bytes outside A to Z, those of multi-byte UTF-8 characters among them, stay as they are.
std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

} // namespace

// Calls take effect at their return line, when the outcome is known, so the trace's order of
// returns decides the order of events between threads.
std::vector<Rename> renames(std::string_view trace) {
    std::vector<Rename> found;
    // Each thread's call that has not returned yet.
    std::map<std::string, RelayLine> pending;
    std::map<std::string, std::vector<std::string>> pendingStrings;
    // What each handle of each process names; whether each file (by its
    // path, in lower case) was flushed since it was last opened to write.
    std::map<std::string, std::string> handles;
    // A path with no entry reads as false, so a file whose flush was not seen is reported as not
    // flushed.
    std::map<std::string, bool> clean;
    while (!trace.empty()) {
        const std::size_t end = trace.find('\n');
        const std::string_view text = trace.substr(0, end);
        trace.remove_prefix(end == std::string_view::npos ? trace.size() : end + 1);
        const auto line = relayLine(text);
        if (!line) {
            continue;
        }
        const std::string thread(line->thread);
        const std::string process(line->thread.substr(0, line->thread.find(':')));
        if (line->call) {
            // relayArguments appends, so the strings of the thread's previous call must go first.
            pendingStrings[thread].clear();
            relayArguments(line->arguments, pendingStrings[thread]);
            pending[thread] = *line;
            continue;
        }
        const auto call = pending.find(thread);
        // A return with no matching call, as when the trace begins in the middle of one, is
        // ignored.
        if (call == pending.end() || call->second.function != line->function) {
            continue;
        }
        std::vector<std::string> strings = pendingStrings[thread];
        std::vector<std::string> none;
        // The strings were kept when the call was read; this pass is for the plain arguments,
        // whose positions match the call's parameters.
        const auto arguments = relayArguments(call->second.arguments, none);
        const bool succeeded = line->value != "00000000" && line->value != "ffffffffffffffff";
        if (line->function == "CreateFileW" && succeeded && strings.size() == 1 &&
            arguments.size() > 1) {
            const std::string path = lowerAscii(strings[0]);
            // Handle values are local to a process, hence a key such as "0020:00000058".
            handles[process + ":" + std::string(line->value)] = path;
            // Opened to write (GENERIC_WRITE, or GENERIC_ALL): not flushed
            // since.
            const unsigned long access = std::strtoul(arguments[1].c_str(), nullptr, 16);
            // An access of 40000000 or c0000000 meets the mask; 80000000, reading alone, does not,
            // and leaves an earlier flush standing.
            if ((access & 0x50000000UL) != 0) {
                clean[path] = false;
            }
        } else if (line->function == "FlushFileBuffers" && succeeded && !arguments.empty()) {
            const auto handle = handles.find(process + ":" + arguments[0]);
            if (handle != handles.end()) {
                // The mark belongs to the path, not the handle, so a flush through any known
                // handle to the file counts.
                clean[handle->second] = true;
            }
        } else if (line->function == "CloseHandle" && !arguments.empty()) {
            // The system may give the same value to another file later. The path's flush mark
            // stays, so that flush, close, rename is reported as flushed.
            handles.erase(process + ":" + arguments[0]);
        } else if (line->function == "MoveFileExW" && succeeded && strings.size() == 2) {
            Rename rename{strings[0], strings[1], clean[lowerAscii(strings[0])]};
            // The mark follows the file to its new name and leaves the old one. After a flushed
            // a.tmp becomes a.txt, a new a.tmp does not inherit the flush, and renaming a.txt
            // again still reports it.
            clean[lowerAscii(strings[1])] = rename.flushed;
            clean.erase(lowerAscii(strings[0]));
            found.push_back(std::move(rename));
        }
        pending.erase(call);
    }
    return found;
}

} // namespace wine_trace
