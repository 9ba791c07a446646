// Reads the Wine server's own trace (the wineserver run with
// WINEDEBUG=+server), which shows each request a program makes of it with
// its arguments: here, the files a run opened or made, the security
// descriptors it gave them, and the processes it started. Where Wine does
// not keep what a program asks for (it keeps no access-control list a
// program sets), this is how a test sees what was asked.
//
// Portable: the tests under Wine run a reporter of it, and the unit tests
// read it natively.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wine_trace {

// One request, in the order the server received them.
struct ServerRequest {
    enum class Kind {
        Open,         // create_file: opens or makes a file or folder
        OpenKey,      // create_key: opens or makes a registry key
        SetSecurity,  // set_security_object: gives an open one a descriptor
        StartProcess, // new_process: starts a program
    };
    Kind kind = Kind::Open;
    unsigned long thread = 0;
    // As the program named it ("C:\Games\x"), without the "\??\" that
    // Windows puts in front; for OpenKey, the key's name below the key it
    // was opened in ("Software\TarselOduvan"); for SetSecurity, the path
    // of the handle's Open or OpenKey on the same thread, or "" when the
    // trace does not show it; for StartProcess, the program's.
    std::string path;
    std::string commandLine;               // StartProcess: the program's command line
    unsigned long access = 0;              // Open: the access asked for
    unsigned long disposition = 0;         // Open: FILE_OPEN (1), FILE_CREATE (2)...
    unsigned long securityInformation = 0; // SetSecurity: what it sets
    // The descriptor given, in the security descriptor string format
    // (SDDL), as Windows writes one; none when the request had none.
    std::optional<std::string> descriptor;
};
std::vector<ServerRequest> serverRequests(std::string_view serverTrace);

// A security descriptor as the server trace shows one,
// "{control=...,owner=...,group=...,sacl={...},dacl={...}}", in SDDL: the
// owner, the group and the DACL with its flags (P, AR, AI) and its entries,
// rights as FA or in hexadecimal and well-known accounts by their
// two-letter names, as ConvertSecurityDescriptorToStringSecurityDescriptorW
// writes them. None for text it cannot read.
std::optional<std::string> sddlOfDump(std::string_view dump);

} // namespace wine_trace
