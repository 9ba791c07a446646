// Carrying out a run's steps: each is written into the scope's journal, and
// the journal flushed, before the change is made; each can be undone from
// what the journal says, whether this run or a later one undoes it. The
// journal and the copy of the uninstall entry live in the registry under
// Software\TarselOduvan\Setup, in HKLM for an install for every user (only
// administrators can write there) and in HKCU for the player's own (only
// the player can).
#pragma once

#include "installer/engine/install.hpp"
#include "installer/engine/journal.hpp"
#include "installer/engine/report.hpp"
#include "installer/plugin/test_build.hpp"
#include "win/handle.hpp"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace plugin {

// The journal of a scope.
class JournalStore {
  public:
    explicit JournalStore(setup::Scope scope) : scope_(scope) {}

    // The journal's text, or nothing when there is none; `error` when there
    // is one that cannot be read.
    std::optional<std::string> read(DWORD& error) const;
    // Writes the journal and flushes it to disk.
    DWORD write(const setup::Journal& journal) const;
    // Removes the journal, and the copy of the entry with it.
    DWORD remove() const;

  private:
    setup::Scope scope_;
};

// The lock that lets one run at a time change a scope's install: a file no
// other run can open while it is held, made with the rights of the scope
// (for every user in Program Files, where only administrators may make
// files; for the player in their own %LOCALAPPDATA%), and deleted by
// Windows as its last handle closes, however the run ends.
class Lock {
  public:
    enum class Outcome { taken, busy };
    // One try.
    Outcome tryTake(setup::Scope scope);
    // Tries for `waitMs` at most.
    Outcome take(setup::Scope scope, DWORD waitMs);
    // Takes over a lock another run handed to this one as an inherited
    // handle, once it is shown to be that scope's lock file.
    bool adopt(setup::Scope scope, HANDLE inherited);
    bool held() const { return static_cast<bool>(file_); }
    HANDLE handle() const { return file_.get(); }
    void release() { file_.reset(); }

  private:
    win::UniqueFileHandle file_;
};

std::wstring lockPath(setup::Scope scope);

// A run's changes, in its journal.
class Changes {
  public:
    Changes(setup::Journal journal, bool administrator);

    // Starts the journal. Windows' error code.
    DWORD begin();
    // Makes one change, the journal written first. The entry's values are
    // for writeEntry. False, with how it failed, when the change could not
    // be made; the journal still holds the step, which undoAll undoes.
    bool apply(setup::Step step, setup::Failure& failure,
               const std::vector<setup::EntryValue>& entry = {});
    // Undoes every step, last first, and drops them from the journal.
    // Gives the steps that could not be undone, which the journal keeps.
    std::vector<setup::Step> undoAll();
    // Marks the run as done: from now on it is finished, never undone.
    DWORD commit(std::vector<setup::After> runAfter);
    // Does what is left, as far as this process can: the uninstaller it
    // runs from, and what waits for it, are left. Removes the journal once
    // nothing is. Gives whether anything was left.
    bool finish();

    const setup::Journal& journal() const { return journal_; }

  private:
    DWORD write();
    bool undo(const setup::Step& step);
    // Deletes the old file's second name, its first still holding it; one
    // another program holds open is left to delete later.
    void dropSecondName(const std::string& backup, setup::Scope scope);
    bool doAfter(setup::After& item);

    setup::Journal journal_;
    JournalStore store_;
    bool administrator_;
};

// The journal of a scope as this run finds it. A journal is acted on only
// once it is shown to be one setup could have written there, and, for a run
// elevated by UAC, one the account's other programs could have carried out
// themselves (setup::strayRecord, setup::journalBeyondAccount).
struct FoundJournal {
    enum class State { none, usable, unreadable, refused };
    State state = State::none;
    setup::Journal journal;
    // Why it is refused.
    setup::Message why;
};
FoundJournal findJournal(setup::Scope scope, const setup::Machine& machine);

// Undoes what the journal of `scope` says a stopped run did, and does what
// is left of runs that succeeded. Gives what could not be undone (empty
// when all is well). A journal that cannot be read, or that is refused, is
// left as it is, and said so in `found`.
std::vector<setup::Step> recover(setup::Scope scope, const setup::Machine& machine,
                                 FoundJournal& found);

// This process finishes an uninstall run in place, whose run it has seen
// end: its uninstaller's file is held open by no run of its own.
void uninstallerHasEnded();

// Whether `scope` has a journal.
bool hasJournal(setup::Scope scope);

// Makes the staged file whole on disk and, for the launcher, checks that
// its bytes are the ones the setup program carries. Windows' error code,
// or ERROR_INVALID_DATA for bytes that differ.
DWORD sealStaged(const std::wstring& path, const std::string& sha256);

// A name of its own for a new file in `folder`: "tar", six random
// hexadecimal digits and `extension`, no longer than the names setup
// installs.
std::string freeName(const std::string& folder, const wchar_t* extension = L".tmp");

// The folder this plug-in runs from: the setup program's working folder.
std::string workFolder();

// Removes what earlier runs of setup and of its uninstaller that were
// stopped dead left in the account's temporary folder: their working
// folders (NSIS's ns*.tmp, the ones holding this plug-in), which the setup
// program removes as it ends, but not when it is ended from outside. A
// folder whose plug-in another run has loaded stays.
void removeStaleWorkFolders();

} // namespace plugin
