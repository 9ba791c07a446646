// The facts setup's decisions are made from, as plain data: what the
// registry, the disk and the running account say, gathered by the plug-in
// (installer/plugin), which is the engine's only edge with the system, and
// written out by hand in the unit tests.
#pragma once

#include "core/function_ref.hpp"
#include "installer/engine/rights.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace setup {

// Whom the game is installed for: the player running setup (the entry under
// HKCU, the player's own folders) or every user of the PC (HKLM, Program
// Files, the all-users Start menu and public desktop).
enum class Scope { user, all };

std::string_view scopeName(Scope scope);
std::optional<Scope> scopeNamed(std::string_view name);
Scope otherScope(Scope scope);

// The product's names, as every install has them.
inline constexpr std::string_view kProduct = "Tarsel Oduvan";
inline constexpr std::string_view kGame = "Tarsel-PC.exe";
inline constexpr std::string_view kUninstaller = "Uninstall.exe";
inline constexpr std::string_view kServerFile = "server.txt";
inline constexpr std::string_view kShortcutName = "Tarsel Oduvan.lnk";
// A server.txt holds one address: setup never keeps a copy of a larger one.
inline constexpr std::size_t kLargestServerFile = 65536;

// What one scope's uninstall entry says.
struct Entry {
    bool exists = false;     // the key is there
    std::string folder;      // InstallLocation, "" when it has none
    bool gameExists = false; // Tarsel-PC.exe is in that folder
    std::optional<std::uint32_t> createdFolders;
    std::optional<std::uint32_t> desktopShortcut;
    // The bytes of the server.txt setup last wrote there, or, from the first
    // release's setup, that file's modification time ("high low").
    std::optional<std::string> serverFileWritten;
    std::optional<std::string> serverFileTime;

    // An install of this scope is registered, in `folder`...
    bool installed() const { return !folder.empty(); }
    // ...and its game is still there, or gone (the folder deleted by hand).
    bool live() const { return installed() && gameExists; }
    bool dead() const { return installed() && !gameExists; }
};

// A value of the uninstall entry.
struct EntryValue {
    enum class Type { text, number, bytes, remove };
    std::string name;
    Type type = Type::text;
    std::string text;
    std::uint32_t number = 0;

    bool operator==(const EntryValue&) const = default;
};

// What a run knows of the machine before it looks at any install folder.
struct Machine {
    bool silent = false;
    // Whether this run may change what every user shares: an administrator
    // with its rights in force.
    bool administrator = false;
    // Whether it has them as the account's other programs do not: Windows'
    // UAC elevated this run alone, so that what those programs could have
    // written (the account's own journal and entry) must not steer it.
    bool elevated = false;
    // The account the run belongs to, as a SID, and whether it is SYSTEM
    // (a deployment tool's).
    std::string account;
    bool system = false;
    // The default folders of each scope.
    std::string playerFolder;
    std::string everyUsersFolder;
    Entry user;
    Entry all;

    const Entry& entry(Scope scope) const { return scope == Scope::all ? all : user; }
};

// Whether two paths name the same file or folder, as the file system
// compares names (the plug-in: as NTFS does, ordinally and without regard
// to case, short names made long).
using SamePath = core::FunctionRef<bool(std::string_view, std::string_view)>;

// One folder on the way from the install folder up to its root.
struct Level {
    enum class Kind { missing, folder, link, file };
    std::string path;
    Kind kind = Kind::missing;
    // Its owner and DACL, for a folder or link whose rights could be read.
    std::optional<FolderSecurity> security;
    // Why they could not be read: Windows' error code.
    std::uint32_t securityError = 0;
};

// The drive the install folder is on.
struct Drive {
    enum class Type { fixed, removable, remote, other, none };
    Type type = Type::fixed;
    // A \\server\share path rather than a drive.
    bool share = false;
    // The file system keeps the rights set on files (not FAT).
    bool keepsRights = true;
    // What the volume's storage device says of itself
    // (IOCTL_STORAGE_QUERY_PROPERTY, IOCTL_STORAGE_GET_HOTPLUG_INFO): USB
    // hard disks and SSDs call themselves fixed drives.
    struct Storage {
        // It answered; `error` when it did not.
        bool queried = false;
        std::uint32_t error = 0;
        // Its bus, as STORAGE_BUS_TYPE numbers it.
        std::uint32_t busType = 0;
        bool removableMedia = false;
        // The device can be plugged in and out as Windows runs, or its
        // medium taken out (when the device says).
        bool hotplug = false;
    };
    Storage storage;
};

// A file or folder in the install folder, with its owner and DACL.
struct Item {
    std::string name;
    bool folder = false;
    std::optional<FolderSecurity> security;
    std::uint32_t securityError = 0;
};

// Whether a file of setup's can be replaced, renamed or deleted, as
// opening it to be written and deleted tells: Windows refuses that for a
// running program's file, and for a file another program holds open
// without letting others write it or delete it (a scanner that opened it
// only for reading, say).
struct Replaceable {
    enum class State { absent, replaceable, inUse, readOnly, denied, failed };
    State state = State::absent;
    std::uint32_t error = 0;
};

// A shortcut of setup's name, and the program it opens ("" when it cannot
// be read).
struct Shortcut {
    std::string path;
    bool exists = false;
    std::string target;
    Replaceable file;
    // The owner of the folder it is in (or of the nearest one above that
    // is), when it could be read.
    std::optional<std::string> folderOwner;
};

// What the install folder and the folders on its way hold, as a run finds
// them just before it changes anything.
struct Place {
    std::vector<Level> levels; // the install folder first, its root last
    Drive drive;
    // What the install folder holds, when it is there.
    std::vector<Item> contents;
    bool gameExists = false;
    bool uninstallerExists = false;
    // The product named in the version information of the Uninstall.exe
    // found there.
    std::string uninstallerProduct;
    Replaceable game;
    Replaceable uninstaller;
    Replaceable serverFileReplaceable;
    bool serverFileExists = false;
    // Its bytes, when it is at most kLargestServerFile long.
    std::optional<std::string> serverFile;
    // Why its bytes could not be read, when it is there (Windows' error
    // code): another program holds it, say. 0 when they were read, or when
    // it is longer than any setup writes.
    std::uint32_t serverFileError = 0;
    // Its modification time as the first release's setup kept it.
    std::string serverFileTime;
    Shortcut startMenu;
    Shortcut desktop;
};

} // namespace setup
