// Shortcuts (.lnk files), through the shell's own IShellLinkW.
#pragma once

#include <windows.h>

#include <string>

namespace plugin {

// The program a shortcut opens, from the link's item list, which is what
// the shell starts (GetPath answers from the link's ANSI copy of the path on
// some systems, which cannot hold every user's name); "" when it cannot be
// read.
std::string shortcutTarget(const std::wstring& path);

// Writes a shortcut to `program` as the file `path`: the program's folder
// is its working folder and its first icon the shortcut's. Windows' error
// code.
DWORD writeShortcutFile(const std::wstring& path, const std::wstring& program);

} // namespace plugin
