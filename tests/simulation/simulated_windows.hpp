// A Windows machine in memory, for setup's engine: the files and folders of
// one NTFS volume, the registry values setup reads and writes, the programs
// that hold files open, the processes of setup runs, and what Windows does
// at a restart and at the next sign-in. It behaves as Windows and NTFS
// document it:
//  - a rename is atomic, and whole on the disk when it returns (setup
//    renames with MOVEFILE_WRITE_THROUGH);
//  - what is written to a file is on the disk only once the file is
//    flushed: at a power cut, data not flushed is lost or zero-filled;
//  - a registry write is on the disk only once the hive is flushed, and is
//    lost at a power cut otherwise;
//  - a file another program holds cannot be renamed or deleted, as its
//    share mode says, and a running program's file can be renamed but not
//    deleted or replaced;
//  - a folder with anything in it cannot be removed;
//  - any single change can be made to fail with the error Windows gives.
// It leaves out what setup does not rely on: NTFS writes its own metadata
// (names, links, folders) as it changes, in order, so none of it is lost at
// a power cut here; the registry hive is flushed whole, not key by key.
//
// Every change a process makes is counted: the process can be stopped dead
// after its n-th change, as a killed process or a power cut stops it, and
// its n-th change can fail.
#pragma once

#include "installer/engine/system.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace simulation {

using setup::Error;
using setup::FileId;
using setup::Scope;

// A name as NTFS compares it (without regard to ASCII case), and whether
// `path` is `folder` or lies in it.
std::string lower(std::string_view text);
bool isUnder(std::string_view path, std::string_view folder);

// How another program holds a file open.
enum class Hold {
    // Windows' hold on a running program's file: it may be renamed, but
    // not deleted or replaced.
    image,
    // Open for reading, letting others read and write it but not delete or
    // rename it (a scanner, an editor).
    noDelete,
    // Open for reading, letting others do anything (an indexer).
    shareDelete,
    // Open letting nobody else even read it.
    exclusive,
};

// What a power cut does to what was written and not flushed.
enum class Loss { zeroed, dropped };

class SimulatedWindows final : public setup::System {
  public:
    static constexpr std::string_view kAccount = "S-1-5-21-1-2-3-1001";
    static constexpr std::string_view kLocal = "C:\\Users\\Player\\AppData\\Local";

    SimulatedWindows();

    // ---- the machine around setup
    void setAdministrator(bool administrator) { administrator_ = administrator; }
    bool administrator() const { return administrator_; }
    // A file or folder another program makes (a folder's parents with it).
    void putFile(const std::string& path, const std::string& data, bool foreign = true);
    void putFolder(const std::string& path);
    // A link (a junction) to a folder, as another program makes one.
    // Windows follows it on the way to what is inside; at the end of a
    // path, only listing a folder follows it.
    void putLink(const std::string& path, const std::string& target);
    // Another program renames the folder away and puts a link to `target`
    // in its place; false where a program holds the folder open.
    bool replaceByLink(const std::string& path, const std::string& target);
    // What another program does as each call setup makes begins.
    void betweenCalls(std::function<void(SimulatedWindows&)> act) { between_ = std::move(act); }
    // The folder and all it holds, deleted by hand.
    void deleteTree(const std::string& path);
    void setReadOnly(const std::string& path, bool readOnly = true);
    // Another account owns the file or folder, which it alone may change.
    void setOwner(const std::string& path, const std::string& owner);
    void hold(const std::string& path, Hold how);
    // Every program lets go of what it holds, and read-only marks are
    // cleared, as a player would be told to.
    void letGo();
    bool exists(const std::string& path) const;
    std::optional<std::string> contents(const std::string& path) const;
    // The paths other programs put here, with what they hold.
    const std::map<std::string, std::string>& foreignFiles() const { return foreign_; }

    // ---- a process: a run of setup, of its uninstaller, or of the copy of
    // the plug-in that finishes their journals. A run's changes are
    // counted from beginRun, through every process it starts.
    void beginRun();
    void startProcess(FileId image);
    // The process has ended: what it held goes, and a copy it handed over
    // to is due (handOverDue).
    void endProcess();
    std::optional<Scope> takeHandOver();
    // What Windows runs as the account next signs in, if anything. It
    // removes the request once that run has ended, unless the run was
    // stopped dead (the request's name begins with "!"), or asked again.
    std::optional<std::string> signInDue() const;
    int signInGeneration() const { return signInGeneration_; }
    void signInRan(int generation);
    // Windows starts again after a power cut or a restart: processes and
    // holds are gone, and what it was asked to delete at restart goes.
    void restart();

    // Wine refuses to rename a running program's file, which Windows lets
    // it do: a machine that does as Wine does, to hold the plug-in's calls
    // under Wine against the engine's here.
    void renameRunningAsWine(bool wine) { wineRenames_ = wine; }

    // ---- faults
    void stopAfter(int change) { stopAfter_ = change; }
    void failAt(int change, Error error) {
        failAt_ = change;
        failWith_ = error;
    }
    void clearFaults() {
        stopAfter_ = 0;
        failAt_ = 0;
    }
    bool stopped() const { return dead_; }
    int changes() const { return changes_; }
    // The power goes: files and registry are as the disk holds them.
    void powerCut(Loss loss);
    // Checked after every change: what the names of the install folders
    // hold now, and what they would hold after a power cut.
    using Check = std::string (*)(const SimulatedWindows&, const std::string& path,
                                  const std::string& data);
    void checkEveryChange(Check check) { check_ = check; }
    const std::vector<std::string>& violations() const { return violations_; }
    void violation(std::string what) { violations_.push_back(std::move(what)); }
    // The names of the changes made, for the test's account of them.
    const std::vector<std::string>& log() const { return log_; }
    // Where a copy of the plug-in that finishes a run begins its changes:
    // after how many of the run's.
    void markHandOver() { handOverAfter_ = changes_; }
    int handOverAfter() const { return handOverAfter_; }

    // ---- the setup program writing the files it carries into the files
    // the plug-in made
    Error fill(const std::string& path, const std::string& data);

    // ---- what the machine holds, as text to compare
    std::string snapshot() const;
    struct Values {
        std::map<std::string, setup::EntryValue> values;
        bool operator==(const Values&) const = default;
    };
    const std::optional<Values>& entry(Scope scope) const { return registry(scope).entry; }
    bool hasJournal(Scope scope) const { return registry(scope).journal.has_value(); }
    std::string journalText(Scope scope) const { return registry(scope).journal.value_or(""); }
    void writeJournalText(Scope scope, const std::string& text);
    FileId idOf(const std::string& path) const;

    // ---- setup::System
    setup::Machine readMachine(bool silent) override;
    setup::Place readPlace(Scope scope, const std::string& folder) override;
    std::optional<std::string> ownerOfNearest(const std::string& folder) override;
    bool samePath(std::string_view a, std::string_view b) override;
    setup::FileStatus status(const std::string& path) override;
    Error listFolder(const std::string& folder, std::vector<std::string>& names) override;
    std::string sha256(const std::string& path) override;
    std::optional<std::string> readFile(const std::string& path, std::size_t largest,
                                        Error& error) override;
    std::string shortcutTarget(const std::string& path) override;
    std::string productOf(const std::string& path) override;
    setup::Entry readEntry(Scope scope) override;
    std::string startMenuFolder(Scope scope) override;
    std::string desktopFolder(Scope scope) override;
    FileId ownImage() override { return image_; }
    std::uint32_t randomNumber() override;
    Error makeFile(const std::string& path, Scope scope) override;
    Error writeShortcut(const std::string& path, const std::string& program) override;
    Error flushFile(const std::string& path) override;
    Error rename(const std::string& from, const std::string& to, bool replace) override;
    Error link(const std::string& existing, const std::string& name) override;
    Error copyFile(const std::string& from, const std::string& to) override;
    Error deleteFile(const std::string& path) override;
    Error deleteAtRestart(const std::string& path) override;
    Error cancelDeleteAtRestart(const std::string& path) override;
    Error makeFolder(const std::string& path, Scope scope, bool protectedRights) override;
    Error removeFolder(const std::string& path) override;
    Error holdFolder(const std::string& path) override;
    Error removeHeldFolder(const std::string& path) override;
    void letGoOfFolder(const std::string& path) override;
    Error removeData(const std::string& path) override;
    std::optional<std::string> readJournal(Scope scope, Error& error) override;
    Error writeJournal(Scope scope, std::string_view text) override;
    Error flushRegistry(Scope scope) override;
    Error deleteJournal(Scope scope) override;
    Error copyEntry(Scope scope) override;
    bool hasEntryCopy(Scope scope) override;
    Error restoreEntry(Scope scope) override;
    Error deleteEntryCopy(Scope scope) override;
    Error writeEntry(Scope scope, const std::vector<setup::EntryValue>& values,
                     bool whole) override;
    Error removeEntry(Scope scope) override;
    Error removeOldEntryCopy(Scope scope) override;
    bool takeLock(Scope scope) override;
    void releaseLocks() override {}
    bool handOver(Scope scope, const std::string& installFolder) override;
    Error finishAtSignIn(Scope scope, const std::string& copy) override;
    std::optional<std::string> runsAtSignIn(Scope scope) override;
    Error forgetSignIn(Scope scope) override;
    std::string temporaryFolder() override;
    void pause(unsigned) override {}

    // Where each scope's shortcuts are.
    static std::string startMenuOf(Scope scope);
    static std::string desktopOf(Scope scope);
    // Hashes as the machine's sha256 gives them.
    static std::string hashOf(const std::string& data);

  private:
    struct Node {
        std::string path; // as it was named
        bool folder = false;
        std::uint64_t id = 0;
        // A junction, to the folder `target`.
        bool link = false;
        std::string target;
    };
    struct Data {
        std::string now;
        std::string onDisk;
        bool readOnly = false;
        std::string product;
    };
    struct Registry {
        std::optional<Values> entry;
        std::optional<Values> entryCopy;
        std::optional<std::string> journal;
        bool oldEntryCopy = false;
        std::optional<std::string> signIn;
        bool operator==(const Registry&) const = default;
    };

    static std::string key(std::string_view path);
    // The path as the volume holds it, each link on the way followed, and
    // the last one too with `followLast`; and as it is keyed.
    std::string real(std::string_view path, bool followLast = false) const;
    std::string at(std::string_view path, bool followLast = false) const {
        return key(real(path, followLast));
    }
    void another();
    const Node* find(const std::string& path) const;
    bool folderThere(const std::string& path) const;
    std::vector<const Node*> children(const std::string& folder) const;
    // A change begins: false (with the error to give) when the process is
    // dead or the change is to fail.
    bool begin(const char* what, const std::string& path, Error& error);
    void made(Error error);
    Error refusedBy(const Node& node, bool deleting) const;
    std::uint64_t newId();
    Node& add(const std::string& path, bool folder, std::uint64_t id);
    void unlink(const std::string& path);
    Registry& registry(Scope scope) { return scope == Scope::all ? machineKeys_ : userKeys_; }
    const Registry& registry(Scope scope) const {
        return scope == Scope::all ? machineKeys_ : userKeys_;
    }
    Registry& onDisk(Scope scope) { return scope == Scope::all ? machineDisk_ : userDisk_; }
    setup::FolderSecurity securityOf(const std::string& path) const;
    setup::Replaceable replaceable(const std::string& path) const;

    std::map<std::string, Node> nodes_;
    std::map<std::uint64_t, Data> data_;
    // Every hold on each file, by its ID: a program's own, and others'.
    std::multimap<std::uint64_t, Hold> holds_;
    bool held(std::uint64_t id, Hold how) const;
    std::map<std::string, std::string> foreign_;
    int links_ = 0;
    // The folders setup holds open, by their keys.
    std::set<std::string> heldFolders_;
    std::function<void(SimulatedWindows&)> between_;
    bool acting_ = false;
    std::map<std::string, std::string> owners_;
    Registry userKeys_, machineKeys_, userDisk_, machineDisk_;
    std::vector<std::string> restartQueue_;
    bool administrator_ = false;
    std::uint64_t nextId_ = 1;
    std::uint32_t random_ = 12345;
    FileId image_;
    std::optional<Scope> handOver_;
    int signInGeneration_ = 0;
    bool wineRenames_ = false;
    int handOverAfter_ = -1;
    int changes_ = 0;
    int stopAfter_ = 0;
    int failAt_ = 0;
    Error failWith_ = 0;
    bool dead_ = false;
    Check check_ = nullptr;
    std::vector<std::string> violations_;
    std::vector<std::string> log_;
};

} // namespace simulation
