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

// Starts a program with administrator rights and waits for it. Its exit
// status, or nothing when the player declined the prompt or it could not
// be started. Only programs in folders only administrators can change are
// started so: this setup program, which the player started themselves, and
// the installed uninstaller in an all-users install folder.
std::optional<DWORD> runElevated(HWND window, const std::wstring& program,
                                 const std::wstring& arguments);

// Starts what removes an uninstaller run in place, and the folders setup
// made, once this run has ended: Windows' rundll32, running a copy of this
// plug-in (`plugin`) made in the account's own temporary folder
// (%LOCALAPPDATA%\Temp, which no other account may write to), with rights
// for the account's trusted ones only and open to nobody else for writing
// while it runs. It holds the scope's lock meanwhile, and Windows deletes
// the copy as the last handle to it closes, as rundll32 ends. Whether it
// started.
bool handOver(HMODULE plugin, setup::Scope scope, const std::wstring& installFolder, HANDLE lock);

} // namespace plugin
