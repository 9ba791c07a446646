// Who else could change an install: the judgement of the folders from the
// install folder up to its drive's root, and of what the install folder
// holds, from their owners and DACLs.
//
// An install for every user is started by every player from the public
// shortcut, and its uninstaller by an administrator: an account that could
// change the install folder could swap Tarsel-PC.exe or Uninstall.exe for
// its own, or put a DLL of its own beside the game. So only trusted
// accounts may change it, wherever it is, and whoever made it:
//  - the install folder: nobody else may add, replace or delete what is in
//    it, or change its rights;
//  - every folder above it, as far as the drive's root: nobody else may
//    rename, delete or re-permission it, since whoever can rename a folder
//    above the install can put another folder, and another Tarsel-PC.exe,
//    in its place;
//  - what the install folder holds, setup's own files and any other: none
//    may be another account's, nor changeable by one;
//  - a folder setup made that another account owns now is another one,
//    made under its name since (the install deleted by hand, say);
//  - a network share, whose rights its server decides, a drive that can be
//    unplugged, or whose device cannot be asked, whose place another disk
//    can take, a drive whose file system keeps no rights (FAT), and a link
//    (junction or symbolic link) on the way, which its maker may point
//    elsewhere, are refused.
// The trusted accounts are SYSTEM, Administrators and TrustedInstaller; for
// every user, the account running setup only when it is SYSTEM (an
// administrator's own account runs that administrator's programs without
// their rights in force too), and for the player alone, the player.
#pragma once

#include "installer/engine/facts.hpp"
#include "installer/engine/install.hpp"

#include <optional>

namespace setup {

// The accounts trusted to change an install of `scope`.
std::vector<std::string> trustedFor(Scope scope, const Machine& machine);

// Why other accounts could change the install, in words, or nothing.
std::optional<Message> whyOthersCouldChange(Scope scope, const Machine& machine, const Place& place,
                                            const Folders& folders);

} // namespace setup
