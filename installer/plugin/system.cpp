/*
 * Reads the registry, the file system, the drives and the process token, and maps what Windows
 * answers to the engine's plain types, with text as UTF-8. readMachine gathers the account, its
 * rights and the uninstall entries of both scopes; readPlace takes one folder and gathers the
 * levels above it, its drive, its contents, the installed files and the scope's shortcuts.
 * Failures come back as an empty string, nullopt, a field left at its default or a stored Windows
 * error code. No state is kept between calls, so two calls may differ when the machine changes in
 * between.
 */
#include "installer/plugin/system.hpp"

#include "core/utf.hpp"
#include "installer/engine/paths.hpp"
#include "installer/plugin/security.hpp"
#include "installer/plugin/shortcut.hpp"
#include "installer/plugin/test_build.hpp"
#include "win/handle.hpp"

#include <sddl.h>
#include <shlobj.h>
#include <wincrypt.h>
#include <winioctl.h>

#include <cstddef>
#include <cwchar>
#include <vector>

namespace plugin {

using setup::Scope;

namespace {

// Lets win::UniqueResource release a provider. The hash made from a provider has to be destroyed
// before it, so the provider's owner must be declared first.
struct CryptProviderTraits {
    using Value = HCRYPTPROV;
    static Value invalid() { return 0; }
    static void close(Value value) { CryptReleaseContext(value, 0); }
};
struct CryptHashTraits {
    using Value = HCRYPTHASH;
    static Value invalid() { return 0; }
    static void close(Value value) { CryptDestroyHash(value); }
};

// A shell folder, as NSIS's own variables give it ($LOCALAPPDATA,
// $SMPROGRAMS, $DESKTOP, $PROGRAMFILES64).
std::string shellFolder(int csidl) {
    // SHGetFolderPathW is given no length and expects room for MAX_PATH characters. On failure the
    // result is "", which the callers pass on to childOf unchecked.
    wchar_t path[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) {
        return {};
    }
    return utf8(path);
}

// A string value, read in two calls: the first gives type and size, the second the data. A value
// of another type counts as missing, and REG_EXPAND_SZ text comes back with its %variables%
// unexpanded.
std::optional<std::wstring> readText(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return std::nullopt;
    }
    // Registry text need not end in a NUL, so there is room for one more character, zeroed
    // beforehand. Ten bytes of data make a buffer of 6 characters, and 12 bytes are offered to the
    // second call.
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    // Cuts at the first NUL, which drops both the stored terminator and the spare character;
    // without this they would stay part of the string.
    value.resize(wcsnlen(value.c_str(), value.size()));
    return value;
}

// The buffer holds exactly four bytes: a longer value fails with ERROR_MORE_DATA, and a value of
// another type that does fit is turned away by the type check.
std::optional<std::uint32_t> readNumber(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> readBytes(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_BINARY) {
        return std::nullopt;
    }
    // A value that is there but empty gives an empty string, not nullopt. If the value grew since
    // its size was asked, the second call fails and it counts as missing.
    std::string value(size, '\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.resize(size);
    return value;
}

// True for whatever exists and is not a folder; false also when the attributes cannot be read.
bool isFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// What a file's last write time was as the first release's setup kept it:
// NSIS's GetFileTime, the high and low halves in decimal.
std::string nsisFileTime(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return {};
    }
    return std::to_string(data.ftLastWriteTime.dwHighDateTime) + " " +
           std::to_string(data.ftLastWriteTime.dwLowDateTime);
}

// Whether the installed game's file can be opened for writing and for
// deletion, which is what replacing it by a rename takes. Windows refuses
// to write to the file of a running program with ERROR_SHARING_VIOLATION,
// as it does a file another program holds open without letting others
// write to it or delete it; a read-only file, or one this account may not
// change, gives ERROR_ACCESS_DENIED.
setup::Replaceable readReplaceable(const std::wstring& path) {
    using State = setup::Replaceable::State;
    // Read before the open, because the attributes are needed twice: to tell an absent file, and
    // later to tell a read-only file from one the account may not change, as both give the same
    // error.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return {State::absent, 0};
    }
    // This only probes: OPEN_EXISTING creates and truncates nothing, and the handle closes on
    // return. All sharing is allowed, so a handle another program already has open is no obstacle
    // unless that program itself refuses to share writing or deletion.
    win::UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
    if (file) {
        return {State::replaceable, 0};
    }
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        return {State::inUse, error};
    }
    if (error == ERROR_ACCESS_DENIED) {
        return {(attributes & FILE_ATTRIBUTE_READONLY) != 0 ? State::readOnly : State::denied,
                error};
    }
    return {State::failed, error};
}

// The owner of the folder, or of the nearest folder above it that exists.
std::optional<std::string> nearestOwner(const std::string& folder);

// The target is read only when the file is there, but the file's state and the folder's owner are
// filled in either way, so a shortcut still to be made is described too.
setup::Shortcut readShortcut(const std::string& path) {
    setup::Shortcut shortcut;
    shortcut.path = path;
    shortcut.exists = isFile(wide(path));
    if (shortcut.exists) {
        shortcut.target = shortcutTarget(wide(path));
    }
    shortcut.file = readReplaceable(wide(path));
    shortcut.folderOwner = nearestOwner(setup::parentOf(path));
    return shortcut;
}

// One step on the way from a folder to its root. When nothing is found the level keeps its default
// kind, and for a file no security is read.
setup::Level readLevel(const std::string& path) {
    using Kind = setup::Level::Kind;
    setup::Level level;
    level.path = path;
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return level;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        level.kind = Kind::file;
        return level;
    }
    // A junction or folder symlink carries the directory attribute as well as the reparse one, so
    // it passes the file test above and is told apart here.
    level.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? Kind::link : Kind::folder;
    setup::FolderSecurity security;
    // Either `security` is set or `securityError` says why not; a half-filled description from a
    // failed read is never stored.
    level.securityError = readSecurity(wide(path), security);
    if (level.securityError == ERROR_SUCCESS) {
        level.security = std::move(security);
    }
    return level;
}

// What the storage device under the drive says of itself: its bus and
// whether it, or its medium, can be taken out as Windows runs.
setup::Drive::Storage readStorage(const std::wstring& volume) {
    // `queried` becomes true only after the device has answered; until then `error` is what there
    // is to go by. The volume is opened with no access rights asked, which is enough for these
    // queries and does not need an administrator.
    setup::Drive::Storage storage;
    win::UniqueFileHandle device(CreateFileW(volume.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_EXISTING, 0, nullptr));
    if (!device) {
        storage.error = GetLastError();
        return storage;
    }
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    // Aligned because the bytes are read back as a descriptor. The device may append its strings
    // after the fixed part, hence the room beyond the structure's own size.
    alignas(STORAGE_DEVICE_DESCRIPTOR) BYTE answer[1024];
    DWORD size = 0;
    // The answer must reach to the end of BusType, the last field used: it lies at offset 28 and
    // takes 4 bytes, so fewer than 32 bytes are refused. RemovableMedia lies before it and is
    // covered too.
    if (!DeviceIoControl(device.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, answer,
                         sizeof answer, &size, nullptr) ||
        size < offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) + sizeof(STORAGE_BUS_TYPE)) {
        storage.error = GetLastError();
        return storage;
    }
    const auto* descriptor = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(answer);
    storage.queried = true;
    storage.busType = static_cast<std::uint32_t>(descriptor->BusType);
    storage.removableMedia = descriptor->RemovableMedia != FALSE;
    // Not every device answers this one; those that do are heard.
    STORAGE_HOTPLUG_INFO hotplug{};
    // A refusal leaves `hotplug` at its default and is no error: the bus type already read stays
    // valid.
    if (DeviceIoControl(device.get(), IOCTL_STORAGE_GET_HOTPLUG_INFO, nullptr, 0, &hotplug,
                        sizeof hotplug, &size, nullptr)) {
        storage.hotplug = hotplug.DeviceHotplug != FALSE || hotplug.MediaRemovable != FALSE;
    }
    return storage;
}

// What the install folder holds, each with its owner and DACL.
std::vector<setup::Item> readContents(const std::string& folder) {
    // Lists the direct entries only, without going into subfolders. A folder that is absent or
    // cannot be listed gives an empty list, and an entry whose rights cannot be read stays in the
    // list with its error code.
    std::vector<setup::Item> items;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(wide(setup::childOf(folder, "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return items;
    }
    do {
        const std::wstring name = found.cFileName;
        // FindFirstFileW also lists the folder itself and its parent, which are not contents.
        if (name == L"." || name == L"..") {
            continue;
        }
        setup::Item& item = items.emplace_back();
        item.name = utf8(name);
        item.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        setup::FolderSecurity security;
        item.securityError = readSecurity(wide(setup::childOf(folder, item.name)), security);
        if (item.securityError == ERROR_SUCCESS) {
            item.security = std::move(security);
        }
    } while (FindNextFileW(search, &found));
    // A search handle must be closed by FindClose, not CloseHandle, so the usual file handle owner
    // does not fit here.
    FindClose(search);
    return items;
}

setup::Drive readDrive(const std::string& folder) {
    using Type = setup::Drive::Type;
    setup::Drive drive;
    // A path such as \\server\share has no drive letter to ask about, so it is settled here, and
    // the rights flag and the storage stay at their defaults.
    if (folder.starts_with("\\\\")) {
        drive.share = true;
        drive.type = Type::remote;
        return drive;
    }
    // From here on the path must begin with a letter and a colon. GetDriveTypeW wants the root
    // with its separator: for D:\Games the first two characters, D:, get one added.
    const std::wstring root = wide(folder.substr(0, 2)) + L"\\";
    switch (GetDriveTypeW(root.c_str())) {
    case DRIVE_FIXED:
        drive.type = Type::fixed;
        break;
    case DRIVE_REMOVABLE:
        drive.type = Type::removable;
        break;
    case DRIVE_REMOTE:
        drive.type = Type::remote;
        break;
    case DRIVE_NO_ROOT_DIR:
        drive.type = Type::none;
        break;
    default:
        drive.type = Type::other;
        break;
    }
    DWORD flags = 0;
    // NTFS sets this flag and FAT32 does not; on a volume without it, owners and DACLs are not
    // stored. When the volume cannot be asked, the default stands.
    if (GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) {
        drive.keepsRights = (flags & FILE_PERSISTENT_ACLS) != 0;
    }
    // Opens the volume as a device, \\.\D: for drive D. No separator may follow, since with one
    // the name would mean the root folder.
    drive.storage = readStorage(L"\\\\.\\" + wide(folder.substr(0, 2)));
    return drive;
}

// Whether this run's token is the elevated half of a split one: UAC gave
// it rights that the account's other programs run without.
bool elevatedByUac() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    const win::UniqueHandle owned(token);
    // Full is told apart from Default, the type of a token without a second half, as when UAC is
    // off: such an administrator is not counted as elevated. Neither is a token that cannot be
    // read.
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    return GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size) &&
           type == TokenElevationTypeFull;
}

} // namespace

// wchar_t has 16 bits on Windows, so each UTF-16 unit is copied as it is and surrogate pairs
// survive.
std::wstring wide(std::string_view text) {
    const std::u16string converted = core::toUTF16(text);
    return {converted.begin(), converted.end()};
}

// Views the same 16-bit units as char16_t without copying. The length is passed along, so the text
// needs no NUL at its end.
std::string utf8(std::wstring_view text) {
    return core::toUTF8({reinterpret_cast<const char16_t*>(text.data()), text.size()});
}

HKEY rootOf(Scope scope) {
    return scope == Scope::all ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

setup::Entry readEntry(Scope scope) {
    setup::Entry entry;
    HKEY opened = nullptr;
    // The 64-bit view is named outright, so that a 32-bit process is not redirected to another key
    // under HKEY_LOCAL_MACHINE.
    if (RegOpenKeyExW(rootOf(scope), kUninstallKey, 0, KEY_READ | KEY_WOW64_64KEY, &opened) !=
        ERROR_SUCCESS) {
        return entry;
    }
    UniqueKey key(opened);
    // The key alone makes the entry exist; its values may still be missing, and each is then left
    // empty.
    entry.exists = true;
    entry.folder = utf8(readText(opened, L"InstallLocation").value_or(L""));
    // The empty check comes first: without a recorded folder there is no path to look for the game
    // in.
    entry.gameExists =
        !entry.folder.empty() && isFile(wide(setup::childOf(entry.folder, setup::kGame)));
    // Optional, so a value that is missing can be told from one that is 0.
    entry.createdFolders = readNumber(opened, L"CreatedFolders");
    entry.desktopShortcut = readNumber(opened, L"DesktopShortcut");
    entry.serverFileWritten = readBytes(opened, L"ServerFileWritten");
    if (const auto time = readText(opened, L"ServerFileTime")) {
        entry.serverFileTime = utf8(*time);
    }
    return entry;
}

setup::Machine readMachine(bool silent) {
    setup::Machine machine;
    machine.silent = silent;
    machine.administrator = hasAdministratorRights();
    // Depends on `administrator` being set above: a full token whose rights turn out not to work
    // does not count as elevated.
    machine.elevated = machine.administrator && elevatedByUac();
    machine.account = runningAccount().value_or("");
    // S-1-5-18 is the SID of the SYSTEM account. An account that could not be read is "" and so is
    // not taken for it.
    machine.system = machine.account == "S-1-5-18";
    machine.playerFolder = setup::childOf(
        setup::childOf(shellFolder(CSIDL_LOCAL_APPDATA), "Programs"), setup::kProduct);
    machine.everyUsersFolder = setup::childOf(shellFolder(CSIDL_PROGRAM_FILES), setup::kProduct);
    machine.user = readEntry(Scope::user);
    machine.all = readEntry(Scope::all);
    return machine;
}

std::string startMenuFolder(Scope scope) {
    return shellFolder(scope == Scope::all ? CSIDL_COMMON_PROGRAMS : CSIDL_PROGRAMS);
}

std::string desktopFolder(Scope scope) {
    return shellFolder(scope == Scope::all ? CSIDL_COMMON_DESKTOPDIRECTORY
                                           : CSIDL_DESKTOPDIRECTORY);
}

// Reads everything afresh, and changes nothing on the disk. The folder need not exist: the levels
// then show how far the path goes, the contents are empty and the files come out as absent.
setup::Place readPlace(Scope scope, const std::string& folder) {
    setup::Place place;
    for (const std::string& level : setup::foldersUpToRoot(folder)) {
        place.levels.push_back(readLevel(level));
    }
    place.drive = readDrive(folder);
    place.contents = readContents(folder);
    // Works on `place` as filled so far, so the levels, the drive and the contents must be read
    // before this call; the files and shortcuts below are not yet in it.
    asWindowsShowsOwners(place, scope, runningAccount().value_or(""));
    const std::wstring game = wide(setup::childOf(folder, setup::kGame));
    const std::wstring uninstaller = wide(setup::childOf(folder, setup::kUninstaller));
    const std::wstring serverFile = wide(setup::childOf(folder, setup::kServerFile));
    place.gameExists = isFile(game);
    place.uninstallerExists = isFile(uninstaller);
    if (place.uninstallerExists) {
        place.uninstallerProduct = productOf(uninstaller);
    }
    // Asked even for files that are not there, for which the answer is State::absent.
    place.game = readReplaceable(game);
    place.uninstaller = readReplaceable(uninstaller);
    place.serverFileReplaceable = readReplaceable(serverFile);
    place.serverFileExists = isFile(serverFile);
    if (place.serverFileExists) {
        DWORD error = ERROR_SUCCESS;
        // Three outcomes: the bytes; no bytes and an error code; or no bytes and ERROR_SUCCESS,
        // which means the file is longer than kLargestServerFile. `error` is set beforehand
        // because readWholeFile writes to it only on a failure.
        place.serverFile = readWholeFile(serverFile, setup::kLargestServerFile, &error);
        place.serverFileError = error;
        place.serverFileTime = nsisFileTime(serverFile);
    }
    place.startMenu = readShortcut(setup::childOf(startMenuFolder(scope), setup::kShortcutName));
    place.desktop = readShortcut(setup::childOf(desktopFolder(scope), setup::kShortcutName));
    return place;
}

std::optional<std::string> ownerOfNearest(const std::string& folder) {
    return nearestOwner(folder);
}

namespace {

// The owner of the nearest folder there: a file in the way holds nothing,
// and what is written there fails.
std::optional<std::string> nearestOwner(const std::string& folder) {
    using Kind = setup::Level::Kind;
    // Goes from the folder upwards. For C:\Games\New, where only C:\Games exists, the first level
    // is passed over and the owner of C:\Games is the answer.
    for (const std::string& path : setup::foldersUpToRoot(folder)) {
        const setup::Level level = readLevel(path);
        if (level.kind == Kind::folder || level.kind == Kind::link) {
            // The first folder or link decides even if its owner cannot be read: the result is
            // then nullopt, not the owner of a folder further up, which could be another account.
            return level.security ? level.security->owner : std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

std::string pathOnDisk(std::string_view path) {
    const std::wstring asked = wide(path);
    std::wstring long_(MAX_PATH, L'\0');
    const DWORD length =
        GetLongPathNameW(asked.c_str(), long_.data(), static_cast<DWORD>(long_.size()));
    // On success the length leaves out the NUL; when the buffer is too small it is the size
    // needed, NUL included. With 260 characters of room, a result of 259 fits, and 260 or more
    // means nothing usable was written, so the path is kept as given.
    if (length == 0 || length >= long_.size()) {
        return setup::withoutEndSeparator(path);
    }
    long_.resize(length);
    return setup::withoutEndSeparator(utf8(long_));
}

bool samePath(std::string_view a, std::string_view b) {
    // Both sides go through pathOnDisk, so a short name equals its long one as long as the path
    // exists. For paths that do not exist the spelling given is compared.
    const std::wstring first = wide(pathOnDisk(a));
    const std::wstring second = wide(pathOnDisk(b));
    return CompareStringOrdinal(first.c_str(), static_cast<int>(first.size()), second.c_str(),
                                static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
}

std::string fileSha256(const std::wstring& path) {
    HCRYPTPROV provider = 0;
    // Hashing uses no stored key, so CRYPT_VERIFYCONTEXT asks for no key container, and
    // CRYPT_SILENT keeps the provider from showing a window. PROV_RSA_AES is the provider type
    // that offers SHA-256.
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES,
                              CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) {
        return {};
    }
    win::UniqueResource<CryptProviderTraits> providerOwner(provider);
    HCRYPTHASH hash = 0;
    if (!CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
        return {};
    }
    // Declared after the provider's owner and so destroyed before it, on every return below.
    win::UniqueResource<CryptHashTraits> hashOwner(hash);
    // Others may read the file meanwhile, but not write it.
    win::UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        return {};
    }
    // The file goes through in pieces of 64 KiB, so its size does not matter for memory.
    std::vector<BYTE> buffer(64 * 1024);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read,
                      nullptr)) {
            return {};
        }
        // A successful read of 0 bytes is the end of the file. An empty file gets here at once and
        // still yields a digest, so "" always means failure.
        if (read == 0) {
            break;
        }
        if (!CryptHashData(hash, buffer.data(), read, 0)) {
            return {};
        }
    }
    BYTE digest[32];
    DWORD size = sizeof digest;
    if (!CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0) || size != sizeof digest) {
        return {};
    }
    constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const BYTE byte : digest) {
        // High half first: the byte 0x3a becomes "3a". The 32 bytes give 64 digits.
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xf];
    }
    return hex;
}

std::string productOf(const std::wstring& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) {
        return {};
    }
    std::vector<BYTE> info(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, info.data())) {
        return {};
    }
    // The language and code page of its strings.
    WORD* translation = nullptr;
    UINT length = 0;
    // `translation` points into `info`, which must outlive it. The length is in bytes here, and
    // one pair of language and code page takes 4; if there are more pairs, the first is used.
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &length) ||
        length < 2 * sizeof(WORD)) {
        return {};
    }
    wchar_t query[64];
    // Language 0409 and code page 04b0 give \StringFileInfo\040904b0\ProductName. That is 36
    // characters and a NUL, well within the 64.
    swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\ProductName", translation[0], translation[1]);
    wchar_t* product = nullptr;
    if (!VerQueryValueW(info.data(), query, reinterpret_cast<void**>(&product), &length) ||
        length == 0) {
        return {};
    }
    // For a string the length is in characters and may count the NUL; wcsnlen stops at that NUL
    // and never reads past the length.
    return utf8({product, wcsnlen(product, length)});
}

std::optional<std::string> readWholeFile(const std::wstring& path, std::size_t largest,
                                         DWORD* error) {
    // Runs while `file` is still open, so the error is fetched before closing the handle could
    // replace it.
    const auto failed = [&] {
        if (error) {
            *error = GetLastError();
        }
        return std::nullopt;
    };
    // Shares everything, so the file can be read even while another program has it open for
    // writing; its size may therefore change under the read, which is checked below.
    win::UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size;
    if (!file || !GetFileSizeEx(file.get(), &size)) {
        return failed();
    }
    // Too long is not a Windows error: `error` stays as the caller set it, which is how the two
    // cases are told apart. The size is later cast to a DWORD for a single read, so `largest` has
    // to stay below 4 GiB.
    if (size.QuadPart < 0 || static_cast<std::uint64_t>(size.QuadPart) > largest) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    // An empty file needs no read and gives an empty string, which differs from nullopt.
    if (!bytes.empty() &&
        !ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
        return failed();
    }
    if (read != bytes.size()) {
        // It was cut short as it was read.
        SetLastError(ERROR_HANDLE_EOF);
        return failed();
    }
    return bytes;
}

bool hasAdministratorRights() {
    // Membership is not enough: the file created below shows that the rights really work. The
    // cheap checks come first, so that an ordinary user's run does not touch Program Files.
    if (!IsUserAnAdmin() || rightsWithheld()) {
        return false;
    }
    // The process id keeps two runs at the same time from using one name. CREATE_NEW never opens a
    // file that is already there; it fails, and the answer is then false.
    const std::wstring probe = wide(
        setup::childOf(shellFolder(CSIDL_PROGRAM_FILES),
                       "Tarsel Oduvan setup " + std::to_string(GetCurrentProcessId()) + ".tmp"));
    // Removed by Windows when the handle is closed, even if this run ends
    // before it does.
    win::UniqueFileHandle file(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                           nullptr));
    return static_cast<bool>(file);
}

std::string accountName(std::string_view sidText) {
    PSID sid = nullptr;
    // Text that is not a SID is handed back as it came, so the caller has something to show in any
    // case.
    if (!ConvertStringSidToSidW(wide(sidText).c_str(), &sid)) {
        return std::string(sidText);
    }
    LocalMemory owner(sid);
    std::wstring name(64, L'\0');
    std::wstring domain(64, L'\0');
    // At most two tries: the first with 64 characters each, the second with the sizes Windows
    // asked for. If the name needs 70, it grows to 70 while a domain that fits stays at 64.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto nameSize = static_cast<DWORD>(name.size());
        auto domainSize = static_cast<DWORD>(domain.size());
        SID_NAME_USE use;
        if (LookupAccountSidW(nullptr, sid, name.data(), &nameSize, domain.data(), &domainSize,
                              &use)) {
            // The buffers are longer than the text, so both are cut at the NUL; otherwise the
            // padding would end up inside the joined name.
            name.resize(wcslen(name.c_str()));
            domain.resize(wcslen(domain.c_str()));
            // Some accounts, such as Everyone, have no domain and are given by name alone, without
            // a leading separator.
            return utf8(domain.empty() ? name : domain + L'\\' + name);
        }
        // Any other error, such as a SID that belongs to no known account, would not be cured by
        // more room, so the SID's text is returned.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            break;
        }
        // The sizes it asks for, NUL included.
        name.resize(std::max<std::size_t>(nameSize, name.size()));
        domain.resize(std::max<std::size_t>(domainSize, domain.size()));
    }
    return std::string(sidText);
}

} // namespace plugin
