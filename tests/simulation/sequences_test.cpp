// Setup's runs on the simulated machine, through every sequence of stops,
// power cuts, failed calls and other programs' changes to a chosen depth,
// for a first install, an update, a repair and an uninstall, in both
// scopes. Each test prints how many sequences it checked; the invariants
// are explorer.hpp's.
#include "tests/simulation/explorer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace {

using simulation::Explorer;
using simulation::Loss;
using simulation::SimulatedWindows;

// The parameter is an index into scenarios(), so each TEST_P below runs once for every scenario.
class Sequences : public ::testing::TestWithParam<std::size_t> {
  protected:
    const simulation::Scenario& scenario() const { return simulation::scenarios()[GetParam()]; }

    // Nothing else in these tests hands the explorer's gathered failures to GoogleTest, so each
    // test must end with this call, or it would pass whatever was found.
    void report(const Explorer& explorer, const char* what) const {
        std::printf("%s, %s: %d sequences checked\n", scenario().name, what, explorer.sequences());
        for (const std::string& failure : explorer.failures()) {
            ADD_FAILURE() << failure;
        }
    }
};

// The empty optional is a plain stop, with no power cut.
const std::optional<Loss> kEndings[] = {std::nullopt, Loss::zeroed, Loss::dropped};

TEST_P(Sequences, AStopOrAPowerCutAtEveryChange) {
    Explorer explorer(scenario());
    // Changes are numbered from 1. A run of 3 changes gives 3 x 3 = 9 sequences here.
    const int changes = explorer.changesOfRun(explorer.start());
    for (int change = 1; change <= changes; ++change) {
        for (const auto& loss : kEndings) {
            // Each sequence works on its own copy, so no stop carries over into the next.
            SimulatedWindows machine = explorer.start();
            const std::string stop = explorer.stopRun(machine, change, loss);
            explorer.checkProgress(machine, stop);
            explorer.count();
        }
    }
    report(explorer, "depth 1 (a stop or a power cut at every change)");
}

TEST_P(Sequences, AStopAtEveryChangeOfTheRunThatRepairsEach) {
    Explorer explorer(scenario());
    const int changes = explorer.changesOfRun(explorer.start());
    for (int first = 1; first <= changes; ++first) {
        // Every pair of stops is walked, so the endings are fewer here: Loss::dropped is left out,
        // and the second stop is never a power cut.
        for (const auto& loss : {std::optional<Loss>(), std::optional<Loss>(Loss::zeroed)}) {
            SimulatedWindows stopped = explorer.start();
            const std::string once = explorer.stopRun(stopped, first, loss);
            // Counted again for each stopped machine, since a run that first repairs need not make
            // as many changes as one from the start. With none, the inner loop adds no sequence.
            const int repairs = explorer.changesOfRun(stopped);
            for (int second = 1; second <= repairs; ++second) {
                SimulatedWindows machine = stopped;
                const std::string twice = explorer.stopRun(machine, second);
                explorer.checkProgress(machine, once + ", then the next run " + twice);
                explorer.count();
            }
        }
    }
    report(explorer, "depth 2 (every stop, then every stop of its repair)");
}

TEST_P(Sequences, ThreeStopsInARow) {
    Explorer explorer(scenario());
    // The seed depends only on the scenario's index, so a failing sample comes up again on the
    // next run.
    std::mt19937 random(20270104u + static_cast<unsigned>(GetParam()));
    const int changes = explorer.changesOfRun(explorer.start());
    for (int sample = 0; sample < 400; ++sample) {
        SimulatedWindows machine = explorer.start();
        std::string sequence;
        for (int depth = 0; depth < 3; ++depth) {
            const int made = depth == 0 ? changes : explorer.changesOfRun(machine);
            // A run that changes nothing has nowhere to stop, and the remainder below would divide
            // by zero.
            if (made == 0) {
                break;
            }
            // The remainder is 0 to made - 1, so adding 1 gives a valid change: with made 5, a
            // draw of 12 gives 2 + 1 = 3.
            const int change = static_cast<int>(random() % static_cast<unsigned>(made)) + 1;
            const bool cut = random() % 4 == 0;
            // stopRun moves the machine on while its words join the sequence, so the next pass
            // counts changes from where this stop left it.
            sequence += (depth == 0 ? "" : ", then the next run ") +
                        explorer.stopRun(machine, change,
                                         cut ? std::optional<Loss>(Loss::zeroed) : std::nullopt);
        }
        explorer.checkProgress(machine, sequence);
        explorer.count();
    }
    report(explorer, "depth 3 (sampled, fixed seed)");
}

TEST_P(Sequences, EveryChangeFailingInTurn) {
    Explorer explorer(scenario());
    const int changes = explorer.changesOfRun(explorer.start());
    const setup::Error errors[] = {setup::win32::accessDenied, setup::win32::sharingViolation,
                                   setup::win32::diskFull, setup::win32::pathNotFound};
    for (int change = 1; change <= changes; ++change) {
        for (const setup::Error error : errors) {
            SimulatedWindows machine = explorer.start();
            machine.failAt(change, error);
            const std::string sequence =
                "change " + std::to_string(change) + " failing with " + std::to_string(error);
            explorer.run(machine, sequence);
            // The fault is cleared first, so that progress is judged on runs in which calls no
            // longer fail.
            machine.clearFaults();
            explorer.checkProgress(machine, sequence);
            explorer.count();
        }
    }
    report(explorer, "every change failing in turn");
}

TEST_P(Sequences, OtherProgramsBetweenRuns) {
    Explorer explorer(scenario());
    const int changes = explorer.changesOfRun(explorer.start());
    // Change 0 stands for no stop at all: the other program acts on the scenario's starting
    // machine.
    for (int change = 0; change <= changes; ++change) {
        SimulatedWindows stopped = explorer.start();
        std::string stop = "before the run";
        if (change > 0) {
            stop = explorer.stopRun(stopped, change);
        }
        // Asked for anew after each stop, as what others may do depends on what the machine then
        // holds.
        for (const auto& interference : explorer.interferences(stopped)) {
            SimulatedWindows machine = stopped;
            interference.make(machine);
            const std::string sequence = stop + ", then " + interference.name;
            // This run meets the interference still in force; only checkProgress afterwards lets
            // go of held files.
            explorer.run(machine, sequence);
            explorer.checkProgress(machine, sequence + ", then let go");
            explorer.count();
        }
    }
    report(explorer, "another program's change between runs");
}

// GoogleTest takes only letters, digits and underscores here, and needs each name to be unique.
// Each stretch of other characters becomes one underscore, and a leading one is dropped: "a, b"
// gives "a_b". Scenarios differing only in punctuation would clash.
std::string scenarioName(const ::testing::TestParamInfo<std::size_t>& info) {
    std::string name;
    for (const char c : std::string(simulation::scenarios()[info.param].name)) {
        // The cast matters because isalnum is undefined for negative char values.
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    return name;
}

// Range leaves out its end, so every index is valid in scenarios(), and a scenario added there is
// picked up by all the tests.
INSTANTIATE_TEST_SUITE_P(Scenarios, Sequences,
                         ::testing::Range<std::size_t>(0, simulation::scenarios().size()),
                         scenarioName);

} // namespace
