#include "installer/engine/runs.hpp"

#include "installer/engine/paths.hpp"
#include "installer/engine/report.hpp"
#include "product.h"

#include <algorithm>

namespace setup {

namespace {

Refusal busy() {
    return refuse(status::busy, text("busy"), true);
}

Refusal notActedOn(const FoundJournal& found) {
    switch (found.state) {
    case FoundJournal::State::newer:
        return refuse(status::notPutBack, found.release.empty()
                                              ? text("journal.newerUnnamed")
                                              : text("journal.newer", {found.release}));
    case FoundJournal::State::refused:
        return refuse(status::notPutBack, found.why);
    default:
        break;
    }
    return refuse(status::notPutBack, text("journal.unreadable"));
}

bool usable(const FoundJournal& found) {
    return found.state == FoundJournal::State::none || found.state == FoundJournal::State::usable;
}

// Windows deletes what is left as it next starts, where this run may ask
// for that: each file under a name of setup's own (so that an install made
// there meanwhile keeps its own files), then the folders, each only while
// it is empty; each asked once. The journal keeps it all, for a run that
// may come first. `insurance`: a copy of the plug-in is about to do it now,
// and Windows is only asked in case that copy is stopped.
void leaveToRestart(System& system, Executor& executor, bool insurance) {
    Journal& journal = executor.journal();
    // An uninstaller still at its name gets one of setup's own first (the
    // journal names it before anything else happens), since Windows lets a
    // running program's file be renamed.
    for (After& item : journal.after) {
        if (item.kind == After::Kind::deleteUninstaller) {
            item.aside = freeName(system, parentOf(item.path));
        }
    }
    if (executor.note() != win32::ok) {
        return;
    }
    // Everything is asked for before any name changes, so that no instant
    // leaves a file or folder that Windows was not asked to remove.
    std::vector<bool> asked(journal.after.size(), false);
    for (std::size_t i = 0; i < journal.after.size(); ++i) {
        After& item = journal.after[i];
        if (item.kind == After::Kind::deleteUninstaller) {
            asked[i] = system.deleteAtRestart(item.aside) == win32::ok;
        } else if (item.kind == After::Kind::deleteFile && isTemporaryName(nameOf(item.path))) {
            asked[i] = item.count > 0 || system.deleteAtRestart(item.path) == win32::ok;
            item.count = asked[i] ? 1 : 0;
        } else if (item.kind == After::Kind::removeFolders) {
            std::string folder = item.path;
            for (std::uint32_t level = 0; !item.atRestart && level < item.count && !folder.empty();
                 ++level) {
                system.deleteAtRestart(folder);
                folder = parentOf(folder);
            }
            item.atRestart = asked[i] = true;
        }
    }
    std::vector<After> left;
    for (std::size_t i = 0; i < journal.after.size(); ++i) {
        After item = journal.after[i];
        if (item.kind == After::Kind::deleteUninstaller) {
            if (system.rename(item.path, item.aside, false) == win32::ok) {
                item = After(After::Kind::deleteFile, item.aside, item.scope);
                item.count = asked[i] ? 1 : 0;
            } else if (insurance) {
                // A copy of the plug-in is about to delete it: Windows is not
                // asked to delete a name an install may use again meanwhile.
                asked[i] = false;
            } else {
                // Another program holds it so that it cannot even be renamed:
                // Windows deletes it by its own name as it starts, then the
                // folders again. The journal keeps it, for a run that may come
                // first, and for an install that puts its own Uninstall.exe
                // there meanwhile, which takes that deletion back.
                item.atRestart = system.deleteAtRestart(item.path) == win32::ok;
                for (const After& folders : journal.after) {
                    if (folders.kind == After::Kind::removeFolders) {
                        std::string folder = folders.path;
                        for (std::uint32_t level = 0; level < folders.count && !folder.empty();
                             ++level) {
                            system.deleteAtRestart(folder);
                            folder = parentOf(folder);
                        }
                    }
                }
                asked[i] = false;
            }
        }
        left.push_back(item);
    }
    journal.after = left;
    executor.note();
}

// Windows runs a copy of the plug-in as the account next signs in, which
// finishes the journal and then deletes itself (runAtSignIn). The copy is
// named in the journal before it is made; one an earlier run made is used
// again. Nothing but that run deletes it, so that Windows never runs a copy
// that is gone.
void leaveToSignIn(System& system, Executor& executor) {
    Journal& journal = executor.journal();
    if (journal.signIn.empty()) {
        journal.signIn = system.runsAtSignIn(journal.scope).value_or("");
    }
    if (journal.signIn.empty() || !system.status(journal.signIn).isFile()) {
        journal.signIn = freeName(system, system.temporaryFolder());
    }
    if (executor.note() == win32::ok) {
        system.finishAtSignIn(journal.scope, journal.signIn);
    }
}

// A run that is put back whole takes back what it asked Windows to run at
// sign-in.
void withdrawSignIn(System& system, const Journal& journal) {
    if (!journal.signIn.empty() && system.runsAtSignIn(journal.scope) == journal.signIn &&
        system.forgetSignIn(journal.scope) == win32::ok) {
        system.deleteFile(journal.signIn);
    }
}

EveryUsersBounds everyUsersBounds(System& system, const Journal& journal) {
    EveryUsersBounds bounds;
    if (const Entry entry = system.readEntry(Scope::all); entry.installed()) {
        bounds.entryFolder = entry.folder;
    }
    std::vector<std::string> names;
    if (system.status(journal.folder).kind == FileStatus::Kind::none) {
        bounds.namesInFolder.emplace();
    } else if (system.listFolder(journal.folder, names) == win32::ok) {
        bounds.namesInFolder = std::move(names);
    }
    bounds.uninstallerProduct = system.productOf(childOf(journal.folder, kUninstaller));
    bounds.startMenu = system.startMenuFolder(Scope::all);
    bounds.desktop = system.desktopFolder(Scope::all);
    bounds.temporary = system.temporaryFolder();
    return bounds;
}

} // namespace

std::string_view ownRelease() {
    return TARSEL_VERSION_TEXT;
}

FoundJournal findJournal(System& system, Scope scope, const Machine& machine) {
    FoundJournal found;
    Error error = win32::ok;
    const auto text = system.readJournal(scope, error);
    if (!text) {
        return found;
    }
    if (error != win32::ok) {
        found.state = FoundJournal::State::damaged;
        return found;
    }
    const JournalReading reading = readJournal(*text, ownRelease());
    if (reading.state != JournalReading::State::read) {
        found.state = reading.state == JournalReading::State::newer ? FoundJournal::State::newer
                                                                    : FoundJournal::State::damaged;
        found.release = reading.release;
        return found;
    }
    const auto samePath = [&](std::string_view a, std::string_view b) {
        return system.samePath(a, b);
    };
    auto stray = strayRecord(reading.journal, scope, samePath);
    if (!stray && scope == Scope::all) {
        stray = beyondEveryUsersInstall(reading.journal, everyUsersBounds(system, reading.journal),
                                        samePath);
    }
    if (stray) {
        found.state = FoundJournal::State::refused;
        found.why = std::move(*stray);
        return found;
    }
    std::vector<FolderOwner> owners;
    if (machine.elevated && !machine.system && scope == Scope::user) {
        for (const std::string& folder : foldersChangedBy(reading.journal)) {
            owners.push_back({folder, system.ownerOfNearest(folder)});
        }
    }
    if (auto beyond = journalBeyondAccount(machine, scope, owners)) {
        found.state = FoundJournal::State::refused;
        found.why = std::move(*beyond);
        return found;
    }
    found.state = FoundJournal::State::usable;
    found.journal = reading.journal;
    return found;
}

bool passOnWhatIsLeft(System& system, Executor& executor, const Machine& machine) {
    const Journal& journal = executor.journal();
    if (journal.steps.empty() && journal.after.empty()) {
        return true;
    }
    // When this process holds it up, a copy of the plug-in does it once the
    // process has ended, and passes on in turn what others still hold.
    // Windows is asked first, in case that copy is stopped before it is
    // done.
    const bool ownFile =
        std::any_of(journal.after.begin(), journal.after.end(),
                    [&](const After& item) { return waitsForThisProcess(system, item); });
    if (machine.administrator) {
        leaveToRestart(system, executor, ownFile);
    } else if (!ownFile) {
        leaveToSignIn(system, executor);
    }
    if (!ownFile) {
        return true;
    }
    const bool handedOver = system.handOver(journal.scope, journal.folder);
    if (!handedOver && !machine.administrator) {
        leaveToSignIn(system, executor);
    }
    return handedOver;
}

std::optional<Refusal> recoverScope(System& system, Scope scope, const Machine& machine,
                                    Notes& notes, int patience) {
    const FoundJournal found = findJournal(system, scope, machine);
    if (found.state == FoundJournal::State::none) {
        return std::nullopt;
    }
    if (found.state != FoundJournal::State::usable) {
        return notActedOn(found);
    }
    Executor executor(system, found.journal);
    Undone undone = executor.undoAll();
    if (!undone.notUndone.empty() && !executor.journal().after.empty()) {
        // What keeps a step from being undone may be a file of setup's own
        // that is only waiting to be deleted (a second name, a file set
        // aside): those go first, then the undo is tried again.
        executor.finish(patience);
        const std::vector<Message> leftBefore = undone.leftAlone;
        undone = executor.undoAll();
        undone.leftAlone.insert(undone.leftAlone.begin(), leftBefore.begin(), leftBefore.end());
    }
    notes.insert(notes.end(), undone.leftAlone.begin(), undone.leftAlone.end());
    if (!undone.notUndone.empty()) {
        passOnWhatIsLeft(system, executor, machine);
        return earlierRunNotPutBack(undone);
    }
    const Finished finished = executor.finish(patience);
    notes.insert(notes.end(), finished.leftAlone.begin(), finished.leftAlone.end());
    passOnWhatIsLeft(system, executor, machine);
    return std::nullopt;
}

std::optional<Refusal> recoverEarlierRuns(System& system, const Machine& machine, Notes& notes) {
    for (const Scope scope : {Scope::all, Scope::user}) {
        if (scope == Scope::all && !machine.administrator) {
            continue;
        }
        Error error = win32::ok;
        if (!system.readJournal(scope, error)) {
            continue;
        }
        if (!system.takeLock(scope)) {
            return busy();
        }
        auto refusal = recoverScope(system, scope, machine, notes);
        system.releaseLocks();
        if (refusal) {
            return refusal;
        }
    }
    return std::nullopt;
}

Result<Journal> leftToDo(System& system, Scope scope, const Machine& machine) {
    const FoundJournal found = findJournal(system, scope, machine);
    if (!usable(found)) {
        return notActedOn(found);
    }
    return found.journal;
}

// ---------------------------------------------------------------------------
// An install

Result<Staged> InstallRun::begin(const Target& settled, const SetupOptions& options, bool silent,
                                 bool desktopShortcut, const Release& release) {
    const Scope scope = settled.scope;
    desktopShortcut_ = desktopShortcut;
    // An install for every user holds the running account's own lock too,
    // so that a run of the same account in the other scope, which checks
    // this one, waits for it; the all-users lock is always taken first, so
    // that two runs never wait for each other.
    const auto refused = [this](Refusal refusal) {
        system_.releaseLocks();
        refusal.message = withNotes(std::move(refusal.message), notes_);
        return refusal;
    };
    const bool allUsersLock = scope == Scope::all || settled.removeOtherDead;
    if ((allUsersLock && !system_.takeLock(Scope::all)) || !system_.takeLock(Scope::user)) {
        return refused(busy());
    }
    machine_ = system_.readMachine(silent);
    if (auto refusal = recoverScope(system_, scope, machine_, notes_)) {
        return refused(*refusal);
    }
    // The facts again, now that the run has its turn: the decisions the
    // pages took must still hold.
    machine_ = system_.readMachine(silent);
    SetupOptions again = options;
    if (!settled.installed) {
        again.folder = settled.folder;
    }
    const auto samePath = [this](std::string_view a, std::string_view b) {
        return system_.samePath(a, b);
    };
    const auto removeOtherDead = removesOtherDead(scope, machine_);
    if (!removeOtherDead.ok()) {
        return refused(removeOtherDead.refusal());
    }
    auto target = settleTarget(scope, removeOtherDead.value(), again, machine_, samePath);
    if (!target.ok()) {
        return refused(target.refusal());
    }
    target_ = target.value();
    const Place place = system_.readPlace(scope, target_.folder);
    const auto pending = leftToDo(system_, scope, machine_);
    if (!pending.ok()) {
        return refused(pending.refusal());
    }
    auto plan =
        planInstall(target_, machine_, place, release, desktopShortcut,
                    foldersLeftToRemove(pending.value().after, target_.folder, samePath), samePath);
    if (!plan.ok()) {
        return refused(plan.refusal());
    }
    plan_ = plan.value();
    Journal journal;
    journal.run = Journal::Run::install;
    journal.scope = scope;
    journal.folder = target_.folder;
    journal.after = pending.value().after;
    journal.signIn = pending.value().signIn;
    journal.release = std::string(ownRelease());
    executor_.emplace(system_, journal);
    if (const Error error = executor_->begin()) {
        executor_.reset();
        return refused(
            refuse(status::folderNotWritable, text("reason.journal", {std::to_string(error)})));
    }
    std::optional<Refusal> refusal;
    if (!applyAll(0, plan_.staged, refusal)) {
        return *refusal;
    }
    const auto temporary = [this](Payload payload) {
        const Step* step = staged(payload);
        return step == nullptr ? std::string() : step->temporary;
    };
    return Staged{temporary(Payload::launcher), temporary(Payload::uninstaller),
                  temporary(Payload::serverFile)};
}

const Step* InstallRun::staged(Payload payload) const {
    for (const Step& step : executor_->journal().steps) {
        if (step.kind == Step::Kind::stage && step.payload == payload) {
            return &step;
        }
    }
    return nullptr;
}

Refusal InstallRun::fail(Step failed, Message reason) {
    const Journal before = executor_->journal();
    const Undone undone = executor_->undoAll();
    if (!undone.whole()) {
        passOnWhatIsLeft(system_, *executor_, machine_);
    }
    executor_.reset();
    system_.releaseLocks();
    Refusal refusal = runFailed(before, failed, std::move(reason), undone);
    refusal.message = withNotes(std::move(refusal.message), notes_);
    return refusal;
}

bool InstallRun::applyAll(std::size_t from, std::size_t to, std::optional<Refusal>& refusal) {
    for (std::size_t i = from; i < to; ++i) {
        const Step& step = plan_.steps[i];
        std::vector<EntryValue> entry;
        if (step.kind == Step::Kind::writeEntry) {
            const auto size = [&](std::string_view name) {
                return system_.status(childOf(target_.folder, name)).size;
            };
            InstalledSizes sizes{size(kGame), size(kUninstaller), size(kServerFile)};
            entry =
                entryValues(target_, plan_, desktopShortcut_, sizes, sha256_, serverFileWritten_);
        }
        Failure failure;
        if (!executor_->apply(step, failure, entry)) {
            refusal = fail(step, reasonFor(step, failure));
            return false;
        }
    }
    return true;
}

std::optional<Refusal> InstallRun::finish(std::string_view launcherSha256) {
    sha256_ = std::string(launcherSha256);
    // Each new file whole on disk before it takes its name, and the game
    // the one this setup carries, which the entry's LauncherSHA256 vouches
    // for.
    for (const Payload payload : {Payload::launcher, Payload::uninstaller, Payload::serverFile}) {
        const Step* step = staged(payload);
        if (step == nullptr) {
            continue;
        }
        const Step sealed = *step;
        const Error error =
            executor_->seal(sealed, payload == Payload::launcher ? launcherSha256 : "");
        if (error == win32::invalidData) {
            return fail(sealed, text("reason.gameDiffers"));
        }
        if (error != win32::ok) {
            return fail(sealed, reasonFor(sealed, {error, false}));
        }
        if (payload == Payload::serverFile) {
            Error ignored = win32::ok;
            serverFileWritten_ = system_.readFile(sealed.temporary, kLargestServerFile, ignored);
        }
    }
    std::optional<Refusal> refusal;
    if (!applyAll(plan_.staged, plan_.steps.size(), refusal)) {
        return refusal;
    }
    if (const Error error = executor_->commit(plan_.after)) {
        return fail(plan_.steps.back(), text("reason.journal", {std::to_string(error)}));
    }
    const Finished finished = executor_->finish();
    notes_.insert(notes_.end(), finished.leftAlone.begin(), finished.leftAlone.end());
    passOnWhatIsLeft(system_, *executor_, machine_);
    executor_.reset();
    system_.releaseLocks();
    return std::nullopt;
}

Refusal InstallRun::abort(Message reason) {
    if (!executor_) {
        system_.releaseLocks();
        return refuse(status::folderNotWritable,
                      text("install.putBack", {target_.folder, std::move(reason)}));
    }
    const Step* step = staged(Payload::launcher);
    return fail(step != nullptr ? *step : executor_->journal().steps.back(), std::move(reason));
}

// ---------------------------------------------------------------------------
// An uninstall

std::optional<Refusal> uninstall(System& system, const UninstallTarget& chosen,
                                 const UninstallOptions& options, const std::string& own,
                                 bool silent, Notes& notes) {
    const Scope scope = chosen.scope;
    if (!system.takeLock(scope)) {
        return busy();
    }
    const auto ended = [&](std::optional<Refusal> refusal) {
        system.releaseLocks();
        if (refusal) {
            refusal->message = withNotes(std::move(refusal->message), notes);
        }
        return refusal;
    };
    Machine machine = system.readMachine(silent);
    if (auto refusal = recoverScope(system, scope, machine, notes)) {
        return ended(refusal);
    }
    machine = system.readMachine(silent);
    const auto samePath = [&](std::string_view a, std::string_view b) {
        return system.samePath(a, b);
    };
    const auto again = chooseUninstall(options, machine, chosen.folder, own, samePath);
    if (!again.ok()) {
        return ended(again.refusal());
    }
    const Place place = system.readPlace(scope, chosen.folder);
    auto plan = planUninstall(again.value(), machine, place, samePath);
    if (!plan.ok()) {
        return ended(plan.refusal());
    }
    const auto pending = leftToDo(system, scope, machine);
    if (!pending.ok()) {
        return ended(pending.refusal());
    }
    // The uninstaller that ran, and the folders setup made, are recorded
    // as they are now: what is there under their names when the last step
    // comes is removed only while it is still the same.
    for (After& item : plan.value().after) {
        if (item.kind == After::Kind::deleteUninstaller) {
            item.id = system.status(item.path).id;
        } else if (item.kind == After::Kind::removeFolders) {
            std::string folder = item.path;
            for (std::uint32_t level = 0; level < item.count && !folder.empty(); ++level) {
                item.folders.push_back(system.status(folder).id);
                folder = parentOf(folder);
            }
        }
    }
    Journal journal;
    journal.run = Journal::Run::uninstall;
    journal.scope = scope;
    journal.folder = chosen.folder;
    journal.after = pending.value().after;
    journal.signIn = pending.value().signIn;
    journal.release = std::string(ownRelease());
    Executor executor(system, journal);
    if (const Error error = executor.begin()) {
        return ended(
            refuse(status::folderNotWritable,
                   text("uninstall.unchanged", {text("reason.journal", {std::to_string(error)})})));
    }
    // Run in place, the uninstaller leaves its own file, and the folders
    // setup made, to a copy of the plug-in once it has ended; should that
    // copy be stopped, Windows finishes at the player's next sign-in. That is
    // asked for before the entry goes, after which the player has no
    // uninstaller to run again.
    const bool signInAsked =
        chosen.inPlace && !machine.administrator && !system.runsAtSignIn(scope).has_value();
    const auto failRun = [&](Step failed, Message reason) {
        const Journal before = executor.journal();
        const Undone undone = executor.undoAll();
        if (!undone.whole()) {
            passOnWhatIsLeft(system, executor, machine);
        } else if (signInAsked) {
            withdrawSignIn(system, executor.journal());
        }
        return ended(runFailed(before, failed, std::move(reason), undone));
    };
    for (const Step& step : plan.value().steps) {
        if (step.kind == Step::Kind::removeEntry && signInAsked) {
            leaveToSignIn(system, executor);
        }
        Failure failure;
        if (!executor.apply(step, failure)) {
            return failRun(step, reasonFor(step, failure));
        }
    }
    if (const Error error = executor.commit(plan.value().after)) {
        return failRun(plan.value().steps.back(), text("reason.journal", {std::to_string(error)}));
    }
    const Finished finished = executor.finish();
    notes.insert(notes.end(), finished.leftAlone.begin(), finished.leftAlone.end());
    // Run in place, this uninstaller cannot delete its own file: a copy of
    // the plug-in does, with the folders, once this run has ended, holding
    // the lock until then so that no other run sees the install half gone.
    if (!passOnWhatIsLeft(system, executor, machine)) {
        return ended(refuse(status::notPutBack, text("uninstall.lastStepNotStarted",
                                                     {childOf(chosen.folder, kUninstaller)})));
    }
    return ended(std::nullopt);
}

void finishLeftovers(System& system, Scope scope, int patience) {
    Notes notes;
    const Machine machine = system.readMachine(true);
    recoverScope(system, scope, machine, notes, patience);
    system.releaseLocks();
}

void runAtSignIn(System& system, const std::string& copy) {
    if (!system.takeLock(Scope::user)) {
        // Another run of setup is under way and finishes the journal; this
        // copy runs again at the next sign-in, to delete itself.
        system.finishAtSignIn(Scope::user, copy);
        return;
    }
    Notes notes;
    const Machine machine = system.readMachine(true);
    recoverScope(system, Scope::user, machine, notes, 10);
    // The copy goes once this process has ended, unless the journal has
    // just asked Windows to run it again.
    const FoundJournal found = findJournal(system, Scope::user, machine);
    if (found.state != FoundJournal::State::none && found.state != FoundJournal::State::usable) {
        system.releaseLocks();
        return;
    }
    Journal journal = found.journal;
    if (found.state == FoundJournal::State::none) {
        journal.run = Journal::Run::uninstall;
        journal.scope = Scope::user;
        journal.folder = system.temporaryFolder();
        journal.committed = true;
        journal.release = std::string(ownRelease());
    } else if (journal.signIn == copy) {
        system.releaseLocks();
        return;
    }
    journal.after.push_back(After(After::Kind::deleteFile, copy, Scope::user));
    Executor executor(system, journal);
    if (executor.note() == win32::ok) {
        passOnWhatIsLeft(system, executor, machine);
    }
    system.releaseLocks();
}

} // namespace setup
