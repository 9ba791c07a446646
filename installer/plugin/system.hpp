// What the plug-in asks Windows, as the engine's facts: the uninstall
// entries, the running account and its rights, the folders on the way to
// the install folder with their owners and DACLs, the files there and the
// shortcuts of setup's name. Thin: it converts, calls and maps results.
#pragma once

#include "installer/engine/facts.hpp"
#include "win/handle.hpp"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plugin {

std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view text);

// An open registry key, closed as it goes.
struct KeyTraits {
    using Value = HKEY;
    static Value invalid() { return nullptr; }
    static void close(Value value) { RegCloseKey(value); }
};
using UniqueKey = win::UniqueResource<KeyTraits>;

// The registry root of a scope's uninstall entry, and the entry's key.
HKEY rootOf(setup::Scope scope);
inline constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TarselOduvan";

setup::Entry readEntry(setup::Scope scope);

// The machine as a run of setup or of its uninstaller sees it.
setup::Machine readMachine(bool silent);

// The folders that hold a scope's shortcuts.
std::string startMenuFolder(setup::Scope scope);
std::string desktopFolder(setup::Scope scope);

// What the install folder and the folders on its way hold.
setup::Place readPlace(setup::Scope scope, const std::string& folder);

// The owner of the folder, or of the nearest folder above it that exists;
// nothing when it cannot be read.
std::optional<std::string> ownerOfNearest(const std::string& folder);

// As NTFS compares names: ordinally, without regard to case, a short (8.3)
// name read as its long one.
bool samePath(std::string_view a, std::string_view b);

// The path as the disk spells it (short names long), less a separator at
// its end; unchanged when there is nothing there.
std::string pathOnDisk(std::string_view path);

// An account's name, "DOMAIN\name", from its SID; the SID when it has none.
std::string accountName(std::string_view sid);

// The SHA-256 of a file's bytes in lower-case hex, or "" when it cannot be
// read.
std::string fileSha256(const std::wstring& path);

// The product named in a program's version information, or "".
std::string productOf(const std::wstring& path);

// The file's bytes, when it is at most `largest` bytes long. Windows'
// error code in `error` when it could not be opened or read.
std::optional<std::string> readWholeFile(const std::wstring& path, std::size_t largest,
                                         DWORD* error = nullptr);

// Whether this process may change what every user shares: an administrator
// whose rights are in force, which can create a file in Program Files.
bool hasAdministratorRights();

} // namespace plugin
