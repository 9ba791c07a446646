/*
 * Wraps Windows calls so that callers deal in UTF-8 text, optionals and a small enum rather than
 * wide buffers, handles and error codes. A path or variable name is converted first, and one that
 * cannot be converted gives the same answer as a failed query. Handles and system-allocated blocks
 * sit in owning objects, so early returns release them too. Functions that fetch text of unknown
 * length retry with a larger buffer until the result fits. No state is kept here between calls;
 * silenceErrorDialogs changes settings that belong to the process.
 */
#include "win/system.hpp"

#include "core/path.hpp"
#include "core/utf.hpp"
#include "win/handle.hpp"

#include <windows.h>

// Declared in werapi.h, which mingw-w64 does not ship.
extern "C" HRESULT WINAPI WerGetFlags(HANDLE process, PDWORD flags);
extern "C" HRESULT WINAPI WerSetFlags(DWORD flags);

namespace win {

namespace {

constexpr DWORD kWerFaultReportingNoUI = 0x20;

// The cast works because wchar_t is 16 bits wide on Windows. The pointer borrows from the string,
// which must outlive its use.
const wchar_t* wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

std::u16string_view narrowView(const wchar_t* text, std::size_t length) {
    return {reinterpret_cast<const char16_t*>(text), length};
}

// Opens a path only to ask about it. Backup semantics let folders open too.
UniqueFileHandle openForQuery(std::string_view path, DWORD flags) {
    // A failed conversion returns an empty handle, so callers need one test for both a bad path
    // and a failed open.
    const auto widePath = core::toSystemUTF16(path);
    if (!widePath) {
        return {};
    }
    return UniqueFileHandle(CreateFileW(wide(*widePath), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags,
                                        nullptr));
}

} // namespace

std::string commandLine() {
    const wchar_t* line = GetCommandLineW();
    return core::toUTF8(narrowView(line, wcslen(line)));
}

// GetModuleFileNameW cuts a long path short and returns the buffer size, without saying how much
// room it needs. A length below the size is therefore the only proof of a whole path.
std::optional<std::string> executablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0) {
            return std::nullopt;
        }
        if (length < size) {
            return core::toUTF8(narrowView(buffer.data(), length));
        }
        // Doubling from 260 reaches 66560 characters, the first size past this limit, and a path
        // that does not fit there is given up.
        if (buffer.size() >= 0x10000) {
            return std::nullopt;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string environmentVariable(std::string_view name) {
    const auto wideName = core::toSystemUTF16(name);
    if (!wideName) {
        return {};
    }
    std::wstring buffer(256, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetEnvironmentVariableW(wide(*wideName), buffer.data(), size);
        // Zero means unset, empty or failed; hasEnvironmentVariable tells unset from empty.
        if (length == 0) {
            return {};
        }
        if (length < size) {
            return core::toUTF8(narrowView(buffer.data(), length));
        }
        // A 300-character value returns 301 here, and the next call returns 300, which fits. The
        // loop goes round again if the value has grown in between.
        buffer.resize(length); // length counts the terminating NUL here
    }
}

bool hasEnvironmentVariable(std::string_view name) {
    const auto wideName = core::toSystemUTF16(name);
    if (!wideName) {
        return false;
    }
    wchar_t probe[1];
    // An empty value also returns length 0, and success need not reset the last error, so an old
    // code must be cleared first. The one-character probe is enough because the value itself is
    // not used.
    SetLastError(ERROR_SUCCESS);
    GetEnvironmentVariableW(wide(*wideName), probe, 1);
    return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

std::vector<std::string> environmentEntries() {
    struct BlockTraits {
        using Value = wchar_t*;
        static Value invalid() { return nullptr; }
        static void close(Value value) { FreeEnvironmentStringsW(value); }
    };
    const UniqueResource<BlockTraits> block(GetEnvironmentStringsW());
    std::vector<std::string> entries;
    if (!block) {
        return entries;
    }
    // The block is a run of NUL-terminated strings closed by an empty one. For "A=1" followed by
    // "B=2", each step moves 4 characters: 3 of text and the NUL.
    for (const wchar_t* entry = block.get(); *entry != L'\0';) {
        const std::size_t length = wcslen(entry);
        entries.push_back(core::toUTF8(narrowView(entry, length)));
        entry += length + 1;
    }
    return entries;
}

std::optional<std::string> readFile(std::string_view path) {
    const auto widePath = core::toSystemUTF16(path);
    if (!widePath) {
        return std::nullopt;
    }
    const UniqueFileHandle file(CreateFileW(
        wide(*widePath), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return std::nullopt;
    }
    std::string content;
    char chunk[64 * 1024];
    for (;;) {
        DWORD read = 0;
        // An error partway drops what was read so far, so a caller never takes a partial file for
        // a whole one.
        if (!ReadFile(file.get(), chunk, sizeof chunk, &read, nullptr)) {
            return std::nullopt;
        }
        // A successful read of zero bytes marks the end of the file; an empty file gives empty
        // content, not nullopt.
        if (read == 0) {
            return content;
        }
        content.append(chunk, read);
    }
}

PathKind pathKind(std::string_view path) {
    const UniqueFileHandle file = openForQuery(path, 0);
    BY_HANDLE_FILE_INFORMATION info;
    if (!file || !GetFileInformationByHandle(file.get(), &info)) {
        return PathKind::Unusable;
    }
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
}

std::optional<core::FileID> fileID(std::string_view path) {
    const UniqueFileHandle file = openForQuery(path, FILE_FLAG_OPEN_REPARSE_POINT);
    BY_HANDLE_FILE_INFORMATION info;
    if (!file || !GetFileInformationByHandle(file.get(), &info)) {
        return std::nullopt;
    }
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 2 give 0x100000002.
    return core::FileID{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

void ensureFolder(std::string_view path) {
    if (pathKind(path) == PathKind::Folder) {
        return;
    }
    for (const auto& folder : core::folderChain(path)) {
        if (const auto wideFolder = core::toSystemUTF16(folder)) {
            CreateDirectoryW(wide(*wideFolder), nullptr); // existing parents fail harmlessly
        }
    }
}

void silenceErrorDialogs() {
    // Both settings are read first and added to, so flags already set stay in force.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
                 SEM_NOOPENFILEERRORBOX);
    DWORD flags = 0;
    if (FAILED(WerGetFlags(GetCurrentProcess(), &flags))) {
        flags = 0;
    }
    WerSetFlags(flags | kWerFaultReportingNoUI);
}

std::string systemMessage(unsigned long error) {
    struct LocalMemoryTraits {
        using Value = wchar_t*;
        static Value invalid() { return nullptr; }
        static void close(Value value) { LocalFree(value); }
    };
    wchar_t* allocated = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system stores a new buffer's address through this
    // argument, hence the cast of a pointer to a pointer. Inserts are ignored because no arguments
    // are passed to fill them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&allocated), 0, nullptr);
    const UniqueResource<LocalMemoryTraits> text(allocated);
    if (length == 0 || !text) {
        return "error " + std::to_string(error);
    }
    std::string message = core::toUTF8(narrowView(text.get(), length));
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

void writeStandardError(std::string_view text) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE) {
        return;
    }
    // A write may take only part of the text, so the loop continues from what was written. Pieces
    // of at most 1 MiB keep the size within a DWORD, and stopping at zero bytes written prevents
    // an endless loop.
    while (!text.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1 << 20));
        if (!WriteFile(error, text.data(), chunk, &written, nullptr) || written == 0) {
            return;
        }
        text.remove_prefix(written);
    }
}

} // namespace win
