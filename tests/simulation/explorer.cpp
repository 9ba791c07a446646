#include "tests/simulation/explorer.hpp"

#include "installer/engine/paths.hpp"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

namespace simulation {

const Release kOld{"Tarsel Oduvan game, release A", "Tarsel Oduvan uninstaller, release A",
                   "https://a.example/\n"};
const Release kNew{"Tarsel Oduvan game, release B", "Tarsel Oduvan uninstaller, release B",
                   "https://b.example/\n"};

namespace {

// At every instant: each of setup's names holds one release's file whole,
// or a whole shortcut to the game, or nothing.
std::string wholeAtItsName(const SimulatedWindows& machine, const std::string& path,
                           const std::string& data) {
    if (machine.foreignFiles().contains(lower(path))) {
        return {};
    }
    const std::string_view name = setup::nameOf(path);
    bool whole = true;
    if (name == setup::kGame) {
        whole = data == kOld.launcher || data == kNew.launcher;
    } else if (name == setup::kUninstaller) {
        whole = data == kOld.uninstaller || data == kNew.uninstaller;
    } else if (name == setup::kServerFile) {
        whole = data == kOld.serverFile || data == kNew.serverFile;
    } else if (name == setup::kShortcutName) {
        whole = data.starts_with("shortcut to ") && data.ends_with(setup::kGame);
    }
    return whole ? std::string() : path + " does not hold a whole file";
}

void installOld(SimulatedWindows& machine, Scope scope) {
    machine.setAdministrator(scope == Scope::all);
    runSetup(machine, kOld, optionsFor(scope));
}

const std::vector<Scenario> kScenarios = {
    {"a first install for the player", Scope::user, Operation::install, [](SimulatedWindows&) {}},
    {"a first install for every user", Scope::all, Operation::install,
     [](SimulatedWindows& machine) { machine.setAdministrator(true); }},
    {"an update for the player", Scope::user, Operation::install,
     [](SimulatedWindows& machine) { installOld(machine, Scope::user); }},
    {"an update for every user", Scope::all, Operation::install,
     [](SimulatedWindows& machine) { installOld(machine, Scope::all); }},
    {"a repair for the player", Scope::user, Operation::install,
     [](SimulatedWindows& machine) {
         installOld(machine, Scope::user);
         machine.deleteTree(installFolder(Scope::user));
     }},
    {"a repair for every user", Scope::all, Operation::install,
     [](SimulatedWindows& machine) {
         installOld(machine, Scope::all);
         machine.deleteTree(installFolder(Scope::all));
     }},
    {"an uninstall for the player", Scope::user, Operation::uninstall,
     [](SimulatedWindows& machine) { runSetup(machine, kNew, optionsFor(Scope::user)); }},
    {"an uninstall for every user", Scope::all, Operation::uninstall,
     [](SimulatedWindows& machine) {
         machine.setAdministrator(true);
         runSetup(machine, kNew, optionsFor(Scope::all));
     }},
};

// Snapshot lines less what other programs put there, and the folders that
// hold it, which setup must leave; with another program's file in a folder
// setup made, setup no longer counts that folder, so the entry's count of
// the folders it made is not compared either.
std::string withoutForeign(const std::string& snapshot,
                           const std::map<std::string, std::string>& foreign) {
    std::istringstream lines(snapshot);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        if (!foreign.empty() && line.find("CreatedFolders=") != std::string::npos) {
            continue;
        }
        const std::size_t space = line.find(' ');
        std::string path = line.substr(space + 1);
        if (line.starts_with("file ")) {
            path = path.substr(0, path.find('\t'));
        }
        const bool theirs = std::any_of(foreign.begin(), foreign.end(), [&](const auto& file) {
            return lower(path) == file.first ||
                   (line.starts_with("folder ") && isUnder(file.first, path));
        });
        if (!theirs) {
            out += line + "\n";
        }
    }
    return out;
}

std::string folderOf(const SimulatedWindows& machine, Scope scope) {
    const auto& entry = machine.entry(scope);
    if (entry) {
        const auto found = entry->values.find("InstallLocation");
        if (found != entry->values.end()) {
            return found->second.text;
        }
    }
    return installFolder(scope);
}

} // namespace

const std::vector<Scenario>& scenarios() {
    return kScenarios;
}

std::string installFolder(Scope scope) {
    return scope == Scope::all
               ? "C:\\Program Files\\Tarsel Oduvan"
               : std::string(SimulatedWindows::kLocal) + "\\Programs\\Tarsel Oduvan";
}

setup::SetupOptions optionsFor(Scope scope) {
    setup::SetupOptions options;
    if (scope == Scope::all) {
        options.scope = Scope::all;
    }
    return options;
}

std::string installView(const SimulatedWindows& machine, Scope scope) {
    std::string view;
    const std::string folder = installFolder(scope);
    for (const std::string_view name : {setup::kGame, setup::kUninstaller, setup::kServerFile}) {
        const auto data = machine.contents(setup::childOf(folder, name));
        view += std::string(name) + " " + (data ? *data : "absent") + "\n";
    }
    for (const std::string& shortcuts :
         {SimulatedWindows::startMenuOf(scope), SimulatedWindows::desktopOf(scope)}) {
        const auto data = machine.contents(setup::childOf(shortcuts, setup::kShortcutName));
        view += shortcuts + " " + (data ? *data : "absent") + "\n";
    }
    if (const auto& entry = machine.entry(scope)) {
        for (const auto& [name, value] : entry->values) {
            view += "entry " + name + "=" + value.text + "#" + std::to_string(value.number) + "\n";
        }
    }
    return view;
}

std::string difference(const std::string& a, const std::string& b) {
    const auto lines = [](const std::string& text) {
        std::set<std::string> split;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            split.insert(line);
        }
        return split;
    };
    const auto first = lines(a);
    const auto second = lines(b);
    std::string out;
    for (const std::string& line : first) {
        if (!second.contains(line)) {
            out += "    - " + line + "\n";
        }
    }
    for (const std::string& line : second) {
        if (!first.contains(line)) {
            out += "    + " + line + "\n";
        }
    }
    return out;
}

Explorer::Explorer(const Scenario& scenario) : scenario_(scenario) {
    scenario.prepare(start_);
    start_.checkEveryChange(&wholeAtItsName);
    SimulatedWindows clean = start_;
    const Ended ended = run(clean, "");
    if (ended.status != setup::status::done) {
        fail(std::string("a run never stopped ended with ") + std::to_string(ended.status) + ": " +
             said(ended.message));
    }
    reference_ = settled(clean);
    referenceView_ = installView(clean, scenario.scope);
}

void Explorer::fail(const std::string& what) {
    if (failures_.size() < 20) {
        failures_.push_back(std::string(scenario_.name) + ": " + what);
    }
}

int Explorer::changesOfRun(const SimulatedWindows& machine) {
    SimulatedWindows copy = machine;
    run(copy, "");
    return copy.changes();
}

// The run a player has: setup again, or, for an uninstall, the entry's
// uninstaller, or one left in the folder, or what Windows runs at sign-in
// or as it starts.
Ended Explorer::run(SimulatedWindows& machine, const std::string& sequence) {
    const SimulatedWindows before = sequence.empty() ? SimulatedWindows() : machine;
    Ended ended;
    const std::string folder = folderOf(machine, scenario_.scope);
    const bool uninstaller = machine.exists(setup::childOf(folder, setup::kUninstaller));
    const bool waitsForSetup = scenario_.operation == Operation::uninstall && !uninstaller &&
                               machine.hasJournal(scenario_.scope) && !machine.signInDue() &&
                               scenario_.scope == Scope::all;
    if (scenario_.operation == Operation::install ||
        (machine.entry(scenario_.scope) && !uninstaller) || waitsForSetup) {
        // For an uninstall, an entry whose uninstaller is gone (the folder
        // deleted by hand) is repaired by setup first; so is every user's
        // stopped uninstall whose uninstaller is gone, which only a run of
        // setup finishes.
        ended = runSetup(machine, kNew, optionsFor(scenario_.scope));
    } else if (uninstaller) {
        ended = runUninstaller(machine, folder);
    } else {
        ended.byWindows = true;
        if (!runSignIn(machine)) {
            machine.restart();
        }
    }
    if (!sequence.empty()) {
        for (const std::string& violation : machine.violations()) {
            fail(sequence + ": " + violation);
        }
        if (!ended.killed && !ended.byWindows) {
            checkRun(before, machine, ended, sequence);
        }
    }
    return ended;
}

std::string Explorer::stopRun(SimulatedWindows& machine, int change, std::optional<Loss> loss) {
    machine.stopAfter(change);
    run(machine, "stopped");
    machine.clearFaults();
    const std::string what = machine.log().size() >= static_cast<std::size_t>(change)
                                 ? machine.log()[static_cast<std::size_t>(change) - 1]
                                 : "?";
    std::string described = (loss ? "the power cut" : "stopped") + std::string(" after change ") +
                            std::to_string(change) + " (" + what + ")";
    if (loss) {
        machine.powerCut(*loss);
        described += *loss == Loss::zeroed ? ", unwritten data zeroed" : ", unwritten data lost";
    }
    return described;
}

// What the machine comes to once Windows has started again and the player
// has signed in: what it was asked to do then is done too.
std::string Explorer::settled(SimulatedWindows machine) const {
    machine.restart();
    runSignIn(machine);
    std::string now = machine.snapshot();
    // A copy of the plug-in stopped in its last instants, once everything
    // else was done: Windows, as it started, removed all that every user's
    // journal still named, or the copy deleted all but the journal. What
    // is left is a journal naming nothing that is there, which the next run
    // only removes.
    for (const std::string_view journal : {"HKLM journal\n", "HKCU journal\n"}) {
        if (const std::size_t at = now.find(journal); at != std::string::npos) {
            std::string without = now;
            without.erase(at, journal.size());
            if (recovered(machine) == without) {
                now = without;
            }
        }
    }
    // The copy Windows ran at sign-in, stopped in the one instant between
    // forgetting that request and deleting itself: the copy and the journal
    // that names it wait for the next run, in the account's own temporary
    // folder (which Windows' clean-up of temporary files empties too).
    if (now.find("HKCU journal\n") != std::string::npos && !machine.signInDue()) {
        const std::string copies = difference(now, recovered(machine));
        bool onlyCopies = !copies.empty();
        std::istringstream lines(copies);
        for (std::string line; std::getline(lines, line);) {
            onlyCopies = onlyCopies && (line.find("HKCU journal") != std::string::npos ||
                                        line.find(machine.temporaryFolder()) != std::string::npos);
        }
        if (onlyCopies) {
            now = recovered(machine);
        }
    }
    return now;
}

// The machine as the run found it, once what earlier runs left is put
// right: what a run that refuses may leave.
std::string Explorer::recovered(SimulatedWindows machine) const {
    machine.beginRun();
    const std::string folder = folderOf(machine, scenario_.scope);
    machine.startProcess(scenario_.operation == Operation::uninstall
                             ? machine.idOf(setup::childOf(folder, setup::kUninstaller))
                             : FileId{});
    setup::Notes notes;
    setup::recoverEarlierRuns(machine, machine.readMachine(true), notes);
    machine.endProcess();
    if (const auto scope = machine.takeHandOver()) {
        runHandOver(machine, *scope);
    }
    return machine.snapshot();
}

void Explorer::checkRun(const SimulatedWindows& before, const SimulatedWindows& after,
                        const Ended& ended, const std::string& sequence) {
    const std::string words = said(ended.message);
    const std::string outcome = sequence + ": the run ended with " + std::to_string(ended.status);
    for (const auto& [path, data] : before.foreignFiles()) {
        if (after.contents(path) != data) {
            fail(outcome + ", and " + path + ", another program's, is gone or changed");
        }
    }
    // The entry names the game in place, or the run says it does not.
    const Scope scope = scenario_.scope;
    if (const auto& entry = after.entry(scope)) {
        const auto folder = entry->values.find("InstallLocation");
        const auto sha = entry->values.find("LauncherSHA256");
        const auto game = folder == entry->values.end()
                              ? std::nullopt
                              : after.contents(setup::childOf(folder->second.text, setup::kGame));
        if (game && sha != entry->values.end() &&
            sha->second.text != SimulatedWindows::hashOf(*game) &&
            !(ended.status == setup::status::notPutBack &&
              words.find(setup::childOf(folder->second.text, setup::kGame)) != std::string::npos)) {
            fail(outcome + ", and the entry does not name the game in place: " + words);
        }
    }
    // An uninstall done but for its last step, which Windows is to finish
    // as it next starts or the player next signs in.
    const bool uninstalledButLastStep = ended.status == setup::status::notPutBack &&
                                        ended.message.name == "uninstall.lastStepNotStarted";
    if (ended.status == setup::status::done || uninstalledButLastStep) {
        const std::string view = withoutForeign(installView(after, scope), after.foreignFiles());
        const std::string expected = withoutForeign(referenceView_, after.foreignFiles());
        if (scenario_.operation == Operation::install && view != expected) {
            fail(outcome + ", but the install differs from one never stopped:\n" +
                 difference(expected, view));
        }
        if (ended.uninstall && (after.entry(scope) ||
                                after.exists(setup::childOf(installFolder(scope), setup::kGame)))) {
            fail(outcome + ", but the game or its entry is still there");
        }
        return;
    }
    const std::string found = before.snapshot();
    const std::string putRight = recovered(before);
    const std::string now = after.snapshot();
    if (ended.status == setup::status::notPutBack) {
        // Each file that differs from the machine as the run found it is
        // named.
        const std::string changed = difference(putRight, now);
        std::istringstream lines(changed);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find("file ");
            if (at == std::string::npos) {
                continue;
            }
            std::string path = line.substr(at + 5);
            path = path.substr(0, path.find('\t'));
            // What finishes the journal at sign-in is setup's own business.
            if (isUnder(path, const_cast<SimulatedWindows&>(after).temporaryFolder())) {
                continue;
            }
            if (words.find(path) == std::string::npos &&
                words.find(std::string(setup::nameOf(path))) == std::string::npos) {
                fail(outcome + ", which does not name " + path + ": " + words);
            }
        }
        return;
    }
    if (now != found && now != putRight) {
        fail(outcome + " (" + words + "), but changed the machine:\n" + difference(putRight, now));
    }
}

void Explorer::checkProgress(SimulatedWindows machine, const std::string& sequence) {
    machine.letGo();
    std::string reached;
    std::string outcomes;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const std::string step = sequence + ", then run " + std::to_string(attempt);
        const Ended ended = run(machine, step);
        outcomes += ' ';
        outcomes += std::to_string(ended.status);
        outcomes += " (";
        outcomes += said(ended.message);
        outcomes += ')';
        reached = withoutForeign(settled(machine), machine.foreignFiles());
        if (reached == withoutForeign(reference_, machine.foreignFiles())) {
            return;
        }
    }
    fail(sequence + ": two more runs, ending with" + outcomes +
         ", did not reach the machine a run never stopped leaves:\n" +
         difference(withoutForeign(reference_, machine.foreignFiles()), reached));
}

std::vector<Interference> Explorer::interferences(const SimulatedWindows& machine) const {
    std::vector<Interference> found;
    // A file of another program's in each folder setup has made.
    std::istringstream before(start_.snapshot());
    std::set<std::string> folders;
    for (std::string line; std::getline(before, line);) {
        if (line.starts_with("folder ")) {
            folders.insert(lower(line.substr(7)));
        }
    }
    std::istringstream now(machine.snapshot());
    for (std::string line; std::getline(now, line);) {
        if (line.starts_with("folder ") && !folders.contains(lower(line.substr(7)))) {
            const std::string folder = line.substr(7);
            if (setup::isTemporaryName(setup::nameOf(folder))) {
                continue;
            }
            found.push_back(
                {"another program's file put in " + folder, [folder](SimulatedWindows& m) {
                     m.putFile(setup::childOf(folder, "other-app.dat"), "theirs");
                 }});
        }
    }
    const std::string folder = installFolder(scenario_.scope);
    found.push_back({"the install folder deleted by hand",
                     [folder](SimulatedWindows& m) { m.deleteTree(folder); }});
    std::vector<std::string> files;
    for (const std::string_view name : {setup::kGame, setup::kUninstaller, setup::kServerFile}) {
        files.push_back(setup::childOf(folder, name));
    }
    for (const std::string& shortcuts : {SimulatedWindows::startMenuOf(scenario_.scope),
                                         SimulatedWindows::desktopOf(scenario_.scope)}) {
        files.push_back(setup::childOf(shortcuts, setup::kShortcutName));
    }
    std::istringstream inFolder(machine.snapshot());
    for (std::string line; std::getline(inFolder, line);) {
        if (line.starts_with("file ")) {
            std::string path = line.substr(5, line.find('\t', 5) - 5);
            if (setup::isTemporaryName(setup::nameOf(path))) {
                files.push_back(path);
            }
        }
    }
    for (const std::string& file : files) {
        if (!machine.exists(file)) {
            continue;
        }
        found.push_back({file + " held open, others not let delete it",
                         [file](SimulatedWindows& m) { m.hold(file, Hold::noDelete); }});
        found.push_back({file + " held open, others let delete it",
                         [file](SimulatedWindows& m) { m.hold(file, Hold::shareDelete); }});
        if (!setup::isTemporaryName(setup::nameOf(file))) {
            found.push_back(
                {file + " made read-only", [file](SimulatedWindows& m) { m.setReadOnly(file); }});
        }
    }
    return found;
}

} // namespace simulation
