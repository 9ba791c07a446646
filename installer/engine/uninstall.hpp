// The uninstaller's decisions: which install it belongs to, and the steps
// that remove it. It acts only for the install in its own folder, as the
// uninstall entry names it, and removes only what setup installed there.
#pragma once

#include "installer/engine/facts.hpp"
#include "installer/engine/options.hpp"
#include "installer/engine/outcome.hpp"
#include "installer/engine/steps.hpp"

#include <string>
#include <vector>

namespace setup {

// The install an uninstaller acts for.
struct UninstallTarget {
    Scope scope = Scope::user;
    std::string folder;
    // The uninstaller runs from the install folder (_?=): it cannot delete
    // its own file, which a copy of it removes once it has ended.
    bool inPlace = false;
    // The wizard runs as the player for an all-users install, without
    // administrator rights: the installed uninstaller does the machine's
    // part with them, and this run only removes the player's own data.
    bool byElevatedUninstaller = false;

    bool operator==(const UninstallTarget&) const = default;
};

// `folder`: the folder the uninstaller was given (_?=), or its own; `own`:
// the folder its file is in.
Result<UninstallTarget> chooseUninstall(const UninstallOptions& options, const Machine& machine,
                                        const std::string& folder, const std::string& own,
                                        SamePath samePath);

struct UninstallPlan {
    std::vector<Step> steps;
    std::vector<After> after;

    bool operator==(const UninstallPlan&) const = default;
};

// The game's exe goes first, and while the game runs nothing is touched:
// the wizard asks the player to close it. Then the shortcuts that open this
// install's game, its own unedited server.txt and the entry; once that is
// done, the uninstaller itself and the folders setup made, each while it is
// empty.
Result<UninstallPlan> planUninstall(const UninstallTarget& target, const Machine& machine,
                                    const Place& place, SamePath samePath);

} // namespace setup
