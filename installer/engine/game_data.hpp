// The game's browser profile (the folder the launcher makes under the
// player's %LOCALAPPDATA%), removed when the player asks the uninstaller to:
// everything in it, each link met removed as a link, its target never
// entered, whatever the account's other programs change meanwhile.
#pragma once

#include "installer/engine/facts.hpp"
#include "installer/engine/message.hpp"
#include "installer/engine/system.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace setup {

// Removes the profile the launcher makes under `localAppData` (the value
// of the account's %LOCALAPPDATA%, as the launcher reads it), then the
// folder it is in, once that is empty; nothing where `localAppData` is not
// a full path. Each folder is held open from before it is read until it is
// removed, so that no program can put a link in its place; a link met, on
// the way or inside, is removed as a link. A run elevated by UAC removes
// only folders the account owns, as the account's other programs could
// themselves. What is left is said.
std::vector<Message> removeGameData(System& system, const Machine& machine,
                                    std::string_view localAppData);

} // namespace setup
