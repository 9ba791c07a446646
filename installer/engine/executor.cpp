#include "installer/engine/executor.hpp"

#include "installer/engine/paths.hpp"

#include <algorithm>

namespace setup {

namespace {

using Kind = FileStatus::Kind;

bool there(const FileStatus& status) {
    return status.kind != Kind::none;
}

// Whether the journal says there was an entry before the run.
bool entryExisted(const Journal& journal) {
    for (const Step& step : journal.steps) {
        if (step.kind == Step::Kind::keepEntry) {
            return step.existed;
        }
    }
    return true;
}

} // namespace

Executor::Executor(System& system, Journal journal)
    : system_(system), journal_(std::move(journal)) {}

Error Executor::note() {
    if (const Error error = system_.writeJournal(journal_.scope, writeJournal(journal_))) {
        return error;
    }
    return system_.flushRegistry(journal_.scope);
}

Error Executor::begin() {
    const Error error = note();
    if (error != win32::ok && journal_.after.empty()) {
        // The journal may have been written but not flushed: nothing of the
        // run may outlive it.
        system_.deleteJournal(journal_.scope);
    }
    return error;
}

bool Executor::sameFolder(std::string_view a, std::string_view b) {
    return system_.samePath(a, b);
}

bool Executor::isOwn(const FileStatus& status) {
    return status.isFile() && isRecorded(status.id, system_.ownImage());
}

bool Executor::result(Failure& failure, Error error) {
    failure.error = error;
    return error == win32::ok;
}

// The file a step replaces is kept under a second name, chosen now, to put
// back from; anything else at the step's name (a folder) stops the step.
bool Executor::keepsOld(Step& step, Failure& failure) {
    const FileStatus old = system_.status(step.path);
    if (old.isFile()) {
        step.backup = freeName(system_, parentOf(step.path));
        step.old = old.id;
    }
    return !there(old) || old.isFile() || result(failure, win32::accessDenied);
}

// The step, with the names it makes chosen, goes into the journal before
// anything is made: a later run can then undo it from the journal alone,
// whatever call the run stopped at.
bool Executor::announce(Step& step, Failure& failure) {
    journal_.steps.push_back(step);
    if (const Error error = note()) {
        journal_.steps.pop_back();
        failure.error = error;
        return false;
    }
    return true;
}

bool Executor::apply(Step step, Failure& failure, const std::vector<EntryValue>& entry) {
    failure = {};
    switch (step.kind) {
    case Step::Kind::makeFolder:
        return makeFolder(std::move(step), failure);
    case Step::Kind::stage:
        return stage(std::move(step), failure);
    case Step::Kind::place:
        return place(std::move(step), failure);
    case Step::Kind::writeShortcut:
        return writeShortcut(std::move(step), failure);
    case Step::Kind::remove:
        return remove(std::move(step), failure);
    case Step::Kind::keepEntry:
    case Step::Kind::writeEntry:
    case Step::Kind::removeEntry:
        return changeEntry(std::move(step), failure, entry);
    }
    return false;
}

// Made under a name of setup's own, recorded, then renamed: a folder of
// its name that something else makes meanwhile is never taken for setup's.
bool Executor::makeFolder(Step step, Failure& failure) {
    step.temporary = freeName(system_, parentOf(step.path));
    if (!announce(step, failure)) {
        return false;
    }
    Step& made = journal_.steps.back();
    Error error = system_.makeFolder(made.temporary, made.scope, true);
    if (error != win32::ok && error != win32::alreadyExists && made.scope == Scope::user) {
        // A player's install on a drive that keeps no rights (a network
        // share) gets its folders as the drive makes them.
        error = system_.makeFolder(made.temporary, made.scope, false);
    }
    if (error != win32::ok) {
        return result(failure, error);
    }
    made.made = system_.status(made.temporary).id;
    if (const Error noted = note()) {
        return result(failure, noted);
    }
    error = system_.rename(made.temporary, made.path, false);
    if (error == win32::alreadyExists || error == win32::fileExists) {
        failure.folderThere = system_.status(made.path).kind == Kind::folder;
        error = win32::alreadyExists;
    }
    return result(failure, error);
}

bool Executor::stage(Step step, Failure& failure) {
    step.temporary = freeName(system_, parentOf(step.path));
    if (!announce(step, failure)) {
        return false;
    }
    return result(failure, system_.makeFile(step.temporary, step.scope));
}

Error Executor::seal(const Step& staged, std::string_view sha256) {
    if (const Error error = system_.flushFile(staged.temporary)) {
        return error;
    }
    if (!sha256.empty() && system_.sha256(staged.temporary) != sha256) {
        return win32::invalidData;
    }
    return win32::ok;
}

// Keeps the old file's bytes under `backup`: a second name for the same
// file, or, where the file system has none, a copy made whole on disk and
// recorded before the new file takes the name.
Error Executor::keepSecondName(Step& step) {
    Error error = system_.link(step.path, step.backup);
    if (error != win32::invalidFunction && error != win32::notSupported) {
        return error;
    }
    error = system_.copyFile(step.path, step.backup);
    if (error == win32::ok) {
        error = system_.flushFile(step.backup);
    }
    if (error == win32::ok) {
        step.kept = system_.status(step.backup).id;
        error = note();
    }
    return error;
}

bool Executor::place(Step step, Failure& failure) {
    // The file staged for this path.
    for (const Step& staged : journal_.steps) {
        if (staged.kind == Step::Kind::stage && staged.path == step.path) {
            step.temporary = staged.temporary;
        }
    }
    const FileStatus made = system_.status(step.temporary);
    if (!made.isFile()) {
        return result(failure, made.kind == Kind::none ? win32::fileNotFound : made.error);
    }
    step.made = made.id;
    if (!keepsOld(step, failure) || !announce(step, failure)) {
        return false;
    }
    Step& placing = journal_.steps.back();
    if (!placing.backup.empty()) {
        if (const Error error = keepSecondName(placing)) {
            return result(failure, error);
        }
    }
    return result(failure,
                  system_.rename(placing.temporary, placing.path, !placing.backup.empty()));
}

bool Executor::writeShortcut(Step step, Failure& failure) {
    step.temporary = freeName(system_, parentOf(step.path));
    if (!keepsOld(step, failure) || !announce(step, failure)) {
        return false;
    }
    Step& writing = journal_.steps.back();
    Error error = system_.makeFile(writing.temporary, writing.scope);
    if (error == win32::ok) {
        error = system_.writeShortcut(writing.temporary, writing.target);
    }
    if (error == win32::ok) {
        error = system_.flushFile(writing.temporary);
    }
    if (error != win32::ok) {
        return result(failure, error);
    }
    // The shortcut is recorded before it takes a name that is not setup's
    // own: only then could a later run tell it from one the player made.
    writing.made = system_.status(writing.temporary).id;
    if (const Error noted = note()) {
        return result(failure, noted);
    }
    if (!writing.backup.empty()) {
        if (const Error kept = keepSecondName(writing)) {
            return result(failure, kept);
        }
    }
    return result(failure,
                  system_.rename(writing.temporary, writing.path, !writing.backup.empty()));
}

bool Executor::remove(Step step, Failure& failure) {
    const FileStatus old = system_.status(step.path);
    if (!old.isFile()) {
        // Gone already, or no file: nothing of setup's to set aside.
        return true;
    }
    step.temporary = freeName(system_, parentOf(step.path));
    step.old = old.id;
    if (!announce(step, failure)) {
        return false;
    }
    return result(failure, system_.rename(step.path, step.temporary, false));
}

bool Executor::changeEntry(Step step, Failure& failure, const std::vector<EntryValue>& entry) {
    if (step.kind != Step::Kind::keepEntry) {
        step.existed = entryExisted(journal_);
    }
    if (!announce(step, failure)) {
        return false;
    }
    Error error = win32::ok;
    switch (step.kind) {
    case Step::Kind::keepEntry:
        error = step.existed ? system_.copyEntry(step.scope) : system_.deleteEntryCopy(step.scope);
        break;
    case Step::Kind::writeEntry:
        error = system_.writeEntry(step.scope, entry, step.whole);
        break;
    default:
        error = system_.removeEntry(step.scope);
        break;
    }
    if (error == win32::ok) {
        error = system_.flushRegistry(step.scope);
    }
    return result(failure, error);
}

// ---------------------------------------------------------------------------
// Undoing

Undone Executor::undoAll() {
    Undone undone;
    if (journal_.committed) {
        return undone;
    }
    const std::size_t leftBefore = journal_.after.size();
    // Last first; each step undone leaves the journal before the next is
    // undone, so that a run stopped meanwhile finds in the journal only
    // steps whose undo still has what it needs (the entry's copy, say).
    for (std::size_t index = journal_.steps.size(); index-- > 0;) {
        const Outcome outcome = undo(index, undone);
        if (outcome == Outcome::failed) {
            undone.notUndone.insert(undone.notUndone.begin(), journal_.steps[index]);
            continue;
        }
        journal_.steps.erase(journal_.steps.begin() + static_cast<std::ptrdiff_t>(index));
        if (const Error error = note()) {
            undone.journalError = error;
        }
    }
    undone.leftover.assign(journal_.after.begin() + static_cast<std::ptrdiff_t>(leftBefore),
                           journal_.after.end());
    if (journal_.steps.empty() && journal_.after.empty()) {
        undone.journalError = system_.deleteJournal(journal_.scope);
    }
    return undone;
}

Executor::Outcome Executor::undo(std::size_t index, Undone& undone) {
    const Step& step = journal_.steps[index];
    switch (step.kind) {
    case Step::Kind::makeFolder:
        return undoFolder(step, undone);
    case Step::Kind::stage: {
        const FileStatus staged = system_.status(step.temporary);
        if (!staged.isFile()) {
            return Outcome::done;
        }
        return system_.deleteFile(step.temporary) == win32::ok ? Outcome::done : Outcome::failed;
    }
    case Step::Kind::place:
    case Step::Kind::writeShortcut:
        return undoPlace(index, undone);
    case Step::Kind::remove:
        return undoRemove(step, undone);
    case Step::Kind::keepEntry:
        if (system_.deleteEntryCopy(step.scope) != win32::ok ||
            system_.flushRegistry(step.scope) != win32::ok) {
            return Outcome::failed;
        }
        return Outcome::done;
    case Step::Kind::writeEntry:
    case Step::Kind::removeEntry:
        return undoEntry(step, undone);
    }
    return Outcome::done;
}

Executor::Outcome Executor::undoFolder(const Step& step, Undone& undone) {
    if (!step.temporary.empty() && system_.status(step.temporary).kind == Kind::folder) {
        // Made, not yet renamed: nothing but setup knows its name.
        const Error error = system_.removeFolder(step.temporary);
        if (error != win32::ok && !isGone(error)) {
            return Outcome::failed;
        }
    }
    const FileStatus folder = system_.status(step.path);
    if (folder.kind != Kind::folder || !isRecorded(folder.id, step.made)) {
        // Never made by this step, or made again since by something else.
        return Outcome::done;
    }
    std::vector<std::string> names;
    if (const Error error = system_.listFolder(step.path, names)) {
        return isGone(error) ? Outcome::done : Outcome::failed;
    }
    if (names.empty()) {
        const Error error = system_.removeFolder(step.path);
        return error == win32::ok || isGone(error) ? Outcome::done : Outcome::failed;
    }
    // What is left in it from steps still to undo is setup's, and goes
    // once they are undone; anything else is not, and keeps the folder.
    const auto setupsOwn = [&](const std::string& name) {
        const std::string path = childOf(step.path, name);
        const bool stepHolds =
            std::any_of(undone.notUndone.begin(), undone.notUndone.end(), [&](const Step& later) {
                for (const std::string* held :
                     {&later.path, &later.temporary, &later.backup, &later.aside}) {
                    if (!held->empty() && sameFolder(*held, path)) {
                        return true;
                    }
                }
                return false;
            });
        return stepHolds ||
               std::any_of(journal_.after.begin(), journal_.after.end(),
                           [&](const After& item) { return sameFolder(item.path, path); });
    };
    if (std::all_of(names.begin(), names.end(), setupsOwn)) {
        return Outcome::failed;
    }
    undone.leftAlone.push_back(text("left.folder", {step.path}));
    return Outcome::left;
}

void Executor::leaveToDelete(const std::string& path, Scope scope) {
    const auto same = [&](const After& item) {
        return item.kind == After::Kind::deleteFile && item.path == path;
    };
    if (std::none_of(journal_.after.begin(), journal_.after.end(), same)) {
        journal_.after.push_back(After(After::Kind::deleteFile, path, scope));
    }
}

void Executor::dropSecondName(const std::string& backup, Scope scope) {
    if (system_.deleteFile(backup) != win32::ok) {
        leaveToDelete(backup, scope);
    }
}

// The state the step left, from what is at its names: the new file never
// took its name (its temporary name is still there), or it holds the name,
// or the old file does, or the name is empty, or another file holds it.
Executor::Outcome Executor::undoPlace(std::size_t index, Undone& undone) {
    Step& step = journal_.steps[index];
    const bool hadOld = !step.backup.empty();
    const FileStatus staged = system_.status(step.temporary);
    const FileStatus backup = hadOld ? system_.status(step.backup) : FileStatus{};
    const FileStatus aside = step.aside.empty() ? FileStatus{} : system_.status(step.aside);
    if (staged.isFile()) {
        if (system_.deleteFile(step.temporary) != win32::ok) {
            return Outcome::failed;
        }
    }
    const FileStatus atName = system_.status(step.path);
    const auto isOld = [&](const FileStatus& found) {
        if (!found.isFile()) {
            return false;
        }
        if (journal_.legacy()) {
            // The first release recorded no IDs: the old file is the one its
            // second name still names.
            return backup.isFile() && found.id == backup.id;
        }
        return isRecorded(found.id, step.old) || isRecorded(found.id, step.kept);
    };
    const auto isNew = [&](const FileStatus& found) {
        return found.isFile() && isRecorded(found.id, step.made);
    };
    if (aside.isFile()) {
        // Set aside by an earlier try at this undo, the new file goes once
        // this process has ended; the old one takes its name back below.
        leaveToDelete(step.aside, step.scope);
    }
    if (isOld(atName)) {
        if (backup.isFile()) {
            dropSecondName(step.backup, step.scope);
        }
        return Outcome::done;
    }
    if (atName.kind == Kind::none) {
        if (backup.isFile() && system_.rename(step.backup, step.path, false) != win32::ok) {
            return Outcome::failed;
        }
        return Outcome::done;
    }
    const bool newAtName = isNew(atName) || (journal_.legacy() && atName.isFile() && hadOld);
    if (!newAtName) {
        if (staged.isFile() && !hadOld) {
            // The new file never took the name, which something else holds.
            return Outcome::done;
        }
        undone.leftAlone.push_back(text("left.changed", {step.path}));
        return Outcome::left;
    }
    if (hadOld && !backup.isFile()) {
        undone.leftAlone.push_back(text("left.oldLost", {step.path}));
        return Outcome::left;
    }
    if (isOwn(atName)) {
        // Windows deletes or replaces no running program's file, but lets
        // it be renamed: the new one is set aside, by a name the journal
        // holds first, to go once this process has ended, and the old one,
        // if any, takes its name back.
        step.aside = freeName(system_, parentOf(step.path));
        if (note() != win32::ok || system_.rename(step.path, step.aside, false) != win32::ok ||
            (hadOld && system_.rename(step.backup, step.path, false) != win32::ok)) {
            return Outcome::failed;
        }
        leaveToDelete(step.aside, step.scope);
        return Outcome::done;
    }
    if (!hadOld) {
        // The new file took a name that was free: it goes.
        return system_.deleteFile(step.path) == win32::ok ? Outcome::done : Outcome::failed;
    }
    // The old file takes its name back, over the new one, in one rename:
    // the name always holds one of them whole.
    return system_.rename(step.backup, step.path, true) == win32::ok ? Outcome::done
                                                                     : Outcome::failed;
}

Executor::Outcome Executor::undoRemove(const Step& step, Undone& undone) {
    const FileStatus aside = system_.status(step.temporary);
    if (!aside.isFile()) {
        return Outcome::done;
    }
    if (!journal_.legacy() && !isRecorded(aside.id, step.old)) {
        return Outcome::done;
    }
    if (there(system_.status(step.path))) {
        undone.leftAlone.push_back(text("left.taken", {step.path, step.temporary}));
        return Outcome::left;
    }
    return system_.rename(step.temporary, step.path, false) == win32::ok ? Outcome::done
                                                                         : Outcome::failed;
}

Executor::Outcome Executor::undoEntry(const Step& step, Undone& undone) {
    Error error = win32::ok;
    if (step.existed) {
        if (!system_.hasEntryCopy(step.scope)) {
            // Nothing to put it back from: it stays as it is.
            undone.leftAlone.push_back(text("left.entry"));
            return Outcome::left;
        }
        error = system_.restoreEntry(step.scope);
    } else {
        error = system_.removeEntry(step.scope);
    }
    if (error == win32::ok) {
        error = system_.flushRegistry(step.scope);
    }
    return error == win32::ok ? Outcome::done : Outcome::failed;
}

// ---------------------------------------------------------------------------
// Committing, and what is left

Error Executor::commit(std::vector<After> runAfter) {
    Journal running = journal_;
    journal_ = committedJournal(
        std::move(journal_), std::move(runAfter),
        [this](std::string_view a, std::string_view b) { return system_.samePath(a, b); });
    if (const Error error = note()) {
        // Not committed: the steps are still there to undo.
        journal_ = std::move(running);
        return error;
    }
    // An earlier uninstaller that Windows is to delete by its own name as it
    // starts: this run has put its own file at that name, which must stay.
    for (const After& item : running.after) {
        const bool stillThere =
            std::find(journal_.after.begin(), journal_.after.end(), item) != journal_.after.end();
        if (item.kind == After::Kind::deleteUninstaller && item.atRestart && !stillThere) {
            system_.cancelDeleteAtRestart(item.path);
        }
    }
    return win32::ok;
}

bool waitsForThisProcess(System& system, const After& item) {
    if (item.kind != After::Kind::deleteFile && item.kind != After::Kind::deleteUninstaller) {
        return false;
    }
    const FileStatus status = system.status(item.path);
    return status.isFile() && isRecorded(status.id, system.ownImage());
}

Finished Executor::finish(int patience) {
    Finished finished;
    std::vector<After> left;
    bool waitsForThis = false;
    const auto samePath = [this](std::string_view a, std::string_view b) {
        return system_.samePath(a, b);
    };
    // Folders last, each once every file left inside it is gone.
    std::vector<After> files;
    std::vector<After> folders;
    for (After& item : journal_.after) {
        (item.kind == After::Kind::removeFolders ? folders : files).push_back(std::move(item));
    }
    for (std::vector<After>* items : {&files, &folders}) {
        for (After& item : *items) {
            if (waitsForThis || mustWait(item, left, samePath)) {
                left.push_back(std::move(item));
                continue;
            }
            // What comes after this process's own file waits with it.
            const bool own = waitsForThisProcess(system_, item);
            const bool askedByName = item.kind == After::Kind::deleteUninstaller && item.atRestart;
            const std::string path = item.path;
            if (own || doAfter(item, patience, finished.leftAlone) == Done::waits) {
                waitsForThis = waitsForThis || own;
                left.push_back(std::move(item));
            } else if (askedByName) {
                // Gone now: Windows must not delete what takes its name next.
                system_.cancelDeleteAtRestart(path);
            }
        }
    }
    journal_.after = left;
    finished.waiting = left;
    if (left.empty() && journal_.steps.empty()) {
        system_.deleteJournal(journal_.scope);
    } else {
        note();
    }
    return finished;
}

Executor::Done Executor::doAfter(After& item, int patience, std::vector<Message>& leftAlone) {
    switch (item.kind) {
    case After::Kind::deleteFile: {
        if (!isTemporaryName(nameOf(item.path))) {
            return Done::left;
        }
        // Windows is never left to run a copy of the plug-in that is gone.
        if (system_.runsAtSignIn(item.scope) == item.path &&
            system_.forgetSignIn(item.scope) != win32::ok) {
            return Done::waits;
        }
        const Error error = system_.deleteFile(item.path);
        return error == win32::ok || isGone(error) ? Done::done : Done::waits;
    }
    case After::Kind::deleteEntryCopy:
        return system_.deleteEntryCopy(item.scope) == win32::ok ? Done::done : Done::waits;
    case After::Kind::deleteUninstaller:
        return deleteUninstaller(item, patience, leftAlone);
    case After::Kind::removeFolders:
        return removeFolders(item, leftAlone);
    case After::Kind::removeDeadEntry:
        return removeDeadEntry(item);
    case After::Kind::removeOldEntryCopy:
        system_.removeOldEntryCopy(item.scope);
        return Done::done;
    }
    return Done::done;
}

// The uninstaller of an uninstall run that has ended, once it is shown to
// be the one that ran (its file ID, or, in the first release's journals,
// its version information): a file of its name there now may be another
// install's.
Executor::Done Executor::deleteUninstaller(After& item, int patience,
                                           std::vector<Message>& leftAlone) {
    if (!item.aside.empty()) {
        const FileStatus aside = system_.status(item.aside);
        if (aside.isFile() && (!item.id.known() || isRecorded(aside.id, item.id))) {
            // It took the name of its own it was given.
            item = After(After::Kind::deleteFile, item.aside, item.scope);
            return doAfter(item, patience, leftAlone);
        }
    }
    const FileStatus uninstaller = system_.status(item.path);
    if (uninstaller.kind == Kind::none) {
        return Done::done;
    }
    const bool ours = item.id.known() ? isRecorded(uninstaller.id, item.id)
                                      : system_.productOf(item.path) == kProduct;
    if (!uninstaller.isFile() || !ours) {
        leftAlone.push_back(text("left.notSetups", {item.path}));
        return Done::left;
    }
    for (int attempt = 0; attempt < patience; ++attempt) {
        const Error error = system_.deleteFile(item.path);
        if (error == win32::ok || isGone(error)) {
            return Done::done;
        }
        if (attempt + 1 < patience) {
            system_.pause(100);
        }
    }
    // Another program holds it: it goes later, under a name of its own
    // that the journal holds first, so that an install made there meanwhile
    // keeps its own Uninstall.exe.
    item.aside = freeName(system_, parentOf(item.path));
    if (note() == win32::ok && system_.rename(item.path, item.aside, false) == win32::ok) {
        item = After(After::Kind::deleteFile, item.aside, item.scope);
    }
    return Done::waits;
}

// The folders setup made, from the install folder up, each while it is the
// one recorded and empty: one that holds anything else is no longer
// setup's, and stays with every folder above it.
Executor::Done Executor::removeFolders(After& item, std::vector<Message>& leftAlone) {
    std::string folder = item.path;
    for (std::uint32_t level = 0; level < item.count && !folder.empty(); ++level) {
        const FileStatus status = system_.status(folder);
        if (status.kind == Kind::none) {
            folder = parentOf(folder);
            continue;
        }
        const bool recorded = level < item.folders.size() && item.folders[level].known();
        if (status.kind != Kind::folder ||
            (recorded && !isRecorded(status.id, item.folders[level]))) {
            return Done::done;
        }
        std::vector<std::string> names;
        if (system_.listFolder(folder, names) != win32::ok) {
            return Done::waits;
        }
        if (!names.empty()) {
            if (level == 0) {
                leftAlone.push_back(text("left.folder", {folder}));
            }
            return Done::done;
        }
        const Error error = system_.removeFolder(folder);
        if (error != win32::ok && !isGone(error)) {
            return Done::waits;
        }
        folder = parentOf(folder);
    }
    return Done::done;
}

// A dead entry goes while its game is still gone, with the shortcuts of its
// scope that open that game.
Executor::Done Executor::removeDeadEntry(const After& item) {
    const Entry entry = system_.readEntry(item.scope);
    if (!entry.dead() || !system_.samePath(childOf(entry.folder, kGame), item.path)) {
        return Done::done;
    }
    for (const std::string& folder :
         {system_.startMenuFolder(item.scope), system_.desktopFolder(item.scope)}) {
        const std::string shortcut = childOf(folder, kShortcutName);
        const std::string target = system_.shortcutTarget(shortcut);
        if (!target.empty() && system_.samePath(target, item.path)) {
            system_.deleteFile(shortcut);
        }
    }
    if (system_.removeEntry(item.scope) != win32::ok) {
        return Done::waits;
    }
    system_.flushRegistry(item.scope);
    return Done::done;
}

} // namespace setup
