// TarselSetup.dll, the setup program's plug-in: the edge between setup's
// engine (installer/engine), which makes every decision from plain facts,
// and Windows. The setup program (installer/setup.nsi) keeps the pages, the
// texts and the calls; each call here gathers the facts, asks the engine,
// carries out its steps, and answers with a verdict on NSIS's stack:
//
//   go [values...]          go on, with the values the function lists
//   stop <status> <text>    the run ends with that status; a silent run
//                           has written the text to standard error, the
//                           wizard shows it
//   retry <status> <text>   the wizard offers to try again (a running
//                           game, another run's turn), else as stop
//   stay <text>             a page says why and stays
//   done <status>           a run of setup started with administrator
//                           rights did the install, and ended so
//
// The plug-in stays loaded for the whole run: it keeps the texts, the facts
// and the run's changes between calls.

#include "installer/engine/install.hpp"
#include "installer/engine/paths.hpp"
#include "installer/engine/report.hpp"
#include "installer/engine/uninstall.hpp"
#include "installer/plugin/changes.hpp"
#include "installer/plugin/elevation.hpp"
#include "installer/plugin/nsis.hpp"
#include "installer/plugin/system.hpp"

#include <objbase.h>
#include <shlobj.h>

#include <optional>
#include <string>
#include <vector>

using setup::Refusal;
using setup::Scope;

namespace {

HMODULE gModule = nullptr;

// How long a silent run waits for another run to end: long enough for an
// uninstall's last step to finish, short enough for a deployment tool.
constexpr DWORD kLockWaitMs = 20000;

// What a run keeps between the calls of the setup program.
struct Session {
    setup::Texts texts;
    bool silent = false;
    setup::Machine machine;
    // Setup.
    setup::SetupOptions options;
    std::optional<setup::Target> target;
    std::optional<setup::InstallPlan> plan;
    bool desktopShortcut = true;
    // The uninstaller.
    setup::UninstallOptions uninstallOptions;
    std::optional<setup::UninstallTarget> uninstallTarget;
    // The run's changes, and the locks it holds while it makes them.
    std::optional<plugin::Changes> changes;
    plugin::Lock lock;
    plugin::Lock otherLock;
};

Session& session() {
    static Session current;
    return current;
}

UINT_PTR unloading(nsis::PluginMessage message) {
    if (message == nsis::PluginMessage::unload) {
        session().lock.release();
        session().otherLock.release();
    }
    return 0;
}

// COM for the shell's links, for the length of one call.
class ComScope {
  public:
    ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(result_)) {
            CoUninitialize();
        }
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

  private:
    HRESULT result_;
};

std::wstring say(const setup::Message& message) {
    return plugin::wide(setup::compose(session().texts, message, plugin::accountName));
}

std::wstring number(long long value) {
    return std::to_wstring(value);
}

// The text, in UTF-8 and with a line break, to standard error; a program
// started without one (from Explorer, say) has nowhere to write it.
void writeStandardError(const std::wstring& text) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE) {
        return;
    }
    const std::string line = plugin::utf8(text) + "\r\n";
    DWORD written = 0;
    WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void go(nsis::Call& call, const std::vector<std::wstring>& values = {}) {
    for (auto value = values.rbegin(); value != values.rend(); ++value) {
        call.push(*value);
    }
    call.push(L"go");
}

// Ends the run's part in the changes: the locks go, so that other runs may
// have their turn.
void releaseLocks() {
    session().lock.release();
    session().otherLock.release();
}

void stop(nsis::Call& call, const Refusal& refusal) {
    releaseLocks();
    const std::wstring text = say(refusal.message);
    if (call.silent()) {
        writeStandardError(text);
    }
    call.push(text);
    call.push(number(refusal.status));
    call.push(refusal.retry && !call.silent() ? L"retry" : L"stop");
}

void stay(nsis::Call& call, const setup::Message& message) {
    call.push(say(message));
    call.push(L"stay");
}

Refusal busy() {
    return setup::refuse(setup::status::busy, setup::text("busy"), true);
}

// Takes the lock of a scope: a silent run waits for it, the wizard asks
// the player to retry.
bool takeLock(plugin::Lock& lock, Scope scope) {
    const DWORD wait = session().silent ? kLockWaitMs : 500;
    return lock.take(scope, wait) == plugin::Lock::Outcome::taken;
}

// Undoes, under the scope's lock, what a run that was stopped part way left,
// and does what runs that succeeded left to do. Nothing when all is well.
// Why a journal found is not acted on, or nothing.
std::optional<Refusal> notActedOn(const plugin::FoundJournal& found) {
    using State = plugin::FoundJournal::State;
    if (found.state == State::unreadable) {
        return setup::refuse(setup::status::notPutBack, setup::text("journal.unreadable"));
    }
    if (found.state == State::refused) {
        return setup::refuse(setup::status::notPutBack, found.why);
    }
    return std::nullopt;
}

std::optional<Refusal> recoverScope(Scope scope) {
    plugin::FoundJournal found;
    const auto notUndone = plugin::recover(scope, session().machine, found);
    if (auto refusal = notActedOn(found)) {
        return refusal;
    }
    if (!notUndone.empty()) {
        return setup::earlierRunNotPutBack(notUndone);
    }
    return std::nullopt;
}

// Before anything is decided: the journals this account may act on, each
// under its scope's lock, taken for that time only.
std::optional<Refusal> recoverEarlierRuns() {
    for (const Scope scope : {Scope::all, Scope::user}) {
        if ((scope == Scope::all && !session().machine.administrator) ||
            !plugin::hasJournal(scope)) {
            continue;
        }
        plugin::Lock lock;
        if (!takeLock(lock, scope)) {
            return busy();
        }
        if (auto refusal = recoverScope(scope)) {
            return refusal;
        }
    }
    return std::nullopt;
}

// What earlier runs left for this one to do, when a run is about to begin
// its own journal: they left the lock between the journal's recovery and
// now, and another program may have written one since.
setup::Result<std::vector<setup::After>> leftToDo(Scope scope) {
    const plugin::FoundJournal found = plugin::findJournal(scope, session().machine);
    if (auto refusal = notActedOn(found)) {
        return *refusal;
    }
    return found.journal.after;
}

std::uint32_t leftByUninstall(Scope scope, const std::string& folder) {
    const auto left = leftToDo(scope);
    return left.ok() ? setup::foldersLeftToRemove(left.value(), folder, plugin::samePath) : 0;
}

std::wstring commandLine() {
    return GetCommandLineW();
}

std::u16string u16(const std::wstring& text) {
    return {text.begin(), text.end()};
}

// ---------------------------------------------------------------------------
// Setup

// What the wizard's pages need once the scope is settled.
void goWithPages(nsis::Call& call, Scope scope, bool askPlayer) {
    Session& s = session();
    const bool installed = s.target && s.target->installed;
    go(call, {std::wstring(plugin::wide(setup::scopeName(scope))), number(askPlayer ? 1 : 0),
              number(installed ? 0 : 1), number(s.target && !s.target->desktopShortcut ? 0 : 1),
              number(s.options.elevated ? 1 : 0), plugin::wide(s.machine.playerFolder),
              plugin::wide(s.machine.everyUsersFolder)});
}

// The run with administrator rights that the player asked for has ended
// with `status`. The player's own dead per-user entry goes now, in the
// player's run: the run with rights acts as the administrator whose
// password was typed, whose entries are not the player's.
void relaunched(nsis::Call& call, DWORD status, bool removeOwnDead) {
    if (status == 0 && removeOwnDead) {
        plugin::Lock lock;
        if (takeLock(lock, Scope::user)) {
            const setup::Entry mine = plugin::readEntry(Scope::user);
            const auto left = leftToDo(Scope::user);
            if (mine.dead() && left.ok()) {
                setup::Journal journal;
                journal.scope = Scope::user;
                journal.folder = mine.folder;
                journal.committed = true;
                // What earlier runs left stays to do, after this.
                journal.after = left.value();
                journal.after.insert(journal.after.begin(),
                                     {setup::After::Kind::removeDeadEntry,
                                      setup::childOf(mine.folder, setup::kGame), Scope::user, 0});
                plugin::Changes changes(journal, false);
                changes.begin();
                changes.finish();
            }
        }
    }
    if (status == 0) {
        // The finish page opens the game as the player, from this run.
        call.setVariable(nsis::Variable::instdir,
                         plugin::wide(plugin::readEntry(Scope::all).folder));
    }
    call.push(number(status));
    call.push(L"done");
}

enum class Settled { go, answered };

// Settles the install in `scope`: the other scope, the rights (the wizard
// asks Windows for them by starting setup again), and the folder. On a page
// (`onPage`), a refusal of the scope leaves the player on it.
Settled settleScope(nsis::Call& call, Scope scope, bool onPage) {
    Session& s = session();
    const auto removeOtherDead = setup::removesOtherDead(scope, s.machine);
    if (!removeOtherDead.ok()) {
        onPage ? stay(call, removeOtherDead.refusal().message)
               : stop(call, removeOtherDead.refusal());
        return Settled::answered;
    }
    const auto ask = setup::asksForRights(scope, s.options, s.machine);
    if (!ask.ok()) {
        stop(call, ask.refusal());
        return Settled::answered;
    }
    if (ask.value()) {
        std::wstring arguments = L"/AllUsers /Elevated";
        if (s.options.folder) {
            arguments += L" /D=" + plugin::wide(*s.options.folder);
        }
        const auto status = plugin::runElevated(call.parent(), plugin::ownProgram(), arguments);
        if (status) {
            relaunched(call, *status, removeOtherDead.value() && scope == Scope::all);
            return Settled::answered;
        }
        // The player declined Windows' prompt.
        if (onPage) {
            stay(call, setup::text("rights.needed"));
        } else {
            stop(call, setup::refuse(setup::status::needsRights, setup::text("rights.needed")));
        }
        return Settled::answered;
    }
    auto target =
        setup::settleTarget(scope, removeOtherDead.value(), s.options, s.machine, plugin::samePath);
    if (!target.ok()) {
        stop(call, target.refusal());
        return Settled::answered;
    }
    s.target = target.value();
    call.setVariable(nsis::Variable::instdir, plugin::wide(s.target->folder));
    return Settled::go;
}

// Undoes what the run changed, and ends it saying why.
void failRun(nsis::Call& call, const setup::Step& failed, setup::Message reason) {
    Session& s = session();
    const setup::Journal before = s.changes->journal();
    const auto notUndone = s.changes->undoAll();
    s.changes.reset();
    stop(call, setup::runFailed(before, failed, std::move(reason), notUndone));
}

bool applyStep(nsis::Call& call, const setup::Step& step,
               const std::vector<setup::EntryValue>& entry = {}) {
    setup::Failure failure;
    if (session().changes->apply(step, failure, entry)) {
        return true;
    }
    failRun(call, step, setup::reasonFor(step, failure));
    return false;
}

const setup::Step* stagedStep(setup::Payload payload) {
    for (const setup::Step& step : session().changes->journal().steps) {
        if (step.kind == setup::Step::Kind::stage && step.payload == payload) {
            return &step;
        }
    }
    return nullptr;
}

std::uint64_t fileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(plugin::wide(path).c_str(), GetFileExInfoStandard, &data)) {
        return 0;
    }
    return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        gModule = instance;
    }
    return TRUE;
}

// text <name> <text>: keeps a text the engine names, in Vietnamese, with
// {1}, {2}... where the words go.
NSIS_FUNCTION(text) {
    nsis::Call call(parent, stringSize, variables, top, extra);
    call.stayLoaded(gModule, unloading);
    const auto name = call.pop();
    const auto words = call.pop();
    if (name && words) {
        session().texts[plugin::utf8(*name)] = plugin::utf8(*words);
    }
}

// initSetup: reads the command line, undoes what a stopped run left, and
// chooses whom to install for. go <scope> <ask for the scope: 1|0>
// <show the folder page: 1|0> <desktop shortcut: 1|0> <elevated: 1|0>
// <the player's folder> <every user's folder>, with $INSTDIR set once the
// scope is settled.
NSIS_FUNCTION(initSetup) {
    nsis::Call call(parent, stringSize, variables, top, extra);
    call.stayLoaded(gModule, unloading);
    ComScope com;
    Session& s = session();
    s.silent = call.silent();
    plugin::removeStaleWorkFolders();
    const auto options = setup::readSetupOptions(u16(commandLine()));
    if (!options.ok()) {
        return stop(call, options.refusal());
    }
    s.options = options.value();
    s.machine = plugin::readMachine(s.silent);
    if (auto refusal = recoverEarlierRuns()) {
        return stop(call, *refusal);
    }
    s.machine = plugin::readMachine(s.silent);
    const auto choice = setup::chooseScope(s.options, s.machine);
    if (!choice.ok()) {
        return stop(call, choice.refusal());
    }
    if (!choice.value().askPlayer &&
        settleScope(call, choice.value().scope, false) != Settled::go) {
        return;
    }
    goWithPages(call, choice.value().scope, choice.value().askPlayer);
}

// chooseScope <user|all>: the scope the player chose on the wizard's page.
// go, as initSetup; or stay, stop or done.
NSIS_FUNCTION(chooseScope) {
    nsis::Call call(parent, stringSize, variables, top, extra);
    ComScope com;
    const auto scope = setup::scopeNamed(plugin::utf8(call.pop().value_or(L"")));
    if (!scope) {
        return stop(call, setup::refuse(setup::status::folderNotAccepted, "?"));
    }
    if (settleScope(call, *scope, true) != Settled::go) {
        return;
    }
    goWithPages(call, *scope, false);
}

// checkFolder: the folder the player chose ($INSTDIR) on the wizard's
// folder page. go, or stay.
NSIS_FUNCTION(checkFolder) {
    nsis::Call call(parent, stringSize, variables, top, extra);
    ComScope com;
    Session& s = session();
    setup::Target target = *s.target;
    target.folder =
        setup::withoutEndSeparator(plugin::utf8(call.variable(nsis::Variable::instdir)));
    call.setVariable(nsis::Variable::instdir, plugin::wide(target.folder));
    const setup::Place place = plugin::readPlace(target.scope, target.folder);
    if (auto problem = setup::chosenFolderProblem(target, s.machine, place,
                                                  leftByUninstall(target.scope, target.folder))) {
        return stay(call, *problem);
    }
    s.target = target;
    go(call);
}

// beginInstall <desktop shortcut: 1|0> <carries a server.txt: 1|0>: takes the run's turn, checks
// again what the pages decided, and makes the folders, keeps the entry and makes the new files. go
// <the launcher's new file> <the uninstaller's> <server.txt's, or "">, for the setup program to
// fill.
NSIS_FUNCTION(beginInstall) {
    nsis::Call call(parent, stringSize, variables, top, extra);
    ComScope com;
    Session& s = session();
    s.desktopShortcut = call.pop().value_or(L"1") == L"1";
    setup::Release release;
    release.hasServerFile = call.pop().value_or(L"0") == L"1";
    const Scope scope = s.target->scope;
    // A run that removes the other scope's dead entry holds that scope's
    // lock too; the all-users lock is always taken first, so that two runs
    // never wait for each other.
    const bool otherToo = s.target->removeOtherDead;
    if ((otherToo && scope == Scope::user && !takeLock(s.otherLock, Scope::all)) ||
        !takeLock(s.lock, scope) ||
        (otherToo && scope == Scope::all && !takeLock(s.otherLock, Scope::user))) {
        return stop(call, busy());
    }
    if (auto refusal = recoverScope(scope)) {
        return stop(call, *refusal);
    }
    // The facts again, now that the run has its turn: the decisions the
    // pages took must still hold.
    s.machine = plugin::readMachine(s.silent);
    setup::SetupOptions options = s.options;
    if (!s.target->installed) {
        options.folder = s.target->folder;
    }
    const auto removeOtherDead = setup::removesOtherDead(scope, s.machine);
    if (!removeOtherDead.ok()) {
        return stop(call, removeOtherDead.refusal());
    }
    auto target =
        setup::settleTarget(scope, removeOtherDead.value(), options, s.machine, plugin::samePath);
    if (!target.ok()) {
        return stop(call, target.refusal());
    }
    s.target = target.value();
    call.setVariable(nsis::Variable::instdir, plugin::wide(s.target->folder));
    const setup::Place place = plugin::readPlace(scope, s.target->folder);
    const auto pending = leftToDo(scope);
    if (!pending.ok()) {
        return stop(call, pending.refusal());
    }
    const std::vector<setup::After>& left = pending.value();
    auto plan = setup::planInstall(
        *s.target, s.machine, place, release, s.desktopShortcut,
        setup::foldersLeftToRemove(left, s.target->folder, plugin::samePath), plugin::samePath);
    if (!plan.ok()) {
        return stop(call, plan.refusal());
    }
    s.plan = plan.value();
    setup::Journal journal;
    journal.run = setup::Journal::Run::install;
    journal.scope = scope;
    journal.folder = s.target->folder;
    journal.after = left;
    s.changes.emplace(journal, s.machine.administrator);
    if (const DWORD error = s.changes->begin()) {
        s.changes.reset();
        return stop(call, setup::refuse(setup::status::folderNotWritable,
                                        setup::text("reason.journal", {std::to_string(error)})));
    }
    for (std::size_t i = 0; i < s.plan->staged; ++i) {
        if (!applyStep(call, s.plan->steps[i])) {
            return;
        }
    }
    const auto staged = [](setup::Payload payload) {
        const setup::Step* step = stagedStep(payload);
        return step == nullptr ? std::wstring() : plugin::wide(step->temporary);
    };
    go(call, {staged(setup::Payload::launcher), staged(setup::Payload::uninstaller),
              staged(setup::Payload::serverFile)});
}

// finishInstall <the launcher's SHA-256>: once the setup program has filled
// the new files, puts them in place, makes the shortcuts and writes the
// entry; then the run is done. go, or stop.
NSIS_FUNCTION(finishInstall) {
    nsis::Call call(parent, stringSize, variables, top, extra);
    ComScope com;
    Session& s = session();
    const std::string sha256 = plugin::utf8(call.pop().value_or(L""));
    // Each new file whole on disk before it takes its name, and the game
    // the one this setup carries, which the entry's LauncherSHA256 vouches
    // for.
    std::optional<std::string> serverFileWritten;
    for (const auto payload :
         {setup::Payload::launcher, setup::Payload::uninstaller, setup::Payload::serverFile}) {
        const setup::Step* step = stagedStep(payload);
        if (step == nullptr) {
            continue;
        }
        const setup::Step failed = *step;
        const DWORD error = plugin::sealStaged(plugin::wide(failed.temporary),
                                               payload == setup::Payload::launcher ? sha256 : "");
        if (error == ERROR_INVALID_DATA) {
            return failRun(call, failed, setup::text("reason.gameDiffers"));
        }
        if (error != ERROR_SUCCESS) {
            return failRun(call, failed, setup::reasonFor(failed, {error, false}));
        }
        if (payload == setup::Payload::serverFile) {
            serverFileWritten =
                plugin::readWholeFile(plugin::wide(failed.temporary), setup::kLargestServerFile);
        }
    }
    const std::string& folder = s.target->folder;
    for (std::size_t i = s.plan->staged; i < s.plan->steps.size(); ++i) {
        const setup::Step& step = s.plan->steps[i];
        std::vector<setup::EntryValue> entry;
        if (step.kind == setup::Step::Kind::writeEntry) {
            setup::InstalledSizes sizes;
            sizes.game = fileSize(setup::childOf(folder, setup::kGame));
            sizes.uninstaller = fileSize(setup::childOf(folder, setup::kUninstaller));
            sizes.serverFile = fileSize(setup::childOf(folder, setup::kServerFile));
            entry = setup::entryValues(*s.target, *s.plan, s.desktopShortcut, sizes, sha256,
                                       serverFileWritten);
        }
        if (!applyStep(call, step, entry)) {
            return;
        }
    }
    if (const DWORD error = s.changes->commit(s.plan->after)) {
        return failRun(call, s.plan->steps.back(),
                       setup::text("reason.journal", {std::to_string(error)}));
    }
    s.changes->finish();
    s.changes.reset();
    releaseLocks();
    go(call);
}

// abortInstall: NSIS stopped writing a file part way (a full disk): what the
// run changed is put back. stop.
NSIS_FUNCTION(abortInstall) {
    nsis::Call call(parent, stringSize, variables, top, extra);
    ComScope com;
    Session& s = session();
    if (!s.changes) {
        return stop(call, setup::refuse(setup::status::folderNotWritable,
                                        setup::text("install.putBack",
                                                    {s.target ? s.target->folder : "",
                                                     setup::text("reason.writeStopped")})));
    }
    const setup::Step* step = stagedStep(setup::Payload::launcher);
    failRun(call, step != nullptr ? *step : s.changes->journal().steps.back(),
            setup::text("reason.writeStopped"));
}

// ---------------------------------------------------------------------------
// The uninstaller

namespace {

// What finishes an uninstall run in place, in a copy of this plug-in that
// Windows' rundll32 runs: once that run has ended, under the lock it handed
// over, what its journal leaves (its file, the folders setup made) is done.
void finishHandOver(Scope scope) {
    Session& s = session();
    s.silent = true;
    const auto inherited = [](std::optional<std::uint64_t> value) {
        return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value.value_or(0)));
    };
    if (!s.uninstallOptions.lockHandle ||
        !s.lock.adopt(scope, inherited(s.uninstallOptions.lockHandle))) {
        if (!takeLock(s.lock, scope)) {
            return;
        }
    }
    if (s.uninstallOptions.parentHandle) {
        // Only a handle that is a process is waited for.
        const HANDLE parent = inherited(s.uninstallOptions.parentHandle);
        if (GetProcessId(parent) != 0) {
            if (WaitForSingleObject(parent, 30000) == WAIT_OBJECT_0) {
                plugin::uninstallerHasEnded();
            }
            CloseHandle(parent);
        }
    }
    recoverScope(scope);
    releaseLocks();
}

} // namespace

// FinishUninstall, as Windows' rundll32 calls it, with the command line
// "/Finish=<scope> /Lock=<handle> /Parent=<handle> _?=<install folder>":
// see finishHandOver.
extern "C" __declspec(dllexport) void CALLBACK FinishUninstallW(HWND, HINSTANCE, LPWSTR line, int) {
    plugin::countingHandOver();
    Session& s = session();
    s.uninstallOptions = setup::readUninstallOptions(u"rundll32 " + u16(line));
    s.machine = plugin::readMachine(true);
    if (s.uninstallOptions.finish) {
        finishHandOver(*s.uninstallOptions.finish);
    }
}

// initUninstall: reads the command line, and finds the install this
// uninstaller belongs to. go <scope> <remove the game's data: 1|0>; or
// stop.
NSIS_FUNCTION(initUninstall) {
    nsis::Call call(parent, stringSize, variables, top, extra);
    call.stayLoaded(gModule, unloading);
    ComScope com;
    Session& s = session();
    s.silent = call.silent();
    s.uninstallOptions = setup::readUninstallOptions(u16(commandLine()));
    plugin::removeStaleWorkFolders();
    s.machine = plugin::readMachine(s.silent);
    const std::string folder =
        plugin::pathOnDisk(plugin::utf8(call.variable(nsis::Variable::instdir)));
    call.setVariable(nsis::Variable::instdir, plugin::wide(folder));
    if (auto refusal = recoverEarlierRuns()) {
        return stop(call, *refusal);
    }
    s.machine = plugin::readMachine(s.silent);
    const std::string own = plugin::utf8(call.variable(nsis::Variable::exedir));
    const auto target =
        setup::chooseUninstall(s.uninstallOptions, s.machine, folder, own, plugin::samePath);
    if (!target.ok()) {
        return stop(call, target.refusal());
    }
    s.uninstallTarget = target.value();
    go(call, {plugin::wide(setup::scopeName(target.value().scope)),
              number(s.uninstallOptions.removeGameData ? 1 : 0)});
}

// uninstall: removes the install, or, for a player's wizard of an
// all-users install, has the installed uninstaller do it with
// administrator rights. go, retry or stop.
NSIS_FUNCTION(uninstall) {
    nsis::Call call(parent, stringSize, variables, top, extra);
    ComScope com;
    Session& s = session();
    const setup::UninstallTarget target = *s.uninstallTarget;
    if (target.byElevatedUninstaller) {
        // The installed uninstaller, in the install folder only
        // administrators can change, run in place and silently; it is never
        // asked to remove anyone's data.
        const std::wstring folder = plugin::wide(target.folder);
        const auto status = plugin::runElevated(
            call.parent(), plugin::wide(setup::childOf(target.folder, setup::kUninstaller)),
            L"/S /Elevated _?=" + folder);
        if (!status || *status == setup::status::needsRights) {
            return stop(call, setup::refuse(setup::status::needsRights,
                                            setup::text("uninstall.rightsNeeded")));
        }
        if (*status == setup::status::gameRunning) {
            return stop(call,
                        setup::refuse(setup::status::gameRunning,
                                      setup::text("game.running",
                                                  {setup::childOf(target.folder, setup::kGame)}),
                                      true));
        }
        if (*status == setup::status::busy) {
            return stop(call, busy());
        }
        if (*status != 0) {
            return stop(call, setup::refuse(static_cast<int>(*status),
                                            setup::text("uninstall.elevatedFailed",
                                                        {std::to_string(*status)})));
        }
        return go(call);
    }
    if (!takeLock(s.lock, target.scope)) {
        return stop(call, busy());
    }
    if (auto refusal = recoverScope(target.scope)) {
        return stop(call, *refusal);
    }
    s.machine = plugin::readMachine(s.silent);
    const std::string own = plugin::utf8(call.variable(nsis::Variable::exedir));
    const auto again =
        setup::chooseUninstall(s.uninstallOptions, s.machine, target.folder, own, plugin::samePath);
    if (!again.ok()) {
        return stop(call, again.refusal());
    }
    const setup::Place place = plugin::readPlace(target.scope, target.folder);
    const auto plan = setup::planUninstall(again.value(), s.machine, place, plugin::samePath);
    if (!plan.ok()) {
        return stop(call, plan.refusal());
    }
    const auto pending = leftToDo(target.scope);
    if (!pending.ok()) {
        return stop(call, pending.refusal());
    }
    setup::Journal journal;
    journal.run = setup::Journal::Run::uninstall;
    journal.scope = target.scope;
    journal.folder = target.folder;
    journal.after = pending.value();
    s.changes.emplace(journal, s.machine.administrator);
    if (const DWORD error = s.changes->begin()) {
        s.changes.reset();
        return stop(
            call,
            setup::refuse(setup::status::folderNotWritable,
                          setup::text("uninstall.unchanged",
                                      {setup::text("reason.journal", {std::to_string(error)})})));
    }
    for (const setup::Step& step : plan.value().steps) {
        if (!applyStep(call, step)) {
            return;
        }
    }
    if (const DWORD error = s.changes->commit(plan.value().after)) {
        return failRun(call, plan.value().steps.back(),
                       setup::text("reason.journal", {std::to_string(error)}));
    }
    const bool left = s.changes->finish();
    s.changes.reset();
    // Run in place, this uninstaller cannot delete its own file: a copy of
    // it does, with the folders, once this run has ended, holding the lock
    // until then so that no other run sees the install half gone.
    if (left && target.inPlace &&
        !plugin::handOver(gModule, target.scope, plugin::wide(target.folder), s.lock.handle())) {
        // The game is gone, but not its uninstaller: the journal keeps it,
        // for the next run of setup to delete.
        releaseLocks();
        return stop(
            call, setup::refuse(setup::status::notPutBack,
                                setup::text("uninstall.lastStepNotStarted",
                                            {setup::childOf(target.folder, setup::kUninstaller)})));
    }
    releaseLocks();
    go(call);
}
