/*
 * Makes setup's changes to Windows and reads the facts they depend on. Paths arrive as UTF-8 and
 * are widened for the Windows calls; a step that changes something turns its outcome into an
 * Error, zero for success, and reports it through changed(). The copy of the uninstall entry lives
 * below the journal's key, so copyEntry() must come before restoreEntry(), and deleteJournal()
 * ends the chance to restore. Folders kept by holdFolder() are listed and removed through their
 * handles until they are let go, at the latest by releaseLocks(). handOver() and finishAtSignIn()
 * leave unfinished work to a copy of the plug-in.
 */
#include "installer/plugin/windows_system.hpp"

#include "installer/engine/paths.hpp"
#include "installer/plugin/elevation.hpp"
#include "installer/plugin/held_folder.hpp"
#include "installer/plugin/security.hpp"
#include "installer/plugin/shortcut.hpp"
#include "installer/plugin/system.hpp"
#include "installer/plugin/test_build.hpp"

#include <shlobj.h>

// rand_s, from the C runtime (the build defines _CRT_RAND_S).
#include <cstdlib>
#include <cwchar>

namespace plugin {

using setup::Error;
using setup::Scope;

namespace {

// Setup's keys are nested: the entry's copy is below this key, and this key is below the
// product's. Deleting this tree therefore takes the journal and the entry's copy together.
constexpr wchar_t kSetupKey[] = L"Software\\TarselOduvan\\Setup";
constexpr wchar_t kProductKey[] = L"Software\\TarselOduvan";
constexpr wchar_t kEntryCopyKey[] = L"Software\\TarselOduvan\\Setup\\Entry";
constexpr wchar_t kJournalValue[] = L"Journal";
// The copy of the entry setup's earlier releases kept while they ran.
constexpr wchar_t kOldEntryCopyKey[] = L"Software\\TarselOduvanSetupRollback";
constexpr wchar_t kRunOnceKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
// "!": Windows removes the value only once what it runs has run, so that a
// sign-in cut short runs it again. The copy's name follows, so that a run
// that asks again for another copy does not reuse the name Windows is
// about to remove.
constexpr wchar_t kRunOncePrefix[] = L"!Tarsel Oduvan setup ";
// Full access includes the rights to change a key's owner and its access list, which openOwnKey()
// needs for RegSetKeySecurity. The 64-bit view makes a 32-bit and a 64-bit process see the same
// keys.
constexpr REGSAM kAccess = KEY_ALL_ACCESS | KEY_WOW64_64KEY;
// How long a silent run waits for another run to end: long enough for an
// uninstall's last step to finish, short enough for a deployment tool.
constexpr DWORD kLockWaitMs = 20000;

// Must be read before another Windows call is made, since that call may overwrite the thread's
// last error.
Error lastError() {
    return GetLastError();
}

// Takes the outcome of a call written as its argument, so nothing runs between that call and
// GetLastError.
Error result(BOOL done) {
    return done ? ERROR_SUCCESS : GetLastError();
}

// Deletes a key with its values and every key below it; a key that is not
// there is no failure.
Error deleteTree(HKEY root, const wchar_t* key) {
    // A missing key is accepted here and below, so a step cut short after the deletion can be run
    // again and still succeed.
    const LSTATUS tree = RegDeleteTreeW(root, key);
    if (tree != ERROR_SUCCESS && tree != ERROR_FILE_NOT_FOUND) {
        return static_cast<Error>(tree);
    }
    // Takes the key itself if the call above has left it; if it went with its tree, the "not
    // found" answer counts as done.
    const LSTATUS last = RegDeleteKeyExW(root, key, KEY_WOW64_64KEY, 0);
    return last == ERROR_SUCCESS || last == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS
                                                                 : static_cast<Error>(last);
}

// Makes a key of setup's, or opens it to be written. For every user, it
// has the rights of setup's keys (security.hpp), whoever runs setup:
// Windows' "default owner" policy may make a new key the administrator's
// own account's, whose unelevated programs could then change it. They are
// given as it is made, and set again, for a key an earlier release made
// (and for Wine, which makes a key with the default rights whatever it is
// asked).
Error openOwnKey(Scope scope, const wchar_t* path, UniqueKey& key) {
    // The attributes only borrow the descriptor's pointer, so it is declared here to outlive both
    // the creation and the later setting of rights. For one user it stays empty, and Windows gives
    // the key its default rights.
    LocalMemory descriptor;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    if (scope == Scope::all) {
        if (const Error error = everyUsersKeyRights(descriptor)) {
            return error;
        }
        attributes.lpSecurityDescriptor = descriptor.get();
    }
    HKEY opened = nullptr;
    if (const LSTATUS status = RegCreateKeyExW(rootOf(scope), path, 0, nullptr, 0, kAccess,
                                               &attributes, &opened, nullptr)) {
        return static_cast<Error>(status);
    }
    // Owned before the rights are set, so the handle is closed by the caller's UniqueKey even when
    // setting them fails. The caller must go by the returned error, not by whether it received a
    // key.
    key.reset(opened);
    if (scope == Scope::all) {
        // The protected flag stops the key from inheriting entries from its parent, so the access
        // list is the descriptor's alone.
        return static_cast<Error>(RegSetKeySecurity(opened,
                                                    OWNER_SECURITY_INFORMATION |
                                                        DACL_SECURITY_INFORMATION |
                                                        PROTECTED_DACL_SECURITY_INFORMATION,
                                                    descriptor.get()));
    }
    return ERROR_SUCCESS;
}

// Copies the tree of `from` to a new key of setup's, `to`, which must not
// be there.
Error copyTree(Scope scope, const wchar_t* from, const wchar_t* to) {
    // The source is opened first: if it is missing, its error is returned before any target key
    // has been made.
    HKEY source = nullptr;
    if (const LSTATUS status =
            RegOpenKeyExW(rootOf(scope), from, 0, KEY_READ | KEY_WOW64_64KEY, &source)) {
        return static_cast<Error>(status);
    }
    UniqueKey sourceOwner(source);
    UniqueKey target;
    if (const Error error = openOwnKey(scope, to, target)) {
        return error;
    }
    // RegCopyTreeW adds to what the target holds and would leave old values among the new, which
    // is why the callers delete the target's tree beforehand. It copies values and subkeys but not
    // their security, so the target keeps the rights openOwnKey() gave it.
    return static_cast<Error>(RegCopyTreeW(source, nullptr, target.get()));
}

// True only for a key that can be opened for reading; any failure to open it, not just a missing
// key, gives false.
bool keyExists(HKEY root, const wchar_t* key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(opened);
    return true;
}

Error setValue(HKEY key, const setup::EntryValue& value) {
    const std::wstring name = wide(value.name);
    switch (value.type) {
    case setup::EntryValue::Type::text: {
        const std::wstring text = wide(value.text);
        // The size is in bytes and includes the ending null: a text of 3 characters is written as
        // (3 + 1) * 2 = 8 bytes.
        return static_cast<Error>(RegSetValueExW(
            key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))));
    }
    case setup::EntryValue::Type::number: {
        const DWORD number = value.number;
        return static_cast<Error>(RegSetValueExW(key, name.c_str(), 0, REG_DWORD,
                                                 reinterpret_cast<const BYTE*>(&number),
                                                 sizeof number));
    }
    case setup::EntryValue::Type::bytes:
        // Raw bytes carried in the text field: they are neither widened nor given an ending null.
        return static_cast<Error>(RegSetValueExW(key, name.c_str(), 0, REG_BINARY,
                                                 reinterpret_cast<const BYTE*>(value.text.data()),
                                                 static_cast<DWORD>(value.text.size())));
    // Leaves the switch for the deletion below, the one path that does not return from inside it.
    case setup::EntryValue::Type::remove:
        break;
    }
    // A value that is already missing is what the caller wanted, so it counts as success.
    const LSTATUS status = RegDeleteValueW(key, name.c_str());
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : static_cast<Error>(status);
}

// Makes the new, empty file a step fills: for every user's install, owned
// by Administrators, whoever runs setup (SYSTEM, for a deployment tool),
// its rights those its folder passes on.
Error makeOwnFile(const std::wstring& path, Scope scope) {
    // The descriptor must live until CreateFileW has read it through the attributes. For one user
    // it stays empty, and the new file gets the default owner.
    LocalMemory descriptor;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    if (scope == Scope::all) {
        if (const Error error = administratorsOwn(descriptor)) {
            return error;
        }
        attributes.lpSecurityDescriptor = descriptor.get();
    }
    // CREATE_NEW fails if the name is taken, so a file already there is never emptied or adopted
    // with its old owner. The handle closes on return, and a later step fills the file by its
    // path.
    win::UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    return file ? ERROR_SUCCESS : lastError();
}

// The file ID of what is at the path, links not followed.
std::optional<setup::FileId> fileId(const std::wstring& path) {
    // Asking only for attributes, and sharing everything, lets this work on a file another program
    // has open. Backup semantics are needed to open a folder, and the reparse flag opens a link
    // itself.
    win::UniqueFileHandle file(
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file || !GetFileInformationByHandle(file.get(), &info)) {
        return std::nullopt;
    }
    // The index is unique only within its volume, hence the serial number beside it. Its two
    // halves make one number: high 1 and low 2 give 0x100000002. Hard links to one file give the
    // same ID.
    return setup::FileId{info.dwVolumeSerialNumber,
                         (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// The copy of the plug-in a RunOnce value runs: the first quoted path after
// rundll32's own.
std::optional<std::string> copyRunBy(const std::wstring& command) {
    // Finds the closing quote of the first path, the space, and the opening quote of the second.
    // In "C:\W\rundll32.exe" "C:\T\a.dll",FinishUninstall /SignIn the path begins 3 characters
    // after that match and ends at the next quote, giving C:\T\a.dll. finishAtSignIn() writes this
    // form, so the two must change together.
    const std::size_t program = command.find(L"\" \"");
    if (program == std::wstring::npos) {
        return std::nullopt;
    }
    const std::size_t begin = program + 3;
    const std::size_t end = command.find(L'"', begin);
    if (end == std::wstring::npos) {
        return std::nullopt;
    }
    return utf8(command.substr(begin, end - begin));
}

} // namespace

WindowsSystem::WindowsSystem(HMODULE plugin, Image image) : plugin_(plugin), image_(image) {}

// Names the step for the stop tests and returns the error untouched. Callers pass the finished
// outcome as an argument, so the change has already happened, or failed, when the fault point is
// reached. Failures count as points too: a rename to a.dll that failed with 5 is reported as
// "rename a.dll (error 5)".
Error WindowsSystem::changed(const char* what, const std::string& path, Error error) {
    std::string point = what;
    point += ' ';
    point += setup::nameOf(path);
    if (error != ERROR_SUCCESS) {
        point += " (error " + std::to_string(error) + ")";
    }
    faultPoint(point);
    return error;
}

bool WindowsSystem::adoptLock(Scope scope, HANDLE inherited) {
    return lockOf(scope).adopt(scope, inherited);
}

// ---------------------------------------------------------------------------
// The facts

setup::Machine WindowsSystem::readMachine(bool silent) {
    // The namespace is needed: inside the class the plain name finds this method, which hides the
    // free function of the same name. The same holds for the other forwarding methods that spell
    // it out.
    return plugin::readMachine(silent);
}

setup::Place WindowsSystem::readPlace(Scope scope, const std::string& folder) {
    return plugin::readPlace(scope, folder);
}

std::optional<std::string> WindowsSystem::ownerOfNearest(const std::string& folder) {
    return plugin::ownerOfNearest(folder);
}

bool WindowsSystem::samePath(std::string_view a, std::string_view b) {
    return plugin::samePath(a, b);
}

setup::FileStatus WindowsSystem::status(const std::string& path) {
    using Kind = setup::FileStatus::Kind;
    // Returned as it was constructed when nothing is at the path; any other failure to look is
    // marked unreadable and keeps its error, so the two are not confused.
    setup::FileStatus status;
    const std::wstring name = wide(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) {
        const Error error = lastError();
        if (!setup::isGone(error)) {
            status.kind = Kind::unreadable;
            status.error = error;
        }
        return status;
    }
    const DWORD attributes = data.dwFileAttributes;
    // The link test comes first because a link to a folder carries the directory attribute as
    // well, and would otherwise be taken for a real folder.
    status.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? Kind::link
                  : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? Kind::folder
                                                                   : Kind::file;
    status.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    // Two 32-bit halves: high 1 and low 1073741824 give 4294967296 + 1073741824 = 5368709120
    // bytes.
    status.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    // The ID needs a handle, which can be refused although the attributes could be read; it is
    // then a default FileId while the rest of the status stands.
    status.id = fileId(name).value_or(setup::FileId{});
    return status;
}

Error WindowsSystem::listFolder(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    // A held folder is listed through its handle, so the names are those of the very folder that
    // is held, whatever its path leads to by now. It is found by the path that was given to
    // holdFolder().
    if (const auto held = heldFolders_.find(folder); held != heldFolders_.end()) {
        std::vector<FolderEntry> entries;
        const Error error = listHeldFolder(held->second.get(), entries);
        for (const FolderEntry& entry : entries) {
            names.push_back(utf8(entry.name));
        }
        // Entries read before a failure are in the list too, so the error has to be checked before
        // the names are taken as complete.
        return error;
    }
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(wide(setup::childOf(folder, "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const Error error = lastError();
        // "File not found" means the folder is there but nothing in it matched, as in an empty
        // drive root. A missing folder gives "path not found" and stays an error.
        return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(utf8(name));
        }
    } while (FindNextFileW(search, &found));
    // Read before FindClose, which could replace it. The loop ends on failure as well as at the
    // end of the list, and only this code tells them apart.
    const Error error = lastError();
    FindClose(search);
    return error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : error;
}

std::string WindowsSystem::sha256(const std::string& path) {
    return fileSha256(wide(path));
}

std::optional<std::string> WindowsSystem::readFile(const std::string& path, std::size_t largest,
                                                   Error& error) {
    DWORD why = ERROR_SUCCESS;
    auto bytes = readWholeFile(wide(path), largest, &why);
    error = why;
    return bytes;
}

std::string WindowsSystem::shortcutTarget(const std::string& path) {
    return plugin::shortcutTarget(wide(path));
}

std::string WindowsSystem::productOf(const std::string& path) {
    return plugin::productOf(wide(path));
}

setup::Entry WindowsSystem::readEntry(Scope scope) {
    return plugin::readEntry(scope);
}

std::string WindowsSystem::startMenuFolder(Scope scope) {
    return plugin::startMenuFolder(scope);
}

std::string WindowsSystem::desktopFolder(Scope scope) {
    return plugin::desktopFolder(scope);
}

// Read on first use and then kept, so the answer stays the same even if another file takes the
// path later. If the file cannot be opened, the default FileId is what is kept.
setup::FileId WindowsSystem::ownImage() {
    if (!imageId_) {
        // A null module stands for the program the process was started from, as opposed to the
        // plug-in's DLL.
        const std::wstring file =
            image_ == Image::plugin ? moduleFile(plugin_) : moduleFile(nullptr);
        imageId_ = fileId(file).value_or(setup::FileId{});
    }
    return *imageId_;
}

std::uint32_t WindowsSystem::randomNumber() {
    // rand_s takes its numbers from the system and needs no seed, so two runs started at the same
    // moment do not share a sequence.
    unsigned int random = 0;
    rand_s(&random);
    return random;
}

// ---------------------------------------------------------------------------
// Files and folders

Error WindowsSystem::makeFile(const std::string& path, Scope scope) {
    return changed("make-file", path, makeOwnFile(wide(path), scope));
}

Error WindowsSystem::writeShortcut(const std::string& path, const std::string& program) {
    return changed("write-shortcut", path, writeShortcutFile(wide(path), wide(program)));
}

Error WindowsSystem::flushFile(const std::string& path) {
    // FlushFileBuffers needs a handle with write access. It writes out what Windows still caches
    // for the file, including what was written through handles closed since.
    win::UniqueFileHandle file(CreateFileW(wide(path).c_str(), GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
    // The flush is tried only with an open file, so the last error belongs to whichever of the two
    // calls failed.
    const Error error = file && FlushFileBuffers(file.get()) ? ERROR_SUCCESS : lastError();
    return changed("flush", path, error);
}

Error WindowsSystem::rename(const std::string& from, const std::string& to, bool replace) {
    // Write-through makes the call return only once the move is on the disk. Copying is not
    // allowed for, so a move to another volume fails instead of becoming a copy that could be cut
    // off halfway.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    const Error error = result(MoveFileExW(wide(from).c_str(), wide(to).c_str(), flags));
    if (error == ERROR_SUCCESS) {
        // Called once the error has been stored, and before the step is reported, so a test's hold
        // on the file is already in place at this step's fault point.
        renamed(wide(to));
    }
    return changed("rename", to, error);
}

Error WindowsSystem::link(const std::string& existing, const std::string& name) {
    // CreateHardLinkW takes the new name first, the reverse of this method's order. Both names
    // must be on one volume, and a name already taken is an error.
    const Error error =
        result(CreateHardLinkW(wide(name).c_str(), wide(existing).c_str(), nullptr));
    if (error == ERROR_SUCCESS) {
        linked(wide(existing), wide(name));
    }
    return changed("link", name, error);
}

Error WindowsSystem::copyFile(const std::string& from, const std::string& to) {
    // TRUE makes the copy fail if the target exists, so no file is overwritten.
    return changed("copy", to, result(CopyFileW(wide(from).c_str(), wide(to).c_str(), TRUE)));
}

Error WindowsSystem::deleteFile(const std::string& path) {
    const std::wstring name = wide(path);
    Error error = ERROR_SUCCESS;
    // Asked before anything is touched, so a refused deletion leaves the file's attributes as they
    // were. Otherwise they are cleared first, because DeleteFileW refuses a read-only file.
    if (deletionRefused(name)) {
        error = lastError();
    } else {
        // Setup's own files go whatever their attributes say.
        SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
        error = result(DeleteFileW(name.c_str()));
    }
    return changed("delete", path, error);
}

Error WindowsSystem::deleteAtRestart(const std::string& path) {
    // With no target name, this asks Windows to delete the file when it next starts. Success means
    // the request is recorded, not that the file is gone, and the call needs administrator rights.
    const Error error =
        result(MoveFileExW(wide(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    return changed("delete-at-restart", path, error);
}

// Windows keeps what it is to delete as it starts as pairs of names in
// Session Manager's PendingFileRenameOperations, "\??\<path>" and "" for
// each deletion.
Error WindowsSystem::cancelDeleteAtRestart(const std::string& path) {
    constexpr wchar_t kSessionManager[] = L"System\\CurrentControlSet\\Control\\Session Manager";
    constexpr wchar_t kPending[] = L"PendingFileRenameOperations";
    HKEY opened = nullptr;
    Error error = static_cast<Error>(
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY, &opened));
    if (error == ERROR_SUCCESS) {
        UniqueKey key(opened);
        DWORD type = 0;
        DWORD size = 0;
        error =
            static_cast<Error>(RegQueryValueExW(opened, kPending, nullptr, &type, nullptr, &size));
        // The size is in bytes, so it is halved, and two spare nulls end the text even if the
        // stored value lacks its own: 40 bytes give 22 characters. If the value grows before the
        // second query, that query fails and nothing is written back.
        std::wstring names(size / sizeof(wchar_t) + 2, L'\0');
        if (error == ERROR_SUCCESS && type == REG_MULTI_SZ) {
            error = static_cast<Error>(RegQueryValueExW(
                opened, kPending, nullptr, &type, reinterpret_cast<BYTE*>(names.data()), &size));
        }
        if (error == ERROR_SUCCESS && type == REG_MULTI_SZ) {
            // Each pair as it was, less the deletions of this path.
            std::wstring kept;
            // The list holds its paths in this prefixed form, so the path must be given the same
            // form to match.
            const std::wstring target = L"\\??\\" + wide(path);
            const wchar_t* at = names.c_str();
            const wchar_t* end = names.c_str() + size / sizeof(wchar_t);
            // An empty source marks the end of the list. An empty destination does not, as it is
            // how a deletion is written, so the names have to be read two at a time.
            while (at < end && *at != L'\0') {
                const std::wstring source = at;
                at += source.size() + 1;
                const std::wstring destination = at < end ? std::wstring(at) : std::wstring();
                at += destination.size() + 1;
                // The pair is dropped only if its destination is empty, so a pending rename of the
                // same path is kept. The comparison ignores case, as Windows file names do.
                const bool cancelled =
                    destination.empty() && CompareStringOrdinal(source.c_str(), -1, target.c_str(),
                                                                -1, TRUE) == CSTR_EQUAL;
                if (!cancelled) {
                    kept.append(source).push_back(L'\0');
                    kept.append(destination).push_back(L'\0');
                }
            }
            // The extra null ends the list. With every pair dropped, the value is written back as
            // this one null, 2 bytes.
            kept.push_back(L'\0');
            error = static_cast<Error>(RegSetValueExW(
                opened, kPending, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(kept.data()),
                static_cast<DWORD>(kept.size() * sizeof(wchar_t))));
        } else if (error == ERROR_FILE_NOT_FOUND) {
            // No such value means that no deletion is pending, so there was nothing to cancel.
            error = ERROR_SUCCESS;
        }
    }
    return changed("cancel-delete-at-restart", path, error);
}

Error WindowsSystem::makeFolder(const std::string& path, Scope scope, bool protectedRights) {
    const std::wstring name = wide(path);
    // The plain call takes its rights from the parent folder, and fails if the name is already
    // there.
    const Error error = protectedRights ? makeProtectedFolder(name, scope)
                                        : result(CreateDirectoryW(name.c_str(), nullptr));
    return changed("make-folder", path, error);
}

Error WindowsSystem::removeFolder(const std::string& path) {
    // RemoveDirectoryW removes only an empty folder, so anything still inside makes the step fail
    // rather than go with it.
    return changed("remove-folder", path, result(RemoveDirectoryW(wide(path).c_str())));
}

// ---------------------------------------------------------------------------
// The player's data

namespace {

// Sets a file's attributes, the file being the one `opened` is a handle to;
// times of zero are left as they are.
Error setAttributes(HANDLE opened, DWORD attributes) {
    FILE_BASIC_INFO basic{};
    // Windows reads zero as "leave the attributes alone". Clearing read-only from a file with no
    // other attribute gives 1 & ~1 = 0, which would change nothing, so it is written as
    // FILE_ATTRIBUTE_NORMAL.
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return result(SetFileInformationByHandle(opened, FileBasicInfo, &basic, sizeof basic));
}

// Deletes a read-only file: the mark is cleared on the file itself (a link
// put in its place meanwhile is not followed, and keeps its target's), and
// comes back if the file still cannot go.
Error deleteReadOnly(const std::wstring& name) {
    // The handle shares deletion, without which the DeleteFileW below would be refused because of
    // this very handle.
    win::UniqueFileHandle file(
        CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    FILE_BASIC_INFO basic;
    if (!file || !GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic)) {
        return lastError();
    }
    const DWORD attributes = basic.FileAttributes;
    // Checked again on the opened file, since the name may lead elsewhere than when removeData()
    // looked. The error given is the one its first attempt met.
    if ((attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    if (const Error error = setAttributes(file.get(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        return error;
    }
    const Error error = result(DeleteFileW(name.c_str()));
    if (error != ERROR_SUCCESS) {
        // Goes through the handle, so the mark returns to the file it was taken from, whatever the
        // name leads to now.
        setAttributes(file.get(), attributes);
    }
    return error;
}

} // namespace

Error WindowsSystem::holdFolder(const std::string& path) {
    DWORD error = ERROR_SUCCESS;
    win::UniqueFileHandle folder = holdFolderAt(wide(path), error);
    if (folder) {
        // Stored only on success. Holding the same path again replaces the earlier handle, which
        // closes it. Nothing on the disk has changed, so the step is not reported as one.
        heldFolders_[path] = std::move(folder);
    }
    return static_cast<Error>(error);
}

Error WindowsSystem::removeHeldFolder(const std::string& path) {
    const auto held = heldFolders_.find(path);
    if (held == heldFolders_.end()) {
        // Removing a folder requires an earlier holdFolder() with the same path; without it
        // nothing is touched and the step fails.
        return changed("remove-folder", path, ERROR_INVALID_FUNCTION);
    }
    const Error error = markForRemoval(held->second.get());
    // A folder marked for deletion goes when its last handle closes, so the handle is dropped
    // before the step is reported. It is dropped after a failure too: another attempt has to hold
    // the folder again.
    heldFolders_.erase(held);
    return changed("remove-folder", path, error);
}

void WindowsSystem::letGoOfFolder(const std::string& path) {
    heldFolders_.erase(path);
}

// DeleteFileW and RemoveDirectoryW remove a link itself, never what it
// points to.
Error WindowsSystem::removeData(const std::string& path) {
    const std::wstring name = wide(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    Error error = ERROR_SUCCESS;
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = lastError();
    } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // A link to a folder has to be removed with the folder call, a link to a file with the
        // file call; each refuses the other kind.
        error = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                    ? result(RemoveDirectoryW(name.c_str()))
                    : result(DeleteFileW(name.c_str()));
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        // A real folder is refused here. Folders are removed through holdFolder() and
        // removeHeldFolder(), or removeFolder().
        error = ERROR_ACCESS_DENIED;
    } else {
        error = result(DeleteFileW(name.c_str()));
        // The plain deletion is tried first, and the mark is cleared only when it may be the
        // cause. Access denied on a file that is not read-only has another reason and is returned
        // as it is.
        if (error == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            error = deleteReadOnly(name);
        }
    }
    return changed("remove-data", path, error);
}

// ---------------------------------------------------------------------------
// The journal, and the entry

std::optional<std::string> WindowsSystem::readJournal(Scope scope, Error& error) {
    // There are three answers: nothing means no journal was found, a text with no error is the
    // journal, and an empty text with an error is a journal that is there but could not be read.
    error = ERROR_SUCCESS;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(rootOf(scope), kSetupKey, 0, KEY_READ | KEY_WOW64_64KEY, &opened) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    UniqueKey key(opened);
    DWORD type = 0;
    DWORD size = 0;
    const LSTATUS status = RegQueryValueExW(opened, kJournalValue, nullptr, &type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND) {
        return std::nullopt;
    }
    std::string text(size, '\0');
    if (status != ERROR_SUCCESS || type != REG_BINARY ||
        RegQueryValueExW(opened, kJournalValue, nullptr, &type,
                         reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS) {
        // A failed first query gives its own error; a value of another type, or a failed second
        // read, is reported as invalid data.
        error = status != ERROR_SUCCESS ? static_cast<Error>(status) : ERROR_INVALID_DATA;
        return std::string();
    }
    // The value may have become shorter between the two queries, so the text is cut to what was
    // really read.
    text.resize(size);
    return text;
}

Error WindowsSystem::writeJournal(Scope scope, std::string_view text) {
    beforeFirstJournal();
    // The product's key first, so that it too has setup's rights.
    UniqueKey product;
    UniqueKey key;
    // RegCreateKeyExW would also make a missing parent key on its own, but without the descriptor
    // meant for setup's keys.
    Error error = openOwnKey(scope, kProductKey, product);
    if (error == ERROR_SUCCESS) {
        error = openOwnKey(scope, kSetupKey, key);
    }
    if (error == ERROR_SUCCESS) {
        // The journal is one value, replaced whole at each write. This does not wait for the disk;
        // flushRegistry() does.
        error = static_cast<Error>(RegSetValueExW(key.get(), kJournalValue, 0, REG_BINARY,
                                                  reinterpret_cast<const BYTE*>(text.data()),
                                                  static_cast<DWORD>(text.size())));
    }
    return changed("write-journal", "", error);
}

Error WindowsSystem::flushRegistry(Scope scope) {
    // Returns once the registry's changes have been written to the disk, so that what was set
    // before it outlasts a power cut.
    return changed("flush-registry", "", static_cast<Error>(RegFlushKey(rootOf(scope))));
}

Error WindowsSystem::deleteJournal(Scope scope) {
    const HKEY root = rootOf(scope);
    // This takes the entry's copy as well, which is below the journal's key: afterwards
    // hasEntryCopy() is false and restoreEntry() fails.
    Error error = deleteTree(root, kSetupKey);
    // The product's key goes too, once nothing else is in it.
    RegDeleteKeyExW(root, kProductKey, KEY_WOW64_64KEY, 0);
    // Flushed so that success means the deletion is on the disk, and the journal does not come
    // back after a power cut.
    if (error == ERROR_SUCCESS) {
        error = static_cast<Error>(RegFlushKey(root));
    }
    return changed("delete-journal", "", error);
}

Error WindowsSystem::copyEntry(Scope scope) {
    const HKEY root = rootOf(scope);
    // An older copy must go first, or its values would mix with the new ones. With no entry to
    // copy, the step fails with "file not found" and leaves no copy.
    Error error = deleteTree(root, kEntryCopyKey);
    if (error == ERROR_SUCCESS) {
        error = copyTree(scope, kUninstallKey, kEntryCopyKey);
    }
    return changed("copy-entry", "", error);
}

bool WindowsSystem::hasEntryCopy(Scope scope) {
    return keyExists(rootOf(scope), kEntryCopyKey);
}

Error WindowsSystem::restoreEntry(Scope scope) {
    const HKEY root = rootOf(scope);
    // Checked before the entry is deleted: without a copy, going on would remove the entry with
    // nothing to put back. The copy itself stays, so a restoration cut short can be run again.
    Error error = keyExists(root, kEntryCopyKey) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    if (error == ERROR_SUCCESS) {
        error = deleteTree(root, kUninstallKey);
    }
    if (error == ERROR_SUCCESS) {
        error = copyTree(scope, kEntryCopyKey, kUninstallKey);
    }
    return changed("restore-entry", "", error);
}

Error WindowsSystem::deleteEntryCopy(Scope scope) {
    return changed("delete-entry-copy", "", deleteTree(rootOf(scope), kEntryCopyKey));
}

Error WindowsSystem::writeEntry(Scope scope, const std::vector<setup::EntryValue>& values,
                                bool whole) {
    const HKEY root = rootOf(scope);
    // Written whole, the entry loses any value missing from the list; otherwise values not named
    // in the list stay as they are.
    Error error = whole ? deleteTree(root, kUninstallKey) : ERROR_SUCCESS;
    UniqueKey key;
    if (error == ERROR_SUCCESS) {
        error = openOwnKey(scope, kUninstallKey, key);
    }
    if (error == ERROR_SUCCESS) {
        for (const setup::EntryValue& value : values) {
            // Stops at the first failure, and values set before it remain, so a failed step may
            // leave the entry partly written.
            if ((error = setValue(key.get(), value)) != ERROR_SUCCESS) {
                break;
            }
        }
    }
    return changed("write-entry", "", error);
}

Error WindowsSystem::removeEntry(Scope scope) {
    return changed("remove-entry", "", deleteTree(rootOf(scope), kUninstallKey));
}

Error WindowsSystem::removeOldEntryCopy(Scope scope) {
    return changed("remove-old-entry-copy", "", deleteTree(rootOf(scope), kOldEntryCopyKey));
}

// ---------------------------------------------------------------------------
// Other runs

bool WindowsSystem::takeLock(Scope scope) {
    // A silent run waits up to 20 seconds, any other half a second. Every outcome but "taken" then
    // gives false.
    const DWORD wait = silent_ ? kLockWaitMs : 500;
    return lockOf(scope).take(scope, wait) == Lock::Outcome::taken;
}

void WindowsSystem::releaseLocks() {
    // Held folders are let go together with both locks, so removeHeldFolder() fails after this
    // until the folder is held again.
    heldFolders_.clear();
    player_.release();
    allUsers_.release();
}

bool WindowsSystem::handOver(Scope scope, const std::string& installFolder) {
    // One copy finishes whatever this process leaves.
    if (handedOver_) {
        return true;
    }
    // With administrator rights, the copy goes where only administrators
    // may write, beside every user's lock in Program Files: in the
    // account's own temporary folder, its programs without those rights
    // could rename it and put their own in its place for rundll32 to run
    // with them.
    const std::string folder =
        hasAdministratorRights() ? setup::parentOf(utf8(lockPath(Scope::all))) : temporaryFolder();
    const std::string copy = setup::freeName(*this, folder);
    Lock& lock = lockOf(scope);
    // The lock's handle is passed on only if this process holds the lock; adoptLock() is how a run
    // takes over such a handle. A failure leaves the flag false, so a later call tries again.
    handedOver_ = plugin::handOver(plugin_, scope, wide(installFolder),
                                   lock.held() ? lock.handle() : nullptr, wide(copy));
    // The hand-over answers only yes or no, so one general error stands for every cause.
    changed("hand-over", "", handedOver_ ? ERROR_SUCCESS : ERROR_GEN_FAILURE);
    return handedOver_;
}

Error WindowsSystem::finishAtSignIn(Scope scope, const std::string& copy) {
    // Only one user's uninstall can finish this way, as it is recorded in the account's own
    // registry. For every user the step fails before anything is copied.
    Error error = scope == Scope::user ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    const std::wstring path = wide(copy);
    const std::wstring own = moduleFile(plugin_);
    if (error == ERROR_SUCCESS && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        error = copyPlugin(own, path);
    } else if (error == ERROR_SUCCESS && fileSha256(path) != fileSha256(own)) {
        // A file of that name that is not this plug-in is never run.
        error = ERROR_INVALID_DATA;
    }
    if (error == ERROR_SUCCESS) {
        wchar_t system[MAX_PATH];
        // The full path to the system folder means that rundll32 is not searched for at sign-in.
        GetSystemDirectoryW(system, MAX_PATH);
        // Gives "<system>\rundll32.exe" "<copy>",FinishUninstall /SignIn. copyRunBy() finds the
        // copy again by the quote, space and quote between the two paths.
        const std::wstring command = L"\"" + std::wstring(system) + L"\\rundll32.exe\" \"" + path +
                                     L"\",FinishUninstall /SignIn";
        const std::wstring name = kRunOncePrefix + wide(setup::nameOf(copy));
        HKEY opened = nullptr;
        error = static_cast<Error>(RegCreateKeyExW(HKEY_CURRENT_USER, kRunOnceKey, 0, nullptr, 0,
                                                   kAccess, nullptr, &opened, nullptr));
        if (error == ERROR_SUCCESS) {
            UniqueKey key(opened);
            error = static_cast<Error>(RegSetValueExW(
                opened, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))));
        }
        if (error == ERROR_SUCCESS) {
            // Flushed at once, so that the request is not lost if the power goes before Windows
            // writes the registry out by itself.
            error = static_cast<Error>(RegFlushKey(HKEY_CURRENT_USER));
        }
    }
    return changed("finish-at-sign-in", copy, error);
}

std::optional<std::string> WindowsSystem::runsAtSignIn(Scope scope) {
    if (scope != Scope::user) {
        return std::nullopt;
    }
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunOnceKey, 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    UniqueKey key(opened);
    const std::wstring prefix = kRunOncePrefix;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        // Reset for each value, because the call replaces the buffer's size with the length it
        // found.
        DWORD nameLength = 256;
        wchar_t command[1024];
        // One character is held back for the null added below: 2048 - 2 = 2046 bytes, so the
        // largest index written is 1023.
        DWORD size = sizeof command - sizeof(wchar_t);
        DWORD type = 0;
        const LSTATUS status = RegEnumValueW(opened, index, name, &nameLength, nullptr, &type,
                                             reinterpret_cast<BYTE*>(command), &size);
        if (status == ERROR_NO_MORE_ITEMS) {
            return std::nullopt;
        }
        // A value that could not be read, such as one too long for the buffers, is passed over
        // like another program's. The length leaves out the ending null, and a name shorter than
        // the prefix simply does not match.
        if (status != ERROR_SUCCESS || type != REG_SZ ||
            std::wstring_view(name, nameLength).substr(0, prefix.size()) != prefix) {
            continue;
        }
        // A stored text may lack its ending null. The size is in bytes, so 90 bytes put the null
        // at index 45.
        command[size / sizeof(wchar_t)] = L'\0';
        // A value with setup's prefix but no second quoted path does not end the search; the next
        // one is tried.
        if (auto copy = copyRunBy(command)) {
            return copy;
        }
    }
}

Error WindowsSystem::forgetSignIn(Scope scope) {
    // For every user there is nothing to forget, and a key that cannot be opened is treated the
    // same: both report success.
    Error error = ERROR_SUCCESS;
    HKEY opened = nullptr;
    if (scope == Scope::user &&
        RegOpenKeyExW(HKEY_CURRENT_USER, kRunOnceKey, 0, kAccess, &opened) == ERROR_SUCCESS) {
        UniqueKey key(opened);
        // Every value of this setup's, each named after its copy.
        std::vector<std::wstring> ours;
        const std::wstring prefix = kRunOncePrefix;
        // The names are gathered first and deleted afterwards, since deleting during the
        // enumeration would shift the indexes and skip values. The data is not asked for, so a
        // command's length does not matter here.
        for (DWORD index = 0;; ++index) {
            wchar_t name[256];
            DWORD nameLength = 256;
            if (RegEnumValueW(opened, index, name, &nameLength, nullptr, nullptr, nullptr,
                              nullptr) != ERROR_SUCCESS) {
                break;
            }
            if (std::wstring_view(name, nameLength).substr(0, prefix.size()) == prefix) {
                ours.emplace_back(name, nameLength);
            }
        }
        for (const std::wstring& name : ours) {
            const LSTATUS status = RegDeleteValueW(opened, name.c_str());
            if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
                // The remaining values are still tried after a failure, and the last failure is
                // the one reported.
                error = static_cast<Error>(status);
            }
        }
        if (error == ERROR_SUCCESS) {
            error = static_cast<Error>(RegFlushKey(HKEY_CURRENT_USER));
        }
    }
    return changed("forget-sign-in", "", error);
}

std::string WindowsSystem::temporaryFolder() {
    wchar_t local[MAX_PATH];
    // Built from the account's local application data folder, not from the TEMP variable. If
    // Windows cannot name that folder, the result is empty.
    if (FAILED(
            SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local))) {
        return {};
    }
    return setup::childOf(utf8(local), "Temp");
}

void WindowsSystem::pause(unsigned milliseconds) {
    Sleep(milliseconds);
}

} // namespace plugin
