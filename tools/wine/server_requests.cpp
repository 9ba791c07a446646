// Prints what the Wine server's trace (WINEDEBUG=+server) shows a run
// asked of it, one request a line, for the tests' scripts to read:
//
//   server_requests <server trace>
//
//   open <access> <disposition> <path>[ sd <SDDL>]
//   open-key <name>
//   set-security <information> <path> <SDDL>
//   start <program> <command line>
//
// access and information in hexadecimal, the disposition in decimal
// (1: open, 2: create, 3: open or create, 5: overwrite or create).

#include "tools/wine/server_trace.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: server_requests <server trace>\n", stderr);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "server_requests: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream trace;
    trace << file.rdbuf();
    using Kind = wine_trace::ServerRequest::Kind;
    for (const auto& request : wine_trace::serverRequests(trace.str())) {
        switch (request.kind) {
        case Kind::Open:
            std::printf("open %lx %lu %s", request.access, request.disposition,
                        request.path.c_str());
            if (request.descriptor) {
                std::printf(" sd %s", request.descriptor->c_str());
            }
            break;
        case Kind::OpenKey:
            std::printf("open-key %s", request.path.c_str());
            break;
        case Kind::SetSecurity:
            std::printf("set-security %lx %s %s", request.securityInformation, request.path.c_str(),
                        request.descriptor.value_or("?").c_str());
            break;
        case Kind::StartProcess:
            std::printf("start %s %s", request.path.c_str(), request.commandLine.c_str());
            break;
        }
        std::putchar('\n');
    }
    return 0;
}
