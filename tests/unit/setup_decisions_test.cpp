// Setup's and the uninstaller's decisions, from facts written out by hand:
// whom the game is installed for, where it goes, and the steps of an
// install and of an uninstall.
#include "installer/engine/install.hpp"
#include "installer/engine/paths.hpp"
#include "installer/engine/uninstall.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using setup::After;
using setup::Entry;
using setup::Machine;
using setup::Place;
using setup::Scope;
using setup::SetupOptions;
using setup::Step;

// Paths compared as NTFS does, for the ASCII these tests use: without
// regard to case.
bool samePath(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal gets no end for b and would read past a
    // shorter one. The casts matter too: std::tolower is undefined for a negative char, which any
    // byte above 127 may be.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The folders the facts offer for each scope, used when no /D= is given and no install is there to
// update.
const std::string kPlayerFolder = "C:\\Users\\A\\AppData\\Local\\Programs\\Tarsel Oduvan";
const std::string kEveryUsersFolder = "C:\\Program Files\\Tarsel Oduvan";

// An entry whose game is still in its folder. It counts one folder as setup's and records no
// server.txt; tests that need other values change them afterwards.
Entry live(const std::string& folder) {
    Entry entry;
    entry.exists = true;
    entry.folder = folder;
    entry.gameExists = true;
    entry.createdFolders = 1;
    entry.desktopShortcut = 1;
    return entry;
}

// An entry left behind by a game that is gone. It differs from a live one in gameExists alone, so
// a different decision for it can come from nothing else.
Entry dead(const std::string& folder) {
    Entry entry = live(folder);
    entry.gameExists = false;
    return entry;
}

// The defaults describe a silent run with administrator rights and nothing installed, which gets
// through decide() to a settled folder without stopping at a question. Tests for SYSTEM or for an
// elevated run set those fields on the result.
Machine machine(Entry user = {}, Entry all = {}, bool administrator = true, bool silent = true) {
    Machine made;
    made.silent = silent;
    made.administrator = administrator;
    made.account = "S-1-5-21-1-2-3-1001";
    made.playerFolder = kPlayerFolder;
    made.everyUsersFolder = kEveryUsersFolder;
    made.user = std::move(user);
    made.all = std::move(all);
    return made;
}

// An empty scope means that neither /AllUsers nor /CurrentUser was given, an empty folder that /D=
// was not.
SetupOptions options(std::optional<Scope> scope = {}, std::optional<std::string> folder = {}) {
    SetupOptions made;
    made.scope = scope;
    made.folder = std::move(folder);
    return made;
}

// What the decisions before any page make of a run: its scope and, once it
// is settled, "update <folder>", "new <folder>" (with "+replaces <game>"
// and "+removes the other's dead entry"), or the refusal's status and text.
std::string decide(const SetupOptions& asked, const Machine& facts) {
    // Each decision takes the results of those before it, so the order is fixed, and the first
    // refusal ends the run.
    const auto choice = setup::chooseScope(asked, facts);
    if (!choice.ok()) {
        // No scope is known yet, so the text starts with the status: "15 scope.both". Refusals
        // further down carry the scope in front, as in "user: 15 scope.allUsersHaveIt", which
        // shows in the tables which stage refused.
        return std::to_string(choice.refusal().status) + " " + choice.refusal().message.name;
    }
    const Scope scope = choice.value().scope;
    std::string said = std::string(setup::scopeName(scope));
    if (choice.value().askPlayer) {
        // The wizard's page asks the player first.
        return said + "?";
    }
    // Whether the other scope holds a dead entry to remove along the way. A refusal here is how an
    // install beside the other scope's is turned down. The answer is passed on to settleTarget
    // below.
    const auto other = setup::removesOtherDead(scope, facts);
    if (!other.ok()) {
        return said + ": " + std::to_string(other.refusal().status) + " " +
               other.refusal().message.name;
    }
    // Three outcomes: a refusal (silent without rights), true (the wizard is to ask Windows for
    // them), or false, when the run goes on as it is.
    const auto rights = setup::asksForRights(scope, asked, facts);
    if (!rights.ok()) {
        return said + ": " + std::to_string(rights.refusal().status) + " " +
               rights.refusal().message.name;
    }
    // The folder is not settled in this case, so none is named in the text.
    if (rights.value()) {
        return said + ": asks for rights";
    }
    // The comparison of paths is passed in, so the decision needs no file system here and the
    // tests supply their own.
    const auto target = setup::settleTarget(scope, other.value(), asked, facts, samePath);
    if (!target.ok()) {
        return said + ": " + std::to_string(target.refusal().status) + " " +
               target.refusal().message.name;
    }
    // A dead install repaired in its own folder counts as installed too and reads "update"; "new"
    // means no entry belongs to the folder chosen.
    said += target.value().installed ? ": update " : ": new ";
    said += target.value().folder;
    // Filled when a new install elsewhere takes over the entry of a dead one: it names the old
    // game, whose shortcuts may then be replaced.
    if (!target.value().replacedGame.empty()) {
        said += " +replaces " + target.value().replacedGame;
    }
    if (target.value().removeOtherDead) {
        said += " +removes the other's dead entry";
    }
    return said;
}

struct Case {
    const char* what;
    SetupOptions asked;
    Machine facts;
    // The whole text decide() gives, so a row also fails on an addition nobody expected.
    std::string expected;
};

// Runs every row even after one fails, and names the row by number and description, since the line
// reported is the same for all of them.
void check(const std::vector<Case>& cases) {
    for (std::size_t row = 0; row < cases.size(); ++row) {
        EXPECT_EQ(decide(cases[row].asked, cases[row].facts), cases[row].expected)
            << "row " << row << ": " << cases[row].what;
    }
}

TEST(SetupScope, NewInstallsAndUpdatesKeepTheirScope) {
    const std::string games = "D:\\Games\\Tarsel Oduvan";
    // The two updates with /D= show the rule. "d:\GAMES\tarsel oduvan" matches the entry's folder
    // under samePath, so it is an update and keeps the entry's own spelling. "E:\Other" does not
    // match while the game is still in its folder, so the run is refused with 13 rather than
    // leaving two installs behind one entry.
    check({
        {"nothing installed, silent", options(), machine(), "user: new " + kPlayerFolder},
        {"nothing installed, the wizard asks", options(), machine({}, {}, true, false), "user?"},
        {"/AllUsers", options(Scope::all), machine(), "all: new " + kEveryUsersFolder},
        {"/D= on a new install", options({}, games), machine(), "user: new " + games},
        {"an update keeps the player's scope", options(), machine(live(games)),
         "user: update " + games},
        {"an update keeps every user's scope", options(), machine({}, live(kEveryUsersFolder)),
         "all: update " + kEveryUsersFolder},
        {"an update, its folder written otherwise", options({}, "d:\\GAMES\\tarsel oduvan"),
         machine(live(games)), "user: update " + games},
        {"an update elsewhere than /D= says", options({}, "E:\\Other"), machine(live(games)),
         "user: 13 scope.installedElsewhere"},
    });
}

TEST(SetupScope, TheOtherScopesInstall) {
    const std::string mine = kPlayerFolder;
    // A live install in the other scope blocks a new one. When both are live, a named scope
    // settles it, the wizard asks, and a silent run is refused by chooseScope itself, hence no
    // scope in front. A dead one does not block but has to be removed, and for every user's entry
    // that takes an administrator: the same facts without those rights give 15.
    check({
        {"per user beside every user's", options(Scope::user), machine({}, live(kEveryUsersFolder)),
         "user: 15 scope.allUsersHaveIt"},
        {"every user's beside the player's", options(Scope::all), machine(live(mine)),
         "all: 15 scope.playerHasIt"},
        {"both, silent, no scope named", options(), machine(live(mine), live(kEveryUsersFolder)),
         "15 scope.both"},
        {"both, the wizard asks", options(),
         machine(live(mine), live(kEveryUsersFolder), true, false), "user?"},
        {"both, the player's named", options(Scope::user),
         machine(live(mine), live(kEveryUsersFolder)), "user: update " + mine},
        {"every user's dead: an administrator's per-user install removes it", options(Scope::user),
         machine({}, dead(kEveryUsersFolder)),
         "user: new " + mine + " +removes the other's dead entry"},
        {"every user's dead: anyone else may not", options(Scope::user),
         machine({}, dead(kEveryUsersFolder), false), "user: 15 scope.deadAllUsers"},
        {"the player's dead: every user's install removes it", options(Scope::all),
         machine(dead(mine)), "all: new " + kEveryUsersFolder + " +removes the other's dead entry"},
    });
}

TEST(SetupScope, DeadInstallsAreRepairedInTheirScope) {
    const std::string games = "D:\\Games\\Tarsel Oduvan";
    // With no scope named, a live install in either scope wins over a dead one, and otherwise the
    // dead one's scope is kept. The last row is the counterpart of the refusal with 13: as the
    // game in the old folder is gone, /D= may lead elsewhere, and the new install takes over the
    // entry.
    check({
        {"a dead per-user install is repaired", options(), machine(dead(games)),
         "user: update " + games},
        {"a dead all-users install is repaired in its scope", options(),
         machine({}, dead(kEveryUsersFolder)), "all: update " + kEveryUsersFolder},
        {"a live all-users install comes before a dead per-user one", options(),
         machine(dead(games), live(kEveryUsersFolder)),
         "all: update " + kEveryUsersFolder + " +removes the other's dead entry"},
        {"a new install elsewhere takes a dead one's entry", options({}, "E:\\New"),
         machine(dead(games)), "user: new E:\\New +replaces " + games + "\\Tarsel-PC.exe"},
    });
}

TEST(SetupScope, RightsForEveryUser) {
    SetupOptions elevated = options(Scope::all);
    // Marks a run that was itself started to get rights. If it still has none, asking again could
    // go on without end, so it is refused with 14 like a silent run.
    elevated.elevated = true;
    // The last row names no scope: the live install for every user settles it, so the need for
    // rights follows from what is installed as well as from the options.
    check({
        {"silent, without rights", options(Scope::all), machine({}, {}, false),
         "all: 14 rights.needed"},
        {"the wizard asks Windows for them", options(Scope::all), machine({}, {}, false, false),
         "all: asks for rights"},
        {"the run started for them never asks again", elevated, machine({}, {}, false, false),
         "all: 14 rights.needed"},
        {"an update of every user's install", options(),
         machine({}, live(kEveryUsersFolder), false), "all: 14 rights.needed"},
    });
}

TEST(SetupScope, SystemInstallsForEveryUser) {
    Machine system = machine();
    system.account = "S-1-5-18";
    // The account and the flag are set together here, as the facts hold both. S-1-5-18 is the SID
    // of the Local System account.
    system.system = true;
    Machine systemWithPlayers = machine({}, live(kEveryUsersFolder));
    systemWithPlayers.account = "S-1-5-18";
    systemWithPlayers.system = true;
    // SYSTEM has no player to install for, so a per-user scope is refused, whether named or
    // arrived at by default. An install already there for every user settles the scope without
    // /AllUsers.
    check({
        {"a deployment tool as SYSTEM, no scope named", options(), system,
         "19 system.needsAllUsers"},
        {"as SYSTEM, /CurrentUser", options(Scope::user), system, "19 system.needsAllUsers"},
        {"as SYSTEM, /AllUsers", options(Scope::all), system, "all: new " + kEveryUsersFolder},
        {"as SYSTEM, updating every user's install", options(), systemWithPlayers,
         "all: update " + kEveryUsersFolder},
    });
}

TEST(SetupScope, ASilentRunChecksItsNewFolder) {
    // Windows drops a dot at the end of a folder name, so "D:\Games." would become "D:\Games". A
    // silent run has nobody to show the changed name to and refuses it with 10; the wizard's row
    // ends at its question, before the folder is looked at.
    check({
        {"a /D= setup would change", options({}, "D:\\Games."), machine(),
         "user: 10 folder.refused"},
        {"the wizard checks it on its page", options({}, "D:\\Games."),
         machine({}, {}, true, false), "user?"},
    });
}

// A place where nothing of the game is yet: the folder and its parent
// missing, the drive's root there.
Place emptyPlace(const std::string& folder) {
    Place place;
    // The levels run from the install folder up to the drive. For "D:\Games\Tarsel Oduvan" they
    // are that folder, "D:\Games" and "D:\". Tests below rely on it: front() is the install folder
    // and at(1) the one above it.
    for (const std::string& path : setup::foldersUpToRoot(folder)) {
        setup::Level level;
        level.path = path;
        level.kind = setup::isRoot(path) ? setup::Level::Kind::folder : setup::Level::Kind::missing;
        // Set on every level, missing ones included, so that a test can change the owner through
        // level.security without checking first. The owner to begin with is SYSTEM.
        level.security = setup::FolderSecurity{"S-1-5-18", true, {}};
        place.levels.push_back(level);
    }
    place.drive.storage.queried = true;
    // The shortcuts have a path, which is where they would be written, but are not marked as
    // existing.
    place.startMenu.path = "C:\\Start\\Tarsel Oduvan.lnk";
    place.desktop.path = "C:\\Desktop\\Tarsel Oduvan.lnk";
    return place;
}

// The place of an install in `folder`, made by setup, as it left it.
Place installedPlace(const std::string& folder) {
    // Starts from the empty place, so the levels, their security and the shortcuts' paths are the
    // same in both.
    Place place = emptyPlace(folder);
    for (setup::Level& level : place.levels) {
        level.kind = setup::Level::Kind::folder;
    }
    place.gameExists = true;
    place.uninstallerExists = true;
    // The product name is what makes an Uninstall.exe setup's own; with another name, the same
    // file has a new install refused.
    place.uninstallerProduct = "Tarsel Oduvan";
    place.game.state = setup::Replaceable::State::replaceable;
    // Both open the game in this folder, which is how setup knows a shortcut for its own. Tests
    // point one elsewhere to make it the player's.
    for (setup::Shortcut* shortcut : {&place.startMenu, &place.desktop}) {
        shortcut->exists = true;
        shortcut->target = folder + "\\Tarsel-PC.exe";
    }
    return place;
}

// The scope and the replaced game keep their defaults; tests about either set them on the result.
setup::Target target(std::string folder, bool installed) {
    setup::Target made;
    made.folder = std::move(folder);
    made.installed = installed;
    return made;
}

// The plan's steps, one a line: "kind path", with the payload of a staged
// file.
std::vector<std::string> steps(const std::vector<Step>& planned) {
    // Indexed by the value of Step::Kind, so the names must stay in the order of that enumeration.
    // A kind added in the middle would shift the names after it, and one added at the end would be
    // read past the array.
    static const char* kKinds[] = {"make-folder",    "keep-entry", "stage",       "place",
                                   "write-shortcut", "remove",     "write-entry", "remove-entry"};
    // In the order of the payload enumeration, for the same reason.
    static const char* kPayloads[] = {"launcher", "uninstaller", "server"};
    std::vector<std::string> lines;
    for (const Step& step : planned) {
        std::string line = kKinds[static_cast<int>(step.kind)];
        // The steps that concern the entry have no path and stand as a bare word, such as
        // "keep-entry".
        if (!step.path.empty()) {
            line += " " + step.path;
        }
        // The payload is named for staged files alone; a place step shows just where the file ends
        // up.
        if (step.kind == Step::Kind::stage) {
            line += std::string(" ") + kPayloads[static_cast<int>(step.payload)];
        }
        lines.push_back(line);
    }
    return lines;
}

setup::InstallPlan plan(const setup::Target& where, const Machine& facts, const Place& place,
                        bool hasServerFile = false, bool desktop = true) {
    const auto planned =
        setup::planInstall(where, facts, place, {hasServerFile}, desktop, 0, samePath);
    // A refusal fails the test but does not end it, so an empty plan is returned for the caller to
    // go on with. The refusal is asked for its message only when there is one.
    EXPECT_TRUE(planned.ok()) << (planned.ok() ? "" : planned.refusal().message.name);
    return planned.ok() ? planned.value() : setup::InstallPlan{};
}

TEST(SetupPlan, ANewInstallMakesItsFoldersThenPutsEachFileInPlace) {
    const std::string folder = "D:\\Games\\Tarsel Oduvan";
    const auto made = plan(target(folder, false), machine(), emptyPlace(folder), true);
    // The order is the point. Folders are made from the outermost in, since each needs its parent.
    // The entry is kept before any file, and all three files are staged before the first is
    // placed, so a stage that fails does so while no file has been put in place. The entry is
    // written last, once everything it describes is there.
    EXPECT_EQ(steps(made.steps), (std::vector<std::string>{
                                     "make-folder D:\\Games",
                                     "make-folder D:\\Games\\Tarsel Oduvan",
                                     "keep-entry",
                                     "stage D:\\Games\\Tarsel Oduvan\\Tarsel-PC.exe launcher",
                                     "stage D:\\Games\\Tarsel Oduvan\\Uninstall.exe uninstaller",
                                     "stage D:\\Games\\Tarsel Oduvan\\server.txt server",
                                     "place D:\\Games\\Tarsel Oduvan\\Tarsel-PC.exe",
                                     "place D:\\Games\\Tarsel Oduvan\\Uninstall.exe",
                                     "place D:\\Games\\Tarsel Oduvan\\server.txt",
                                     "write-shortcut C:\\Start\\Tarsel Oduvan.lnk",
                                     "write-shortcut C:\\Desktop\\Tarsel Oduvan.lnk",
                                     "write-entry",
                                 }));
    // The setup program fills the files the first steps make.
    EXPECT_EQ(made.staged, 6u);
    // The folders made by this run, then those counted as setup's altogether. Both are 2 here, as
    // nothing was there before; an update gives 0 and 2.
    EXPECT_EQ(made.folders, (setup::Folders{2, 2}));
    EXPECT_TRUE(made.writesServerFile);
    // The third step is "keep-entry": with no earlier install there is no entry to keep, and the
    // step says so.
    EXPECT_FALSE(made.steps[2].existed);
    // The tenth step writes the Start menu shortcut, which opens the game in its final place, not
    // a staged file.
    EXPECT_EQ(made.steps[9].target, folder + "\\Tarsel-PC.exe");
}

TEST(SetupPlan, AnUpdateKeepsWhatIsThePlayers) {
    const std::string folder = "D:\\Games\\Tarsel Oduvan";
    Machine facts = machine(live(folder));
    facts.user.createdFolders = 2;
    // What setup remembers of the server.txt it wrote. The file in the folder holds other bytes,
    // so the player has changed it and it is kept, although this release brings one of its own.
    facts.user.serverFileWritten = "https://a.example/\r\n";
    Place place = installedPlace(folder);
    place.serverFileExists = true;
    place.serverFile = "https://mine.example/\n";
    // The player's own desktop shortcut opens a copy of the game elsewhere.
    place.desktop.target = "C:\\Portable\\Tarsel-PC.exe";
    // No shortcut is written either: the one in the Start menu already opens this game, and the
    // one on the desktop opens another, so it is not setup's to change.
    const auto made = plan(target(folder, true), facts, place, true);
    // The rights of the folders are judged, never set again: a failed
    // update changes none.
    EXPECT_EQ(steps(made.steps), (std::vector<std::string>{
                                     "keep-entry",
                                     "stage D:\\Games\\Tarsel Oduvan\\Tarsel-PC.exe launcher",
                                     "stage D:\\Games\\Tarsel Oduvan\\Uninstall.exe uninstaller",
                                     "place D:\\Games\\Tarsel Oduvan\\Tarsel-PC.exe",
                                     "place D:\\Games\\Tarsel Oduvan\\Uninstall.exe",
                                     "write-entry",
                                 }));
    EXPECT_FALSE(made.writesServerFile);
    // No folder is made, but the two recorded by the entry are carried over; otherwise a later
    // uninstall would no longer count them as its own.
    EXPECT_EQ(made.folders, (setup::Folders{0, 2}));
}

TEST(SetupPlan, ServerFileAcrossReleases) {
    const std::string folder = "D:\\Games\\Tarsel Oduvan";
    const std::string setups = "https://a.example/\r\n";
    struct Row {
        const char* what;
        bool there;
        std::optional<std::string> bytes; // none when too large to read
        std::optional<std::string> written;
        bool releaseHasOne;
        const char* expected; // what happens to server.txt
    };
    // The file is setup's when its bytes equal those recorded. It is then replaced, or removed if
    // the release has none. Different bytes, no record, or a file too large to read all make it
    // the player's, and it stays whatever the release brings.
    const Row rows[] = {
        {"none there, the release has one", false, std::nullopt, std::nullopt, true, "written"},
        {"setup's own, the release has one", true, setups, setups, true, "written"},
        {"setup's own, the release has none", true, setups, setups, false, "removed"},
        {"the player's, the release has one", true, "https://mine/\n", setups, true, "kept"},
        {"the player's, the release has none", true, "https://mine/\n", setups, false, "kept"},
        {"one setup never wrote", true, "https://mine/\n", std::nullopt, true, "kept"},
        {"too large to be setup's", true, std::nullopt, setups, true, "kept"},
    };
    for (const Row& row : rows) {
        Machine facts = machine(live(folder));
        facts.user.serverFileWritten = row.written;
        Place place = installedPlace(folder);
        place.serverFileExists = row.there;
        place.serverFile = row.bytes;
        const auto made = plan(target(folder, true), facts, place, row.releaseHasOne);
        const auto lines = steps(made.steps);
        // Looks for a whole line, so a folder or file whose path merely begins the same is not
        // taken for this one.
        const auto has = [&](const std::string& line) {
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        };
        const std::string file = folder + "\\server.txt";
        // What happens to the file is read from the steps: placed, removed, or in neither, which
        // counts as kept.
        const std::string happened = has("place " + file)    ? "written"
                                     : has("remove " + file) ? "removed"
                                                             : "kept";
        EXPECT_EQ(happened, row.expected) << row.what;
        // The flag must agree with the steps, because the entry's record of the bytes written is
        // made from it. Set for a file that was kept, it would later let the player's file pass
        // for setup's.
        EXPECT_EQ(made.writesServerFile, happened == "written") << row.what;
    }
}

TEST(SetupPlan, ShortcutsOfSetupsNameThatAreNotItsOwnAreLeftAlone) {
    const std::string folder = "D:\\New\\Tarsel Oduvan";
    const std::string oldGame = "D:\\Old\\Tarsel-PC.exe";
    setup::Target where = target(folder, false);
    where.replacedGame = oldGame;
    Place place = emptyPlace(folder);
    place.startMenu.exists = true;
    place.startMenu.target = oldGame; // the dead install's: replaced
    place.desktop.exists = true;
    place.desktop.target = "C:\\Portable\\Tarsel-PC.exe"; // the player's: left
    // The desktop shortcut is asked for here, yet the one found is not overwritten: its target is
    // neither the game being replaced nor the one being installed. The Start menu's opens the
    // replaced game, so it is rewritten.
    auto lines = steps(plan(where, machine(dead("D:\\Old")), place).steps);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "write-shortcut C:\\Start\\Tarsel Oduvan.lnk"),
              lines.end());
    EXPECT_EQ(
        std::find(lines.begin(), lines.end(), "write-shortcut C:\\Desktop\\Tarsel Oduvan.lnk"),
        lines.end());
    // Unticked, setup's own desktop shortcut goes; a shortcut that cannot
    // be read is the player's.
    Place installed = installedPlace(folder);
    // The two last arguments are a release without server.txt and the desktop shortcut unticked.
    // The shortcut on the desktop opens the game in this folder, so it is setup's and is removed.
    lines = steps(plan(target(folder, true), machine(live(folder)), installed, false, false).steps);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "remove C:\\Desktop\\Tarsel Oduvan.lnk"),
              lines.end());
    // An empty target stands for a shortcut that could not be read. Nothing else changes from the
    // call before, so the missing "remove" line comes from this alone.
    installed.desktop.target = "";
    lines = steps(plan(target(folder, true), machine(live(folder)), installed, false, false).steps);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "remove C:\\Desktop\\Tarsel Oduvan.lnk"),
              lines.end());
}

TEST(SetupPlan, RefusalsBeforeAnythingChanges) {
    const std::string folder = "D:\\Games";
    // Gives "planned", or the status and name with " retry" where trying again is offered. The
    // facts hold no entry at all, even for the updates, so the answers differ by target and place
    // alone.
    const auto refusal = [&](const setup::Target& where, const Place& place) {
        const auto planned = setup::planInstall(where, machine(), place, {}, true, 0, samePath);
        return planned.ok()
                   ? std::string("planned")
                   : std::to_string(planned.refusal().status) + " " +
                         planned.refusal().message.name + (planned.refusal().retry ? " retry" : "");
    };
    // A game in the folder while the target is not an install of ours: it belongs to something
    // else, and a new install must not write over it.
    Place foreignGame = installedPlace(folder);
    EXPECT_EQ(refusal(target(folder, false), foreignGame), "17 files.notOurs");
    Place foreignUninstaller = emptyPlace(folder);
    foreignUninstaller.uninstallerExists = true;
    foreignUninstaller.uninstallerProduct = "Another Program";
    EXPECT_EQ(refusal(target(folder, false), foreignUninstaller), "17 files.notOurs");
    // Our own uninstaller, which an uninstall could not delete, is ours.
    foreignUninstaller.uninstallerProduct = "Tarsel Oduvan";
    EXPECT_EQ(refusal(target(folder, false), foreignUninstaller), "planned");
    using State = setup::Replaceable::State;
    // Only a game in use can be retried, since closing it clears the way. The other states refuse
    // under 11, before anything has been changed.
    const std::pair<State, const char*> games[] = {
        {State::inUse, "12 game.running retry"},
        {State::readOnly, "11 setup.unchanged"},
        {State::denied, "11 setup.unchanged"},
        {State::failed, "11 setup.unchanged"},
    };
    for (const auto& [state, expected] : games) {
        Place place = installedPlace(folder);
        place.game.state = state;
        EXPECT_EQ(refusal(target(folder, true), place), expected);
    }
    // A server.txt that cannot be read could be setup's: an update waits
    // for it, rather than take it for the player's and forget it wrote it.
    // A new install never touches one it finds.
    Place heldServerFile = installedPlace(folder);
    heldServerFile.serverFileExists = true;
    heldServerFile.serverFileError = 32; // ERROR_SHARING_VIOLATION
    EXPECT_EQ(refusal(target(folder, true), heldServerFile), "12 file.held retry");
    // The game and the uninstaller must go as well, or a new install would meet a game in its
    // folder and be refused with 17 as above, without reaching the question of server.txt.
    heldServerFile.gameExists = false;
    heldServerFile.uninstallerExists = false;
    heldServerFile.game.state = State::absent;
    EXPECT_EQ(refusal(target(folder, false), heldServerFile), "planned");
}

TEST(SetupPlan, AnElevatedRunUpdatesThePlayersInstallOnlyInTheAccountsOwnFolder) {
    // The player's entry may be rewritten by any of the account's programs,
    // elevated or not: a run elevated by UAC follows it only into a folder
    // the account owns, which those programs could change themselves.
    const std::string folder = "D:\\Games\\Tarsel Oduvan";
    const std::string account = "S-1-5-21-1-2-3-1001";
    struct Row {
        const char* what;
        // Goes into the facts of the machine, not into the options: it is whether this process
        // runs elevated, apart from whether it was started to get rights.
        bool elevated;
        bool installed;
        Scope scope;
        std::optional<std::string> owner; // of the install folder
        bool folderGone;                  // a dead install: judged above it
        const char* expected;
        // Of the desktop's folder, where the account's registry points it.
        std::optional<std::string> desktopOwner = "S-1-5-21-1-2-3-1001";
    };
    // Two rules cross here. The install folder's owner is judged when an elevated run updates the
    // player's install, but not for a new one, where the player named the folder. The desktop's
    // folder is judged for a new install too. Without elevation, or for every user's install,
    // neither refuses. An owner that cannot be read counts as not being the account.
    const Row rows[] = {
        {"elevated, the account's folder", true, true, Scope::user, account, false, "planned"},
        {"elevated, the account's folder, its desktop pointed at every user's", true, false,
         Scope::user, account, false, "18 safe.elevatedPlayer",
         std::string(setup::kAdministrators)},
        {"not elevated, its desktop pointed at every user's", false, false, Scope::user, account,
         false, "planned", std::string(setup::kAdministrators)},
        {"elevated, an administrators' folder", true, true, Scope::user,
         std::string(setup::kAdministrators), false, "18 safe.elevatedPlayer"},
        {"elevated, an owner that cannot be read", true, true, Scope::user, std::nullopt, false,
         "18 safe.elevatedPlayer"},
        {"elevated, a dead install under an administrators' folder", true, true, Scope::user,
         std::string(setup::kAdministrators), true, "18 safe.elevatedPlayer"},
        {"not elevated (UAC off, or the player)", false, true, Scope::user,
         std::string(setup::kAdministrators), false, "planned"},
        {"a new install, where the player asked", true, false, Scope::user,
         std::string(setup::kAdministrators), false, "planned"},
        {"every user's install", true, true, Scope::all, std::string(setup::kAdministrators), false,
         "planned"},
    };
    for (const Row& row : rows) {
        // The same folder is entered under the scope of the row, so the player's entry and every
        // user's entry are judged on equal facts.
        Machine facts =
            row.scope == Scope::user ? machine(live(folder)) : machine({}, live(folder));
        facts.elevated = row.elevated;
        Place place = row.installed ? installedPlace(folder) : emptyPlace(folder);
        // Written on every level, so it does not matter to the other rows which one is judged, and
        // the dead install still finds this owner above its missing folder.
        for (setup::Level& level : place.levels) {
            level.security->owner = row.owner;
        }
        place.startMenu.folderOwner = account;
        place.desktop.folderOwner = row.desktopOwner;
        // The three go together: a missing folder cannot hold a game, nor one that could be
        // replaced.
        if (row.folderGone) {
            place.levels.front().kind = setup::Level::Kind::missing;
            place.gameExists = false;
            place.game.state = setup::Replaceable::State::absent;
        }
        setup::Target where = target(folder, row.installed);
        where.scope = row.scope;
        const auto planned = setup::planInstall(where, facts, place, {}, true, 0, samePath);
        const std::string said = planned.ok() ? std::string("planned")
                                              : std::to_string(planned.refusal().status) + " " +
                                                    planned.refusal().message.name;
        EXPECT_EQ(said, row.expected) << row.what;
    }
}

TEST(SetupPlan, FoldersCountedAsSetupsOwn) {
    const std::string folder = "D:\\New Games\\Deep\\Tarsel Oduvan";
    // The entry's count, the levels missing now and the count an uninstall left behind are varied
    // apart, as each can supply the number of folders that are setup's.
    struct Row {
        const char* what;
        bool installed;
        std::optional<std::uint32_t> created;
        std::size_t missing;
        std::uint32_t leftByUninstall;
        setup::Folders expected;
    };
    // A repair does not count twice: of two recorded folders one is gone, so one is made and the
    // count stays 2. An update without a count takes 1, the install folder itself. Folders left by
    // an uninstall stay setup's in a new install, giving 0 made and 2 counted.
    const Row rows[] = {
        {"a new install that makes three", false, std::nullopt, 3, 0, {3, 3}},
        {"a new install into a folder that is there", false, std::nullopt, 0, 0, {0, 0}},
        {"an update counts what the install made", true, 3, 0, 0, {0, 3}},
        {"an update of the first release's install", true, std::nullopt, 0, 0, {0, 1}},
        {"a repair whose folder is gone", true, 2, 1, 0, {1, 2}},
        {"an install where an uninstall left its folders", false, std::nullopt, 0, 2, {0, 2}},
    };
    for (const Row& row : rows) {
        Machine facts = machine();
        // An entry is there even in the rows for new installs. It is the target that says whether
        // this is an update, so their result is 0 folders and not the 1 assumed for an install
        // without a count.
        facts.user = live(folder);
        facts.user.createdFolders = row.created;
        Place place = emptyPlace(folder);
        // Stops before the last level, the drive's root, which is always there. The levels start
        // at the install folder, so 1 missing takes away that folder alone, and 3 takes all of
        // "D:\New Games\Deep\Tarsel Oduvan".
        for (std::size_t level = 0; level + 1 < place.levels.size(); ++level) {
            place.levels[level].kind =
                level < row.missing ? setup::Level::Kind::missing : setup::Level::Kind::folder;
        }
        EXPECT_EQ(
            setup::countFolders(target(folder, row.installed), facts, place, row.leftByUninstall),
            row.expected)
            << row.what;
    }
}

TEST(SetupPlan, TheEntryAfterAnInstall) {
    const std::string folder = "D:\\Games\\Tarsel Oduvan";
    setup::InstallPlan made;
    made.folders = {2, 2};
    made.writesServerFile = true;
    // The plan is filled in by hand, so the values can be checked without planning an install. The
    // false is the desktop shortcut, and the three numbers are the sizes of the launcher, the
    // uninstaller and server.txt.
    const auto values = setup::entryValues(target(folder, false), made, false, {100000, 200000, 20},
                                           "abc123", "https://a/\r\n");
    // Gives every value as text, whatever its type. "(removed)" is a value the entry is told to
    // delete, "(none)" one that is not mentioned at all, so the two cannot be mistaken for each
    // other.
    const auto value = [&](const std::string& name) {
        for (const setup::EntryValue& entry : values) {
            if (entry.name == name) {
                return entry.type == setup::EntryValue::Type::number ? std::to_string(entry.number)
                       : entry.type == setup::EntryValue::Type::remove ? std::string("(removed)")
                                                                       : entry.text;
            }
        }
        return std::string("(none)");
    };
    EXPECT_EQ(value("InstallLocation"), folder);
    EXPECT_EQ(value("UninstallString"), "\"" + folder + "\\Uninstall.exe\"");
    // With _?= an NSIS uninstaller runs where it is instead of from a temporary copy, so whoever
    // starts it can wait for it to end. NSIS wants it as the last parameter and without quotes,
    // even when the folder has spaces in it, as here.
    EXPECT_EQ(value("QuietUninstallString"), "\"" + folder + "\\Uninstall.exe\" /S _?=" + folder);
    EXPECT_EQ(value("DisplayIcon"), folder + "\\Tarsel-PC.exe,0");
    EXPECT_EQ(value("LauncherSHA256"), "abc123");
    // What setup installed, in KiB, rounded up: 300,020 bytes.
    EXPECT_EQ(value("EstimatedSize"), "293");
    EXPECT_EQ(value("CreatedFolders"), "2");
    EXPECT_EQ(value("DesktopShortcut"), "0");
    EXPECT_EQ(value("ServerFileWritten"), "https://a/\r\n");
    // Removed rather than left out, so that a value from an earlier install does not stay in the
    // entry.
    EXPECT_EQ(value("ServerFileTime"), "(removed)");
    // Without a server.txt of its own, its bytes are not kept, nor counted.
    made.writesServerFile = false;
    // The size of server.txt is made large so that counting it would show: 300,000 bytes round up
    // to 293 KiB, while 5,300,000 would give 5176.
    const auto without = setup::entryValues(target(folder, false), made, true,
                                            {100000, 200000, 5000000}, "abc123", std::nullopt);
    for (const setup::EntryValue& entry : without) {
        if (entry.name == "ServerFileWritten") {
            // A record left over from an earlier install would describe a file that setup no
            // longer has there.
            EXPECT_EQ(entry.type, setup::EntryValue::Type::remove);
        }
        if (entry.name == "EstimatedSize") {
            EXPECT_EQ(entry.number, 293u);
        }
    }
}

// The uninstaller: which install it belongs to.
std::string uninstaller(const setup::UninstallOptions& asked, const Machine& facts,
                        const std::string& folder, const std::string& own) {
    // The folder is the one the uninstaller is asked to remove, own the one it runs from. When
    // they are equal it works in place, otherwise from a copy.
    const auto chosen = setup::chooseUninstall(asked, facts, folder, own, samePath);
    if (!chosen.ok()) {
        return std::to_string(chosen.refusal().status) + " " + chosen.refusal().message.name;
    }
    // The last part is added when the work is handed to the uninstaller in the install folder, to
    // be started with rights.
    return std::string(setup::scopeName(chosen.value().scope)) +
           (chosen.value().inPlace ? " in place" : " from a copy") +
           (chosen.value().byElevatedUninstaller ? " by the installed one" : "");
}

TEST(UninstallTarget, OnlyTheInstallInItsOwnFolder) {
    const std::string games = "D:\\Games\\Tarsel Oduvan";
    const std::string temp = "C:\\Users\\A\\AppData\\Local\\Temp\\~nsuA.tmp";
    setup::UninstallOptions elevated;
    elevated.elevated = true;
    // The folder must match an entry: "D:\Backup" holds a copied uninstaller, but the entry names
    // another folder, so it is refused with 20. A copy in the temporary folder may work for the
    // player, but not with the elevated option, which is accepted only from the installed
    // uninstaller. That one, if it still lacks rights, is refused with 14 and does not ask again.
    const struct {
        const char* what;
        setup::UninstallOptions asked;
        Machine facts;
        std::string folder;
        std::string own;
        const char* expected;
    } rows[] = {
        {"in place", {}, machine(live(games)), games, games, "user in place"},
        {"NSIS's copy in the temporary folder",
         {},
         machine(live(games)),
         games,
         temp,
         "user from a copy"},
        {"every user's",
         {},
         machine({}, live(kEveryUsersFolder)),
         kEveryUsersFolder,
         kEveryUsersFolder,
         "all in place"},
        {"a copy of the folder",
         {},
         machine(live(games)),
         "D:\\Backup",
         "D:\\Backup",
         "20 uninstall.otherInstall"},
        {"nothing installed", {}, machine(), games, games, "20 uninstall.nothingInstalled"},
        {"asked for rights, but not the installed one", elevated,
         machine({}, live(kEveryUsersFolder)), kEveryUsersFolder, temp,
         "20 uninstall.notInItsFolder"},
        {"every user's, silent, without rights",
         {},
         machine({}, live(kEveryUsersFolder), false),
         kEveryUsersFolder,
         kEveryUsersFolder,
         "14 uninstall.rightsNeeded"},
        {"every user's, the wizard without rights",
         {},
         machine({}, live(kEveryUsersFolder), false, false),
         kEveryUsersFolder,
         temp,
         "all from a copy by the installed one"},
        {"the installed one, started for rights it did not get", elevated,
         machine({}, live(kEveryUsersFolder), false, false), kEveryUsersFolder, kEveryUsersFolder,
         "14 uninstall.rightsNeeded"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(uninstaller(row.asked, row.facts, row.folder, row.own), row.expected) << row.what;
    }
}

TEST(UninstallPlan, RemovesOnlyWhatIsSetupsThenItselfAndItsFolders) {
    const std::string folder = "D:\\Games\\Tarsel Oduvan";
    Machine facts = machine(live(folder));
    facts.user.createdFolders = 2;
    facts.user.serverFileWritten = "https://a/\r\n";
    Place place = installedPlace(folder);
    place.serverFileExists = true;
    // The same bytes as recorded, so the file is setup's and goes. One the player had changed
    // would stay.
    place.serverFile = "https://a/\r\n";
    // Opens a copy of the game elsewhere, so the steps below remove the Start menu's shortcut and
    // not this one.
    place.desktop.target = "C:\\Portable\\Tarsel-PC.exe";
    setup::UninstallTarget where;
    where.folder = folder;
    where.inPlace = true;
    const auto planned = setup::planUninstall(where, facts, place, samePath);
    // The steps and what follows them are read from the value below, which a refusal does not
    // have.
    ASSERT_TRUE(planned.ok());
    // The entry is kept first and removed last, so while files are being removed Windows still
    // lists the install and the uninstall can be started again. Uninstall.exe is not among the
    // steps, as it is the program at work; it comes in the list checked next.
    EXPECT_EQ(
        steps(planned.value().steps),
        (std::vector<std::string>{"keep-entry", "remove D:\\Games\\Tarsel Oduvan\\Tarsel-PC.exe",
                                  "remove C:\\Start\\Tarsel Oduvan.lnk",
                                  "remove D:\\Games\\Tarsel Oduvan\\server.txt", "remove-entry"}));
    // The order matters: a folder can be removed only when it is empty, so the uninstaller goes
    // before the folders. The 2 is the entry's count, which takes in "D:\Games" as well as the
    // install folder. The copy made by "keep-entry" goes last, when nothing is left to go back to.
    EXPECT_EQ(planned.value().after,
              (std::vector<After>{
                  {After::Kind::deleteUninstaller, folder + "\\Uninstall.exe", Scope::user, 0},
                  {After::Kind::removeFolders, folder, Scope::user, 2},
                  {After::Kind::removeOldEntryCopy, "", Scope::user, 0},
              }));
    // While the game runs, or server.txt cannot be read (it may be setup's
    // to remove), nothing is touched.
    Place held = place;
    held.serverFileError = 32;
    // The other place was copied before this line, so each of the two has a single reason to wait:
    // a running game in one, a server.txt held by another program in the other.
    place.game.state = setup::Replaceable::State::inUse;
    for (const Place& waited : {place, held}) {
        const auto running = setup::planUninstall(where, facts, waited, samePath);
        ASSERT_FALSE(running.ok());
        // Both reasons share one status and can be retried, as each may pass once the other
        // program is closed.
        EXPECT_EQ(running.refusal().status, setup::status::gameRunning);
        EXPECT_TRUE(running.refusal().retry);
    }
}

TEST(UninstallPlan, AnElevatedRunFollowsThePlayersEntryOnlyIntoTheAccountsOwnFolder) {
    // The player's entry may be rewritten by the account's programs to name
    // another program's folder: elevated, the uninstall removes nothing
    // there; in the account's own folder, or not elevated, it goes ahead.
    const std::string folder = "C:\\Program Files\\Other App";
    const std::string account = "S-1-5-21-1-2-3-1001";
    // Three owners are varied: of the install folder, of the folder above it and of the desktop's
    // folder. The defaults all name the account, so a row that sets one of them is refused for
    // that one.
    struct Row {
        const char* what;
        bool elevated;
        std::optional<std::string> owner;
        const char* expected;
        // The folders the entry counts as setup's, and the owner of the one
        // above the install folder.
        std::uint32_t createdFolders = 1;
        std::optional<std::string> aboveOwner = "S-1-5-21-1-2-3-1001";
        std::optional<std::string> desktopOwner = "S-1-5-21-1-2-3-1001";
    };
    // The count decides how far up the owners are judged. With 2, "C:\Program Files" is counted as
    // setup's as well, and an administrators' folder there refuses the whole uninstall although
    // the install folder is the account's. The row after it has the same count with the account as
    // owner and is planned.
    const Row rows[] = {
        {"elevated, an administrators' folder", true, std::string(setup::kAdministrators),
         "18 safe.elevatedPlayerUninstall"},
        {"elevated, an owner that cannot be read", true, std::nullopt,
         "18 safe.elevatedPlayerUninstall"},
        {"elevated, the account's folder", true, account, "planned"},
        {"not elevated", false, std::string(setup::kAdministrators), "planned"},
        // The entry, which the account's programs may write, counts the
        // administrators' folder above the install as setup's.
        {"elevated, counting a folder above that is not the account's", true, account,
         "18 safe.elevatedPlayerUninstall", 2, std::string(setup::kAdministrators)},
        {"elevated, counting only the account's folders", true, account, "planned", 2},
        {"elevated, its desktop pointed at every user's", true, account,
         "18 safe.elevatedPlayerUninstall", 1, account, std::string(setup::kAdministrators)},
    };
    for (const Row& row : rows) {
        Machine facts = machine(live(folder));
        facts.elevated = row.elevated;
        // Taken from the row because this number comes from the entry, which is the very thing not
        // to be relied on when elevated.
        facts.user.createdFolders = row.createdFolders;
        Place place = installedPlace(folder);
        for (setup::Level& level : place.levels) {
            level.security->owner = row.owner;
        }
        // Must come after the loop, which gives every level the install folder's owner; level 1 is
        // the folder directly above the install, here "C:\Program Files".
        place.levels.at(1).security->owner = row.aboveOwner;
        place.startMenu.folderOwner = account;
        place.desktop.folderOwner = row.desktopOwner;
        setup::UninstallTarget where;
        where.folder = folder;
        where.inPlace = true;
        // The place is a complete install with its game replaceable and no server.txt, so neither
        // a running game nor a held file can be what refuses a row.
        const auto planned = setup::planUninstall(where, facts, place, samePath);
        const std::string said = planned.ok() ? std::string("planned")
                                              : std::to_string(planned.refusal().status) + " " +
                                                    planned.refusal().message.name;
        EXPECT_EQ(said, row.expected) << row.what;
    }
}

} // namespace
