// Security descriptors: reading a folder's owner and DACL as the engine's
// plain data, and giving the folders setup makes the rights of their scope.
#pragma once

#include "installer/engine/facts.hpp"
#include "win/handle.hpp"

#include <windows.h>

#include <optional>
#include <string>

namespace plugin {

struct LocalMemoryTraits {
    using Value = void*;
    static Value invalid() { return nullptr; }
    static void close(Value value) { LocalFree(value); }
};
using LocalMemory = win::UniqueResource<LocalMemoryTraits>;

// The owner and DACL of a file or folder; Windows' error code when they
// cannot be read.
DWORD readSecurity(const std::wstring& path, setup::FolderSecurity& security);

// A descriptor whose owner is Administrators and whose DACL is left to what
// the folder passes on: for the files of an install for every user.
DWORD administratorsOwn(LocalMemory& descriptor);

// The rights of setup's registry keys for every user: Administrators own
// them, SYSTEM and Administrators have full control, users may read, and
// nothing is inherited from the keys above.
DWORD everyUsersKeyRights(LocalMemory& descriptor);

// The account this process runs as, as a SID.
std::optional<std::string> runningAccount();

// Makes one folder, its parent being there, with the protected rights of
// `scope`'s folders from the start. Windows' error code.
DWORD makeProtectedFolder(const std::wstring& path, setup::Scope scope);

} // namespace plugin
