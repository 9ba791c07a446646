// Prints the files a run renamed with MoveFileExW, as Wine's relay trace
// shows them (tools/wine/wine_trace.hpp, renames), one a line, for the
// tests' scripts to read:
//
//   relay_renames <relay trace>
//
//   rename <from> -> <to> flushed|not-flushed
//
// "flushed": a handle to the file had been flushed with FlushFileBuffers
// since it was last opened for writing.

#include "tools/wine/wine_trace.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: relay_renames <relay trace>\n", stderr);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "relay_renames: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream trace;
    trace << file.rdbuf();
    for (const auto& rename : wine_trace::renames(trace.str())) {
        std::printf("rename %s -> %s %s\n", rename.from.c_str(), rename.to.c_str(),
                    rename.flushed ? "flushed" : "not-flushed");
    }
    return 0;
}
