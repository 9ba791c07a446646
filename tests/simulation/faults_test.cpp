// Sequences that earlier releases of setup did not survive, each written
// out: two stops in a row, another program's file in a folder setup made, a
// commit that cannot be written, a journal of a later release, a journal
// naming other programs' files, an uninstaller held at its last step, and
// an uninstaller that must undo the update that put it in place. The
// explorer walks these and many more; here each is named, and its end state
// spelled out.
#include "installer/engine/journal.hpp"
#include "installer/engine/paths.hpp"
#include "tests/simulation/explorer.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using setup::After;
using setup::Journal;
using setup::Scope;
using setup::Step;
using simulation::Ended;
using simulation::Hold;
using simulation::kNew;
using simulation::kOld;
using simulation::SimulatedWindows;

const std::string kPlayerFolder = simulation::installFolder(Scope::user);
const std::string kGame = setup::childOf(kPlayerFolder, setup::kGame);
const std::string kUninstaller = setup::childOf(kPlayerFolder, setup::kUninstaller);

Ended setupNew(SimulatedWindows& machine, Scope scope = Scope::user) {
    return simulation::runSetup(machine, kNew, simulation::optionsFor(scope));
}

// The number of the change a run makes under `name` ("rename server.txt":
// a file taking that name, say), counted from 1, the first after change
// `after`.
int changeNamed(SimulatedWindows machine, const std::function<void(SimulatedWindows&)>& run,
                const std::string& name, int after = 0) {
    run(machine);
    for (std::size_t i = static_cast<std::size_t>(after); i < machine.log().size(); ++i) {
        if (machine.log()[i] == name) {
            return static_cast<int>(i) + 1;
        }
    }
    ADD_FAILURE() << "no change named " << name;
    return 0;
}

// The machine with nothing of setup's left on it, once Windows has started
// again and the player has signed in: but for a journal naming nothing that
// is there, which the next run only removes.
void expectClean(SimulatedWindows machine) {
    machine.restart();
    simulation::runSignIn(machine);
    SimulatedWindows next = machine;
    setup::Notes notes;
    next.startProcess({});
    setup::recoverEarlierRuns(next, next.readMachine(true), notes);
    const std::string clean = SimulatedWindows().snapshot();
    EXPECT_EQ(simulation::difference(clean, next.snapshot()), "");
    EXPECT_EQ(simulation::difference(clean, machine.snapshot()).find("file "), std::string::npos)
        << machine.snapshot();
}

TEST(Faults, AStopWhileTheRepairUndoesAStopLeavesARunThatCompletes) {
    SimulatedWindows machine;
    simulation::runSetup(machine, kOld, {});
    const auto update = [](SimulatedWindows& m) { setupNew(m); };
    machine.stopAfter(changeNamed(machine, update, "write-entry "));
    setupNew(machine);
    // The repair had undone the entry, and deleted its copy, when it stopped.
    machine.stopAfter(changeNamed(machine, update, "delete-entry-copy "));
    setupNew(machine);
    machine.clearFaults();
    EXPECT_EQ(machine.contents(kGame), kOld.launcher);
    const Ended ended = setupNew(machine);
    EXPECT_EQ(ended.status, 0) << simulation::said(ended.message);
    EXPECT_EQ(machine.contents(kGame), kNew.launcher);
    EXPECT_FALSE(machine.hasJournal(Scope::user));
}

TEST(Faults, AFolderSetupMadeThatAnotherProgramFillsIsNoLongerSetups) {
    SimulatedWindows machine;
    const std::string programs = setup::parentOf(kPlayerFolder);
    const std::string theirs = setup::childOf(programs, "Other App\\app.exe");
    const auto install = [](SimulatedWindows& m) { setupNew(m); };
    machine.stopAfter(changeNamed(machine, install, "rename Programs"));
    setupNew(machine);
    machine.clearFaults();
    ASSERT_TRUE(machine.exists(programs));
    machine.putFile(theirs, "another app");
    for (int run = 0; run < 2; ++run) {
        const Ended ended = setupNew(machine);
        EXPECT_EQ(ended.status, 0) << simulation::said(ended.message);
    }
    // Its uninstall removes the install folder, and leaves the one the
    // other app is in.
    EXPECT_EQ(simulation::runUninstaller(machine, kPlayerFolder).status, 0);
    EXPECT_EQ(machine.contents(theirs), "another app");
    EXPECT_FALSE(machine.exists(kPlayerFolder));
    EXPECT_FALSE(machine.hasJournal(Scope::user));
}

TEST(Faults, AnotherGameInTheFolderAboveAnAllUsersInstall) {
    SimulatedWindows machine;
    machine.setAdministrator(true);
    setup::SetupOptions options = simulation::optionsFor(Scope::all);
    options.folder = "C:\\Games\\Tarsel Oduvan";
    const auto install = [&](SimulatedWindows& m) { simulation::runSetup(m, kNew, options); };
    machine.stopAfter(changeNamed(machine, install, "rename Games"));
    simulation::runSetup(machine, kNew, options);
    machine.clearFaults();
    machine.putFile("C:\\Games\\Other Game\\game.exe", "another game");
    const Ended ended = simulation::runSetup(machine, kNew, options);
    EXPECT_EQ(ended.status, 0) << simulation::said(ended.message);
    EXPECT_EQ(simulation::runUninstaller(machine, *options.folder).status, 0);
    EXPECT_TRUE(machine.exists("C:\\Games\\Other Game\\game.exe"));
    EXPECT_FALSE(machine.hasJournal(Scope::all));
}

TEST(Faults, ACommitThatCannotBeWrittenPutsEverythingBackAndSaysSo) {
    SimulatedWindows machine;
    simulation::runSetup(machine, kOld, {});
    const std::string before = machine.snapshot();
    const auto update = [](SimulatedWindows& m) { setupNew(m); };
    // The commit is the journal written after the entry.
    const int entry = changeNamed(machine, update, "write-entry ");
    machine.failAt(changeNamed(machine, update, "write-journal ", entry), setup::win32::diskFull);
    const Ended ended = setupNew(machine);
    machine.clearFaults();
    EXPECT_EQ(ended.status, setup::status::folderNotWritable) << simulation::said(ended.message);
    EXPECT_EQ(simulation::difference(before, machine.snapshot()), "");
}

TEST(Faults, AJournalOfALaterReleaseSaysWhichSetupToRun) {
    const std::string later[] = {
        "tarsel-oduvan-setup-journal 2\nrun\tkind=install\trelease=9.1.0\n",
        "tarsel-oduvan-setup-journal 1\nrun\tkind=install\tscope=user\tfolder=C:\\x\tstate=doing\t"
        "release=9.1.0\nstep\tkind=move-mountain\tscope=user\tpayload=launcher\n",
    };
    for (const std::string& text : later) {
        SimulatedWindows machine;
        machine.writeJournalText(Scope::user, text);
        const Ended ended = setupNew(machine);
        EXPECT_EQ(ended.status, setup::status::notPutBack);
        EXPECT_EQ(simulation::said(ended.message), "journal.newer | 9.1.0");
        EXPECT_EQ(machine.journalText(Scope::user), text);
    }
}

// A journal another program wrote, or one left by a run whose folder has
// since been used for something else: what its names hold now is not
// setup's, and stays.
TEST(Faults, RecoveryLeavesWhatIsNotProvablySetups) {
    SimulatedWindows machine;
    machine.putFile("C:\\OtherApp\\Uninstall.exe", "another vendor's uninstaller");
    machine.putFile("C:\\Keep\\Tarsel-PC.exe", kNew.launcher);
    machine.putFolder("C:\\Games");
    const auto journalFor = [](std::string folder, std::string release) {
        Journal journal;
        journal.folder = std::move(folder);
        journal.release = std::move(release);
        return journal;
    };
    std::vector<Journal> journals;
    for (const std::string release : {"", "1.0.0.0"}) {
        Journal other = journalFor("C:\\OtherApp", release);
        other.committed = true;
        After uninstaller(After::Kind::deleteUninstaller, "C:\\OtherApp\\Uninstall.exe",
                          Scope::user);
        uninstaller.id = {0xC0FFEE, 4242};
        other.after = {uninstaller};
        journals.push_back(other);

        Journal keep = journalFor("C:\\Keep", release);
        Step place;
        place.kind = Step::Kind::place;
        place.path = "C:\\Keep\\Tarsel-PC.exe";
        keep.steps = {place};
        journals.push_back(keep);

        Journal games = journalFor("C:\\Games\\Tarsel Oduvan", release);
        Step made;
        made.kind = Step::Kind::makeFolder;
        made.path = "C:\\Games";
        games.steps = {made};
        journals.push_back(games);
    }
    for (const Journal& journal : journals) {
        SimulatedWindows run = machine;
        run.writeJournalText(Scope::user, setup::writeJournal(journal));
        const Ended ended = setupNew(run);
        EXPECT_EQ(ended.status, 0) << journal.folder << ": " << simulation::said(ended.message);
        EXPECT_EQ(run.contents("C:\\OtherApp\\Uninstall.exe"), "another vendor's uninstaller");
        EXPECT_EQ(run.contents("C:\\Keep\\Tarsel-PC.exe"), kNew.launcher);
        EXPECT_TRUE(run.exists("C:\\Games")) << journal.folder;
    }
}

// Whatever a player can open, setup checks before it changes anything: a
// file held so that it cannot be renamed or deleted stops the run with 12,
// one Windows replaces not (read-only) with 11, and either way nothing of
// the run is left, no second name, no journal.
TEST(Faults, AFileHeldOrReadOnlyStopsTheRunBeforeAnythingChanges) {
    struct Row {
        const char* what;
        Scope scope;
        bool uninstall;
        std::string path;
        bool readOnly;
        int status;
        const char* text;
    };
    const std::string everyUsers = simulation::installFolder(Scope::all);
    const Row rows[] = {
        {"an update, Uninstall.exe held", Scope::user, false, kUninstaller, false, 12,
         "file.inUse"},
        {"an update for every user, server.txt held", Scope::all, false,
         setup::childOf(everyUsers, setup::kServerFile), false, 12, "file.inUse"},
        {"an update, server.txt read-only", Scope::user, false,
         setup::childOf(kPlayerFolder, setup::kServerFile), true, 11, "setup.unchanged"},
        {"an uninstall for every user, the public desktop's shortcut held", Scope::all, true,
         setup::childOf(SimulatedWindows::desktopOf(Scope::all), setup::kShortcutName), false, 12,
         "file.inUse"},
    };
    for (const Row& row : rows) {
        SimulatedWindows machine;
        machine.setAdministrator(row.scope == Scope::all);
        simulation::runSetup(machine, kOld, simulation::optionsFor(row.scope));
        row.readOnly ? machine.setReadOnly(row.path) : machine.hold(row.path, Hold::noDelete);
        const std::string before = machine.snapshot();
        const Ended ended =
            row.uninstall
                ? simulation::runUninstaller(machine, simulation::installFolder(row.scope))
                : setupNew(machine, row.scope);
        EXPECT_EQ(ended.status, row.status) << row.what;
        EXPECT_EQ(ended.message.name, row.text) << row.what;
        EXPECT_NE(simulation::said(ended.message).find(row.path), std::string::npos) << row.what;
        EXPECT_EQ(simulation::difference(before, machine.snapshot()), "") << row.what;
    }
}

TEST(Faults, AnUninstallerHeldAtItsLastStepGoesWithoutAnotherRunOfSetup) {
    for (const Scope scope : {Scope::user, Scope::all}) {
        SimulatedWindows machine;
        machine.setAdministrator(scope == Scope::all);
        setupNew(machine, scope);
        const std::string folder = simulation::installFolder(scope);
        // A scanner opens the uninstaller as its run ends.
        machine.hold(setup::childOf(folder, setup::kUninstaller), Hold::noDelete);
        EXPECT_EQ(simulation::runUninstaller(machine, folder).status, 0);
        EXPECT_TRUE(machine.exists(folder));
        // No run of setup comes; the scanner lets go, and Windows starts
        // again, or the player signs in.
        SimulatedWindows later = machine;
        later.letGo();
        expectClean(later);
        // Or the game is installed there again first: its own Uninstall.exe
        // stays through the restart.
        machine.letGo();
        EXPECT_EQ(setupNew(machine, scope).status, 0);
        machine.restart();
        EXPECT_EQ(machine.contents(setup::childOf(folder, setup::kUninstaller)), kNew.uninstaller);
    }
}

TEST(Faults, TwoUninstallsStartedTogetherLeaveNothing) {
    SimulatedWindows machine;
    setupNew(machine);
    // The second runs from the same file, waiting for the first's turn.
    const setup::FileId second = machine.idOf(kUninstaller);
    machine.hold(kUninstaller, Hold::image);
    EXPECT_EQ(simulation::runUninstaller(machine, kPlayerFolder).status, 0);
    machine.letGo();
    const Ended ended = simulation::runUninstaller(machine, kPlayerFolder, second);
    EXPECT_EQ(ended.status, setup::status::notThisInstall);
    // Its own file went once it had ended, with the folders: nothing is
    // left for a sign-in but the copy that finishes at sign-in.
    EXPECT_FALSE(machine.exists(kPlayerFolder));
    expectClean(machine);
}

TEST(Faults, TheUninstallerUndoesTheStoppedUpdateThatPutItInPlace) {
    SimulatedWindows machine;
    simulation::runSetup(machine, kOld, {});
    const auto update = [](SimulatedWindows& m) { setupNew(m); };
    // Stopped right after server.txt took its new name: the new
    // Uninstall.exe is in place, the entry is the old one's.
    machine.stopAfter(changeNamed(machine, update, "rename server.txt"));
    setupNew(machine);
    machine.clearFaults();
    ASSERT_EQ(machine.contents(kUninstaller), kNew.uninstaller);
    const Ended ended = simulation::runUninstaller(machine, kPlayerFolder);
    EXPECT_EQ(ended.status, 0) << simulation::said(ended.message);
    expectClean(machine);
}

} // namespace
