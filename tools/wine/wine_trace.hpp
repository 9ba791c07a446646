// Reads what Wine's debug channels write to standard error, for one process
// of the run: the programs it started and the ones it failed to start
// (channel "process"), the DLLs it loaded ("loaddll"), the files it opened
// or asked about ("file"), and how long its own steps took ("timestamp").
// Every line must carry its process id: WINEDEBUG=+pid,...
//
// Portable: the run command's describer and the benchmark's reporter read
// traces under Wine, and the unit tests read them natively.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wine_trace {

// One line: "[seconds:]pid:tid:class:channel:function text".
struct Line {
    std::optional<double> seconds; // with +timestamp
    unsigned long pid = 0;
    unsigned long tid = 0;
    std::string_view kind;     // trace, warn, err, fixme
    std::string_view channel;  // process, loaddll, file...
    std::string_view function; // the function that wrote it
    std::string_view text;     // what it wrote after its name
};
std::optional<Line> parseLine(std::string_view line);

// A string as Wine writes one, L"..." with escapes (\n \r \t \" \\ and \XXXX
// for any other character outside printable ASCII; the Wine server writes
// \x and one to four hexadecimal digits instead), at the start of
// `text`: as UTF-8, whether Wine wrote it whole (it cuts a long string
// short and marks that with "..."), and the text after it.
struct QuotedString {
    std::string value;
    bool whole = true;
    std::string_view rest;
};
std::optional<QuotedString> quotedString(std::string_view text);

// The processes that wrote to the trace, each once, in the order of their
// first lines.
std::vector<unsigned long> processes(std::string_view trace);

// One CreateProcessW call of the process: Wine traces the call as it
// begins, and again, with the new process's id, only when it succeeded.
struct ProcessStart {
    std::optional<std::string> application; // none when the call gave none
    std::string commandLine;
    bool commandLineWhole = true;
    std::optional<unsigned long> startedPid; // none when the start failed
};
std::vector<ProcessStart> processStarts(std::string_view trace, unsigned long pid);

// The DLLs the process loaded, by file name in lower case, in load order.
std::vector<std::string> loadedDlls(std::string_view trace, unsigned long pid);

// The paths the process opened or asked about before it first created a
// process, less the DLL loader's own search (.dll and .manifest files).
std::vector<std::string> fileProbes(std::string_view trace, unsigned long pid);

// Seconds from the process's first line that mentions `text` to its first
// CreateProcessW call; none without timestamps or either line.
std::optional<double> secondsToFirstStart(std::string_view trace, unsigned long pid,
                                          std::string_view text);

// A file renamed with MoveFileExW, as Wine's relay trace shows the calls a
// run made of kernel32's CreateFileW, FlushFileBuffers, CloseHandle and
// MoveFileExW (WINEDEBUG=+pid,+relay, with the registry's RelayInclude
// naming those four): from and to as the program named them, and whether,
// since the file was last opened for writing, a handle to it had been
// flushed with FlushFileBuffers. Wine's own trace of the server shows no
// flush of a file on disk: Wine makes it on the Unix side.
struct Rename {
    std::string from;
    std::string to;
    bool flushed = false;
};
std::vector<Rename> renames(std::string_view relayTrace);

} // namespace wine_trace
