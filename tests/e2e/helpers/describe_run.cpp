// Tells a person what one run of the launcher did, from the records that
// run_launcher and the recording stand-in wrote, and from Wine's process
// trace where no stand-in was started.
//
//   describe_run <result file> <stand-in records> <Wine trace>
//
// Prints, in UTF-8: every program the launcher started, with its exact
// command line and the arguments it splits into; every notice box, caption
// and text; the profile folder; and the exit status. Ends with the
// launcher's exit status, 124 when it did not end in time, or 125 when the
// run has no result.

#include "core/browsers.hpp"
#include "core/command_line.hpp"
#include "record.hpp"
#include "windows_io.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

void print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

struct Start {
    std::string source;
    std::string program = {}, line = {};
    bool lineComplete = true;
};

// The stand-in records how it was started, exactly, in its own words.
std::vector<Start> recordedStarts(const std::wstring& path) {
    std::vector<Start> starts;
    Start start{"as the stand-in recorded it"};
    for (const auto& [name, value] : record::parse(helper::readAll(path))) {
        if (name == "program") {
            start.program = value;
        } else if (name == "line") {
            start.line = value;
        } else if (name == "end") {
            starts.push_back(std::exchange(start, Start{start.source}));
        }
    }
    return starts;
}

// Reads one of Wine's quoted trace strings (L"...") at `at`, undoing its
// escapes: \n \r \t \" \\ and \XXXX for any other character outside
// printable ASCII. Wine cuts long strings short and marks that with "...".
std::optional<std::string> traceString(const std::string& line, std::size_t at, bool& complete) {
    if (line.compare(at, 2, "L\"") != 0) {
        return std::nullopt;
    }
    std::u16string text;
    for (std::size_t i = at + 2; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            complete = line.compare(i + 1, 3, "...") != 0;
            return helper::utf8(reinterpret_cast<const wchar_t*>(text.c_str()), text.size());
        }
        if (c != '\\' || i + 1 == line.size()) {
            text.push_back(static_cast<unsigned char>(c));
            continue;
        }
        const char escaped = line[++i];
        if (escaped == 'n' || escaped == 'r' || escaped == 't') {
            text.push_back(escaped == 'n' ? u'\n' : escaped == 'r' ? u'\r' : u'\t');
        } else if (escaped == '"' || escaped == '\\') {
            text.push_back(static_cast<char16_t>(escaped));
        } else if (i + 4 <= line.size()) {
            text.push_back(static_cast<char16_t>(std::stoul(line.substr(i, 4), nullptr, 16)));
            i += 3;
        }
    }
    return std::nullopt;
}

// What the process with this id asked CreateProcessW to start, as Wine's
// "process" trace channel shows it.
std::vector<Start> tracedStarts(const std::wstring& path, unsigned long processId) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%04lx:", processId);
    constexpr std::string_view marker = ":trace:process:CreateProcessInternalW app ";
    constexpr std::string_view commandLineMarker = " cmdline ";
    std::vector<Start> starts;
    const std::string log = helper::readAll(path);
    for (std::size_t begin = 0; begin < log.size();) {
        std::size_t end = log.find('\n', begin);
        end = end == std::string::npos ? log.size() : end;
        const std::string line = log.substr(begin, end - begin);
        begin = end + 1;
        const std::size_t found = line.find(marker);
        const std::size_t cmdline = line.find(commandLineMarker);
        if (!line.starts_with(prefix) || found == std::string::npos ||
            cmdline == std::string::npos) {
            continue;
        }
        Start start{"as Wine's process trace shows it"};
        bool appComplete = true;
        start.program = traceString(line, found + marker.size(), appComplete).value_or("");
        if (auto text = traceString(line, cmdline + commandLineMarker.size(), start.lineComplete)) {
            start.line = *text;
            starts.push_back(start);
        }
    }
    return starts;
}

void describeStart(const Start& start) {
    const auto elements = core::splitCommandLine(start.line);
    const std::string program =
        !start.program.empty() ? start.program : (elements.empty() ? "" : elements.front());
    print("Tarsel-PC.exe started " + program + "\n");
    print("  command line, " + start.source + ":\n    " + start.line + "\n");
    if (!start.lineComplete) {
        print("    (Wine's trace shows only its beginning)\n");
    }
    print("  arguments, as the program splits them:\n");
    for (std::size_t i = 0; i < elements.size(); ++i) {
        print("    [" + std::to_string(i) + "] " + elements[i] + "\n");
    }
}

struct Box {
    std::string caption;
    std::string text = {};
    bool closedHere = false;
};

void describeBox(const Box& box) {
    print("A notice box appeared, captioned \"" + box.caption + "\":\n");
    std::string indented = "    " + box.text;
    for (std::size_t at = indented.find('\n'); at != std::string::npos;
         at = indented.find('\n', at + 1)) {
        indented.insert(at + 1, "    ");
    }
    print(indented + "\n");
    print(box.closedHere ? "  Its OK button was pressed for you.\n" : "");
}

std::string environmentVariable(const wchar_t* name) {
    wchar_t value[32768];
    const DWORD length = GetEnvironmentVariableW(name, value, 32768);
    return length > 0 && length < 32768 ? helper::utf8(value, length) : "";
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        return 125;
    }
    std::optional<unsigned long> processId;
    std::optional<int> exitStatus;
    bool timedOut = false;
    std::string error;
    std::vector<Box> boxes;
    for (const auto& [name, value] : record::parse(helper::readAll(argv[1]))) {
        if (name == "pid") {
            processId = std::stoul(value);
        } else if (name == "exit") {
            exitStatus = std::stoi(value);
        } else if (name == "timeout") {
            timedOut = true;
        } else if (name == "box-caption") {
            boxes.push_back({value});
        } else if (name == "box-text" && !boxes.empty()) {
            boxes.back().text = value;
        } else if (name == "box-closed" && !boxes.empty()) {
            boxes.back().closedHere = true;
        } else if (name == "error") {
            error = value;
        }
    }
    if (!processId) {
        print("The launcher could not be started" + (error.empty() ? "" : ": " + error) + ".\n");
        return 125;
    }

    auto starts = recordedStarts(argv[2]);
    if (starts.empty()) {
        starts = tracedStarts(argv[3], *processId);
    }
    if (starts.empty()) {
        print("Tarsel-PC.exe started no program.\n");
    }
    for (const auto& start : starts) {
        describeStart(start);
    }
    for (const auto& box : boxes) {
        describeBox(box);
    }
    const std::string profile = core::profileFolder(environmentVariable(L"LOCALAPPDATA"));
    const DWORD attributes = GetFileAttributesW(helper::wide(profile).c_str());
    const bool made =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    print("Profile folder: " + profile + (made ? " (it exists)\n" : " (it was not made)\n"));

    if (timedOut) {
        return 124;
    }
    print("Tarsel-PC.exe ended with status " + std::to_string(exitStatus.value_or(-1)) + ".\n");
    return exitStatus.value_or(125);
}
