// The journal of a run: what it is changing, written down (and flushed)
// before each change, where only the run's own account can write (for every
// user, administrators only). Every run of setup and of its uninstaller
// reads its scope's journal first, under the lock: a run that was stopped
// part way is undone, and what a run that succeeded could not finish (an
// old file another program held open) is done then. So nothing of a
// stopped run outlives the next run.
//
// A journal is plain text, one line a record, fields apart by tabs, each
// field "name=value" with "%", tab and line breaks in values escaped as
// %25, %09, %0A and %0D.
#pragma once

#include "installer/engine/facts.hpp"
#include "installer/engine/message.hpp"
#include "installer/engine/steps.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace setup {

struct Journal {
    enum class Run { install, uninstall };
    Run run = Run::install;
    Scope scope = Scope::user;
    // The install folder the run is for.
    std::string folder;
    // Set once the run has succeeded: from then on it is finished, never
    // undone.
    bool committed = false;
    // The steps begun, in order; the last may not have happened.
    std::vector<Step> steps;
    // What is left to do (see After), from this run once it has succeeded,
    // and from earlier runs.
    std::vector<After> after;
    // The release of setup that wrote it. The first release wrote none, and
    // recorded no file IDs: what its journal names is setup's by name alone.
    std::string release;
    // The copy of the plug-in that Windows is to run at the account's next
    // sign-in to finish what is left (System::finishAtSignIn), if any.
    std::string signIn;

    bool legacy() const { return release.empty(); }
    bool operator==(const Journal&) const = default;
};

std::string writeJournal(const Journal& journal);

// The names the journal gives the kinds of steps and of what is left.
std::string_view kindName(Step::Kind kind);
std::string_view kindName(After::Kind kind);

// A journal's text as this setup reads it. Its records keep their meaning
// from release to release: a later release adds fields, which earlier ones
// pass over, and a record of a kind this setup does not know is a newer
// release's, which the player is told to run.
struct JournalReading {
    enum class State { read, damaged, newer };
    State state = State::damaged;
    Journal journal;
    // newer: the release that wrote it, when the text says.
    std::string release;
};
JournalReading readJournal(std::string_view text, std::string_view ownRelease);

// The journal of a run that has just succeeded: its steps are done with,
// and what they kept so that they could be undone (old files under second
// names, files set aside, the entry's copy) is left to delete, then what
// the run itself leaves (`runAfter`), then what earlier runs left. An
// install takes over the folders an earlier uninstall of the same folder
// left to remove: they are the new install's now, and its entry counts them.
Journal committedJournal(Journal journal, std::vector<After> runAfter, SamePath samePath);

// What a run does with a journal it finds: the steps of a run that was
// stopped part way, to undo last first, then what is left to do.
struct Recovery {
    std::vector<Step> undo;
    std::vector<After> after;

    bool operator==(const Recovery&) const = default;
};
Recovery recoveryOf(const Journal& journal);

// Whether the journal found in `store`'s registry key is one setup could
// have written there: nothing when it is, or the first record that is not,
// in words. Every change it names must be to setup's own files, shortcuts,
// entries and folders, each file beside the install folder's others, and
// every record of the store's scope (but a dead entry's removal, which
// looks again that the entry is dead): a journal another program wrote
// must not choose what a run renames or deletes.
std::optional<Message> strayRecord(const Journal& journal, Scope store, SamePath samePath);

// Each folder a journal would change something in: where each file and
// shortcut it names is, and each folder it would make or remove.
std::vector<std::string> foldersChangedBy(const Journal& journal);

// A folder a journal would change something in, with the owner of that
// folder, or of the nearest folder above it that exists (nothing when it
// could not be read).
struct FolderOwner {
    std::string folder;
    std::optional<std::string> owner;
};

// Whether this run may carry out `store`'s journal, which changes
// something in each of `folders`. A run with rights that the account's
// other programs lack (elevated by Windows' UAC) carries out the account's
// own journal, which those programs may write too, only where the account
// owns every folder, so that they could have made each change themselves;
// anywhere else the journal could be theirs, steering the run's rights to
// what only administrators may change. Nothing when it may, or why not.
std::optional<Message> journalBeyondAccount(const Machine& machine, Scope store,
                                            const std::vector<FolderOwner>& folders);

// What bounds the journal of an install for every user, as the machine
// shows it. Only administrators may write it, but an administrator's own
// programs, run without elevation, could where an earlier release's keys
// came to be owned by that administrator's account (as Windows' "default
// owner" policy may have them): its folder must be the install's.
struct EveryUsersBounds {
    // The HKLM entry's InstallLocation, when there is an entry.
    std::optional<std::string> entryFolder;
    // What the journal's folder holds (nothing when it is not there), when
    // it could be listed, and the product named in its Uninstall.exe (""
    // when none).
    std::optional<std::vector<std::string>> namesInFolder;
    std::string uninstallerProduct;
    // The common Start menu's and desktop's folders, and setup's temporary
    // folder (where a copy of the plug-in may wait for the next sign-in).
    std::string startMenu;
    std::string desktop;
    std::string temporary;
};

// Whether an install for every user's journal keeps to that install:
// nothing when it does, or the first path that does not, in words. Its
// folder must be the one the entry names or, with no entry to name one (a
// first install stopped before it wrote its entry, an uninstall after it
// removed it), a folder the journal says it made, or one that holds
// setup's uninstaller, or nothing but setup's files, or is not there; its
// shortcuts must be in the common
// Start menu or desktop, and what is left to do in one of those folders
// (or, for a copy of the plug-in, in setup's temporary folder).
std::optional<Message> beyondEveryUsersInstall(const Journal& journal,
                                               const EveryUsersBounds& bounds, SamePath samePath);

// Whether `item` must wait for what is still left before it: folders are
// removed only once every file left inside them is gone.
bool mustWait(const After& item, const std::vector<After>& leftBefore, SamePath samePath);

// How many folders, from `folder` up, an earlier uninstall of that folder
// left to remove (0 when none): an install there takes them as its own.
std::uint32_t foldersLeftToRemove(const std::vector<After>& after, std::string_view folder,
                                  SamePath samePath);

} // namespace setup
