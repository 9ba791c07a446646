// Who else could change an install: the judgement of the folders from the
// install folder up to its drive's root, from their owners and DACLs.
//
// An install for every user is started by every player from the public
// shortcut, and its uninstaller by an administrator: an account that could
// change the install folder could swap Tarsel-PC.exe or Uninstall.exe for
// its own. So only trusted accounts may change it, wherever it is:
//  - a folder counted as setup's must still be owned by a trusted account:
//    one that another account made under its name since (the install
//    deleted by hand, say) is not setup's;
//  - an install folder setup did not make must already be out of other
//    accounts' reach, and so must every folder above the ones setup made,
//    as far as the drive's root, since whoever can rename a folder above
//    the install can put another folder, and another Tarsel-PC.exe, in its
//    place;
//  - a network share, whose rights its server decides, a removable drive,
//    whose place another disk can take, a drive whose file system keeps no
//    rights (FAT), and a link (junction or symbolic link) on the way, which
//    its maker may point elsewhere, are refused.
// A player's own install is refused a folder, existing or counted as
// setup's, that another account owns: one made for the player to install
// into.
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
