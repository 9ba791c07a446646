// The runs of setup and of its uninstaller, as the setup program calls them:
// each reads the machine, puts right what earlier runs left, decides
// (install.hpp, uninstall.hpp) and carries its steps out (executor.hpp),
// all over the machine's primitive calls (system.hpp). The plug-in calls
// these from the setup program's pages and sections; the native tests run
// them on a simulated machine, through every sequence of stops and
// failures.
#pragma once

#include "installer/engine/executor.hpp"
#include "installer/engine/install.hpp"
#include "installer/engine/uninstall.hpp"

#include <optional>
#include <string>
#include <vector>

namespace setup {

// What a run says beside its outcome: what it found changed by others
// since an earlier run made it, and left as it is.
using Notes = std::vector<Message>;

// The journal of a scope as this run finds it. A journal is acted on only
// once it is shown to be one setup could have written there, and, for a run
// elevated by UAC, one the account's other programs could have carried out
// themselves (strayRecord, journalBeyondAccount).
struct FoundJournal {
    enum class State { none, usable, damaged, newer, refused };
    State state = State::none;
    Journal journal;
    // newer: the release that wrote it; refused: why.
    std::string release;
    Message why;
};
FoundJournal findJournal(System& system, Scope scope, const Machine& machine);

// Undoes what a stopped run of `scope` did, and does what runs that
// succeeded left, under the scope's lock, which the caller holds. Nothing
// when all is well. `patience`: how often a file another program holds is
// tried again.
std::optional<Refusal> recoverScope(System& system, Scope scope, const Machine& machine,
                                    Notes& notes, int patience = 1);

// Before anything is decided: the journals this account may act on, each
// under its scope's lock, taken for that time only.
std::optional<Refusal> recoverEarlierRuns(System& system, const Machine& machine, Notes& notes);

// What earlier runs left for this one to do, when it is about to begin its
// own journal: another program may have written one since it recovered.
// Its journal as it is found (empty when there is none).
Result<Journal> leftToDo(System& system, Scope scope, const Machine& machine);

// Hands what is still left in the journal to what does it without waiting
// for another run of setup: a copy of the plug-in once this process has
// ended, when the process holds it up (its own program's file); Windows at
// its next start, where the run may ask for that (administrators); else
// Windows at the account's next sign-in. False when the process holds it
// up and no copy could be started to do it once it has ended.
bool passOnWhatIsLeft(System& system, Executor& executor, const Machine& machine);

// The new files a run has made for the setup program to fill.
struct Staged {
    std::string launcher;
    std::string uninstaller;
    std::string serverFile; // "" when the run writes none
};

// An install, an update or a repair, from the folder its pages settled on.
class InstallRun {
  public:
    explicit InstallRun(System& system) : system_(system) {}

    // Takes the run's turn, puts right what an earlier run left, checks
    // again what the pages decided, makes the folders, keeps the entry and
    // makes the new files.
    Result<Staged> begin(const Target& settled, const SetupOptions& options, bool silent,
                         bool desktopShortcut, const Release& release);
    // Once the setup program has filled the new files: checks them, puts
    // them in place, makes the shortcuts and writes the entry; then the run
    // is done. Nothing when it is.
    std::optional<Refusal> finish(std::string_view launcherSha256);
    // The setup program stopped writing a file part way (a full disk): what
    // the run changed is put back.
    Refusal abort(Message reason);

    const Target& target() const { return target_; }
    const Notes& notes() const { return notes_; }

  private:
    // `failed` is a copy: undoing the run drops its steps from the journal.
    Refusal fail(Step failed, Message reason);
    bool applyAll(std::size_t from, std::size_t to, std::optional<Refusal>& refusal);
    const Step* staged(Payload payload) const;

    System& system_;
    Machine machine_;
    Target target_;
    InstallPlan plan_;
    bool desktopShortcut_ = true;
    std::string sha256_;
    std::optional<std::string> serverFileWritten_;
    std::optional<Executor> executor_;
    Notes notes_;
};

// Removes the install the uninstaller belongs to (`chosen`), as a run in
// its own folder (`own`) may. Nothing when done.
std::optional<Refusal> uninstall(System& system, const UninstallTarget& chosen,
                                 const UninstallOptions& options, const std::string& own,
                                 bool silent, Notes& notes);

// What finishes a journal that a run left to do without it (the copy of the
// plug-in that rundll32 runs after an uninstall, or at sign-in), under the
// scope's lock, which the caller holds.
void finishLeftovers(System& system, Scope scope, int patience);

// What Windows runs at the account's next sign-in, from the copy of the
// plug-in at `copy`: it finishes the player's journal, then has the copy
// deleted once it has ended.
void runAtSignIn(System& system, const std::string& copy);

// The release of setup this is, as its journals name it.
std::string_view ownRelease();

} // namespace setup
