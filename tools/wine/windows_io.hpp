// Helpers' shared Win32 bits: UTF conversion and whole-file I/O.
#pragma once

#include "core/utf.hpp"

#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace helper {

inline std::string utf8(const wchar_t* text, std::size_t length) {
    return core::toUTF8({reinterpret_cast<const char16_t*>(text), length});
}
inline std::string utf8(const wchar_t* text) {
    return utf8(text, wcslen(text));
}

inline std::wstring wide(std::string_view text) {
    const std::u16string converted = core::toUTF16(text);
    return {converted.begin(), converted.end()};
}

// CreateProcessW for the tools that start the program under test. Wine
// starts a process in two halves: the parent's call, then the child's own
// start on the Unix side (its loader, its first talk with the Wine server).
// Now and then, on a busy machine, that second half fails before any code of
// the program has run, and the call fails with ERROR_INTERNAL_ERROR, which
// Windows itself does not give for a program that cannot start. Such a start
// is tried again, a few times, and said in `notices`; any other failure is
// returned as it is.
inline BOOL createProcess(const wchar_t* program, std::wstring& commandLine, BOOL inheritHandles,
                          DWORD flags, void* environment, const wchar_t* folder,
                          STARTUPINFOW& startup, PROCESS_INFORMATION& process, std::FILE* notices) {
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessW(program, commandLine.data(), nullptr, nullptr, inheritHandles, flags,
                           environment, folder, &startup, &process)) {
            return TRUE;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == kAttempts) {
            SetLastError(error);
            return FALSE;
        }
        std::fprintf(notices, "Wine failed to start the program (error %lu); starting it again\n",
                     error);
        Sleep(200);
    }
}

inline std::string readAll(const std::wstring& path) {
    std::string content;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return content;
    }
    char chunk[65536];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) {
        content.append(chunk, read);
    }
    CloseHandle(file);
    return content;
}

// Appends in one write, so records from processes that run at once do not mix.
inline void appendAll(const std::wstring& path, const std::string& content) {
    const HANDLE file =
        CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
}

// Brings up the session's desktop, before a program is put in a job. Wine
// starts the desktop's process (explorer.exe /desktop) from the first
// program of a session that needs a window; started by a program in a job,
// it joins the job, and never ends: waiting for the job's processes then
// waits out the time limit, and ending the job ends the desktop, which the
// next program then starts again, in its own job.
inline void startDesktop() {
    GetDesktopWindow();
}

// How many processes of a job object are still running.
inline DWORD activeProcesses(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info,
                                   nullptr))
        return 0;
    return info.ActiveProcesses;
}

} // namespace helper
