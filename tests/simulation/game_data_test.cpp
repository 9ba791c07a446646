// The game's browser profile, removed as the player asked: all of it, each
// link met removed as a link and never entered, whatever another program
// changes as it goes, and for a run elevated by UAC only the account's own
// folders.
#include "installer/engine/game_data.hpp"
#include "installer/engine/paths.hpp"
#include "tests/simulation/simulated_windows.hpp"

#include <gtest/gtest.h>

namespace {

using simulation::SimulatedWindows;

const std::string kLocal(SimulatedWindows::kLocal);
const std::string kParent = kLocal + "\\TarselOduvan";
const std::string kProfile = kParent + "\\WebData";
const std::string kOutside = "C:\\Users\\Player\\Documents\\Saves";

std::vector<setup::Message> removeAs(SimulatedWindows& machine, bool elevated) {
    setup::Machine facts = machine.readMachine(true);
    facts.elevated = elevated;
    return setup::removeGameData(machine, facts, kLocal);
}

SimulatedWindows withProfile() {
    SimulatedWindows machine;
    machine.putFile(kProfile + "\\Default\\Cookies", "cookies", false);
    machine.putFile(kProfile + "\\Default\\Cache\\data_1", "cached", false);
    machine.putFile(kProfile + "\\Local State", "state", false);
    machine.putFile(kOutside + "\\save.dat", "the player's save");
    return machine;
}

TEST(GameData, GoesWhole) {
    SimulatedWindows machine = withProfile();
    EXPECT_TRUE(removeAs(machine, false).empty());
    EXPECT_FALSE(machine.exists(kParent));
    EXPECT_EQ(machine.contents(kOutside + "\\save.dat"), "the player's save");
}

TEST(GameData, ALinkInsideIsRemovedAsALinkAndNeverEntered) {
    for (const bool elevated : {false, true}) {
        SimulatedWindows machine = withProfile();
        machine.putLink(kProfile + "\\Default\\Cache", kOutside);
        EXPECT_TRUE(removeAs(machine, elevated).empty());
        EXPECT_FALSE(machine.exists(kParent));
        EXPECT_EQ(machine.contents(kOutside + "\\save.dat"), "the player's save");
    }
}

TEST(GameData, ALinkOnTheWayIsRemovedAndWhatIsPastItLeft) {
    for (const std::string& link : {kParent, kProfile}) {
        SimulatedWindows machine;
        machine.putFile(kOutside + "\\WebData\\save.dat", "the player's save");
        machine.putLink(link, link == kParent ? kOutside : kOutside + "\\WebData");
        EXPECT_TRUE(removeAs(machine, true).empty());
        EXPECT_FALSE(machine.exists(link));
        EXPECT_EQ(machine.contents(kOutside + "\\WebData\\save.dat"), "the player's save");
    }
}

// The account's own programs run beside an elevated uninstall, and may
// swap any folder of the profile for a link to one of the player's other
// folders, at any moment: before each of the run's calls in turn.
TEST(GameData, AFolderSwappedForALinkAsTheRunGoesIsNeverEntered) {
    for (const std::string& swapped :
         {kParent, kProfile, kProfile + "\\Default", kProfile + "\\Default\\Cache"}) {
        bool swappedOnce = false;
        for (int call = 1;; ++call) {
            SimulatedWindows machine = withProfile();
            int calls = 0;
            bool swappedNow = false;
            machine.betweenCalls([&](SimulatedWindows& at) {
                if (++calls == call) {
                    swappedNow = at.replaceByLink(swapped, kOutside);
                }
            });
            removeAs(machine, true);
            SCOPED_TRACE(swapped + " before call " + std::to_string(call));
            EXPECT_EQ(machine.contents(kOutside + "\\save.dat"), "the player's save");
            EXPECT_TRUE(machine.violations().empty());
            swappedOnce = swappedOnce || swappedNow;
            if (calls < call) {
                break;
            }
        }
        EXPECT_TRUE(swappedOnce) << swapped;
    }
}

TEST(GameData, AnElevatedRunLeavesAFolderAnotherAccountOwns) {
    SimulatedWindows machine = withProfile();
    machine.putFile(kProfile + "\\Shared\\other.dat", "another account's");
    machine.setOwner(kProfile + "\\Shared", std::string(setup::kAdministrators));
    const auto notes = removeAs(machine, true);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes.front().name, "left.dataFolder");
    EXPECT_EQ(machine.contents(kProfile + "\\Shared\\other.dat"), "another account's");
    EXPECT_FALSE(machine.exists(kProfile + "\\Local State"));
    // The player's own run removes it all.
    EXPECT_TRUE(removeAs(machine, false).empty());
    EXPECT_FALSE(machine.exists(kParent));
}

} // namespace
