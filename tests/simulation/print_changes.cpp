// Prints the changes the engine makes on the simulated machine, one a line,
// as the stop test's build of the plug-in lists them under Wine
// (TARSEL_SETUP_POINTS): "setup <change>", then "hand-over <change>" for the
// copy of the plug-in that finishes an uninstall run in place, each of
// setup's temporary names written "tar*.tmp", and what the setup program
// itself writes left out. The machine does as Wine does where the two
// differ (a running program's file cannot be renamed), and gives every run
// administrator rights, as Wine does. So the stop test holds the calls the
// plug-in makes against the engine's own here:
//
//   setup_changes update     an update of one release by the next
//   setup_changes uninstall  its uninstall
#include "installer/engine/paths.hpp"
#include "tests/simulation/explorer.hpp"

#include <cstdio>
#include <regex>
#include <string>

namespace {

using simulation::SimulatedWindows;

void print(const SimulatedWindows& machine) {
    const std::regex temporary("tar[0-9a-f]{6}\\.tmp");
    for (std::size_t i = 0; i < machine.log().size(); ++i) {
        const std::string& change = machine.log()[i];
        if (change.starts_with("write ")) {
            continue;
        }
        const bool handOver =
            machine.handOverAfter() >= 0 && i >= static_cast<std::size_t>(machine.handOverAfter());
        std::printf("%s %s\n", handOver ? "hand-over" : "setup",
                    std::regex_replace(change, temporary, "tar*.tmp").c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string what = argc == 2 ? argv[1] : "";
    if (what != "update" && what != "uninstall") {
        std::fputs("usage: setup_changes update|uninstall\n", stderr);
        return 2;
    }
    SimulatedWindows machine;
    machine.setAdministrator(true);
    machine.renameRunningAsWine(true);
    simulation::runSetup(machine, simulation::kOld, {});
    simulation::runSetup(machine, simulation::kNew, {});
    if (what == "uninstall") {
        simulation::runUninstaller(machine, simulation::installFolder(setup::Scope::user));
    }
    print(machine);
    return 0;
}
