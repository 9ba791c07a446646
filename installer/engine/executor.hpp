// Carrying out a run's steps over the machine's primitive calls (system.hpp):
// each step is written into the scope's journal, and the journal flushed,
// before the change is made, and again before anything the step makes takes
// a name that is not one of setup's temporary names; each can be undone
// from what the journal says, whether this run or a later one undoes it,
// and undoing it again changes nothing more. So a run stopped at any call,
// its undo included, is put right by the next.
#pragma once

#include "installer/engine/journal.hpp"
#include "installer/engine/system.hpp"

#include <string>
#include <vector>

namespace setup {

// What undoing a run's steps came to.
struct Undone {
    // The steps that could not be undone yet (another program holds a
    // file), which the journal keeps for the next run.
    std::vector<Step> notUndone;
    // What was found changed by something other than setup since the run
    // made it, and so left as it is and no longer counted as setup's.
    std::vector<Message> leftAlone;
    // What the undo made that must still go (an old file's second name
    // another program holds open), which the journal keeps.
    std::vector<After> leftover;
    // The journal could not be written or removed: it may still name steps
    // that are undone (undoing them again does nothing).
    Error journalError = win32::ok;

    bool whole() const {
        return notUndone.empty() && leftover.empty() && journalError == win32::ok;
    }
};

// What doing what was left came to.
struct Finished {
    // Items that wait: for this process to end (its own program's file),
    // or for another program to let go of a file.
    std::vector<After> waiting;
    // What was found to be no longer setup's, and left.
    std::vector<Message> leftAlone;
};

class Executor {
  public:
    Executor(System& system, Journal journal);

    // Writes the journal, as the run begins.
    Error begin();
    // Makes one change, the journal written first. The entry's values are
    // for writeEntry. False, with how it failed, when the change could not
    // be made; the journal still holds the step, which undoAll undoes.
    bool apply(Step step, Failure& failure, const std::vector<EntryValue>& entry = {});
    // The staged file that `payload` filled, made whole on the disk and,
    // with `sha256`, checked to hold those bytes (invalidData when not).
    Error seal(const Step& staged, std::string_view sha256);
    // Undoes every step, last first, each dropped from the journal once it
    // is undone, and removes the journal when nothing is left in it.
    Undone undoAll();
    // Marks the run as done: from now on it is finished, never undone. On
    // failure the run's steps are still there to undo.
    Error commit(std::vector<After> runAfter);
    // Does what is left, as far as this process can, and removes the
    // journal once nothing is. `patience`: how many times to try again,
    // a moment apart, a file another program still holds.
    Finished finish(int patience = 1);

    const Journal& journal() const { return journal_; }
    Journal& journal() { return journal_; }
    // Writes the journal as it is now.
    Error note();

  private:
    bool announce(Step& step, Failure& failure);
    // True when `error` says the change was made; else records it.
    bool result(Failure& failure, Error error);
    bool keepsOld(Step& step, Failure& failure);
    bool makeFolder(Step step, Failure& failure);
    bool stage(Step step, Failure& failure);
    bool place(Step step, Failure& failure);
    bool writeShortcut(Step step, Failure& failure);
    bool remove(Step step, Failure& failure);
    bool changeEntry(Step step, Failure& failure, const std::vector<EntryValue>& entry);
    Error keepSecondName(Step& step);

    enum class Outcome { done, left, failed };
    Outcome undo(std::size_t index, Undone& undone);
    Outcome undoFolder(const Step& step, Undone& undone);
    Outcome undoPlace(std::size_t index, Undone& undone);
    Outcome undoRemove(const Step& step, Undone& undone);
    Outcome undoEntry(const Step& step, Undone& undone);
    void dropSecondName(const std::string& backup, Scope scope);
    void leaveToDelete(const std::string& path, Scope scope);

    enum class Done { done, waits, left };
    Done doAfter(After& item, int patience, std::vector<Message>& leftAlone);
    Done deleteUninstaller(After& item, int patience, std::vector<Message>& leftAlone);
    Done removeFolders(After& item, std::vector<Message>& leftAlone);
    Done removeDeadEntry(const After& item);

    bool sameFolder(std::string_view a, std::string_view b);
    bool isOwn(const FileStatus& status);

    System& system_;
    Journal journal_;
};

// Whether `item` waits for this process to end: it deletes the file its
// program runs from.
bool waitsForThisProcess(System& system, const After& item);

} // namespace setup
