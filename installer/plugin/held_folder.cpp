#include "installer/plugin/held_folder.hpp"

#include <cstddef>

namespace plugin {

namespace {

// Not in mingw-w64's headers.
constexpr DWORD kReparsePointEncountered = 4395;

} // namespace

win::UniqueFileHandle holdFolderAt(const std::wstring& path, DWORD& error) {
    // DELETE, so that the folder can be removed through the handle.
    win::UniqueFileHandle folder(
        CreateFileW(path.c_str(), DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!folder || !GetFileInformationByHandle(folder.get(), &info)) {
        error = GetLastError();
        return {};
    }
    // Wine opens what a Unix symbolic link points to, whatever the flags
    // say, yet names the link itself a reparse point: both are asked.
    const DWORD named = GetFileAttributesW(path.c_str());
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        (named != INVALID_FILE_ATTRIBUTES && (named & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
        error = kReparsePointEncountered;
        return {};
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = ERROR_DIRECTORY;
        return {};
    }
    error = ERROR_SUCCESS;
    return folder;
}

// Read through the handle: FindFirstFileW would open the folder again, by
// its path, which Wine refuses while it is held.
DWORD listHeldFolder(HANDLE folder, std::vector<FolderEntry>& entries) {
    entries.clear();
    // Room for a few hundred entries at a time; each is 8-byte aligned.
    alignas(8) std::byte buffer[64 * 1024];
    FILE_INFO_BY_HANDLE_CLASS which = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder, which, buffer, sizeof buffer)) {
        which = FileIdBothDirectoryInfo;
        for (std::size_t offset = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + offset);
            std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                entries.push_back({std::move(name), entry->FileAttributes});
            }
            if (entry->NextEntryOffset == 0) {
                break;
            }
            offset += entry->NextEntryOffset;
        }
    }
    const DWORD error = GetLastError();
    return error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : error;
}

DWORD markForRemoval(HANDLE opened) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(opened, FileDispositionInfo, &disposition, sizeof disposition)
               ? ERROR_SUCCESS
               : GetLastError();
}

} // namespace plugin
