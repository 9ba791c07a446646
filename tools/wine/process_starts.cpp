// Prints who started whom in a run, as Wine's process trace shows it
// (WINEDEBUG=+pid,+process; tools/wine/wine_trace.hpp, processStarts), one
// start a line, for the tests' scripts to read:
//
//   process_starts <Wine trace>
//
//   start <pid> <started pid>|failed <command line>
//
// pids in hexadecimal, as Wine writes them; a command line that Wine cut
// short ends in "...".

#include "tools/wine/wine_trace.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: process_starts <Wine trace>\n", stderr);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "process_starts: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream read;
    read << file.rdbuf();
    const std::string trace = read.str();
    for (const unsigned long pid : wine_trace::processes(trace)) {
        for (const auto& start : wine_trace::processStarts(trace, pid)) {
            std::printf("start %04lx ", pid);
            if (start.startedPid) {
                std::printf("%04lx", *start.startedPid);
            } else {
                std::fputs("failed", stdout);
            }
            std::printf(" %s%s\n", start.commandLine.c_str(), start.commandLineWhole ? "" : "...");
        }
    }
    return 0;
}
