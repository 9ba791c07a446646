// Other runs of setup and of its uninstaller that a run starts: with
// administrator rights, through Windows' UAC prompt, and the copy of the
// uninstaller that finishes an uninstall run in place.
#pragma once

#include "installer/engine/facts.hpp"

#include <windows.h>

#include <optional>
#include <string>

namespace plugin {

// This process's program.
std::wstring ownProgram();

// The file a module was loaded from.
std::wstring moduleFile(HMODULE module);

// Starts a program with administrator rights and waits for it. Its exit
// status, or nothing when the player declined the prompt or it could not
// be started. Only programs in folders only administrators can change are
// started so: this setup program, which the player started themselves, and
// the installed uninstaller in an all-users install folder.
std::optional<DWORD> runElevated(HWND window, const std::wstring& program,
                                 const std::wstring& arguments);

// Starts what finishes the scope's journal once this run has ended (an
// uninstaller run in place cannot delete its own file): Windows' rundll32,
// running a copy of this plug-in (`plugin`) made as `copy` in the account's
// own temporary folder (%LOCALAPPDATA%\Temp, which no other account may
// write to), with rights for the account's trusted ones only and open to
// nobody else for writing while it runs. It is handed the scope's lock
// when this run holds it (else null), and Windows deletes the copy as the
// last handle to it closes, as rundll32 ends. Whether it started.
bool handOver(HMODULE plugin, setup::Scope scope, const std::wstring& installFolder, HANDLE lock,
              const std::wstring& copy);

// A copy of this plug-in, `from`, as the new file `to`, for the player's
// trusted accounts alone. Windows' error code.
DWORD copyPlugin(const std::wstring& from, const std::wstring& to);

} // namespace plugin
