// Stands in for a browser or for rundll32: records how it was started
// (its own path, current folder, command line, parsed arguments, environment
// and standard handles) in the file named by TARSEL_TEST_RECORDS, then ends.

#include "tools/wine/record.hpp"
#include "tools/wine/windows_io.hpp"

#include <shellapi.h>

namespace {

std::string handleKind(DWORD which) {
    // Either value can mean that there is no handle: null when the process has none for this
    // stream, INVALID_HANDLE_VALUE when the call itself fails. Both give "none" before GetFileType
    // is asked.
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return "none";
    }
    switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR:
        return "char";
    case FILE_TYPE_DISK:
        return "disk";
    case FILE_TYPE_PIPE:
        return "pipe";
    default:
        return "unknown";
    }
}

} // namespace

int main() {
    std::string out;
    wchar_t buffer[32768];
    DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
    record::append(out, "program", helper::utf8(buffer, length));
    length = GetCurrentDirectoryW(32768, buffer);
    record::append(out, "cwd", helper::utf8(buffer, length));
    const wchar_t* line = GetCommandLineW();
    record::append(out, "line", helper::utf8(line));
    int count = 0;
    if (wchar_t** argv = CommandLineToArgvW(line, &count)) {
        for (int i = 0; i < count; ++i) {
            record::append(out, "arg", helper::utf8(argv[i]));
        }
        LocalFree(argv);
    }
    if (wchar_t* block = GetEnvironmentStringsW()) {
        // The block is a run of null-terminated strings closed by an empty one, so a step of the
        // length plus one lands on the next entry or on the final null.
        for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
            record::append(out, "env", helper::utf8(entry));
        }
        FreeEnvironmentStringsW(block);
    }
    record::append(out, "stdin", handleKind(STD_INPUT_HANDLE));
    record::append(out, "stdout", handleKind(STD_OUTPUT_HANDLE));
    record::append(out, "stderr", handleKind(STD_ERROR_HANDLE));
    record::append(out, "end", "");

    length = GetEnvironmentVariableW(L"TARSEL_TEST_RECORDS", buffer, 32768);
    // The length is 0 when the variable is unset or empty, and the size needed when the value does
    // not fit. In those cases nothing is written and the exit code is still 0. The buffer can be
    // reused because its earlier contents are already in `out`.
    if (length > 0 && length < 32768) {
        helper::appendAll(buffer, out);
    }
    return 0;
}
