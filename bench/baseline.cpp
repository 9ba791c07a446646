// The least any launcher can do: one CreateProcessW of a given program with
// a given command line, then exit; what a desktop shortcut to the browser
// costs. The benchmark sets the launcher against it.
//
//   baseline.exe "<program>" <command line of the child, verbatim>

#include <windows.h>

namespace {

// The text after the first element of a command line and the blank after
// it. A program path holds no quote, so the element is either quoted whole
// or ends at the first blank.
const wchar_t* afterFirstElement(const wchar_t* line) {
    if (*line == L'"') {
        ++line;
        while (*line != L'\0' && *line != L'"')
            ++line;
        if (*line == L'"')
            ++line;
    } else {
        while (*line != L'\0' && *line != L' ' && *line != L'\t')
            ++line;
    }
    return *line == L'\0' ? line : line + 1;
}

} // namespace

int wmain() {
    const wchar_t* rest = afterFirstElement(GetCommandLineW());
    // The program, unquoted, then the child's line as it stands.
    wchar_t program[MAX_PATH];
    const wchar_t* line = afterFirstElement(rest);
    const wchar_t* start = *rest == L'"' ? rest + 1 : rest;
    const wchar_t* end = line;
    while (end > start && (end[-1] == L' ' || end[-1] == L'"'))
        --end;
    const auto length = static_cast<size_t>(end - start);
    if (length >= MAX_PATH)
        return 1;
    lstrcpynW(program, start, static_cast<int>(length) + 1);

    wchar_t* childLine = _wcsdup(line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program, childLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return 1;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
