// The journal every run of setup writes before each change, and what a
// later run does with each state a stop can leave it in; and what a run
// that failed part way says.
#include "installer/engine/journal.hpp"
#include "installer/engine/report.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include <string>
#include <vector>

namespace {

using setup::After;
using setup::Journal;
using setup::Scope;
using setup::Step;

// Compares byte for byte, so two paths in these tests count as one only when spelled identically,
// case included. The engine functions called below take this comparison as an argument, which lets
// the tests run on plain strings with no disk behind them.
bool samePath(std::string_view a, std::string_view b) {
    return a == b;
}

// Whatever isn't passed stays at the step's default, scope included. Several tests below lean on
// that: they judge such steps as Scope::user without ever setting it, and set Scope::all by hand
// where they need it.
Step step(Step::Kind kind, std::string path, std::string temporary = {}, std::string backup = {}) {
    Step made;
    made.kind = kind;
    made.path = std::move(path);
    made.temporary = std::move(temporary);
    made.backup = std::move(backup);
    return made;
}

// Two folders below the drive's root, which is why the removeFolders items for it carry a count of
// 2: the install folder itself and D:\Games. It must stay defined before kGame, which is built
// from it when the program starts.
const std::string kFolder = "D:\\Games\\Tarsel Oduvan";
const std::string kGame = kFolder + "\\Tarsel-PC.exe";

// An update stopped just after the new game took its name.
Journal stoppedUpdate() {
    Journal journal;
    journal.run = Journal::Run::install;
    journal.folder = kFolder;
    // The entry was there before the update, so there is an old copy to keep. Once the run is
    // committed, that copy shows up as a deleteEntryCopy item at the head of what is left to do.
    Step keep = step(Step::Kind::keepEntry, "");
    keep.existed = true;
    // Tests below reach these steps by position, so adding or moving one means checking every
    // steps[n]. The place step takes over the temporary name its stage step wrote, tar0a1b2c.tmp,
    // and adds a backup name for the old game. Uninstall.exe is staged but not yet placed, and the
    // uninstaller test further down depends on that gap.
    journal.steps = {
        keep,
        step(Step::Kind::stage, kGame, kFolder + "\\tar0a1b2c.tmp"),
        step(Step::Kind::stage, kFolder + "\\Uninstall.exe", kFolder + "\\tar3d4e5f.tmp"),
        step(Step::Kind::place, kGame, kFolder + "\\tar0a1b2c.tmp", kFolder + "\\tar6a7b8c.tmp"),
    };
    return journal;
}

TEST(Journal, ReadsBackWhatItWrites) {
    Journal journal = stoppedUpdate();
    // Set away from the value the helpers leave, so that a scope lost in writing or reading would
    // show up in the comparison at the end.
    journal.scope = Scope::all;
    Step shortcut = step(Step::Kind::writeShortcut, "C:\\Users\\Public\\Desktop\\Tarsel Oduvan.lnk",
                         "C:\\Users\\Public\\Desktop\\tar111111.tmp");
    shortcut.target = kGame;
    journal.steps.push_back(shortcut);
    Step entry = step(Step::Kind::writeEntry, "");
    entry.whole = true;
    journal.steps.push_back(entry);
    // Values may hold what the format uses itself.
    journal.steps.push_back(step(Step::Kind::remove, "D:\\100% \t\r\nodd", "D:\\x=y"));
    // Two kinds of item in one list: one with a count, one without, so both the order of the items
    // and their counts must come back.
    journal.after = {{After::Kind::removeFolders, kFolder, Scope::all, 2},
                     {After::Kind::removeDeadEntry, "C:\\Old\\Tarsel-PC.exe", Scope::all, 0}};
    // What identifies what setup made, and the names of its own.
    journal.steps[3].made = {0xC0FFEE, 0x1234};
    // The largest 64-bit value: it doesn't fit a signed number, so a reader that parsed identities
    // as signed would lose it.
    journal.steps[3].old = {0xC0FFEE, 0xffffffffffffffffull};
    journal.steps[3].kept = {1, 2};
    journal.steps[3].aside = kFolder + "\\tar999999.tmp";
    // The empty identity in the middle has to keep its place. If it were dropped in writing, the
    // third folder's identity would come back as the second's.
    journal.after[0].folders = {{0xC0FFEE, 7}, {}, {0xC0FFEE, 9}};
    journal.after[0].atRestart = true;
    After uninstaller(After::Kind::deleteUninstaller, kFolder + "\\Uninstall.exe", Scope::all);
    uninstaller.id = {3, 4};
    uninstaller.aside = kFolder + "\\tar888888.tmp";
    journal.after.push_back(uninstaller);
    // The same release is given to readJournal below, so the journal counts as this release's own
    // and is read in full.
    journal.release = "1.2.3.4";
    journal.signIn = "C:\\Users\\A\\AppData\\Local\\Temp\\tar777777.tmp";
    const auto read = setup::readJournal(setup::writeJournal(journal), "1.2.3.4");
    // An assertion, so that a journal that wasn't read stops the test here instead of adding a
    // long and useless mismatch of two whole journals.
    ASSERT_EQ(read.state, setup::JournalReading::State::read);
    EXPECT_EQ(read.journal, journal);
}

// A record that can't be understood means different things depending on who wrote it. In a journal
// of a later release it is something this release has yet to learn, so the state is newer; in a
// journal of the reader's own release it can only be damage.
TEST(Journal, OneOfALaterReleaseIsThatReleasesToActOn) {
    using State = setup::JournalReading::State;
    Journal journal = stoppedUpdate();
    journal.release = "2.0.0.0";
    const std::string written = setup::writeJournal(journal);
    struct Row {
        const char* what;
        std::string text;
        State state;
        std::string release;
    };
    const Row rows[] = {
        {"its own release's", written, State::read, ""},
        {"a later format", "tarsel-oduvan-setup-journal 3\nrun\trelease=3.0.0.0\n", State::newer,
         "3.0.0.0"},
        {"a kind of step this release does not know",
         written + "step\tkind=plant-tree\tscope=user\tpayload=launcher\n", State::newer,
         "2.0.0.0"},
        {"a kind of what is left this release does not know",
         written + "after\tkind=water-tree\tscope=user\tcount=0\n", State::newer, "2.0.0.0"},
        {"a record this release does not know", written + "tree\tscope=user\n", State::newer,
         "2.0.0.0"},
        {"a record of this release damaged", written + "step\tkind=plant-tree\tscope=user\n",
         State::damaged, ""},
    };
    for (const Row& row : rows) {
        const std::string own =
            row.state == State::damaged || row.state == State::read ? "2.0.0.0" : "1.0.0.0";
        const auto read = setup::readJournal(row.text, own);
        EXPECT_EQ(read.state, row.state) << row.what;
        // The reading names a release only when the state is newer. The first row expects an empty
        // one, although its journal does name 2.0.0.0.
        EXPECT_EQ(read.release, row.release) << row.what;
    }
    // The first release's journals name no release, and are read.
    Journal first = stoppedUpdate();
    // stoppedUpdate leaves the release unset, so this text is what a journal without one looks
    // like.
    EXPECT_EQ(setup::readJournal(setup::writeJournal(first), "1.0.0.0").state, State::read);
}

TEST(Journal, TextThatIsNotAWholeJournalIsNotRead) {
    const std::string whole = setup::writeJournal(stoppedUpdate());
    // After the empty text, each entry is a good journal with one thing wrong. The appended ones
    // cover an unknown kind, a second run record, a count that isn't a number, an escape whose
    // second character isn't a hex digit, an unknown scope and a key given twice in one record.
    // None may be passed over with the rest of the journal still acted on.
    const std::string damaged[] = {
        "",
        whole.substr(0, whole.size() - 1), // cut short: no last line break
        "tarsel-oduvan-setup-journal 2" + whole.substr(whole.find('\n')), // another version
        whole.substr(whole.find('\n') + 1),                               // no header
        whole + "step\tkind=burn\tscope=user\tpayload=launcher\texisted=0\twhole=0\ttree=0\n",
        whole + "run\tkind=install\tscope=user\tfolder=x\tstate=doing\n", // a second run
        whole + "after\tkind=delete-file\tpath=x\tscope=user\tcount=two\n",
        whole + "after\tkind=delete-file\tpath=%2x\tscope=user\tcount=0\n", // a broken escape
        whole + "after\tkind=delete-file\tpath=x\tscope=every\tcount=0\n",
        whole + "step\tkind=stage\tpath=x\tpath=y\tscope=user\tpayload=launcher\texisted=0\twhole="
                "0\ttree=0\n",
    };
    for (const std::string& text : damaged) {
        // Asks only that the text isn't taken as read; whether it is called damaged or newer is
        // left open here, since either way the journal isn't acted on as this release's own.
        EXPECT_NE(setup::readJournal(text, "1.0.0.0").state, setup::JournalReading::State::read)
            << text;
    }
}

// Undoing in reverse puts each step back in the state it found. Here the placed game is dealt with
// first and the kept entry last, so no step is undone while a later one still builds on it.
TEST(Recovery, AStoppedRunIsUndoneLastFirst) {
    const Journal journal = stoppedUpdate();
    const auto recovery = setup::recoveryOf(journal);
    // Has to be an assertion: front() and back() on an empty list below would be undefined.
    ASSERT_EQ(recovery.undo.size(), 4u);
    EXPECT_EQ(recovery.undo.front(), journal.steps.back());
    EXPECT_EQ(recovery.undo.back(), journal.steps.front());
    EXPECT_TRUE(recovery.after.empty());
}

TEST(Recovery, ARunThatSucceededIsFinishedNeverUndone) {
    Journal journal = stoppedUpdate();
    // A remove step carries the second name of the removed file in its temporary field, where a
    // place step keeps the old file's name in backup. Both names must turn up as files to delete
    // once the run is committed.
    Step removed = step(Step::Kind::remove, kFolder + "\\server.txt", kFolder + "\\tar999999.tmp");
    journal.steps.push_back(removed);
    // Left by an earlier uninstall of this folder: its folders to remove.
    journal.after = {{After::Kind::removeFolders, kFolder, Scope::user, 2},
                     {After::Kind::deleteFile, "C:\\Elsewhere\\tar123456.tmp", Scope::user, 0}};
    // Three sources meet here: the second names held by the steps, the list passed in as what this
    // run itself leaves, and journal.after from earlier runs. The result lists them in that order.
    const Journal done = setup::committedJournal(
        journal, {{After::Kind::removeOldEntryCopy, "", Scope::user, 0}}, samePath);
    EXPECT_TRUE(done.committed);
    // With the steps gone, recovery has nothing it could undo, however often a later run reads
    // this journal. What remains to be done lives only in the after list.
    EXPECT_TRUE(done.steps.empty());
    // What the steps kept for undoing goes, then what the run leaves, then
    // what earlier runs left, but for the folders this install now counts.
    EXPECT_EQ(done.after,
              (std::vector<After>{
                  {After::Kind::deleteEntryCopy, "", Scope::user, 0},
                  {After::Kind::deleteFile, kFolder + "\\tar6a7b8c.tmp", Scope::user, 0},
                  {After::Kind::deleteFile, kFolder + "\\tar999999.tmp", Scope::user, 0},
                  {After::Kind::removeOldEntryCopy, "", Scope::user, 0},
                  {After::Kind::deleteFile, "C:\\Elsewhere\\tar123456.tmp", Scope::user, 0},
              }));
    const auto recovery = setup::recoveryOf(done);
    EXPECT_TRUE(recovery.undo.empty());
    EXPECT_EQ(recovery.after, done.after);
    // An uninstall keeps them: they are still to remove.
    journal.run = Journal::Run::uninstall;
    const Journal uninstalled = setup::committedJournal(journal, {}, samePath);
    // The same journal as an uninstall keeps the removeFolders item with its count of 2. As an
    // install it lost that item, because folders the install now uses must not be removed by a
    // later run.
    EXPECT_EQ(setup::foldersLeftToRemove(uninstalled.after, kFolder, samePath), 2u);
}

TEST(Recovery, AnInstallKeepsTheUninstallerItPutInPlace) {
    // An uninstall that could not delete its own file (a scanner held it)
    // left that to the next run; the install that then put a new
    // Uninstall.exe in its place keeps it, and still deletes what else
    // earlier runs left.
    const std::string uninstaller = kFolder + "\\Uninstall.exe";
    const After leftUninstaller{After::Kind::deleteUninstaller, uninstaller, Scope::user, 0};
    const After leftElsewhere{After::Kind::deleteFile, "C:\\Elsewhere\\tar123456.tmp", Scope::user,
                              0};
    Journal journal = stoppedUpdate();
    journal.after = {leftUninstaller, leftElsewhere};
    // Staging isn't enough: stoppedUpdate wrote the new uninstaller under a temporary name but
    // never placed it. The file at Uninstall.exe is still the old one, so the item to delete it
    // stays.
    const Journal notPlaced = setup::committedJournal(journal, {}, samePath);
    EXPECT_NE(std::find(notPlaced.after.begin(), notPlaced.after.end(), leftUninstaller),
              notPlaced.after.end());
    // Completes the staged uninstaller from stoppedUpdate, using its temporary name tar3d4e5f.tmp.
    // Now the path to delete is the path of a file this run put in place, and keeping the old item
    // would delete the new uninstaller.
    journal.steps.push_back(step(Step::Kind::place, uninstaller, kFolder + "\\tar3d4e5f.tmp",
                                 kFolder + "\\tar9e8d7c.tmp"));
    const Journal placed = setup::committedJournal(journal, {}, samePath);
    EXPECT_EQ(std::find(placed.after.begin(), placed.after.end(), leftUninstaller),
              placed.after.end());
    EXPECT_NE(std::find(placed.after.begin(), placed.after.end(), leftElsewhere),
              placed.after.end());
    // An uninstall that places nothing leaves the item as it was.
    journal.run = Journal::Run::uninstall;
    // Replaces the whole list, so the place step added above is gone and nothing in this run puts
    // a file at the uninstaller's path.
    journal.steps = {step(Step::Kind::remove, kGame, kFolder + "\\tar999999.tmp")};
    const Journal uninstalled = setup::committedJournal(journal, {}, samePath);
    EXPECT_NE(std::find(uninstalled.after.begin(), uninstalled.after.end(), leftUninstaller),
              uninstalled.after.end());
}

// A folder can't be removed while something is still in it. mustWait takes one item and the others
// still left, and holds back a removeFolders item while one of those others lies in its folder, at
// any depth.
TEST(Recovery, FoldersWaitForTheFilesLeftInThem) {
    const After folders{After::Kind::removeFolders, kFolder, Scope::user, 2};
    const After uninstaller{After::Kind::deleteUninstaller, kFolder + "\\Uninstall.exe",
                            Scope::user, 0};
    const After elsewhere{After::Kind::deleteFile, "C:\\Desktop\\tar000001.tmp", Scope::user, 0};
    const After deeper{After::Kind::deleteFile, kFolder + "\\Sub\\tar000002.tmp", Scope::user, 0};
    EXPECT_TRUE(setup::mustWait(folders, {uninstaller}, samePath));
    EXPECT_TRUE(setup::mustWait(folders, {deeper}, samePath));
    EXPECT_FALSE(setup::mustWait(folders, {elsewhere}, samePath));
    // The waiting goes one way. If the uninstaller also waited for its folder, each would hold the
    // other back and neither would ever be done.
    EXPECT_FALSE(setup::mustWait(uninstaller, {elsewhere, folders}, samePath));
    EXPECT_EQ(setup::foldersLeftToRemove({uninstaller, folders}, kFolder, samePath), 2u);
    // The count belongs to one folder: asked about another, the answer is 0 and not the 2 found
    // for kFolder.
    EXPECT_EQ(setup::foldersLeftToRemove({folders}, "D:\\Other", samePath), 0u);
}

// An uninstall of the player's install that succeeded, as its journal
// holds it: what is left to do, from it and from earlier runs elsewhere.
Journal finishedUninstall() {
    // Serves two tests: as a journal that must be accepted whole, and as the source of the folders
    // an elevated run would change. It has no steps, as a committed journal has none. Its last
    // item is for every user although the journal is one player's, and that must still be
    // accepted.
    Journal journal;
    journal.run = Journal::Run::uninstall;
    journal.folder = kFolder;
    journal.committed = true;
    journal.after = {
        {After::Kind::deleteEntryCopy, "", Scope::user, 0},
        {After::Kind::deleteFile, kFolder + "\\tar00ff12.tmp", Scope::user, 1},
        {After::Kind::deleteUninstaller, kFolder + "\\Uninstall.exe", Scope::user, 0},
        {After::Kind::removeFolders, kFolder, Scope::user, 2},
        {After::Kind::removeOldEntryCopy, "", Scope::user, 0},
        {After::Kind::deleteFile, "C:\\Elsewhere\\tar123456.tmp", Scope::user, 0},
        // An install for the player removed every user's dead entry.
        {After::Kind::removeDeadEntry, "C:\\Program Files\\Tarsel Oduvan\\Tarsel-PC.exe",
         Scope::all, 0},
    };
    return journal;
}

TEST(JournalBounds, OnlyAJournalSetupCouldHaveWrittenIsActedOn) {
    Journal update = stoppedUpdate();
    // Going in at the front, these two move every step of stoppedUpdate up by two. The changes
    // below rely on the resulting positions: 0 and 1 the folders made, 2 the kept entry, 3 and 4
    // the staged files, 5 the placed game, 6 the shortcut, 7 the removed shortcut, 8 the entry
    // written.
    update.steps.insert(update.steps.begin(), {step(Step::Kind::makeFolder, "D:\\Games"),
                                               step(Step::Kind::makeFolder, kFolder)});
    Step shortcut = step(Step::Kind::writeShortcut, "C:\\Start\\Tarsel Oduvan.lnk",
                         "C:\\Start\\tarabcdef.tmp", "C:\\Start\\tar000123.tmp");
    shortcut.target = kGame;
    update.steps.push_back(shortcut);
    update.steps.push_back(
        step(Step::Kind::remove, "C:\\Desktop\\Tarsel Oduvan.lnk", "C:\\Desktop\\tar456789.tmp"));
    update.steps.push_back(step(Step::Kind::writeEntry, ""));
    // Both must pass untouched first. Otherwise the refusals below would prove nothing, since the
    // journal might be refused for something other than the change made to it.
    for (const Journal& written : {update, finishedUninstall()}) {
        EXPECT_EQ(setup::strayRecord(written, Scope::user, samePath), std::nullopt);
    }

    // What another program could write into the journal, each alone.
    using Change = void (*)(Journal&);
    // Most of these differ from the accepted journal in a single field. The temporary names show
    // how narrow the rule is: the accepted ones are "tar", six hex digits and ".tmp", so
    // tarXYZ012.tmp is refused even though it lies in the right folder.
    const std::pair<const char*, Change> strays[] = {
        {"a journal of the other scope", [](Journal& j) { j.scope = Scope::all; }},
        {"no install folder", [](Journal& j) { j.folder.clear(); }},
        {"a system file staged",
         [](Journal& j) { j.steps[3].path = "C:\\Windows\\System32\\evil.dll"; }},
        {"setup's file in another folder",
         [](Journal& j) { j.steps[3].path = "C:\\Program Files\\Tarsel Oduvan\\Tarsel-PC.exe"; }},
        {"an old file's second name anywhere",
         [](Journal& j) { j.steps[5].backup = "C:\\Users\\B\\fake-game.exe"; }},
        {"a name not setup's beside the file",
         [](Journal& j) { j.steps[5].temporary = kFolder + "\\tarXYZ012.tmp"; }},
        {"a folder made off the way", [](Journal& j) { j.steps[0].path = "C:\\Windows\\Evil"; }},
        {"a shortcut to another program",
         [](Journal& j) { j.steps[6].target = "C:\\Windows\\System32\\cmd.exe"; }},
        {"a file removed that is not setup's",
         [](Journal& j) { j.steps[7].path = "C:\\Users\\B\\notes.txt"; }},
        {"every user's entry from the player's journal",
         [](Journal& j) { j.steps[8].scope = Scope::all; }},
        {"a file deleted that setup never names",
         [](Journal& j) {
             j.after.push_back(
                 {After::Kind::deleteFile, "C:\\victim\\important.txt", Scope::user, 0});
         }},
        {"another program's uninstaller deleted",
         [](Journal& j) {
             j.after.push_back(
                 {After::Kind::deleteUninstaller, "C:\\Other\\setup.exe", Scope::user, 0});
         }},
        {"folders removed up to the drive's root",
         [](Journal& j) {
             j.after.push_back({After::Kind::removeFolders, "C:\\data", Scope::user, 2});
         }},
        {"every user's entry copy deleted",
         [](Journal& j) {
             // Refused, while the removeDeadEntry item for every user in finishedUninstall is
             // accepted: a user's journal may name the other scope for that kind of item but not
             // for this one.
             j.after.push_back({After::Kind::deleteEntryCopy, "", Scope::all, 0});
         }},
    };
    for (const auto& [what, change] : strays) {
        // A fresh copy for each row, so that one change can't cause the refusal expected of the
        // next.
        Journal journal = update;
        change(journal);
        EXPECT_NE(setup::strayRecord(journal, Scope::user, samePath), std::nullopt) << what;
    }
}

// Elevated, setup has more rights than the account whose journal it reads, so acting on that
// journal could change folders the account itself couldn't. The rule is refusal unless the account
// owns every folder the journal touches, with exceptions where the journal isn't the account's to
// write.
TEST(JournalBounds, AnElevatedRunActsOnTheAccountsJournalOnlyInFoldersItOwns) {
    const std::string account = "S-1-5-21-1-2-3-1001";
    Journal journal = finishedUninstall();
    journal.steps = {
        step(Step::Kind::makeFolder, kFolder),
        step(Step::Kind::remove, "C:\\Start\\Tarsel Oduvan.lnk", "C:\\Start\\tar456789.tmp")};
    // Every folder a change falls in, each once: the install folder and the
    // one above it that the uninstall removes, the Start menu's, and the
    // folder of an earlier run's file; not the dead game's, only compared.
    EXPECT_EQ(setup::foldersChangedBy(journal),
              (std::vector<std::string>{kFolder, "D:\\Games", "C:\\Start", "C:\\Elsewhere"}));

    setup::Machine machine;
    machine.account = account;
    // Gives every changed folder to the account except C:\Start, whose owner the row chooses. One
    // foreign folder among four must be enough to refuse. An empty owner stands for one that
    // couldn't be read, and counts as foreign.
    const auto owned = [&](std::optional<std::string> other) {
        std::vector<setup::FolderOwner> owners;
        for (const std::string& folder : setup::foldersChangedBy(journal)) {
            owners.push_back({folder, folder == "C:\\Start" ? other : account});
        }
        return owners;
    };
    // The rows share one journal and differ in who runs setup, whose journal it is and who owns
    // C:\Start. With the administrators as that owner, only the elevated, non-SYSTEM run on the
    // user's own journal is refused.
    struct Row {
        const char* what;
        bool elevated;
        bool system;
        Scope store;
        std::optional<std::string> owner; // of one of the folders
        bool refused;
    };
    const Row rows[] = {
        {"elevated, every folder the account's", true, false, Scope::user, account, false},
        {"elevated, one folder the administrators'", true, false, Scope::user,
         std::string(setup::kAdministrators), true},
        {"elevated, one owner that cannot be read", true, false, Scope::user, std::nullopt, true},
        {"not elevated: the account's own rights", false, false, Scope::user,
         std::string(setup::kAdministrators), false},
        {"SYSTEM, whose journal only it writes", true, true, Scope::user,
         std::string(setup::kAdministrators), false},
        {"every user's journal, which only administrators write", true, false, Scope::all,
         std::string(setup::kAdministrators), false},
    };
    for (const Row& row : rows) {
        machine.elevated = row.elevated;
        machine.system = row.system;
        const auto why = setup::journalBeyondAccount(machine, row.store, owned(row.owner));
        EXPECT_EQ(why.has_value(), row.refused) << row.what;
        if (why) {
            EXPECT_EQ(why->name, "journal.elevated") << row.what;
            // The refusal must name the folder at fault, so that whoever reads it knows where to
            // look; C:\Start is the only one with a different owner.
            EXPECT_EQ(why->parts.at(0).words, "C:\\Start") << row.what;
        }
    }
}

// An administrator's own programs may write every user's journal where an
// earlier release's keys are that administrator's: its folder must be the
// install's, its shortcuts the common ones, and what it leaves to do there.
TEST(JournalBounds, AJournalForEveryUserKeepsToItsInstall) {
    const std::string start = "C:\\ProgramData\\Start Menu";
    const std::string desktop = "C:\\Users\\Public\\Desktop";
    const std::string temporary = "C:\\Users\\Admin\\AppData\\Local\\Temp";
    Journal update = stoppedUpdate();
    update.scope = Scope::all;
    Step shortcut = step(Step::Kind::writeShortcut, start + "\\Tarsel Oduvan.lnk",
                         start + "\\tarabcdef.tmp", start + "\\tar000123.tmp");
    shortcut.target = kGame;
    update.steps.push_back(shortcut);
    update.after.push_back({After::Kind::deleteFile, kFolder + "\\tar999999.tmp", Scope::all, 0});
    // Lies in another user's folder, outside every bound set below, and is still accepted: a dead
    // entry's path is only compared, and nothing at that path is changed.
    update.after.push_back({After::Kind::removeDeadEntry,
                            "C:\\Users\\B\\Programs\\Tarsel Oduvan\\Tarsel-PC.exe", Scope::user,
                            0});
    // What the journal is held against comes from outside it: the install folder the entry names,
    // the common Start menu and desktop, and the temporary folder. The journal's own word for its
    // folder isn't enough.
    setup::EveryUsersBounds bounds;
    bounds.entryFolder = kFolder;
    bounds.startMenu = start;
    bounds.desktop = desktop;
    bounds.temporary = temporary;
    EXPECT_EQ(setup::beyondEveryUsersInstall(update, bounds, samePath), std::nullopt);

    // The entry's folder, or, with no entry, one that is provably setup's.
    Journal otherApp = update;
    // Consistent in itself: the folder, the placed file and the uninstaller all lie in
    // C:\OtherApp. Only the bounds can tell whether that folder is setup's, so the rows below
    // change the bounds and leave the journal alone.
    otherApp.folder = "C:\\OtherApp";
    otherApp.steps = {step(Step::Kind::place, "C:\\OtherApp\\server.txt")};
    otherApp.after = {
        {After::Kind::deleteUninstaller, "C:\\OtherApp\\Uninstall.exe", Scope::all, 0}};
    using Change = void (*)(setup::EveryUsersBounds&);
    const std::tuple<const char*, Change, bool> folders[] = {
        {"another program's folder beside the entry's", [](setup::EveryUsersBounds&) {}, true},
        {"no entry, another program's uninstaller there",
         [](setup::EveryUsersBounds& b) {
             // With no entry to go by, what the folder holds decides. An Uninstall.exe is there,
             // but its product is another's, so the name alone proves nothing.
             b.entryFolder.reset();
             b.namesInFolder = std::vector<std::string>{"Uninstall.exe", "app.exe"};
             b.uninstallerProduct = "Other App";
         },
         true},
        {"no entry, a folder that could not be listed",
         [](setup::EveryUsersBounds& b) { b.entryFolder.reset(); }, true},
        {"no entry, setup's uninstaller there",
         [](setup::EveryUsersBounds& b) {
             // Here the uninstaller's product is setup's own, and that settles it: notes.txt
             // beside it, a file setup doesn't write, no longer matters.
             b.entryFolder.reset();
             b.namesInFolder = std::vector<std::string>{"Uninstall.exe", "notes.txt"};
             b.uninstallerProduct = std::string(setup::kProduct);
         },
         false},
        {"no entry, nothing but setup's files",
         [](setup::EveryUsersBounds& b) {
             // No uninstaller to ask, but both names are ones setup uses, a game file and a
             // temporary, so nothing of another program's is at stake.
             b.entryFolder.reset();
             b.namesInFolder = std::vector<std::string>{"server.txt", "tar0a1b2c.tmp"};
         },
         false},
    };
    for (const auto& [what, change, refused] : folders) {
        setup::EveryUsersBounds these = bounds;
        change(these);
        const auto why = setup::beyondEveryUsersInstall(otherApp, these, samePath);
        EXPECT_EQ(why.has_value(), refused) << what;
    }
    // The bounds are those of the refused row whose folder couldn't be listed: no entry and no
    // names. The makeFolder step is the one difference, and it is enough, because a folder this
    // run made can't have been another program's.
    Journal firstInstall = otherApp;
    firstInstall.steps.insert(firstInstall.steps.begin(),
                              step(Step::Kind::makeFolder, "C:\\OtherApp"));
    setup::EveryUsersBounds noEntry = bounds;
    noEntry.entryFolder.reset();
    EXPECT_EQ(setup::beyondEveryUsersInstall(firstInstall, noEntry, samePath), std::nullopt)
        << "a first install's folder, which its journal made";

    // Shortcuts and what is left to do, each alone.
    using Stray = void (*)(Journal&);
    const std::pair<const char*, Stray> strays[] = {
        {"a shortcut in the administrator's own Start menu",
         [](Journal& j) {
             // back() is the shortcut step, as it was the last one added to update. A new step
             // after it would silently turn this row into a test of something else.
             j.steps.back().path = "C:\\Users\\Admin\\Start Menu\\Tarsel Oduvan.lnk";
         }},
        {"a shortcut removed from another folder",
         [](Journal& j) {
             j.steps.push_back(step(Step::Kind::remove, "C:\\Windows\\Tarsel Oduvan.lnk"));
         }},
        {"a file of setup's name deleted elsewhere",
         [](Journal& j) {
             // The name has the form of setup's temporaries, and still the folder decides. The
             // same kind of item inside the install folder is part of the accepted journal.
             j.after.push_back(
                 {After::Kind::deleteFile, "C:\\Windows\\tar123456.tmp", Scope::all, 0});
         }},
        {"another folder's uninstaller deleted",
         [](Journal& j) {
             j.after.push_back(
                 {After::Kind::deleteUninstaller, "C:\\Other\\Uninstall.exe", Scope::all, 0});
         }},
        {"folders removed elsewhere",
         [](Journal& j) {
             j.after.push_back({After::Kind::removeFolders, "C:\\Other\\Data", Scope::all, 1});
         }},
        {"a copy of the plug-in elsewhere",
         [](Journal& j) { j.signIn = "C:\\Windows\\tar654321.tmp"; }},
    };
    for (const auto& [what, change] : strays) {
        Journal journal = update;
        change(journal);
        EXPECT_NE(setup::beyondEveryUsersInstall(journal, bounds, samePath), std::nullopt) << what;
    }
    // The counterpart of the last row above: the same file name, but in the temporary folder the
    // bounds allow. Both the copy itself and the item that deletes it later must be accepted
    // there.
    Journal copyInTemp = update;
    copyInTemp.signIn = temporary + "\\tar654321.tmp";
    copyInTemp.after.push_back({After::Kind::deleteFile, copyInTemp.signIn, Scope::all, 0});
    EXPECT_EQ(setup::beyondEveryUsersInstall(copyInTemp, bounds, samePath), std::nullopt);
}

// The message a failed run ends with: its status and its text's name.
std::string said(const Journal& journal, const Step& failed, const std::vector<Step>& notUndone,
                 const std::vector<After>& leftover = {}) {
    setup::Undone undone;
    undone.notUndone = notUndone;
    undone.leftover = leftover;
    const auto refusal = setup::runFailed(journal, failed, setup::text("reason"), undone);
    // Leaves out the message's parts, so these tests pin the status and the choice of text; the
    // next test checks the wording.
    return std::to_string(refusal.status) + " " + refusal.message.name;
}

// Status 11 goes with a failure after which everything is as it was, 21 with one after which
// something stays changed. The text must agree with the status, or the player is told the old
// state is back when it isn't.
TEST(FailedRun, SaysPutBackOnlyWhenItIs) {
    Journal install;
    install.folder = kFolder;
    const Step makeFolder = step(Step::Kind::makeFolder, kFolder);
    Step keep = step(Step::Kind::keepEntry, "");
    const Step stage = step(Step::Kind::stage, kGame, kFolder + "\\tar000001.tmp");
    const Step place =
        step(Step::Kind::place, kGame, kFolder + "\\tar000001.tmp", kFolder + "\\tar000002.tmp");
    install.steps = {makeFolder, keep, stage, place};
    EXPECT_EQ(said(install, makeFolder, {}), "11 folder.cannotMake");
    // No file could be written in the folder: the folder is at fault.
    EXPECT_EQ(said(install, stage, {}), "11 folder.cannotMake");
    // Unlike a failed stage step, a failed place step comes after files were written, so the
    // folder isn't blamed and the message says that the earlier changes were put back.
    EXPECT_EQ(said(install, place, {}), "11 install.putBack");
    EXPECT_EQ(said(install, place, {place}), "21 install.notPutBack");
    // All undone, but an old file's second name another program holds open
    // stays: not everything is as it was.
    EXPECT_EQ(said(install, place, {},
                   {{After::Kind::deleteFile, kFolder + "\\tar000002.tmp", Scope::user}}),
              "21 install.notPutBack");
    Journal uninstall;
    uninstall.run = Journal::Run::uninstall;
    const Step removeGame = step(Step::Kind::remove, kGame, kFolder + "\\tar000003.tmp");
    const Step removeShortcut =
        step(Step::Kind::remove, "C:\\Start\\Tarsel Oduvan.lnk", "C:\\Start\\tar000004.tmp");
    uninstall.steps = {keep, removeGame, removeShortcut};
    // The game is the first thing this run would remove, and the kept entry before it changed
    // nothing, so there was nothing to put back. When the shortcut fails instead, the game was
    // already removed and restored, hence the different text.
    EXPECT_EQ(said(uninstall, removeGame, {}), "11 uninstall.unchanged");
    EXPECT_EQ(said(uninstall, removeShortcut, {}), "11 uninstall.putBack");
    EXPECT_EQ(said(uninstall, removeShortcut, {removeGame}), "21 uninstall.notPutBack");
}

TEST(FailedRun, NamesWhatStaysAndWhy) {
    Journal install;
    install.folder = kFolder;
    const Step place = step(Step::Kind::place, kGame, "", kFolder + "\\tar000002.tmp");
    setup::Undone undone;
    undone.notUndone = {place};
    const auto refusal = setup::runFailed(install, place, setup::text("reason"), undone);
    // Numbers in braces stand for the message's parts, and a part may be a named text with parts
    // of its own. In the result {1} is the folder, {2} becomes "why", and {3} becomes the
    // stays.replaced text filled with the game's path and its backup name.
    const setup::Texts texts = {{"install.notPutBack", "{1}: {2}; {3}."},
                                {"reason", "why"},
                                {"stays.replaced", "{1} is new, {2} old"}};
    EXPECT_EQ(setup::compose(texts, refusal.message),
              kFolder + ": why; " + kGame + " is new, " + kFolder + "\\tar000002.tmp old.");
    // The reason depends on three things: the kind of step, the error number and whether a folder
    // is there now. Error 183 alone isn't enough: with a folder there it gives make.appeared,
    // without one make.isFile.
    const auto reason = [](Step::Kind kind, std::uint32_t error, bool folderThere = false) {
        Step failed = step(kind, "D:\\Games\\New");
        return setup::reasonFor(failed, {error, folderThere}).name;
    };
    EXPECT_EQ(reason(Step::Kind::makeFolder, 183, true), "make.appeared");
    EXPECT_EQ(reason(Step::Kind::makeFolder, 183), "make.isFile");
    EXPECT_EQ(reason(Step::Kind::makeFolder, 5), "make.failed");
    Step onMissingDrive = step(Step::Kind::makeFolder, "Q:\\Games");
    // Compares the whole message, not just its name, since the part matters here: the drive "Q:"
    // cut from the path, not the folder that was to be made.
    EXPECT_EQ(setup::reasonFor(onMissingDrive, {3, false}), setup::text("make.noDrive", {"Q:"}));
    // The same error 5 as for the folder above, but the kind of step picks the text.
    EXPECT_EQ(reason(Step::Kind::writeShortcut, 5), "reason.shortcut");
}

} // namespace
