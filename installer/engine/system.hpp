// What setup's engine asks of the machine it runs on: the facts it decides
// from, and the primitive changes it makes, each one call into Windows. The
// plug-in (installer/plugin) answers them with Win32 and decides nothing;
// the native tests answer them with a simulated machine that behaves as
// Windows and NTFS document, stops dead or loses power at any call, and
// fails any call, so that every sequence of runs can be checked.
//
// Paths are UTF-8, with "\" between names. Every change reports Windows'
// error code, 0 when it was made.
#pragma once

#include "installer/engine/facts.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace setup {

using Error = std::uint32_t;

// The error codes the engine tells apart, as Windows numbers them.
namespace win32 {
inline constexpr Error ok = 0;
inline constexpr Error invalidFunction = 1;
inline constexpr Error fileNotFound = 2;
inline constexpr Error pathNotFound = 3;
inline constexpr Error accessDenied = 5;
inline constexpr Error invalidData = 13;
inline constexpr Error notReady = 21;
inline constexpr Error sharingViolation = 32;
inline constexpr Error lockViolation = 33;
inline constexpr Error notSupported = 50;
inline constexpr Error fileExists = 80;
inline constexpr Error diskFull = 112;
inline constexpr Error dirNotEmpty = 145;
inline constexpr Error alreadyExists = 183;
inline constexpr Error notAFolder = 267;
inline constexpr Error reparsePoint = 4395;
} // namespace win32

// Nothing is there to act on: the file or a folder on its way is missing.
inline bool isGone(Error error) {
    return error == win32::fileNotFound || error == win32::pathNotFound;
}

// What identifies a file or folder on its volume, whatever its name: the
// volume's serial number and the file's index there (NTFS's file ID). It
// stays through a rename, a second name shares it, and a file made later
// under the same name has another. Unknown (all zero) compares equal to
// nothing.
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;

    bool known() const { return volume != 0 || index != 0; }
    bool operator==(const FileId&) const = default;
};

// Whether `found` is the file or folder `recorded` identifies.
inline bool isRecorded(const FileId& found, const FileId& recorded) {
    return recorded.known() && found == recorded;
}

// What is at a path, links not followed.
struct FileStatus {
    enum class Kind { none, file, folder, link, unreadable };
    Kind kind = Kind::none;
    FileId id;
    std::uint64_t size = 0;
    bool readOnly = false;
    // Why it could not be read (unreadable).
    Error error = win32::ok;

    bool isFile() const { return kind == Kind::file; }
};

class System {
  public:
    // ---- the facts
    virtual Machine readMachine(bool silent) = 0;
    virtual Place readPlace(Scope scope, const std::string& folder) = 0;
    // The owner of the folder, or of the nearest folder above it that is
    // there; nothing when it cannot be read.
    virtual std::optional<std::string> ownerOfNearest(const std::string& folder) = 0;
    // As the file system compares names (NTFS: ordinally, without regard
    // to case, a short name read as its long one).
    virtual bool samePath(std::string_view a, std::string_view b) = 0;
    virtual FileStatus status(const std::string& path) = 0;
    // The names in a folder, "." and ".." left out; in a folder held
    // (holdFolder), that folder's.
    virtual Error listFolder(const std::string& folder, std::vector<std::string>& names) = 0;
    // The SHA-256 of a file's bytes in lower-case hex, or "".
    virtual std::string sha256(const std::string& path) = 0;
    // The file's bytes, when it is at most `largest` bytes long.
    virtual std::optional<std::string> readFile(const std::string& path, std::size_t largest,
                                                Error& error) = 0;
    // The program a shortcut opens, "" when it cannot be read.
    virtual std::string shortcutTarget(const std::string& path) = 0;
    // The product named in a program's version information, or "".
    virtual std::string productOf(const std::string& path) = 0;
    virtual Entry readEntry(Scope scope) = 0;
    virtual std::string startMenuFolder(Scope scope) = 0;
    virtual std::string desktopFolder(Scope scope) = 0;
    // The file this process's program runs from, which Windows lets
    // nobody delete or replace while it runs (but lets it be renamed).
    virtual FileId ownImage() = 0;
    // A number no other run can guess, for names of setup's own.
    virtual std::uint32_t randomNumber() = 0;

    // ---- changes to files and folders
    // A new, empty file, with the rights of `scope`'s files.
    virtual Error makeFile(const std::string& path, Scope scope) = 0;
    // Writes a shortcut to `program` into the file `path`: the program's
    // folder is its working folder, and its first icon the shortcut's.
    virtual Error writeShortcut(const std::string& path, const std::string& program) = 0;
    // Makes what was written to the file whole on the disk.
    virtual Error flushFile(const std::string& path) = 0;
    // Renames a file or folder in one step, whole on the disk when it
    // returns; with `replace`, over the file of that name.
    virtual Error rename(const std::string& from, const std::string& to, bool replace) = 0;
    // A second name for a file; invalidFunction or notSupported where the
    // file system has none (FAT, some network shares).
    virtual Error link(const std::string& existing, const std::string& name) = 0;
    // A copy of a file as a new file.
    virtual Error copyFile(const std::string& from, const std::string& to) = 0;
    // Deletes a file of setup's own, whatever its attributes say.
    virtual Error deleteFile(const std::string& path) = 0;
    // Has Windows delete the file, or remove the folder while it is empty,
    // when it next starts (administrators only); and takes a file's
    // deletion back.
    virtual Error deleteAtRestart(const std::string& path) = 0;
    virtual Error cancelDeleteAtRestart(const std::string& path) = 0;
    // A new folder; `protectedRights`: with the rights of `scope`'s
    // folders from the start, else as its parent passes them on.
    virtual Error makeFolder(const std::string& path, Scope scope, bool protectedRights) = 0;
    // Removes a folder while it is empty.
    virtual Error removeFolder(const std::string& path) = 0;

    // ---- the player's data (game_data.hpp), which the account's other
    // programs may change while setup removes it
    // Holds the folder open, so that no other program can rename it, remove
    // it or put a link in its place until it is let go: reparsePoint where
    // it is a link, notAFolder where it is a file.
    virtual Error holdFolder(const std::string& path) = 0;
    // Removes a held folder while it is empty, and lets go of it either way.
    virtual Error removeHeldFolder(const std::string& path) = 0;
    virtual void letGoOfFolder(const std::string& path) = 0;
    // Removes a file, read-only or not, or a link as a link, never what it
    // points to; accessDenied for a folder.
    virtual Error removeData(const std::string& path) = 0;

    // ---- the journal of a scope (journal.hpp)
    // Its text, or nothing when there is none (`error` when there is one
    // that cannot be read).
    virtual std::optional<std::string> readJournal(Scope scope, Error& error) = 0;
    virtual Error writeJournal(Scope scope, std::string_view text) = 0;
    // Makes the scope's registry whole on the disk: the journal, the entry
    // and its copy.
    virtual Error flushRegistry(Scope scope) = 0;
    // Removes the journal, and the copy of the entry kept with it.
    virtual Error deleteJournal(Scope scope) = 0;

    // ---- the uninstall entry of a scope, and the copy kept while a run
    // changes it
    // Copies the entry aside, over any earlier copy.
    virtual Error copyEntry(Scope scope) = 0;
    virtual bool hasEntryCopy(Scope scope) = 0;
    // Puts the entry back as its copy holds it.
    virtual Error restoreEntry(Scope scope) = 0;
    virtual Error deleteEntryCopy(Scope scope) = 0;
    virtual Error writeEntry(Scope scope, const std::vector<EntryValue>& values, bool whole) = 0;
    virtual Error removeEntry(Scope scope) = 0;
    // The copy of the entry that setup's earlier releases kept while they
    // ran.
    virtual Error removeOldEntryCopy(Scope scope) = 0;

    // ---- other runs
    // Takes the lock that lets one run at a time change `scope`'s
    // install (a silent run waits for it a while); false when another run
    // holds it.
    virtual bool takeLock(Scope scope) = 0;
    virtual void releaseLocks() = 0;
    // Starts what finishes `scope`'s journal once this process has ended:
    // a copy of the plug-in run by Windows' rundll32, handed the lock of
    // `scope` when this run holds it. Whether it started.
    virtual bool handOver(Scope scope, const std::string& installFolder) = 0;
    // Has Windows run what finishes `scope`'s journal when the account
    // next signs in, from a copy of the plug-in at `copy` (in
    // temporaryFolder), made there unless an earlier run made it.
    virtual Error finishAtSignIn(Scope scope, const std::string& copy) = 0;
    // The copy of the plug-in Windows is to run at the account's next
    // sign-in, if any, and no more.
    virtual std::optional<std::string> runsAtSignIn(Scope scope) = 0;
    virtual Error forgetSignIn(Scope scope) = 0;
    // The account's own temporary folder, which no other account may write
    // to (%LOCALAPPDATA%\Temp).
    virtual std::string temporaryFolder() = 0;
    // Waits, for another program to let go of a file.
    virtual void pause(unsigned milliseconds) = 0;

  protected:
    ~System() = default;
};

// A name of setup's own for a new file or folder in `folder`: "tar", six
// hexadecimal digits, ".tmp", no longer than the names setup installs, and
// free now.
std::string freeName(System& system, const std::string& folder);

// Whether a name is one setup gives the files and folders it makes or sets
// aside (see freeName).
bool isTemporaryName(std::string_view name);

} // namespace setup
