// A folder held open so that, while it is held, no program can rename it,
// remove it or put a link in its place: opened on the folder itself (a
// link of its name is refused, never followed), not shared for deletion.
// What is in it is read through the handle, and it is removed by it:
// exactly the folder held, whatever its path names by then.
#pragma once

#include "win/handle.hpp"

#include <windows.h>

#include <string>
#include <vector>

namespace plugin {

// The held folder, or none with Windows' error: ERROR_REPARSE_POINT_ENCOUNTERED
// (4395) for a link, ERROR_DIRECTORY (267) for a file.
win::UniqueFileHandle holdFolderAt(const std::wstring& path, DWORD& error);

struct FolderEntry {
    std::wstring name;
    DWORD attributes = 0;
};
// What the held folder holds, "." and ".." left out.
DWORD listHeldFolder(HANDLE folder, std::vector<FolderEntry>& entries);

// Has Windows remove the held folder, while it is empty, as its last
// handle closes.
DWORD markForRemoval(HANDLE opened);

} // namespace plugin
