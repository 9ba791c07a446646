// Reads Wine's trace of a run for the processes a report names, and writes
// what each did as records, on standard output:
//
//   trace_report <report file> <Wine trace>
//
// The report holds "pid <name>" records (the benchmark's measurer writes
// them); the trace was taken with WINEDEBUG=+timestamp,+pid,+loaddll,+file,
// +process. For each named process: "dlls <name>", the DLLs it loaded in
// order, separated by spaces; "probe <name>", once for each path it opened
// or asked about before it first created a process; "own-work-ms <name>",
// the milliseconds from its first look for server.txt to its first
// CreateProcessW, when the trace shows both.

#include "tools/wine/record.hpp"
#include "tools/wine/windows_io.hpp"
#include "tools/wine/wine_trace.hpp"

#include <fcntl.h>
#include <io.h>

#include <cmath>
#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        return 100;
    }
    const std::string trace = helper::readAll(argv[2]);
    std::string out;
    for (const auto& [field, value] : record::parse(helper::readAll(argv[1]))) {
        if (!field.starts_with("pid ")) {
            continue;
        }
        const std::string name = field.substr(4);
        const unsigned long pid = std::stoul(value);
        std::string dlls;
        for (const std::string& dll : wine_trace::loadedDlls(trace, pid)) {
            dlls += (dlls.empty() ? "" : " ") + dll;
        }
        record::append(out, "dlls " + name, dlls);
        for (const std::string& probe : wine_trace::fileProbes(trace, pid)) {
            record::append(out, "probe " + name, probe);
        }
        if (const auto seconds = wine_trace::secondsToFirstStart(trace, pid, "server.txt")) {
            record::append(out, "own-work-ms " + name,
                           std::to_string(std::lround(*seconds * 1000)));
        }
    }
    // The records' byte counts hold only with no \n turned into \r\n.
    _setmode(_fileno(stdout), _O_BINARY);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
