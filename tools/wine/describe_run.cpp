// Tells a person what one run of the launcher did, from the records that
// run_launcher and the recording stand-in wrote, and from Wine's process
// trace of the run (WINEDEBUG=+pid,+process).
//
//   describe_run <result file> <stand-in records> <Wine trace>
//
// Prints, in UTF-8: each start the launcher tried that failed, as the trace
// shows it; the program it started, with its exact command line (the
// stand-in's record when it was the one started, else the trace's) and the
// arguments it splits into; every notice box, caption and text; the profile
// folder, and whether this run made it; and the exit status. Ends with the
// launcher's exit status, 124 when it did not end in time, or 125 when it
// could not be started.

#include "core/command_line.hpp"
#include "tools/wine/record.hpp"
#include "tools/wine/windows_io.hpp"
#include "tools/wine/wine_trace.hpp"

#include <fcntl.h>
#include <io.h>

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
    bool lineWhole = true;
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

Start tracedStart(const wine_trace::ProcessStart& traced) {
    return {"as Wine's process trace shows it", traced.application.value_or(""), traced.commandLine,
            traced.commandLineWhole};
}

std::string programOf(const Start& start) {
    const auto elements = core::splitCommandLine(start.line);
    return !start.program.empty() ? start.program : (elements.empty() ? "" : elements.front());
}

void describeFailure(const Start& start) {
    print("Tarsel-PC.exe tried to start " + programOf(start) + ", which failed:\n");
    print("    " + start.line + (start.lineWhole ? "\n" : " (cut short by Wine's trace)\n"));
}

void describeStart(const Start& start) {
    print("Tarsel-PC.exe started " + programOf(start) + "\n");
    print("  command line, " + start.source + ":\n    " + start.line + "\n");
    if (!start.lineWhole) {
        print("    (Wine's trace shows only its beginning)\n");
    }
    print("  arguments, as the program splits them:\n");
    const auto elements = core::splitCommandLine(start.line);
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

struct Result {
    std::optional<unsigned long> processId;
    std::optional<int> exitStatus;
    bool timedOut = false;
    std::string error, profile, profileBefore, profileAfter;
    std::vector<Box> boxes;
};

Result readResult(const std::wstring& path) {
    Result result;
    for (const auto& [name, value] : record::parse(helper::readAll(path))) {
        if (name == "pid") {
            result.processId = std::stoul(value);
        } else if (name == "exit") {
            result.exitStatus = std::stoi(value);
        } else if (name == "timeout") {
            result.timedOut = true;
        } else if (name == "box-caption") {
            result.boxes.push_back({value});
        } else if (name == "box-text" && !result.boxes.empty()) {
            result.boxes.back().text = value;
        } else if (name == "box-closed" && !result.boxes.empty()) {
            result.boxes.back().closedHere = true;
        } else if (name == "error") {
            result.error = value;
        } else if (name == "profile") {
            result.profile = value;
        } else if (name == "profile-existed") {
            result.profileBefore = value;
        } else if (name == "profile-after") {
            result.profileAfter = value;
        }
    }
    return result;
}

std::string profileNote(const Result& result) {
    if (result.profileAfter != "yes") {
        return "it was not made";
    }
    return result.profileBefore == "yes" ? "it was there before this run" : "made by this run";
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        return 125;
    }
    // Lines end in \n alone, as the terminal and the tests expect them.
    _setmode(_fileno(stdout), _O_BINARY);
    const Result result = readResult(argv[1]);
    if (!result.processId) {
        print("The launcher could not be started" +
              (result.error.empty() ? "" : ": " + result.error) + ".\n");
        return 125;
    }

    // The launcher stops at the first start that succeeds: every failed one
    // came before it.
    const auto traced = wine_trace::processStarts(helper::readAll(argv[3]), *result.processId);
    const auto recorded = recordedStarts(argv[2]);
    bool startedAny = !recorded.empty();
    for (const auto& start : traced) {
        if (!start.startedPid) {
            describeFailure(tracedStart(start));
        } else if (recorded.empty()) {
            describeStart(tracedStart(start));
            startedAny = true;
        }
    }
    for (const auto& start : recorded) {
        describeStart(start);
    }
    if (!startedAny) {
        print("Tarsel-PC.exe started no program.\n");
    }
    for (const auto& box : result.boxes) {
        describeBox(box);
    }
    print("Profile folder: " + result.profile + " (" + profileNote(result) + ")\n");

    if (result.timedOut) {
        return 124;
    }
    print("Tarsel-PC.exe ended with status " + std::to_string(result.exitStatus.value_or(-1)) +
          ".\n");
    return result.exitStatus.value_or(125);
}
