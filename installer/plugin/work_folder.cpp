#include "installer/plugin/work_folder.hpp"

#include "installer/engine/paths.hpp"
#include "installer/plugin/held_folder.hpp"
#include "installer/plugin/system.hpp"

#include <windows.h>

#include <vector>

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

namespace {

// Empties and removes one earlier run's work folder, held all the while so
// that no program can swap it for a link to another folder meanwhile.
void removeWorkFolder(const std::wstring& folder) {
    DWORD error = ERROR_SUCCESS;
    const win::UniqueFileHandle held = holdFolderAt(folder, error);
    // A plug-in another run has loaded cannot be deleted: that run is
    // alive, and its folder (the wizard's pictures, say) stays whole.
    if (!held || !DeleteFileW((folder + L"\\TarselSetup.dll").c_str())) {
        return;
    }
    // Flat, as NSIS makes it: only its files go, then the folder, which
    // stays when anything else is in it.
    std::vector<FolderEntry> entries;
    listHeldFolder(held.get(), entries);
    for (const FolderEntry& entry : entries) {
        if ((entry.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
            DeleteFileW((folder + L"\\" + entry.name).c_str());
        }
    }
    markForRemoval(held.get());
}

} // namespace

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
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
            !samePath(utf8(folder), utf8(own))) {
            removeWorkFolder(folder);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace plugin
