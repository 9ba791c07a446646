// Who else could change an install, judged over the whole chain of folders
// from the install folder up to its drive's root, at every depth, and over
// what the install folder holds: every folder is judged, not only the first
// above, and the folders setup made as any other.
#include "installer/engine/folders.hpp"
#include "installer/engine/paths.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using setup::AceType;
using setup::FolderSecurity;
using setup::Item;
using setup::Level;
using setup::Place;
using setup::Scope;

const std::string SY = "S-1-5-18";
const std::string BA = "S-1-5-32-544";
const std::string BU = "S-1-5-32-545";
const std::string AU = "S-1-5-11";
const std::string WD = "S-1-1-0";
// An administrator running setup, and another account.
const std::string runner = "S-1-5-21-1-2-3-1000";
const std::string other = "S-1-5-21-1-2-3-1001";

constexpr std::uint8_t OICI = setup::kObjectInherit | setup::kContainerInherit;
constexpr std::uint8_t IO = setup::kInheritOnly;
constexpr std::uint8_t ID = setup::kInherited;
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
// A folder or file of an account's own, as its profile's rights give it.
FolderSecurity ownedBy(const std::string& owner) {
    return {owner,
            true,
            {{AceType::allowed, OICI, FA, SY},
             {AceType::allowed, OICI, FA, BA},
             {AceType::allowed, OICI, FA, owner}}};
}
// A file setup wrote in a folder it made for every user.
FolderSecurity setupsFile() {
    return {BA,
            true,
            {{AceType::allowed, ID, FA, SY},
             {AceType::allowed, ID, FA, BA},
             {AceType::allowed, ID, readExecute, BU}}};
}

// The chain of "D:\A\B\C\Tarsel Oduvan" up to "D:\", the install folder
// first, each level as it is (none for a missing folder), on a fixed disk.
Place chain(const std::vector<std::optional<FolderSecurity>>& levels,
            const std::vector<Item>& contents = {}) {
    Place place;
    const auto paths = setup::foldersUpToRoot("D:\\A\\B\\C\\Tarsel Oduvan");
    for (std::size_t i = 0; i < paths.size(); ++i) {
        Level level;
        level.path = paths[i];
        if (i < levels.size() && levels[i]) {
            level.kind = Level::Kind::folder;
            level.security = levels[i];
        }
        place.levels.push_back(level);
    }
    place.drive.storage.queried = true;
    place.drive.storage.busType = 0xB; // SATA
    place.contents = contents;
    return place;
}

setup::Machine machine(const std::string& account = runner) {
    setup::Machine made;
    made.account = account;
    made.system = account == SY;
    return made;
}

// "ok", or the reason's texts and what they name, accounts in <>.
std::string said(const setup::Message& message) {
    std::string out = message.name;
    if (message.name.empty()) {
        out = message.words;
        if (message.account) {
            out.insert(out.begin(), '<');
            out.push_back('>');
        }
    }
    for (const setup::Message& part : message.parts) {
        if (!message.name.empty()) {
            out += ' ';
        }
        out += said(part);
    }
    return out;
}

std::string judge(Scope scope, const Place& place, setup::Folders folders,
                  const setup::Machine& facts = machine()) {
    const auto why = setup::whyOthersCouldChange(scope, facts, place, folders);
    return why ? said(*why) : "ok";
}

const std::optional<FolderSecurity> missing;

TEST(FolderChain, EveryUsersInstallJudgesEveryFolderUpToTheRoot) {
    const auto P = protectedFolder();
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
        // The register mix-up judged only the first folder above, and an
        // open grandparent let the install through.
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
        // An update judges the folders setup made as any other: their
        // rights may have been opened since.
        {"a folder setup made, since open to every account",
         {P, openToEveryone(), P, P, driveRoot()},
         {0, 2},
         "who.place <S-1-1-0> D:\\A\\B\\C"},
        {"the install folder setup made, since open to every account",
         {openToEveryone(), P, P, P, driveRoot()},
         {0, 1},
         "who.contents <S-1-1-0> D:\\A\\B\\C\\Tarsel Oduvan"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(judge(Scope::all, chain(row.levels), row.folders), row.expected) << row.what;
    }
}

TEST(FolderChain, EveryUsersInstallTrustsNoAdministratorsOwnAccount) {
    // An administrator's own folder, made without their rights in force
    // (under their profile, say): their own unelevated programs could
    // rename it. Only SYSTEM's own account is trusted.
    const Place place =
        chain({missing, ownedBy(runner), protectedFolder(), protectedFolder(), driveRoot()});
    EXPECT_EQ(judge(Scope::all, place, {1, 1}), "who.place <S-1-5-21-1-2-3-1000> D:\\A\\B\\C");
    EXPECT_EQ(judge(Scope::user, place, {1, 1}), "ok");
    const Place systems =
        chain({missing, ownedBy(SY), protectedFolder(), protectedFolder(), driveRoot()});
    EXPECT_EQ(judge(Scope::all, systems, {1, 1}, machine(SY)), "ok");
}

TEST(FolderChain, ThePlayersOwnInstallHasTheSameJudgementWithThePlayerTrusted) {
    const auto mine = ownedBy(runner);
    EXPECT_EQ(judge(Scope::user, chain({mine, mine, mine, mine, driveRoot()}), {0, 0}), "ok");
    // A player's install outside the profile: D:\Games open to every
    // account, whose programs could swap the game the player's shortcuts
    // open.
    EXPECT_EQ(
        judge(Scope::user, chain({missing, openToEveryone(), mine, mine, driveRoot()}), {1, 1}),
        "who.place <S-1-1-0> D:\\A\\B\\C");
    EXPECT_EQ(judge(Scope::user, chain({ownedBy(other)}), {0, 0}),
              "who.contents <S-1-5-21-1-2-3-1001> D:\\A\\B\\C\\Tarsel Oduvan");
    EXPECT_EQ(judge(Scope::user, chain({missing, ownedBy(other)}), {1, 2}),
              "who.owner <S-1-5-21-1-2-3-1001> D:\\A\\B\\C");
}

TEST(FolderChain, WhatTheInstallFolderHoldsIsJudgedAndEveryOffenderNamed) {
    const auto P = protectedFolder();
    const Item game{"Tarsel-PC.exe", false, setupsFile(), 0};
    const Item serverFile{"server.txt", false, setupsFile(), 0};
    const Item planted{"version.dll", false, ownedBy(other), 0};
    const Item openFile{"server.txt", false,
                        FolderSecurity{BA, true, {{AceType::allowed, 0, modify, AU}}}, 0};
    const Item openFolder{"Plugins", true, openToEveryone(), 0};
    const Item unreadable{"locked.dat", false, std::nullopt, 5};
    const std::vector<std::optional<FolderSecurity>> levels = {P, P, P, P, driveRoot()};
    EXPECT_EQ(judge(Scope::all, chain(levels, {game, serverFile}), {0, 1}), "ok");
    EXPECT_EQ(judge(Scope::all, chain(levels, {game, planted, openFile}), {0, 1}),
              "file.owner <S-1-5-21-1-2-3-1001> D:\\A\\B\\C\\Tarsel Oduvan\\version.dll; "
              "file.writable <S-1-5-11> D:\\A\\B\\C\\Tarsel Oduvan\\server.txt");
    EXPECT_EQ(judge(Scope::all, chain(levels, {openFolder, unreadable}), {0, 1}),
              "who.contents <S-1-1-0> D:\\A\\B\\C\\Tarsel Oduvan\\Plugins; "
              "file.unreadable D:\\A\\B\\C\\Tarsel Oduvan\\locked.dat 5");
    // The player's own files are the player's to change.
    const Item players{"notes.txt", false, ownedBy(runner), 0};
    const auto mine = ownedBy(runner);
    EXPECT_EQ(judge(Scope::user, chain({mine, mine, mine, mine, driveRoot()}, {players}), {0, 1}),
              "ok");
    EXPECT_EQ(judge(Scope::all, chain(levels, {players}), {0, 1}),
              "file.owner <S-1-5-21-1-2-3-1000> D:\\A\\B\\C\\Tarsel Oduvan\\notes.txt");
}

TEST(FolderChain, DrivesAndLinks) {
    Place place =
        chain({missing, protectedFolder(), protectedFolder(), protectedFolder(), driveRoot()});
    const setup::Folders makesOne{1, 1};
    EXPECT_EQ(judge(Scope::all, place, makesOne), "ok");
    const auto drive = [&](auto change) {
        Place on = place;
        change(on.drive);
        return on;
    };
    struct Row {
        const char* what;
        Place place;
        const char* expected;
    };
    const Row rows[] = {
        {"a network drive", drive([](setup::Drive& d) { d.type = setup::Drive::Type::remote; }),
         "drive.remote D:"},
        {"a drive Windows calls removable",
         drive([](setup::Drive& d) { d.type = setup::Drive::Type::removable; }),
         "drive.removable D:"},
        {"a share", drive([](setup::Drive& d) { d.share = true; }), "drive.share"},
        {"a USB disk that calls itself fixed",
         drive([](setup::Drive& d) { d.storage.busType = 0x7; }), "drive.pluggable D:"},
        {"an SD card", drive([](setup::Drive& d) { d.storage.busType = 0xC; }),
         "drive.pluggable D:"},
        {"removable media", drive([](setup::Drive& d) { d.storage.removableMedia = true; }),
         "drive.pluggable D:"},
        {"a hot-pluggable device", drive([](setup::Drive& d) { d.storage.hotplug = true; }),
         "drive.pluggable D:"},
        {"a NVMe disk", drive([](setup::Drive& d) { d.storage.busType = 0x11; }), "ok"},
        {"a volume whose device cannot be asked", drive([](setup::Drive& d) {
             d.storage = {false, 50, 0, false, false};
         }),
         "drive.unknown D: 50"},
        {"FAT", drive([](setup::Drive& d) { d.keepsRights = false; }), "drive.noRights D:"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(judge(Scope::all, row.place, makesOne), row.expected) << row.what;
        // The player's own install may go there, as far as the drive goes.
        EXPECT_EQ(judge(Scope::user, row.place, makesOne), "ok") << row.what;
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
