// The sequences of runs, stops, power cuts, failed calls and other
// programs' changes that setup is checked through on the simulated machine,
// and the invariants checked after each run:
//  - at every change, Tarsel-PC.exe, Uninstall.exe, server.txt and the
//    shortcuts each hold one release's file whole, or nothing, both as
//    they are and as a power cut would leave them;
//  - after a run that was not stopped: the uninstall entry names the game
//    in place (LauncherSHA256), or the run ended with 21 and said which file
//    stays; 0 only when all it was asked is done; any other status only
//    when the machine is as the run found it (once what earlier runs left
//    is put right), but 21, whose words name what stays;
//  - nothing another program put on the machine is deleted or changed;
//  - progress: once other programs let go of the files they hold, at most
//    two more runs (of setup, or of the uninstaller) leave the machine as a
//    run never stopped leaves it, and nothing is left for a run of setup
//    that may never come.
#pragma once

#include "tests/simulation/setup_runs.hpp"

#include <functional>
#include <string>
#include <vector>

namespace simulation {

extern const Release kOld;
extern const Release kNew;

enum class Operation { install, uninstall };

struct Scenario {
    const char* name;
    Scope scope;
    Operation operation;
    // The machine before the run, made by earlier runs.
    void (*prepare)(SimulatedWindows&);
};

const std::vector<Scenario>& scenarios();

std::string installFolder(Scope scope);
setup::SetupOptions optionsFor(Scope scope);

// A change to the machine between runs, made by something other than
// setup, and its name.
struct Interference {
    std::string name;
    std::function<void(SimulatedWindows&)> make;
};

class Explorer {
  public:
    explicit Explorer(const Scenario& scenario);

    // The machine the scenario's run starts from.
    const SimulatedWindows& start() const { return start_; }
    // How many changes a run makes from `machine`, stopped nowhere.
    int changesOfRun(const SimulatedWindows& machine);
    // The scenario's run (setup, or the uninstaller's route), checked
    // unless it was stopped.
    Ended run(SimulatedWindows& machine, const std::string& sequence);
    // Stops the run after change `change`, with a power cut when `loss` is
    // given; what the stop was, in words.
    std::string stopRun(SimulatedWindows& machine, int change,
                        std::optional<Loss> loss = std::nullopt);
    // Let go, then at most two runs to the machine a run never stopped
    // leaves.
    void checkProgress(SimulatedWindows machine, const std::string& sequence);
    // What other programs may do between runs, to this machine.
    std::vector<Interference> interferences(const SimulatedWindows& machine) const;

    int sequences() const { return sequences_; }
    const std::vector<std::string>& failures() const { return failures_; }
    void count() { ++sequences_; }
    void fail(const std::string& what);

  private:
    void checkRun(const SimulatedWindows& before, const SimulatedWindows& after, const Ended& ended,
                  const std::string& sequence);
    std::string settled(SimulatedWindows machine) const;
    std::string recovered(SimulatedWindows machine) const;

    const Scenario& scenario_;
    SimulatedWindows start_;
    std::string reference_;
    std::string referenceView_;
    int sequences_ = 0;
    std::vector<std::string> failures_;
};

// What the user sees of an install: the files at setup's names, the
// shortcuts and the entry.
std::string installView(const SimulatedWindows& machine, Scope scope);

// The lines of `a` and of `b` that the other lacks.
std::string difference(const std::string& a, const std::string& b);

} // namespace simulation
