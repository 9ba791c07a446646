#include "installer/plugin/work_folder.hpp"

#include "installer/engine/paths.hpp"
#include "installer/plugin/system.hpp"

#include <windows.h>

namespace plugin {

std::string workFolder() {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&workFolder), &self);
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size())));
    return setup::parentOf(utf8(path));
}

void removeStaleWorkFolders() {
    const std::string ownFolder = workFolder();
    const std::wstring temp = wide(setup::parentOf(ownFolder));
    const std::wstring own = wide(ownFolder);
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((temp + L"\\ns*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring folder = temp + L"\\" + found.cFileName;
        // A plug-in another run has loaded cannot be deleted: that run is
        // alive, and its folder (the wizard's pictures, say) stays whole.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
            samePath(utf8(folder), utf8(own)) ||
            !DeleteFileW((folder + L"\\TarselSetup.dll").c_str())) {
            continue;
        }
        // Flat, as NSIS makes it: only its files go, then the folder,
        // which stays when anything else is in it.
        WIN32_FIND_DATAW inside;
        const HANDLE files = FindFirstFileW((folder + L"\\*").c_str(), &inside);
        if (files != INVALID_HANDLE_VALUE) {
            do {
                if ((inside.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                    DeleteFileW((folder + L"\\" + inside.cFileName).c_str());
                }
            } while (FindNextFileW(files, &inside));
            FindClose(files);
        }
        RemoveDirectoryW(folder.c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace plugin
