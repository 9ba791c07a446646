// Setup's decisions, from its command line and the facts the plug-in
// gathers: whom the game is installed for, where it goes, whether the
// folder and the files there may be used, and the steps that install it.
#pragma once

#include "installer/engine/facts.hpp"
#include "installer/engine/options.hpp"
#include "installer/engine/outcome.hpp"
#include "installer/engine/steps.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace setup {

// Whom to install for, before any page is shown: an update keeps the scope
// it finds, and so does the repair of a dead install; a new install is for
// the player alone unless the command line or the player says otherwise.
// `askPlayer`: the wizard shows the page that asks (a new install, or an
// install in each scope).
struct ScopeChoice {
    Scope scope = Scope::user;
    bool askPlayer = false;

    bool operator==(const ScopeChoice&) const = default;
};
Result<ScopeChoice> chooseScope(const SetupOptions& options, const Machine& machine);

// Whether the other scope's install stands in the way of one in `scope`:
// one install, one entry. A new install is refused while the other scope
// has a live one. The other scope's dead entry, with its shortcuts, goes
// once this run has succeeded (`removeOtherDead`), where this account may
// remove it; otherwise the run is refused.
Result<bool> removesOtherDead(Scope scope, const Machine& machine);

// Whether the run has the rights `scope` needs: an install for every user
// needs an administrator's. The wizard asks Windows for them, once, by
// starting setup again (true); a silent run, or a run started so, ends.
Result<bool> asksForRights(Scope scope, const SetupOptions& options, const Machine& machine);

// Where the game goes, once the scope is known.
struct Target {
    Scope scope = Scope::user;
    std::string folder;
    // The scope has an install in `folder` (live: an update; dead: a
    // repair), whose entry this run updates.
    bool installed = false;
    // The game of a dead install in another folder, whose entry and
    // shortcuts a new install takes over.
    std::string replacedGame;
    // The desktop shortcut box's default: ticked, or the player's last
    // choice on an update.
    bool desktopShortcut = true;
    // The other scope's dead entry goes once the run has succeeded.
    bool removeOtherDead = false;

    bool operator==(const Target&) const = default;
};
// An update goes where the game is installed, and a silent one whose /D=
// names another folder is refused. A new install goes where /D= says, or
// to the scope's default folder, and a silent run checks that folder now
// (the wizard checks it on the folder page).
Result<Target> settleTarget(Scope scope, bool removeOtherDead, const SetupOptions& options,
                            const Machine& machine, SamePath samePath);

// How many of the folders from the install folder up are missing, and how
// many of them are setup's own: those this run makes, or, on an update,
// those the install made, if that is more (an entry without the count is
// the first release's, which made the install folder itself). An install
// where an earlier uninstall left its folders to remove takes them over.
struct Folders {
    std::uint32_t missing = 0;
    std::uint32_t own = 0;

    bool operator==(const Folders&) const = default;
};
Folders countFolders(const Target& target, const Machine& machine, const Place& place,
                     std::uint32_t leftByUninstall);

// Why a new install may not go into the folder because of what is there: a
// Tarsel-PC.exe or Uninstall.exe that no install of this setup accounts for
// is another program's, or a copy the player keeps. An Uninstall.exe of
// this game alone is what an uninstall could not delete: setup's own.
std::optional<Refusal> filesNotOurs(const Target& target, const Place& place);

// Whether the installed game can be replaced: not while it runs (the
// wizard asks the player to close it), nor when it is read-only or not this
// account's to change.
std::optional<Refusal> gameNotReplaceable(const Target& target, const Place& place);

// Whether the file at `path` can be replaced (`replacing`) or renamed aside
// as a step would: not while another program holds it, nor, to be
// replaced, when it is read-only. `game`: it is Tarsel-PC.exe, which the
// player is asked to close.
std::optional<Refusal> notReplaceable(const std::string& path, const Replaceable& file,
                                      bool replacing, bool game);

// Whether every file the steps replace, set aside or delete can be, now:
// setup's three files in the install folder and its shortcuts.
std::optional<Refusal> stepsNotPossible(const std::vector<Step>& steps, const Place& place,
                                        SamePath samePath);

// Whether server.txt, when an install has one, could be read: whether it is
// still as setup wrote it decides whether setup replaces it, and an update
// that could not tell would take it for the player's and forget it wrote
// it. Another program holding it is waited for, as for the game.
std::optional<Refusal> serverFileNotRead(const Target& target, const Place& place);

// Whether a run elevated by Windows' UAC may update or uninstall the
// player's own install in the folder its entry names. The account's other
// programs may rewrite that entry, and so name any folder: such a run
// changes it only where the account owns the folder (or, when it is gone,
// the nearest one above it), so that those programs could have changed it
// themselves.
enum class EntryUse { update, uninstall };
std::optional<Refusal> entryBeyondAccount(const Target& target, const Machine& machine,
                                          const Place& place, EntryUse use);

// The same for the folders of the player's shortcuts that the steps change:
// the account's other programs may point its Start menu and desktop
// anywhere (User Shell Folders), every user's among them.
std::optional<Refusal> shortcutsBeyondAccount(const Target& target, const Machine& machine,
                                              const std::vector<Step>& steps, const Place& place,
                                              EntryUse use);

// Whether other accounts could change the install: see folders.hpp.
std::optional<Refusal> folderNotSafe(const Target& target, const Machine& machine,
                                     const Place& place, const Folders& folders);

// Why the folder the player chose on the wizard's folder page cannot be
// used, in words for a message box, or nothing.
std::optional<Message> chosenFolderProblem(const Target& target, const Machine& machine,
                                           const Place& place, std::uint32_t leftByUninstall);

// What this setup program carries.
struct Release {
    bool hasServerFile = false;
};

// The steps of an install, in order. The first `staged` of them make the
// folders, keep the entry and make the new files, which the setup program
// then fills with what it carries; the rest put them in place.
struct InstallPlan {
    std::vector<Step> steps;
    std::size_t staged = 0;
    // What is left to do once the run has succeeded.
    std::vector<After> after;
    Folders folders;
    // The install writes a server.txt of this release's (and keeps its bytes
    // in the entry).
    bool writesServerFile = false;

    bool operator==(const InstallPlan&) const = default;
};
Result<InstallPlan> planInstall(const Target& target, const Machine& machine, const Place& place,
                                const Release& release, bool desktopShortcut,
                                std::uint32_t leftByUninstall, SamePath samePath);

// The sizes of what setup installed, as the files in place have them.
struct InstalledSizes {
    std::uint64_t game = 0;
    std::uint64_t uninstaller = 0;
    std::uint64_t serverFile = 0;
};
// The entry's values once the files are in place: where the install is,
// how to uninstall it, which build it is (the SHA-256 of its
// Tarsel-PC.exe), what setup installed (in KiB), the folders it made, the
// player's desktop choice, and the bytes of the server.txt it wrote.
std::vector<EntryValue> entryValues(const Target& target, const InstallPlan& plan,
                                    bool desktopShortcut, const InstalledSizes& sizes,
                                    std::string_view launcherSha256,
                                    const std::optional<std::string>& serverFileWritten);

// Whether server.txt is still exactly what setup last wrote in this install.
bool serverFileIsSetups(const Entry& entry, const Place& place);

} // namespace setup
