#include "installer/engine/uninstall.hpp"

#include "installer/engine/install.hpp"
#include "installer/engine/paths.hpp"

#include <algorithm>

namespace setup {

namespace {

bool namesFolder(const Entry& entry, const std::string& folder, SamePath samePath) {
    return entry.installed() && samePath(entry.folder, folder);
}

// Whether a run elevated by UAC may remove the folders the player's entry
// counts as setup's: the account's other programs may write that count, so
// each folder must be the account's own.
std::optional<Refusal> createdFoldersBeyondAccount(const Target& target, const Machine& machine,
                                                   const Place& place, std::uint32_t folders) {
    if (target.scope != Scope::user || !machine.elevated || machine.system) {
        return std::nullopt;
    }
    for (std::size_t level = 0; level < folders && level < place.levels.size(); ++level) {
        const Level& at = place.levels[level];
        const auto owner = at.security ? at.security->owner : std::nullopt;
        if (at.kind != Level::Kind::missing && owner != machine.account) {
            return refuse(
                status::folderNotSafe,
                text("safe.elevatedPlayerUninstall",
                     {target.folder, at.path, owner ? account(*owner) : text("owner.unreadable")}));
        }
    }
    return std::nullopt;
}

Step step(Step::Kind kind, std::string path, Scope scope) {
    Step made;
    made.kind = kind;
    made.path = std::move(path);
    made.scope = scope;
    return made;
}

} // namespace

Result<UninstallTarget> chooseUninstall(const UninstallOptions& options, const Machine& machine,
                                        const std::string& folder, const std::string& own,
                                        SamePath samePath) {
    UninstallTarget target;
    target.folder = folder;
    // The scope whose entry names this folder; the other scope's install,
    // entry and shortcuts are never touched.
    if (namesFolder(machine.all, folder, samePath)) {
        // Checked first, so the all-users install wins if both entries name this folder.
        target.scope = Scope::all;
    } else if (namesFolder(machine.user, folder, samePath)) {
        target.scope = Scope::user;
    } else {
        const std::string& installed =
            machine.all.installed() ? machine.all.folder : machine.user.folder;
        if (installed.empty()) {
            return refuse(status::notThisInstall, text("uninstall.nothingInstalled", {folder}));
        }
        return refuse(status::notThisInstall, text("uninstall.otherInstall", {folder, installed}));
    }
    // False when a copy runs from elsewhere, such as a temporary folder, on behalf of `folder`.
    target.inPlace = samePath(own, folder);
    // A run started with a request for administrator rights is the
    // installed uninstaller, run in place.
    if (options.elevated && !target.inPlace) {
        return refuse(status::notThisInstall, text("uninstall.notInItsFolder", {folder}));
    }
    if (target.scope == Scope::all && !machine.administrator) {
        // A run already started with the request, or a silent one, stops here; otherwise the
        // target is returned with the machine's part handed over.
        if (options.elevated || machine.silent) {
            return refuse(status::needsRights, text("uninstall.rightsNeeded"));
        }
        target.byElevatedUninstaller = true;
    }
    return target;
}

Result<UninstallPlan> planUninstall(const UninstallTarget& target, const Machine& machine,
                                    const Place& place, SamePath samePath) {
    const std::string game = childOf(target.folder, kGame);
    if (place.game.state == Replaceable::State::inUse) {
        return refuse(status::gameRunning, text("game.running", {game}), true);
    }
    Target installed;
    installed.scope = target.scope;
    installed.folder = target.folder;
    installed.installed = true;
    if (auto refusal = serverFileNotRead(installed, place)) {
        return *refusal;
    }
    if (auto refusal = entryBeyondAccount(installed, machine, place, EntryUse::uninstall)) {
        return *refusal;
    }
    UninstallPlan plan;
    const Scope scope = target.scope;
    Step keep = step(Step::Kind::keepEntry, "", scope);
    keep.existed = true;
    plan.steps.push_back(std::move(keep));
    if (place.gameExists) {
        plan.steps.push_back(step(Step::Kind::remove, game, scope));
    }
    for (const Shortcut* shortcut : {&place.startMenu, &place.desktop}) {
        // Only one that opens this install's game: a shortcut of the same
        // name may be the player's own, or another install's.
        if (shortcut->exists && !shortcut->target.empty() && samePath(shortcut->target, game)) {
            plan.steps.push_back(step(Step::Kind::remove, shortcut->path, scope));
        }
    }
    if (serverFileIsSetups(machine.entry(scope), place)) {
        plan.steps.push_back(step(Step::Kind::remove, childOf(target.folder, kServerFile), scope));
    }
    plan.steps.push_back(step(Step::Kind::removeEntry, "", scope));

    plan.after.push_back(
        {After::Kind::deleteUninstaller, childOf(target.folder, kUninstaller), scope, 0});
    // An entry without the count is the first release's, which made the
    // install folder itself.
    const std::uint32_t folders = machine.entry(scope).createdFolders.value_or(1);
    plan.after.push_back({After::Kind::removeFolders, target.folder, scope, folders});
    plan.after.push_back({After::Kind::removeOldEntryCopy, "", scope, 0});
    // Every file the uninstall sets aside or deletes, checked before anything
    // changes; its own Uninstall.exe, when it runs from it, goes once it has
    // ended.
    if (auto refusal = stepsNotPossible(plan.steps, place, samePath)) {
        return *refusal;
    }
    if (!target.inPlace) {
        if (auto refusal = notReplaceable(childOf(target.folder, kUninstaller), place.uninstaller,
                                          false, false)) {
            return *refusal;
        }
    }
    if (auto refusal =
            shortcutsBeyondAccount(installed, machine, plan.steps, place, EntryUse::uninstall)) {
        return *refusal;
    }
    if (auto refusal = createdFoldersBeyondAccount(installed, machine, place, folders)) {
        return *refusal;
    }
    return plan;
}

} // namespace setup
