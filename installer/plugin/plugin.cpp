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
// and the run's changes between calls. What a run does is the engine's
// (installer/engine/runs.hpp), over the machine as WindowsSystem gives it.

#include "installer/engine/game_data.hpp"
#include "installer/engine/paths.hpp"
#include "installer/engine/report.hpp"
#include "installer/engine/runs.hpp"
#include "installer/plugin/elevation.hpp"
#include "installer/plugin/nsis.hpp"
#include "installer/plugin/system.hpp"
#include "installer/plugin/test_build.hpp"
#include "installer/plugin/windows_system.hpp"
#include "installer/plugin/work_folder.hpp"

#include <objbase.h>
#include <shlobj.h>

#include <optional>
#include <string>
#include <vector>

using setup::Refusal;
using setup::Scope;

namespace {

HMODULE gModule = nullptr;

// What a run keeps between the calls of the setup program.
struct Session {
    setup::Texts texts;
    bool silent = false;
    setup::Machine machine;
    std::optional<plugin::WindowsSystem> system;
    setup::Notes notes;
    // Setup.
    setup::SetupOptions options;
    std::optional<setup::Target> target;
    std::optional<setup::InstallRun> run;
    bool desktopShortcut = true;
    // The uninstaller.
    setup::UninstallOptions uninstallOptions;
    std::optional<setup::UninstallTarget> uninstallTarget;
};

Session& session() {
    static Session current;
    return current;
}

plugin::WindowsSystem&
windows(plugin::WindowsSystem::Image image = plugin::WindowsSystem::Image::program) {
    Session& s = session();
    if (!s.system) {
        s.system.emplace(gModule, image);
    }
    s.system->setSilent(s.silent);
    return *s.system;
}

UINT_PTR unloading(nsis::PluginMessage message) {
    if (message == nsis::PluginMessage::unload && session().system) {
        session().system->releaseLocks();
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

// What a silent run found changed by other programs and left as it is, one
// line each; the wizard says it in the message it ends with, if any.
void writeNotes(nsis::Call& call) {
    Session& s = session();
    if (call.silent()) {
        for (const setup::Message& note : s.notes) {
            writeStandardError(say(note));
        }
    }
    s.notes.clear();
}

void go(nsis::Call& call, const std::vector<std::wstring>& values = {}) {
    writeNotes(call);
    for (auto value = values.rbegin(); value != values.rend(); ++value) {
        call.push(*value);
    }
    call.push(L"go");
}

void stop(nsis::Call& call, const Refusal& refusal) {
    Session& s = session();
    if (s.system) {
        s.system->releaseLocks();
    }
    const std::wstring text = say(setup::withNotes(refusal.message, s.notes));
    s.notes.clear();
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

std::uint32_t leftByUninstall(Scope scope, const std::string& folder) {
    Session& s = session();
    const auto left = setup::leftToDo(windows(), scope, s.machine);
    return left.ok() ? setup::foldersLeftToRemove(left.value().after, folder, plugin::samePath) : 0;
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
    Session& s = session();
    plugin::WindowsSystem& system = windows();
    if (status == 0 && removeOwnDead && system.takeLock(Scope::user)) {
        const setup::Entry mine = system.readEntry(Scope::user);
        const auto left = setup::leftToDo(system, Scope::user, s.machine);
        if (mine.dead() && left.ok()) {
            setup::Journal journal = left.value();
            journal.run = setup::Journal::Run::install;
            journal.scope = Scope::user;
            journal.folder = mine.folder;
            journal.committed = true;
            journal.release = std::string(setup::ownRelease());
            // What earlier runs left stays to do, after this.
            journal.after.insert(journal.after.begin(),
                                 {setup::After::Kind::removeDeadEntry,
                                  setup::childOf(mine.folder, setup::kGame), Scope::user});
            setup::Executor executor(system, journal);
            if (executor.begin() == setup::win32::ok) {
                executor.finish();
                setup::passOnWhatIsLeft(system, executor, s.machine);
            }
        }
        system.releaseLocks();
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

// A run's changes ended with `refusal`, or went through (nothing).
void answer(nsis::Call& call, const std::optional<Refusal>& refusal) {
    Session& s = session();
    if (s.run) {
        s.notes.insert(s.notes.end(), s.run->notes().begin(), s.run->notes().end());
    }
    if (refusal) {
        s.run.reset();
        return stop(call, *refusal);
    }
    go(call);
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
    plugin::WindowsSystem& system = windows();
    s.machine = system.readMachine(s.silent);
    if (auto refusal = setup::recoverEarlierRuns(system, s.machine, s.notes)) {
        return stop(call, *refusal);
    }
    s.machine = system.readMachine(s.silent);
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
    const setup::Place place = windows().readPlace(target.scope, target.folder);
    if (auto problem = setup::chosenFolderProblem(target, s.machine, place,
                                                  leftByUninstall(target.scope, target.folder))) {
        return stay(call, *problem);
    }
    s.target = target;
    go(call);
}

// beginInstall <desktop shortcut: 1|0> <carries a server.txt: 1|0>: takes
// the run's turn, checks again what the pages decided, and makes the
// folders, keeps the entry and makes the new files. go <the launcher's new
// file> <the uninstaller's> <server.txt's, or "">, for the setup program to
// fill.
NSIS_FUNCTION(beginInstall) {
    nsis::Call call(parent, stringSize, variables, top, extra);
    ComScope com;
    Session& s = session();
    s.desktopShortcut = call.pop().value_or(L"1") == L"1";
    setup::Release release;
    release.hasServerFile = call.pop().value_or(L"0") == L"1";
    s.run.emplace(windows());
    const auto staged = s.run->begin(*s.target, s.options, s.silent, s.desktopShortcut, release);
    call.setVariable(nsis::Variable::instdir, plugin::wide(s.run->target().folder));
    if (!staged.ok()) {
        return answer(call, staged.refusal());
    }
    s.notes.insert(s.notes.end(), s.run->notes().begin(), s.run->notes().end());
    go(call, {plugin::wide(staged.value().launcher), plugin::wide(staged.value().uninstaller),
              plugin::wide(staged.value().serverFile)});
}

// finishInstall <the launcher's SHA-256>: once the setup program has filled
// the new files, puts them in place, makes the shortcuts and writes the
// entry; then the run is done. go, or stop.
NSIS_FUNCTION(finishInstall) {
    nsis::Call call(parent, stringSize, variables, top, extra);
    ComScope com;
    Session& s = session();
    const std::string sha256 = plugin::utf8(call.pop().value_or(L""));
    const auto refusal = s.run->finish(sha256);
    answer(call, refusal);
    s.run.reset();
}

// abortInstall: NSIS stopped writing a file part way (a full disk): what the
// run changed is put back. stop.
NSIS_FUNCTION(abortInstall) {
    nsis::Call call(parent, stringSize, variables, top, extra);
    ComScope com;
    Session& s = session();
    if (!s.run) {
        return stop(call, setup::refuse(setup::status::folderNotWritable,
                                        setup::text("install.putBack",
                                                    {s.target ? s.target->folder : "",
                                                     setup::text("reason.writeStopped")})));
    }
    answer(call, s.run->abort(setup::text("reason.writeStopped")));
}

// ---------------------------------------------------------------------------
// The uninstaller

// FinishUninstall, as Windows' rundll32 calls it: with the command line
// "/Finish=<scope> /Parent=<handle> [/Lock=<handle>] _?=<install folder>",
// from a copy of this plug-in that a run handed what it left to, once it
// has ended; with "/SignIn", from the copy Windows runs as the player signs
// in.
extern "C" __declspec(dllexport) void CALLBACK FinishUninstallW(HWND, HINSTANCE, LPWSTR line, int) {
    plugin::countingHandOver();
    Session& s = session();
    s.silent = true;
    s.uninstallOptions = setup::readUninstallOptions(u"rundll32 " + u16(line));
    plugin::WindowsSystem& system = windows(plugin::WindowsSystem::Image::plugin);
    if (s.uninstallOptions.signIn) {
        setup::runAtSignIn(system, plugin::utf8(plugin::moduleFile(gModule)));
        return;
    }
    if (!s.uninstallOptions.finish) {
        return;
    }
    const Scope scope = *s.uninstallOptions.finish;
    const auto inherited = [](std::optional<std::uint64_t> value) {
        return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value.value_or(0)));
    };
    if ((!s.uninstallOptions.lockHandle ||
         !system.adoptLock(scope, inherited(s.uninstallOptions.lockHandle))) &&
        !system.takeLock(scope)) {
        return;
    }
    // The program that handed over may still be ending: a file it held is
    // tried again a while, unless it is seen to have ended.
    int patience = 100;
    if (s.uninstallOptions.parentHandle) {
        // Only a handle that is a process is waited for.
        const HANDLE parent = inherited(s.uninstallOptions.parentHandle);
        if (GetProcessId(parent) != 0) {
            if (WaitForSingleObject(parent, 30000) == WAIT_OBJECT_0) {
                patience = 1;
            }
            CloseHandle(parent);
        }
    }
    setup::finishLeftovers(system, scope, patience);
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
    plugin::WindowsSystem& system = windows();
    s.machine = system.readMachine(s.silent);
    const std::string folder =
        plugin::pathOnDisk(plugin::utf8(call.variable(nsis::Variable::instdir)));
    call.setVariable(nsis::Variable::instdir, plugin::wide(folder));
    if (auto refusal = setup::recoverEarlierRuns(system, s.machine, s.notes)) {
        return stop(call, *refusal);
    }
    s.machine = system.readMachine(s.silent);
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
            return stop(call, setup::refuse(setup::status::busy, setup::text("busy"), true));
        }
        if (*status != 0) {
            return stop(call, setup::refuse(static_cast<int>(*status),
                                            setup::text("uninstall.elevatedFailed",
                                                        {std::to_string(*status)})));
        }
        return go(call);
    }
    const std::string own = plugin::utf8(call.variable(nsis::Variable::exedir));
    if (auto refusal =
            setup::uninstall(windows(), target, s.uninstallOptions, own, s.silent, s.notes)) {
        return stop(call, *refusal);
    }
    go(call);
}

// removeGameData: removes the game's browser profile of the account this
// run belongs to, where the launcher makes it: under %LOCALAPPDATA% as the
// variable names it. go <what was left, for the wizard to say; or "">.
NSIS_FUNCTION(removeGameData) {
    nsis::Call call(parent, stringSize, variables, top, extra);
    Session& s = session();
    wchar_t local[MAX_PATH + 1];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH + 1);
    const std::string localAppData =
        length > 0 && length <= MAX_PATH ? plugin::utf8(std::wstring(local, length)) : "";
    const auto left = setup::removeGameData(windows(), s.machine, localAppData);
    std::wstring said;
    if (!left.empty() && !call.silent()) {
        said = say(setup::withNotes(setup::text("data.left"), left));
    }
    s.notes.insert(s.notes.end(), left.begin(), left.end());
    go(call, {said});
}
