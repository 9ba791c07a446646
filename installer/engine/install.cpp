/*
 * Works out what a setup run will do and whether it may, from facts already gathered about the
 * machine and the folder; the code here changes nothing itself. First the scope is chosen, then
 * the other scope's entry is looked at, and that answer goes into the Target that settleTarget
 * fills with folder and state. planInstall puts the Target through a row of refusals, then lists
 * the steps in the order they are to run, and checks that finished list once more. entryValues
 * needs the finished plan, since the size, folder count and server file values it records depend
 * on what was planned. A refusal ends the decision at once and carries its exit status and
 * message.
 */
#include "installer/engine/install.hpp"

#include "installer/engine/folders.hpp"
#include "installer/engine/paths.hpp"
#include "product.h"

#include <algorithm>

namespace setup {

namespace {

// Shortcuts, steps and the dead install's path all go through here, so the paths that stateOf and
// stepsNotPossible compare are built in one way.
std::string gameIn(std::string_view folder) {
    return childOf(folder, kGame);
}

enum class ShortcutState { missing, ours, stale, other };

// What setup may do with a shortcut of its name: make one where there is
// none, keep one that opens this install's game as the player has it
// (arguments, working folder, icon), replace one that opens the game of the
// dead install this one replaces, and leave alone one that opens anything
// else, or cannot be read: it is the player's.
ShortcutState stateOf(const Shortcut& shortcut, const Target& target, SamePath samePath) {
    if (!shortcut.exists) {
        return ShortcutState::missing;
    }
    // The shortcut is there but gave no target. This has to come before the comparisons below,
    // which need a real path.
    if (shortcut.target.empty()) {
        return ShortcutState::other;
    }
    if (samePath(shortcut.target, gameIn(target.folder))) {
        return ShortcutState::ours;
    }
    // replacedGame is empty unless settleTarget moved a dead install to another folder, so in an
    // ordinary run no shortcut is stale.
    if (!target.replacedGame.empty() && samePath(shortcut.target, target.replacedGame)) {
        return ShortcutState::stale;
    }
    return ShortcutState::other;
}

// Fills the fields shared by the kinds of step. The caller sets those just some kinds use
// (payload, target, existed, whole) before adding the step to the plan.
Step step(Step::Kind kind, std::string path, Scope scope) {
    Step made;
    made.kind = kind;
    made.path = std::move(path);
    made.scope = scope;
    return made;
}

} // namespace

namespace {

// The cases are tried by rank: the scope asked for, two live installs, a live all-users one, then
// whatever entry is left, the player's first. The second value of the result is true where the
// choice is still open and the user should be asked.
Result<ScopeChoice> chooseScopeFor(const SetupOptions& options, const Machine& machine) {
    if (options.scope) {
        return ScopeChoice{*options.scope, false};
    }
    if (machine.user.live() && machine.all.live()) {
        // Another account's per-user install may stand beside the all-users
        // one: the wizard asks, a silent run must say.
        if (machine.silent) {
            return refuse(status::otherScope,
                          text("scope.both", {machine.user.folder, machine.all.folder}));
        }
        return ScopeChoice{Scope::user, true};
    }
    // This comes before the player's entry so that a live install beats a dead one: with a dead
    // per-user entry and a live all-users install, the answer is all users.
    if (machine.all.live()) {
        return ScopeChoice{Scope::all, false};
    }
    // Here the all-users entry is dead or absent, so the player's entry wins whether it is live or
    // dead.
    if (machine.user.installed()) {
        return ScopeChoice{Scope::user, false};
    }
    if (machine.all.installed()) {
        return ScopeChoice{Scope::all, false};
    }
    // Nothing is installed. A silent run takes the player's scope without asking.
    return ScopeChoice{Scope::user, !machine.silent};
}

} // namespace

Result<ScopeChoice> chooseScope(const SetupOptions& options, const Machine& machine) {
    // The SYSTEM rule is applied to the outcome, not to the options, so it also catches a scope
    // nobody asked for: a silent run as SYSTEM with nothing installed comes out as the player's
    // scope and is refused below.
    auto choice = chooseScopeFor(options, machine);
    // SYSTEM has no player: a deployment tool that runs setup as SYSTEM
    // means every user, and says so.
    if (choice.ok() && machine.system && choice.value().scope == Scope::user) {
        return refuse(status::systemNeedsAllUsers, text("system.needsAllUsers"));
    }
    return choice;
}

// True means that the other scope holds a dead entry this run should clear away, false that there
// is nothing to clear. A live install in the other scope refuses the run, unless this scope has a
// live one too. The answer is meant for settleTarget's removeOtherDead.
Result<bool> removesOtherDead(Scope scope, const Machine& machine) {
    const Entry& mine = machine.entry(scope);
    const Entry& other = machine.entry(otherScope(scope));
    if (other.live()) {
        // Both live: another account's per-user install beside the
        // all-users one, which this run may update.
        if (!mine.live()) {
            return scope == Scope::user
                       ? refuse(status::otherScope, text("scope.allUsersHaveIt", {other.folder}))
                       : refuse(status::otherScope, text("scope.playerHasIt", {other.folder}));
        }
        return false;
    }
    if (other.dead()) {
        // The all-users entry needs an administrator to go.
        if (scope == Scope::user && !machine.administrator) {
            return refuse(status::otherScope, text("scope.deadAllUsers", {other.folder}));
        }
        return true;
    }
    return false;
}

// True means that the run has to ask for administrator rights before going on, false that it can
// go on as it is.
Result<bool> asksForRights(Scope scope, const SetupOptions& options, const Machine& machine) {
    if (scope != Scope::all || machine.administrator) {
        return false;
    }
    // With options.elevated set and still no administrator's rights, the answer is a refusal and
    // not another true, so a caller that sets the option when it asks cannot go round in circles.
    // A silent run has nobody to ask.
    if (!options.elevated && !machine.silent) {
        return true;
    }
    return refuse(status::needsRights, text("rights.needed"));
}

Result<Target> settleTarget(Scope scope, bool removeOtherDead, const SetupOptions& options,
                            const Machine& machine, SamePath samePath) {
    Target target;
    target.scope = scope;
    target.removeOtherDead = removeOtherDead;
    const Entry& entry = machine.entry(scope);
    bool installed = entry.installed();
    // Asking for another folder than the recorded one matters just here: a live install is not
    // moved, a dead one is given up. For example, with a dead entry for C:\A and D:\B asked for,
    // replacedGame becomes the game's path in C:\A and the target folder D:\B.
    if (installed && options.folder && !samePath(*options.folder, entry.folder)) {
        if (entry.live()) {
            return refuse(status::installedElsewhere,
                          text("scope.installedElsewhere", {entry.folder, *options.folder}));
        }
        // A dead install's game is gone: a new one in the folder asked for
        // takes its entry, and its shortcuts.
        target.replacedGame = gameIn(entry.folder);
        // From here on the run counts as a fresh install: the new folder is checked for foreign
        // files, and the folder count and server file record of the dead entry are not applied to
        // it.
        installed = false;
    }
    // A dead install also comes this way when no other folder was asked for, and is then installed
    // again in its old place.
    if (installed) {
        target.folder = entry.folder;
        target.installed = true;
        // Just a recorded 1 counts as having the shortcut.
        target.desktopShortcut = entry.desktopShortcut == 1u;
        return target;
    }
    target.folder = options.folder
                        ? *options.folder
                        : (scope == Scope::all ? machine.everyUsersFolder : machine.playerFolder);
    // A silent run has no later moment to pick another folder, so a bad one ends it here. For a
    // folder chosen by hand, chosenFolderProblem makes the same check.
    if (machine.silent) {
        if (auto problem = folderProblem(target.folder)) {
            return refuse(status::folderNotAccepted,
                          text("folder.refused", {target.folder, std::move(*problem)}));
        }
    }
    return target;
}

Folders countFolders(const Target& target, const Machine& machine, const Place& place,
                     std::uint32_t leftByUninstall) {
    Folders folders;
    for (const Level& level : place.levels) {
        if (level.kind == Level::Kind::folder || level.kind == Level::Kind::link) {
            break;
        }
        ++folders.missing;
    }
    // The larger count is taken, not the sum: both start at the install folder, so the larger one
    // already covers the smaller.
    folders.own = std::max(folders.missing, leftByUninstall);
    if (target.installed) {
        // An entry without the number still counts the install folder itself as setup's.
        folders.own = std::max(folders.own, machine.entry(target.scope).createdFolders.value_or(1));
    }
    return folders;
}

// Keeps a fresh install from overwriting what it did not put there. A game in the folder refuses
// the run whatever it is, while an uninstaller is let through if it names this product.
std::optional<Refusal> filesNotOurs(const Target& target, const Place& place) {
    if (target.installed) {
        return std::nullopt;
    }
    std::optional<Message> reason;
    if (place.gameExists) {
        reason = text("files.foreignGame");
    } else if (place.uninstallerExists && place.uninstallerProduct != kProduct) {
        reason = text("files.foreignUninstaller");
    }
    if (!reason) {
        return std::nullopt;
    }
    // chosenFolderProblem takes the reason back out of this message as part 1, so the folder must
    // stay first and the reason second.
    return refuse(status::notOurs, text("files.notOurs", {target.folder, std::move(*reason)}));
}

// `replacing` is true where new content goes over the file and false where the file is just taken
// away; `game` picks the wording for the game's own file.
std::optional<Refusal> notReplaceable(const std::string& path, const Replaceable& file,
                                      bool replacing, bool game) {
    const auto unchanged = [&](Message reason) {
        return game || replacing ? text("setup.unchanged", {std::move(reason)})
                                 : text("uninstall.unchanged", {std::move(reason)});
    };
    switch (file.state) {
    case Replaceable::State::absent:
    case Replaceable::State::replaceable:
        return std::nullopt;
    case Replaceable::State::inUse:
        return refuse(status::gameRunning, text(game ? "game.running" : "file.inUse", {path}),
                      true);
    case Replaceable::State::readOnly:
        // Windows renames a read-only file, but replaces none.
        if (!replacing) {
            return std::nullopt;
        }
        return refuse(status::folderNotWritable, unchanged(text("file.readOnly", {path})));
    case Replaceable::State::denied:
        return refuse(status::folderNotWritable, unchanged(text("file.denied", {path})));
    // Leaves the switch for the return below, which adds the error number to the message.
    case Replaceable::State::failed:
        break;
    }
    return refuse(status::folderNotWritable,
                  unchanged(text("file.failed", {path, std::to_string(file.error)})));
}

// Asked before there are any steps, so a running game is reported ahead of trouble with the
// folder's rights or owners.
std::optional<Refusal> gameNotReplaceable(const Target& target, const Place& place) {
    return notReplaceable(gameIn(target.folder), place.game, true, true);
}

// Finds for each step that replaces or removes a file the state recorded in `place`, by comparing
// paths, and returns the first refusal. Needs place.levels to hold at least the install folder.
std::optional<Refusal> stepsNotPossible(const std::vector<Step>& steps, const Place& place,
                                        SamePath samePath) {
    for (const Step& step : steps) {
        // The difference counts for a read-only file: a read-only desktop shortcut may be removed,
        // but not written anew.
        const bool replacing =
            step.kind == Step::Kind::place || step.kind == Step::Kind::writeShortcut;
        if (!replacing && step.kind != Step::Kind::remove) {
            continue;
        }
        const Replaceable* file = nullptr;
        const std::string& folder = place.levels.front().path;
        for (const auto& [name, held] :
             {std::pair{kGame, &place.game}, std::pair{kUninstaller, &place.uninstaller},
              std::pair{kServerFile, &place.serverFileReplaceable}}) {
            if (samePath(step.path, childOf(folder, name))) {
                file = held;
            }
        }
        for (const Shortcut* shortcut : {&place.startMenu, &place.desktop}) {
            if (samePath(step.path, shortcut->path)) {
                file = &shortcut->file;
            }
        }
        // The path is none of the three install files or two shortcuts, so nothing was recorded to
        // judge it by.
        if (file == nullptr) {
            continue;
        }
        const bool game = samePath(step.path, childOf(folder, kGame));
        if (auto refusal = notReplaceable(step.path, *file, replacing, game)) {
            return refusal;
        }
    }
    return std::nullopt;
}

// An update compares the server file's bytes with those setup wrote, which it cannot do if reading
// failed. A fresh install leaves an existing server file alone, so there its content does not
// matter.
std::optional<Refusal> serverFileNotRead(const Target& target, const Place& place) {
    if (!target.installed || !place.serverFileExists || place.serverFileError == 0) {
        return std::nullopt;
    }
    return refuse(status::gameRunning,
                  text("file.held", {childOf(target.folder, kServerFile),
                                     std::to_string(place.serverFileError)}),
                  true);
}

// For a per-user install run with rights lent by elevation, the nearest folder that exists must
// belong to the account, so that those rights are not used in another account's folder.
std::optional<Refusal> entryBeyondAccount(const Target& target, const Machine& machine,
                                          const Place& place, EntryUse use) {
    if (target.scope != Scope::user || !target.installed || !machine.elevated || machine.system) {
        return std::nullopt;
    }
    for (const Level& level : place.levels) {
        if (level.kind == Level::Kind::missing) {
            continue;
        }
        const std::optional<std::string> owner =
            level.security ? level.security->owner : std::nullopt;
        // An owner that could not be read is an empty optional, which equals no account, so it
        // ends in the refusal below. Either way the first existing level settles the question, and
        // the levels above it are not looked at.
        if (owner == machine.account) {
            return std::nullopt;
        }
        return refuse(
            status::folderNotSafe,
            text(use == EntryUse::update ? "safe.elevatedPlayer" : "safe.elevatedPlayerUninstall",
                 {target.folder, level.path, owner ? account(*owner) : text("owner.unreadable")}));
    }
    return std::nullopt;
}

// The same ownership rule for the folders the shortcuts are in. It needs the finished steps, since
// a shortcut the run leaves alone is no reason to refuse.
std::optional<Refusal> shortcutsBeyondAccount(const Target& target, const Machine& machine,
                                              const std::vector<Step>& steps, const Place& place,
                                              EntryUse use) {
    if (target.scope != Scope::user || !machine.elevated || machine.system) {
        return std::nullopt;
    }
    for (const Shortcut* shortcut : {&place.startMenu, &place.desktop}) {
        // Plain equality is enough here: planInstall copies the paths of its shortcut steps from
        // these same Shortcut objects.
        const bool changed = std::any_of(steps.begin(), steps.end(), [&](const Step& step) {
            return step.path == shortcut->path;
        });
        if (changed && shortcut->folderOwner != machine.account) {
            return refuse(status::folderNotSafe,
                          text(use == EntryUse::update ? "safe.elevatedPlayer"
                                                       : "safe.elevatedPlayerUninstall",
                               {target.folder, parentOf(shortcut->path),
                                shortcut->folderOwner ? account(*shortcut->folderOwner)
                                                      : text("owner.unreadable")}));
        }
    }
    return std::nullopt;
}

std::optional<Refusal> folderNotSafe(const Target& target, const Machine& machine,
                                     const Place& place, const Folders& folders) {
    auto reason = whyOthersCouldChange(target.scope, machine, place, folders);
    if (!reason) {
        return std::nullopt;
    }
    // The message also carries the default folder of the scope, beside the one refused.
    if (target.scope == Scope::all) {
        return refuse(
            status::folderNotSafe,
            text("safe.allUsers", {target.folder, std::move(*reason), machine.everyUsersFolder}));
    }
    return refuse(status::folderNotSafe,
                  text("safe.player", {target.folder, std::move(*reason), machine.playerFolder}));
}

// Gives the first reason against a folder, or nothing: its path, then foreign files in it, then
// other accounts that could change it. The last two are checks planInstall makes again.
std::optional<Message> chosenFolderProblem(const Target& target, const Machine& machine,
                                           const Place& place, std::uint32_t leftByUninstall) {
    std::optional<Message> reason = folderProblem(target.folder);
    if (!reason) {
        if (auto refusal = filesNotOurs(target, place)) {
            // Just the reason is wanted, without the sentence filesNotOurs wraps it in, as the
            // return below adds its own.
            reason = refusal->message.parts.at(1);
        }
    }
    if (!reason) {
        const Folders folders = countFolders(target, machine, place, leftByUninstall);
        reason = whyOthersCouldChange(target.scope, machine, place, folders);
    }
    if (!reason) {
        return std::nullopt;
    }
    return text("folder.chooseAnother", {target.folder, std::move(*reason)});
}

bool serverFileIsSetups(const Entry& entry, const Place& place) {
    if (!place.serverFileExists) {
        return false;
    }
    // Where the bytes were kept they alone decide: a file with the same time but other content is
    // not setup's.
    if (entry.serverFileWritten) {
        return place.serverFile == entry.serverFileWritten;
    }
    // An entry from before setup kept the bytes has the file's time.
    return entry.serverFileTime && *entry.serverFileTime == place.serverFileTime;
}

// The refusals come first, while nothing is planned. As an example, a fresh install with two
// folders missing, a server file and a desktop shortcut gives twelve steps: two makeFolder,
// keepEntry, three stage, three place, two writeShortcut and writeEntry, with plan.staged at 6.
Result<InstallPlan> planInstall(const Target& target, const Machine& machine, const Place& place,
                                const Release& release, bool desktopShortcut,
                                std::uint32_t leftByUninstall, SamePath samePath) {
    if (auto refusal = filesNotOurs(target, place)) {
        return *refusal;
    }
    if (auto refusal = gameNotReplaceable(target, place)) {
        return *refusal;
    }
    if (auto refusal = serverFileNotRead(target, place)) {
        return *refusal;
    }
    if (auto refusal = entryBeyondAccount(target, machine, place, EntryUse::update)) {
        return *refusal;
    }
    InstallPlan plan;
    // Counted before the safety check, which needs to know how many levels should be setup's own.
    plan.folders = countFolders(target, machine, place, leftByUninstall);
    if (auto refusal = folderNotSafe(target, machine, place, plan.folders)) {
        return *refusal;
    }
    const Scope scope = target.scope;
    auto& steps = plan.steps;
    // The missing folders, from the top down, each made with the rights of
    // the scope's folders.
    for (std::size_t level = plan.folders.missing; level-- > 0;) {
        // The level runs from missing - 1 down to 0, the install folder: with two missing,
        // levels[1] is made before levels[0], as a folder cannot be made before its parent.
        steps.push_back(step(Step::Kind::makeFolder, place.levels[level].path, scope));
    }
    Step keep = step(Step::Kind::keepEntry, "", scope);
    // Tells a run that found an entry from one that found none, which the step could not show
    // otherwise, having no path.
    keep.existed = machine.entry(scope).exists;
    steps.push_back(std::move(keep));

    const std::string game = gameIn(target.folder);
    const std::string uninstaller = childOf(target.folder, kUninstaller);
    const std::string serverFile = childOf(target.folder, kServerFile);
    // server.txt is the publisher's address, which a player or a café may
    // change to play elsewhere: setup replaces, or removes when this release
    // has none, only a server.txt byte for byte as setup last wrote it, and
    // writes one where there is none.
    const bool setupsServerFile =
        target.installed && serverFileIsSetups(machine.entry(scope), place);
    // A server.txt the player changed is neither setup's nor absent, so it is not free: it is not
    // written, and not removed either.
    const bool serverFileIsFree = setupsServerFile || !place.serverFileExists;
    plan.writesServerFile = release.hasServerFile && serverFileIsFree;
    const bool removesServerFile = !release.hasServerFile && setupsServerFile;

    // The new files are all staged before the first one is placed, so the steps that touch the
    // installed files come after the whole set has been prepared.
    Step stageGame = step(Step::Kind::stage, game, scope);
    stageGame.payload = Payload::launcher;
    steps.push_back(stageGame);
    Step stageUninstaller = step(Step::Kind::stage, uninstaller, scope);
    stageUninstaller.payload = Payload::uninstaller;
    steps.push_back(stageUninstaller);
    if (plan.writesServerFile) {
        Step stageServer = step(Step::Kind::stage, serverFile, scope);
        stageServer.payload = Payload::serverFile;
        steps.push_back(stageServer);
    }
    // The number of steps up to the last stage, and so the index of the first place step. A step
    // added above this line shifts it, one added below does not.
    plan.staged = steps.size();

    steps.push_back(step(Step::Kind::place, game, scope));
    steps.push_back(step(Step::Kind::place, uninstaller, scope));
    if (plan.writesServerFile) {
        steps.push_back(step(Step::Kind::place, serverFile, scope));
    } else if (removesServerFile) {
        steps.push_back(step(Step::Kind::remove, serverFile, scope));
    }
    // Adds a step for a missing or stale shortcut. One that is ours already opens this game, and
    // any other is left as it is.
    const auto writeShortcut = [&](const Shortcut& shortcut) {
        const ShortcutState state = stateOf(shortcut, target, samePath);
        if (state == ShortcutState::missing || state == ShortcutState::stale) {
            Step write = step(Step::Kind::writeShortcut, shortcut.path, scope);
            write.target = game;
            steps.push_back(std::move(write));
        }
    };
    writeShortcut(place.startMenu);
    if (desktopShortcut) {
        // Reached just when the desktop shortcut is wanted; the Start menu one above does not
        // depend on that choice.
        writeShortcut(place.desktop);
    } else if (stateOf(place.desktop, target, samePath) == ShortcutState::ours) {
        // The player no longer wants it.
        steps.push_back(step(Step::Kind::remove, place.desktop.path, scope));
    }
    // Comes last, so the entry is written after the steps for the files and shortcuts it
    // describes.
    Step write = step(Step::Kind::writeEntry, "", scope);
    // True when the entry being written over belonged to a dead install in another folder.
    write.whole = !target.replacedGame.empty();
    steps.push_back(std::move(write));

    if (target.removeOtherDead) {
        const Scope other = otherScope(scope);
        // The path is that of the dead install's game, taken from its own entry, not of the game
        // this plan installs.
        plan.after.push_back(
            {After::Kind::removeDeadEntry, gameIn(machine.entry(other).folder), other, 0});
    }
    plan.after.push_back({After::Kind::removeOldEntryCopy, "", scope, 0});
    // Every file a step replaces, sets aside or deletes, checked before
    // anything changes: one another program holds, or one Windows replaces
    // not (read-only), stops the run here.
    if (auto refusal = stepsNotPossible(plan.steps, place, samePath)) {
        return *refusal;
    }
    // Has to wait until the steps are complete, as it looks at which shortcuts they change.
    if (auto refusal =
            shortcutsBeyondAccount(target, machine, plan.steps, place, EntryUse::update)) {
        return *refusal;
    }
    return plan;
}

// Builds the uninstall entry from the plan, so the record matches what was planned. A later run
// depends on it to find the install and to tell its own folders and server file from others.
std::vector<EntryValue> entryValues(const Target& target, const InstallPlan& plan,
                                    bool desktopShortcut, const InstalledSizes& sizes,
                                    std::string_view launcherSha256,
                                    const std::optional<std::string>& serverFileWritten) {
    const std::string game = gameIn(target.folder);
    const std::string uninstaller = childOf(target.folder, kUninstaller);
    // What setup installed, in KiB: not whatever else is in the folder.
    const std::uint64_t bytes =
        sizes.game + sizes.uninstaller + (plan.writesServerFile ? sizes.serverFile : 0);
    // Rounds up to whole KiB: 2048 bytes give 2, 2049 give 3.
    const auto kib = static_cast<std::uint32_t>((bytes + 1023) / 1024);
    const auto textValue = [](std::string name, std::string value) {
        return EntryValue{std::move(name), EntryValue::Type::text, std::move(value), 0};
    };
    const auto numberValue = [](std::string name, std::uint32_t value) {
        return EntryValue{std::move(name), EntryValue::Type::number, "", value};
    };
    // A value of this type asks for the name to be deleted, so that what an earlier run recorded
    // does not live on.
    const auto removeValue = [](std::string name) {
        return EntryValue{std::move(name), EntryValue::Type::remove, "", 0};
    };
    // CreatedFolders holds the count from countFolders, and DesktopShortcut the 1 that
    // settleTarget looks for. In QuietUninstallString the folder comes last and without quotes,
    // unlike the uninstaller's path.
    std::vector<EntryValue> values = {
        textValue("DisplayName", std::string(kProduct)),
        textValue("DisplayIcon", game + ",0"),
        textValue("DisplayVersion", TARSEL_VERSION_TEXT),
        textValue("Publisher", std::string(kProduct)),
        textValue("InstallLocation", target.folder),
        textValue("UninstallString", "\"" + uninstaller + "\""),
        // Run in place (_?=), the uninstaller ends once all but its own file
        // and the folders setup made are gone, with an exit status that says
        // how it went; a copy of it removes those a moment later.
        textValue("QuietUninstallString", "\"" + uninstaller + "\" /S _?=" + target.folder),
        // Which build this is, to tell seats apart: the SHA-256 of the
        // release's Tarsel-PC.exe, as its SHA256SUMS lists it.
        textValue("LauncherSHA256", std::string(launcherSha256)),
        numberValue("NoModify", 1),
        numberValue("NoRepair", 1),
        numberValue("EstimatedSize", kib),
        numberValue("CreatedFolders", plan.folders.own),
        numberValue("DesktopShortcut", desktopShortcut ? 1 : 0),
    };
    // The bytes are kept just when this run writes the file. If it left a player's server.txt
    // alone, both server file values are removed, which leaves serverFileIsSetups nothing to
    // match, and the file goes on counting as the player's.
    if (plan.writesServerFile && serverFileWritten) {
        values.push_back({"ServerFileWritten", EntryValue::Type::bytes, *serverFileWritten, 0});
    } else {
        values.push_back(removeValue("ServerFileWritten"));
    }
    // What the first release kept instead of the bytes.
    values.push_back(removeValue("ServerFileTime"));
    return values;
}

} // namespace setup
