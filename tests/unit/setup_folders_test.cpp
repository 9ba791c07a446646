// Who else could change an install, judged over the whole chain of folders
// from the install folder up to its drive's root, at every depth: every
// folder is judged, not only the first above.
#include "installer/engine/folders.hpp"
#include "installer/engine/paths.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using setup::Ace;
using setup::AceType;
using setup::FolderSecurity;
using setup::Level;
using setup::Place;
using setup::Scope;

const std::string SY = "S-1-5-18";
const std::string BA = "S-1-5-32-544";
const std::string BU = "S-1-5-32-545";
const std::string AU = "S-1-5-11";
const std::string WD = "S-1-1-0";
const std::string runner = "S-1-5-21-1-2-3-1000";
const std::string other = "S-1-5-21-1-2-3-1001";

constexpr std::uint8_t OICI = setup::kObjectInherit | setup::kContainerInherit;
constexpr std::uint8_t IO = setup::kInheritOnly;
constexpr std::uint32_t FA = 0x1f01ff;
constexpr std::uint32_t modify = 0x1301bf;
constexpr std::uint32_t readExecute = 0x1200a9;

// The rights Windows gives: Program Files' (and a folder setup made for
// every user), a drive's root, and a folder an administrator made in it.
FolderSecurity protectedFolder() {
    return {BA,
            true,
            {{AceType::allowed, OICI, FA, SY},
             {AceType::allowed, OICI, FA, BA},
             {AceType::allowed, OICI, readExecute, BU}}};
}
FolderSecurity driveRoot() {
    return {SY,
            true,
            {{AceType::allowed, OICI, FA, BA},
             {AceType::allowed, OICI, FA, SY},
             {AceType::allowed, OICI, readExecute, BU},
             {AceType::allowed, OICI | IO, modify, AU},
             {AceType::allowed, 0, 0x4, AU}}};
}
FolderSecurity openToEveryone() {
    return {BA, true, {{AceType::allowed, OICI, FA, BA}, {AceType::allowed, OICI, modify, WD}}};
}
FolderSecurity ownedBy(const std::string& owner) {
    return {owner, true, {{AceType::allowed, OICI, FA, SY}, {AceType::allowed, OICI, FA, owner}}};
}

// A chain from "D:\\A\\B\\C\\Tarsel Oduvan" down... up to "D:\\", each
// level given as it is ("" for a missing folder), the install folder first.
Place chain(const std::vector<std::optional<FolderSecurity>>& levels) {
    Place place;
    std::string path = "D:\\A\\B\\C\\Tarsel Oduvan";
    const auto paths = setup::foldersUpToRoot(path);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        Level level;
        level.path = paths[i];
        if (i < levels.size() && levels[i]) {
            level.kind = Level::Kind::folder;
            level.security = levels[i];
        }
        place.levels.push_back(level);
    }
    return place;
}

setup::Machine machine() {
    setup::Machine made;
    made.account = runner;
    return made;
}

// "ok", or the reason's text and the folder it names.
std::string judge(Scope scope, const Place& place, setup::Folders folders) {
    const auto why = setup::whyOthersCouldChange(scope, machine(), place, folders);
    if (!why) {
        return "ok";
    }
    std::string said = why->name;
    for (const setup::Message& part : why->parts) {
        said += " " + (part.account ? "<" + part.words + ">" : part.words);
    }
    return said;
}

TEST(FolderChain, EveryUsersInstallJudgesEveryFolderUpToTheRoot) {
    const auto P = protectedFolder();
    const std::optional<FolderSecurity> missing;
    struct Row {
        const char* what;
        std::vector<std::optional<FolderSecurity>> levels; // the install folder first
        setup::Folders folders;
        const char* expected;
    };
    const Row rows[] = {
        {"setup makes the whole chain below the root",
         {missing, missing, missing, missing, driveRoot()},
         {4, 4},
         "ok"},
        {"setup makes two, the rest is Windows' own",
         {missing, missing, P, P, driveRoot()},
         {2, 2},
         "ok"},
        // The fault of the register mix-up: only the first folder above was
        // judged, and an open grandparent let the install through.
        {"a grandparent open to every account",
         {missing, P, openToEveryone(), P, driveRoot()},
         {1, 1},
         "who.place <S-1-1-0> D:\\A\\B"},
        {"the great-grandparent open to every account",
         {missing, P, P, openToEveryone(), driveRoot()},
         {1, 1},
         "who.place <S-1-1-0> D:\\A"},
        {"an existing install folder others may add to",
         {openToEveryone(), P, P, P, driveRoot()},
         {0, 0},
         "who.contents <S-1-1-0> D:\\A\\B\\C\\Tarsel Oduvan"},
        // A folder counted as setup's, two levels up, that another account
        // made under its name since.
        {"a folder setup made two levels up, now another account's",
         {P, P, ownedBy(other), P, driveRoot()},
         {0, 3},
         "who.owner <S-1-5-21-1-2-3-1001> D:\\A\\B"},
        {"the folders setup made are judged by their owner alone",
         {P, openToEveryone(), P, P, driveRoot()},
         {0, 2},
         "ok"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(judge(Scope::all, chain(row.levels), row.folders), row.expected) << row.what;
    }
}

TEST(FolderChain, ThePlayersOwnInstall) {
    const std::optional<FolderSecurity> missing;
    EXPECT_EQ(
        judge(Scope::user, chain({ownedBy(runner), openToEveryone(), openToEveryone()}), {0, 0}),
        "ok");
    EXPECT_EQ(judge(Scope::user, chain({ownedBy(other)}), {0, 0}),
              "who.owner <S-1-5-21-1-2-3-1001> D:\\A\\B\\C\\Tarsel Oduvan");
    EXPECT_EQ(judge(Scope::user, chain({missing, ownedBy(other)}), {1, 2}),
              "who.owner <S-1-5-21-1-2-3-1001> D:\\A\\B\\C");
}

TEST(FolderChain, DrivesAndLinks) {
    Place place =
        chain({std::nullopt, protectedFolder(), protectedFolder(), protectedFolder(), driveRoot()});
    const setup::Folders makesOne{1, 1};
    EXPECT_EQ(judge(Scope::all, place, makesOne), "ok");
    const std::pair<setup::Drive, const char*> drives[] = {
        {{setup::Drive::Type::remote, false, true}, "drive.remote D:"},
        {{setup::Drive::Type::removable, false, true}, "drive.removable D:"},
        {{setup::Drive::Type::remote, true, true}, "drive.share"},
        {{setup::Drive::Type::fixed, false, false}, "drive.noRights D:"},
    };
    for (const auto& [drive, expected] : drives) {
        Place on = place;
        on.drive = drive;
        EXPECT_EQ(judge(Scope::all, on, makesOne), expected);
        // The player's own install may go there.
        EXPECT_EQ(judge(Scope::user, on, makesOne), "ok");
    }
    Place linked = place;
    linked.levels[2].kind = Level::Kind::link;
    EXPECT_EQ(judge(Scope::all, linked, makesOne), "folder.link D:\\A\\B");
    Place unreadable = place;
    unreadable.levels[3].security.reset();
    unreadable.levels[3].securityError = 5;
    EXPECT_EQ(judge(Scope::all, unreadable, makesOne), "who.unreadable D:\\A 5");
}

} // namespace
