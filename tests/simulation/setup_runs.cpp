/*
 * Plays whole silent runs of setup, of the uninstaller and of what follows them against the
 * simulated machine, calling the engine's steps in order and turning a refusal at any of them into
 * an Ended. A run starts with beginRun() and startProcess(), does its work, and passes through
 * ending(), which closes the process and then runs the hand-over if one was asked for. The machine
 * is the only state shared between runs, so what one run leaves behind is what the next one finds.
 */
#include "tests/simulation/setup_runs.hpp"

#include "installer/engine/paths.hpp"
#include "installer/engine/report.hpp"

namespace simulation {

namespace {

Ended refused(const setup::Refusal& refusal) {
    return {refusal.status, refusal.message, false};
}

Ended done(const setup::Notes& notes) {
    return {setup::status::done, setup::withNotes(setup::Message(), notes), false};
}

// The setup program's silent run, from .onInit to the install section's
// end.
Ended setupRun(SimulatedWindows& machine, const Release& release,
               const setup::SetupOptions& options) {
    const auto samePath = [&](std::string_view a, std::string_view b) {
        return machine.samePath(a, b);
    };
    setup::Notes notes;
    setup::Machine facts = machine.readMachine(true);
    if (auto refusal = setup::recoverEarlierRuns(machine, facts, notes)) {
        return refused(*refusal);
    }
    // Read again because recovery may have changed the files and the entries the first reading was
    // taken from; the choices below must rest on the machine as it is now.
    facts = machine.readMachine(true);
    const auto choice = setup::chooseScope(options, facts);
    if (!choice.ok()) {
        return refused(choice.refusal());
    }
    const setup::Scope scope = choice.value().scope;
    const auto removeOtherDead = setup::removesOtherDead(scope, facts);
    if (!removeOtherDead.ok()) {
        return refused(removeOtherDead.refusal());
    }
    const auto ask = setup::asksForRights(scope, options, facts);
    if (!ask.ok()) {
        return refused(ask.refusal());
    }
    const auto target =
        setup::settleTarget(scope, removeOtherDead.value(), options, facts, samePath);
    if (!target.ok()) {
        return refused(target.refusal());
    }
    setup::InstallRun run(machine);
    const auto staged = run.begin(target.value(), options, true, target.value().desktopShortcut,
                                  {release.serverFile.has_value()});
    if (!staged.ok()) {
        return refused(staged.refusal());
    }
    // What the setup program carries, written into the files the plug-in
    // made; NSIS stops the section when one cannot be written whole.
    bool written = machine.fill(staged.value().launcher, release.launcher) == 0 &&
                   machine.fill(staged.value().uninstaller, release.uninstaller) == 0;
    // The optional is read without a test of its own: begin() was told through has_value() whether
    // the release has a server file, and a path that is not empty is taken to mean that it has.
    if (written && !staged.value().serverFile.empty()) {
        written = machine.fill(staged.value().serverFile, *release.serverFile) == 0;
    }
    if (!written) {
        // The files are already staged here, so the run ends through abort(), and the refusal it
        // returns gives the status and message.
        return refused(run.abort(setup::text("reason.writeStopped")));
    }
    if (auto refusal = run.finish(SimulatedWindows::hashOf(release.launcher))) {
        return refused(*refusal);
    }
    // Added after the notes of the recovery, so the message tells what happened in the order it
    // happened.
    notes.insert(notes.end(), run.notes().begin(), run.notes().end());
    return done(notes);
}

Ended uninstallRun(SimulatedWindows& machine, const std::string& folder) {
    const auto samePath = [&](std::string_view a, std::string_view b) {
        return machine.samePath(a, b);
    };
    setup::Notes notes;
    const setup::UninstallOptions options;
    setup::Machine facts = machine.readMachine(true);
    if (auto refusal = setup::recoverEarlierRuns(machine, facts, notes)) {
        return refused(*refusal);
    }
    facts = machine.readMachine(true);
    const auto target = setup::chooseUninstall(options, facts, folder, folder, samePath);
    if (!target.ok()) {
        return refused(target.refusal());
    }
    if (auto refusal = setup::uninstall(machine, target.value(), options, folder, true, notes)) {
        return refused(*refusal);
    }
    return done(notes);
}

// A process ends; the copy of the plug-in it handed over to then runs.
Ended ending(SimulatedWindows& machine, Ended ended) {
    // Read before the hand-over runs: startProcess() there begins a process that is alive, and
    // this one's state would be lost.
    ended.killed = machine.stopped();
    // Drops the hold on the running program's own file first, so that the handed-over process can
    // delete it.
    machine.endProcess();
    // A run killed after it asked for the hand-over still gets one, since the request stays on the
    // machine until it is taken.
    if (const auto scope = machine.takeHandOver()) {
        runHandOver(machine, *scope);
    }
    return ended;
}

} // namespace

Ended runSetup(SimulatedWindows& machine, const Release& release,
               const setup::SetupOptions& options) {
    machine.beginRun();
    // The setup program runs from where the player saved it.
    machine.startProcess({});
    return ending(machine, setupRun(machine, release, options));
}

Ended runUninstaller(SimulatedWindows& machine, const std::string& folder) {
    // With no uninstaller in the folder the id is the empty one, and startProcess() then holds no
    // file.
    return runUninstaller(machine, folder,
                          machine.idOf(setup::childOf(folder, setup::kUninstaller)));
}

Ended runUninstaller(SimulatedWindows& machine, const std::string& folder, FileId image) {
    machine.beginRun();
    machine.startProcess(image);
    Ended ended = ending(machine, uninstallRun(machine, folder));
    ended.uninstall = true;
    return ended;
}

void runHandOver(SimulatedWindows& machine, Scope scope) {
    // Its own copy of the plug-in is deleted as it ends: no file here.
    machine.markHandOver();
    machine.startProcess({});
    setup::finishLeftovers(machine, scope, 1);
    machine.endProcess();
}

bool runSignIn(SimulatedWindows& machine) {
    const auto copy = machine.signInDue();
    if (!copy) {
        return false;
    }
    // Taken before the run, so that signInRan() can tell a request made during the run from the
    // one being served.
    const int generation = machine.signInGeneration();
    machine.beginRun();
    machine.startProcess(machine.idOf(*copy));
    if (machine.exists(*copy)) {
        setup::runAtSignIn(machine, *copy);
    } else {
        // rundll32 would show the player that it cannot find it.
        machine.violation("Windows was left to run " + *copy + " at sign-in, which is gone");
    }
    // A killed run leaves the sign-in value in place, and the next sign-in tries the same copy
    // again.
    if (!ending(machine, {}).killed) {
        machine.signInRan(generation);
    }
    return true;
}

std::string said(const setup::Message& message) {
    return setup::compose({}, message);
}

} // namespace simulation
