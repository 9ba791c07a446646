// rand_s, from the C runtime.
#define _CRT_RAND_S

#include "installer/plugin/changes.hpp"

#include "installer/engine/paths.hpp"
#include "installer/plugin/elevation.hpp"
#include "installer/plugin/security.hpp"
#include "installer/plugin/shortcut.hpp"
#include "installer/plugin/system.hpp"

#include <sddl.h>
#include <shlobj.h>

#include <cstdlib>
#include <cwchar>

namespace plugin {

using setup::After;
using setup::Scope;
using setup::Step;

namespace {

constexpr wchar_t kSetupKey[] = L"Software\\TarselOduvan\\Setup";
constexpr wchar_t kProductKey[] = L"Software\\TarselOduvan";
constexpr wchar_t kEntryCopyKey[] = L"Software\\TarselOduvan\\Setup\\Entry";
constexpr wchar_t kJournalValue[] = L"Journal";
// The copy of the entry setup's earlier releases kept while they ran.
constexpr wchar_t kOldEntryCopyKey[] = L"Software\\TarselOduvanSetupRollback";
constexpr REGSAM kAccess = KEY_ALL_ACCESS | KEY_WOW64_64KEY;

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool gone(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

} // namespace

std::string workFolder() {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&workFolder), &self);
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size())));
    return setup::parentOf(utf8(path));
}

void removeStaleWorkFolders() {
    const std::string ownFolder = workFolder();
    const std::wstring temp = wide(setup::parentOf(ownFolder));
    const std::wstring own = wide(ownFolder);
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((temp + L"\\ns*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring folder = temp + L"\\" + found.cFileName;
        // A plug-in another run has loaded cannot be deleted: that run is
        // alive, and its folder (the wizard's pictures, say) stays whole.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
            samePath(utf8(folder), utf8(own)) ||
            !DeleteFileW((folder + L"\\TarselSetup.dll").c_str())) {
            continue;
        }
        // Flat, as NSIS makes it: only its files go, then the folder,
        // which stays when anything else is in it.
        WIN32_FIND_DATAW inside;
        const HANDLE files = FindFirstFileW((folder + L"\\*").c_str(), &inside);
        if (files != INVALID_HANDLE_VALUE) {
            do {
                if ((inside.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                    DeleteFileW((folder + L"\\" + inside.cFileName).c_str());
                }
            } while (FindNextFileW(files, &inside));
            FindClose(files);
        }
        RemoveDirectoryW(folder.c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

namespace {

bool gUninstallerEnded = false;

} // namespace

void uninstallerHasEnded() {
    gUninstallerEnded = true;
}

// As short as the names setup installs: the folder may be as long as Windows
// allows a path to a file there to be. Random, so that a name another run
// queued for deletion at the next restart is not used again meanwhile.
std::string freeName(const std::string& folder, const wchar_t* extension) {
    for (;;) {
        unsigned int random = 0;
        rand_s(&random);
        wchar_t name[16];
        swprintf(name, 16, L"tar%06x%ls", random & 0xffffffu, extension);
        const std::string path = setup::childOf(folder, utf8(name));
        if (GetFileAttributesW(wide(path).c_str()) == INVALID_FILE_ATTRIBUTES) {
            return path;
        }
    }
}

namespace {

// Whether two paths name one file (a second name of it).
bool sameFile(const std::wstring& a, const std::wstring& b) {
    const auto identify = [](const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
        win::UniqueFileHandle file(
            CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, 0, nullptr));
        return file && GetFileInformationByHandle(file.get(), &info);
    };
    BY_HANDLE_FILE_INFORMATION first;
    BY_HANDLE_FILE_INFORMATION second;
    return identify(a, first) && identify(b, second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

DWORD flushFile(const std::wstring& path) {
    win::UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file || !FlushFileBuffers(file.get())) {
        return GetLastError();
    }
    return ERROR_SUCCESS;
}

// Keeps the old file's bytes under `backup`: a second name for the same
// file, or, where the file system has none (FAT), a copy made whole on
// disk.
DWORD keepOldFile(const std::wstring& path, const std::wstring& backup) {
    if (CreateHardLinkW(backup.c_str(), path.c_str(), nullptr)) {
        return ERROR_SUCCESS;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED) {
        return error;
    }
    if (!CopyFileW(path.c_str(), backup.c_str(), TRUE)) {
        return GetLastError();
    }
    return flushFile(backup);
}

// Makes the new, empty file a step fills: for every user's install, owned
// by Administrators, whoever runs setup (SYSTEM, for a deployment tool),
// its rights those its folder passes on.
DWORD makeOwnFile(const std::wstring& path, Scope scope) {
    LocalMemory descriptor;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    if (scope == Scope::all) {
        if (const DWORD error = administratorsOwn(descriptor)) {
            return error;
        }
        attributes.lpSecurityDescriptor = descriptor.get();
    }
    win::UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    return file ? ERROR_SUCCESS : GetLastError();
}

DWORD deleteFile(const std::wstring& path) {
    if (deletionRefused(path)) {
        return GetLastError();
    }
    // Setup's own files go whatever their attributes say.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileW(path.c_str()) || gone(GetLastError())) {
        return ERROR_SUCCESS;
    }
    return GetLastError();
}

DWORD moveFile(const std::wstring& from, const std::wstring& to, DWORD flags) {
    return MoveFileExW(from.c_str(), to.c_str(), flags | MOVEFILE_WRITE_THROUGH) ? ERROR_SUCCESS
                                                                                 : GetLastError();
}

// Deletes a key with its values and every key below it; a key that is not
// there is no failure.
DWORD deleteTree(HKEY root, const wchar_t* key) {
    const LSTATUS tree = RegDeleteTreeW(root, key);
    if (tree != ERROR_SUCCESS && tree != ERROR_FILE_NOT_FOUND) {
        return static_cast<DWORD>(tree);
    }
    const LSTATUS last = RegDeleteKeyExW(root, key, KEY_WOW64_64KEY, 0);
    return last == ERROR_SUCCESS || last == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS
                                                                 : static_cast<DWORD>(last);
}

DWORD flushRoot(HKEY root) {
    return static_cast<DWORD>(RegFlushKey(root));
}

// Copies the tree of `from` to a new `to`, which must not be there.
DWORD copyTree(HKEY root, const wchar_t* from, const wchar_t* to) {
    HKEY source = nullptr;
    if (const LSTATUS status = RegOpenKeyExW(root, from, 0, KEY_READ | KEY_WOW64_64KEY, &source)) {
        return static_cast<DWORD>(status);
    }
    UniqueKey sourceOwner(source);
    HKEY target = nullptr;
    if (const LSTATUS status =
            RegCreateKeyExW(root, to, 0, nullptr, 0, kAccess, nullptr, &target, nullptr)) {
        return static_cast<DWORD>(status);
    }
    UniqueKey targetOwner(target);
    return static_cast<DWORD>(RegCopyTreeW(source, nullptr, target));
}

bool keyExists(HKEY root, const wchar_t* key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(opened);
    return true;
}

DWORD writeEntryValues(Scope scope, const std::vector<setup::EntryValue>& values, bool whole) {
    const HKEY root = rootOf(scope);
    if (whole) {
        if (const DWORD error = deleteTree(root, kUninstallKey)) {
            return error;
        }
    }
    HKEY opened = nullptr;
    if (const LSTATUS status = RegCreateKeyExW(root, kUninstallKey, 0, nullptr, 0, kAccess, nullptr,
                                               &opened, nullptr)) {
        return static_cast<DWORD>(status);
    }
    UniqueKey key(opened);
    for (const setup::EntryValue& value : values) {
        const std::wstring name = wide(value.name);
        LSTATUS status = ERROR_SUCCESS;
        switch (value.type) {
        case setup::EntryValue::Type::text: {
            const std::wstring text = wide(value.text);
            status = RegSetValueExW(opened, name.c_str(), 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(text.c_str()),
                                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
            break;
        }
        case setup::EntryValue::Type::number: {
            const DWORD number = value.number;
            status = RegSetValueExW(opened, name.c_str(), 0, REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&number), sizeof number);
            break;
        }
        case setup::EntryValue::Type::bytes:
            status = RegSetValueExW(opened, name.c_str(), 0, REG_BINARY,
                                    reinterpret_cast<const BYTE*>(value.text.data()),
                                    static_cast<DWORD>(value.text.size()));
            break;
        case setup::EntryValue::Type::remove:
            status = RegDeleteValueW(opened, name.c_str());
            if (status == ERROR_FILE_NOT_FOUND) {
                status = ERROR_SUCCESS;
            }
            break;
        }
        if (status != ERROR_SUCCESS) {
            return static_cast<DWORD>(status);
        }
    }
    return flushRoot(root);
}

// Puts the entry back as the copy holds it, or removes it when there was
// none.
DWORD restoreEntry(Scope scope, bool existed) {
    const HKEY root = rootOf(scope);
    if (existed && !keyExists(root, kEntryCopyKey)) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (const DWORD error = deleteTree(root, kUninstallKey)) {
        return error;
    }
    if (existed) {
        if (const DWORD error = copyTree(root, kEntryCopyKey, kUninstallKey)) {
            return error;
        }
    }
    return flushRoot(root);
}

// Whether the journal says there was an entry before the run.
bool entryExisted(const setup::Journal& journal) {
    for (const Step& step : journal.steps) {
        if (step.kind == Step::Kind::keepEntry) {
            return step.existed;
        }
    }
    return true;
}

// Deletes a file that cannot go yet when Windows next starts, where this
// account may ask for that (an administrator).
// Whether it was queued: only administrators may ask.
bool deleteAtRestart(const std::wstring& path, bool administrator) {
    return administrator && MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// Removes the shortcut when it opens `program`.
void deleteShortcutTo(const std::string& shortcut, const std::string& program) {
    const std::string target = shortcutTarget(wide(shortcut));
    if (!target.empty() && samePath(target, program)) {
        deleteFile(wide(shortcut));
    }
}

// What a step or what is left is, for the stop test's account of its points.
std::string stepName(const Step& step) {
    std::string name(setup::kindName(step.kind));
    if (!step.path.empty()) {
        name += " " + std::string(setup::nameOf(step.path));
    }
    return name;
}

std::string afterName(const After& item) {
    return std::string(setup::kindName(item.kind));
}

} // namespace

// ---------------------------------------------------------------------------
// The journal

std::optional<std::string> JournalStore::read(DWORD& error) const {
    error = ERROR_SUCCESS;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(rootOf(scope_), kSetupKey, 0, KEY_READ | KEY_WOW64_64KEY, &opened) !=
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
        error = status != ERROR_SUCCESS ? static_cast<DWORD>(status) : ERROR_INVALID_DATA;
        return std::string();
    }
    text.resize(size);
    return text;
}

DWORD JournalStore::write(const setup::Journal& journal) const {
    const HKEY root = rootOf(scope_);
    HKEY opened = nullptr;
    if (const LSTATUS status =
            RegCreateKeyExW(root, kSetupKey, 0, nullptr, 0, kAccess, nullptr, &opened, nullptr)) {
        return static_cast<DWORD>(status);
    }
    UniqueKey key(opened);
    const std::string text = setup::writeJournal(journal);
    if (const LSTATUS status = RegSetValueExW(opened, kJournalValue, 0, REG_BINARY,
                                              reinterpret_cast<const BYTE*>(text.data()),
                                              static_cast<DWORD>(text.size()))) {
        return static_cast<DWORD>(status);
    }
    const DWORD flushed = static_cast<DWORD>(RegFlushKey(opened));
    faultPoint(journal.committed ? "journal: committed" : "journal: step begun");
    return flushed;
}

DWORD JournalStore::remove() const {
    const HKEY root = rootOf(scope_);
    const DWORD error = deleteTree(root, kSetupKey);
    // The product's key goes too, once nothing else is in it.
    RegDeleteKeyExW(root, kProductKey, KEY_WOW64_64KEY, 0);
    flushRoot(root);
    faultPoint("journal removed");
    return error;
}

bool hasJournal(Scope scope) {
    DWORD error = ERROR_SUCCESS;
    return JournalStore(scope).read(error).has_value();
}

FoundJournal findJournal(Scope scope, const setup::Machine& machine) {
    using State = FoundJournal::State;
    FoundJournal found;
    DWORD error = ERROR_SUCCESS;
    const auto text = JournalStore(scope).read(error);
    if (!text) {
        return found;
    }
    const auto journal = error == ERROR_SUCCESS ? setup::readJournal(*text) : std::nullopt;
    if (!journal) {
        found.state = State::unreadable;
        return found;
    }
    if (auto stray = setup::strayRecord(*journal, scope, samePath)) {
        found.state = State::refused;
        found.why = std::move(*stray);
        return found;
    }
    std::vector<setup::FolderOwner> owners;
    if (machine.elevated && !machine.system && scope == Scope::user) {
        for (const std::string& folder : setup::foldersChangedBy(*journal)) {
            owners.push_back({folder, ownerOfNearest(folder)});
        }
    }
    if (auto beyond = setup::journalBeyondAccount(machine, scope, owners)) {
        found.state = State::refused;
        found.why = std::move(*beyond);
        return found;
    }
    found.state = State::usable;
    found.journal = *journal;
    return found;
}

// ---------------------------------------------------------------------------
// The lock

namespace {

constexpr wchar_t kLockName[] = L"Tarsel Oduvan setup.lock";

std::wstring lockFolder(Scope scope) {
    wchar_t folder[MAX_PATH];
    const int which = scope == Scope::all ? CSIDL_PROGRAM_FILES : CSIDL_LOCAL_APPDATA;
    if (FAILED(SHGetFolderPathW(nullptr, which, nullptr, SHGFP_TYPE_CURRENT, folder))) {
        return {};
    }
    return folder;
}

// The path Windows gives an open file or folder, every link on the way
// followed, without its \\?\ prefix; empty when it cannot tell.
std::wstring finalPath(HANDLE handle) {
    wchar_t path[MAX_PATH * 2];
    const DWORD length =
        GetFinalPathNameByHandleW(handle, path, MAX_PATH * 2, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= MAX_PATH * 2) {
        return {};
    }
    std::wstring resolved(path, length);
    if (resolved.starts_with(L"\\\\?\\")) {
        resolved.erase(0, 4);
    }
    return resolved;
}

} // namespace

std::wstring lockPath(Scope scope) {
    const std::wstring folder = lockFolder(scope);
    return folder.empty() ? folder : folder + L"\\" + kLockName;
}

Lock::Outcome Lock::tryTake(Scope scope) {
    if (file_) {
        return Outcome::taken;
    }
    // Only the scope's trusted accounts may open it at all: nobody else can
    // hold it open against a run.
    const auto account = runningAccount().value_or("BA");
    const std::wstring rights = scope == Scope::all ? L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)"
                                                    : L"O:" + wide(account) +
                                                          L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;" +
                                                          wide(account) + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ConvertStringSecurityDescriptorToSecurityDescriptorW(rights.c_str(), SDDL_REVISION_1,
                                                         &descriptor, nullptr);
    LocalMemory keep(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const std::wstring path = lockPath(scope);
    file_.reset(CreateFileW(
        path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, &attributes, OPEN_ALWAYS,
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return file_ ? Outcome::taken : Outcome::busy;
}

Lock::Outcome Lock::take(Scope scope, DWORD waitMs) {
    for (DWORD waited = 0;; waited += 250) {
        if (tryTake(scope) == Outcome::taken) {
            return Outcome::taken;
        }
        if (waited >= waitMs) {
            return Outcome::busy;
        }
        Sleep(250);
    }
}

bool Lock::adopt(Scope scope, HANDLE inherited) {
    // The handle's path has every link followed (a profile moved to another
    // drive behind a junction, say), so the lock's folder is followed too.
    const win::UniqueFileHandle folder(
        CreateFileW(lockFolder(scope).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const std::wstring held = finalPath(inherited);
    const std::wstring expected = folder ? finalPath(folder.get()) : L"";
    if (held.empty() || expected.empty() ||
        !samePath(utf8(held), utf8(expected + L"\\" + kLockName))) {
        return false;
    }
    file_.reset(inherited);
    return true;
}

// ---------------------------------------------------------------------------
// The steps

Changes::Changes(setup::Journal journal, bool administrator)
    : journal_(std::move(journal)), store_(journal_.scope), administrator_(administrator) {}

DWORD Changes::write() {
    return store_.write(journal_);
}

DWORD Changes::begin() {
    return write();
}

bool Changes::apply(Step step, setup::Failure& failure,
                    const std::vector<setup::EntryValue>& entry) {
    // The names the step makes are chosen before the journal is written: so
    // that a later run can undo the step from the journal alone, whatever
    // instant the run stopped at.
    const std::wstring path = wide(step.path);
    switch (step.kind) {
    case Step::Kind::stage:
    case Step::Kind::writeShortcut:
        step.temporary = freeName(setup::parentOf(step.path));
        if (step.kind == Step::Kind::writeShortcut && exists(path)) {
            step.backup = freeName(setup::parentOf(step.path));
        }
        break;
    case Step::Kind::place:
        // The file staged for this path.
        for (const Step& staged : journal_.steps) {
            if (staged.kind == Step::Kind::stage && staged.path == step.path) {
                step.temporary = staged.temporary;
            }
        }
        if (exists(path)) {
            step.backup = freeName(setup::parentOf(step.path));
        }
        break;
    case Step::Kind::remove:
        step.temporary = freeName(setup::parentOf(step.path));
        break;
    case Step::Kind::writeEntry:
    case Step::Kind::removeEntry:
        step.existed = entryExisted(journal_);
        break;
    default:
        break;
    }
    journal_.steps.push_back(step);
    if (const DWORD error = write()) {
        failure.error = error;
        journal_.steps.pop_back();
        return false;
    }
    DWORD error = ERROR_SUCCESS;
    const std::wstring temporary = wide(step.temporary);
    const std::wstring backup = wide(step.backup);
    const HKEY root = rootOf(step.scope);
    switch (step.kind) {
    case Step::Kind::makeFolder:
        error = makeProtectedFolder(path, step.scope);
        if (error != ERROR_SUCCESS && error != ERROR_ALREADY_EXISTS && step.scope == Scope::user) {
            // A player's install on a drive that cannot keep rights (a
            // network share) gets its folders as the drive makes them.
            error = CreateDirectoryW(path.c_str(), nullptr) ? ERROR_SUCCESS : GetLastError();
        }
        if (error == ERROR_ALREADY_EXISTS) {
            const DWORD attributes = GetFileAttributesW(path.c_str());
            failure.folderThere = attributes != INVALID_FILE_ATTRIBUTES &&
                                  (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            // It was not this run's to make: nothing to undo.
            journal_.steps.pop_back();
            write();
        }
        break;
    case Step::Kind::keepEntry:
        error = deleteTree(root, kEntryCopyKey);
        if (error == ERROR_SUCCESS && step.existed) {
            error = copyTree(root, kUninstallKey, kEntryCopyKey);
        }
        if (error == ERROR_SUCCESS) {
            error = flushRoot(root);
        }
        break;
    case Step::Kind::stage:
        error = makeOwnFile(temporary, step.scope);
        break;
    case Step::Kind::writeShortcut:
        error = makeOwnFile(temporary, step.scope);
        if (error == ERROR_SUCCESS) {
            error = writeShortcutFile(temporary, wide(step.target));
        }
        if (error == ERROR_SUCCESS) {
            error = flushFile(temporary);
        }
        if (error == ERROR_SUCCESS && !step.backup.empty()) {
            error = keepOldFile(path, backup);
        }
        if (error == ERROR_SUCCESS) {
            error = moveFile(temporary, path, MOVEFILE_REPLACE_EXISTING);
        }
        break;
    case Step::Kind::place:
        if (!step.backup.empty()) {
            error = keepOldFile(path, backup);
        }
        if (error == ERROR_SUCCESS) {
            if (!step.backup.empty()) {
                faultPoint("old file kept under a second name");
            }
            error = moveFile(temporary, path, step.backup.empty() ? 0 : MOVEFILE_REPLACE_EXISTING);
            if (error == ERROR_SUCCESS) {
                placed(path, backup);
            }
        }
        break;
    case Step::Kind::remove:
        error = moveFile(path, temporary, 0);
        break;
    case Step::Kind::writeEntry:
        error = writeEntryValues(step.scope, entry, step.whole);
        break;
    case Step::Kind::removeEntry:
        error = deleteTree(root, kUninstallKey);
        if (error == ERROR_SUCCESS) {
            error = flushRoot(root);
        }
        break;
    }
    faultPoint(stepName(step));
    failure.error = error;
    return error == ERROR_SUCCESS;
}

bool Changes::undo(const Step& step) {
    const std::wstring path = wide(step.path);
    const std::wstring temporary = wide(step.temporary);
    const std::wstring backup = wide(step.backup);
    switch (step.kind) {
    case Step::Kind::makeFolder:
        // Only while it is empty: anything in it is not this run's.
        return RemoveDirectoryW(path.c_str()) || gone(GetLastError());
    case Step::Kind::keepEntry:
        return deleteTree(rootOf(step.scope), kEntryCopyKey) == ERROR_SUCCESS;
    case Step::Kind::stage:
        return deleteFile(temporary) == ERROR_SUCCESS;
    case Step::Kind::place:
    case Step::Kind::writeShortcut:
        if (!step.temporary.empty() && exists(temporary)) {
            // The new file never took its name, which still holds the old
            // file, if any: what was made for the change goes.
            if (deleteFile(temporary) != ERROR_SUCCESS) {
                return false;
            }
            if (!step.backup.empty()) {
                dropSecondName(step.backup, step.scope);
            }
            return true;
        }
        if (step.backup.empty()) {
            // The new file took a name that was free: it goes.
            return deleteFile(path) == ERROR_SUCCESS;
        }
        if (!exists(backup)) {
            // Stopped before the old file had its second name, so before
            // the new one took its name.
            return true;
        }
        if (exists(path) && sameFile(path, backup)) {
            // The old file still has its name: its second name goes.
            dropSecondName(step.backup, step.scope);
            return true;
        }
        // The old file takes its name back, over the new one, in one
        // rename: the name always holds one of them whole.
        return moveFile(backup, path, MOVEFILE_REPLACE_EXISTING) == ERROR_SUCCESS;
    case Step::Kind::remove:
        if (!exists(temporary)) {
            return true;
        }
        return moveFile(temporary, path, 0) == ERROR_SUCCESS;
    case Step::Kind::writeEntry:
    case Step::Kind::removeEntry:
        return restoreEntry(step.scope, step.existed) == ERROR_SUCCESS;
    }
    return true;
}

void Changes::dropSecondName(const std::string& backup, Scope scope) {
    if (deleteFile(wide(backup)) != ERROR_SUCCESS) {
        journal_.after.push_back({After::Kind::deleteFile, backup, scope, 0});
    }
}

std::vector<Step> Changes::undoAll() {
    std::vector<Step> notUndone;
    const setup::Recovery recovery = setup::recoveryOf(journal_);
    // Once the steps are undone, the journal holds what was left before.
    for (const Step& step : recovery.undo) {
        if (!undo(step)) {
            notUndone.insert(notUndone.begin(), step);
        }
        faultPoint("undone: " + stepName(step));
    }
    // What is not undone stays in the journal, for the next run to try.
    journal_.steps = notUndone;
    if (journal_.steps.empty() && journal_.after.empty()) {
        store_.remove();
    } else {
        write();
    }
    return notUndone;
}

DWORD Changes::commit(std::vector<After> runAfter) {
    journal_ = setup::committedJournal(std::move(journal_), std::move(runAfter), samePath);
    return write();
}

bool Changes::doAfter(After& item) {
    const std::wstring path = wide(item.path);
    switch (item.kind) {
    case After::Kind::deleteFile:
        if (deleteFile(path) == ERROR_SUCCESS) {
            return true;
        }
        // Asked once: each ask adds the file to Windows' list again.
        if (item.count == 0 && deleteAtRestart(path, administrator_)) {
            item.count = 1;
        }
        return false;
    case After::Kind::deleteEntryCopy:
        return deleteTree(rootOf(item.scope), kEntryCopyKey) == ERROR_SUCCESS;
    case After::Kind::deleteUninstaller: {
        if (samePath(item.path, utf8(ownProgram()))) {
            // This process runs from it: a copy of it deletes it once it
            // has ended.
            return false;
        }
        // The program that started this copy of the uninstaller may still
        // be ending.
        const int attempts = gUninstallerEnded ? 1 : 100;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            if (deleteFile(path) == ERROR_SUCCESS) {
                return true;
            }
            if (attempt + 1 < attempts) {
                Sleep(100);
            }
        }
        // Another program holds it open: it goes later, under a name of its
        // own, so that an install made there meanwhile keeps its own
        // Uninstall.exe.
        const std::string aside = freeName(setup::parentOf(item.path));
        if (moveFile(path, wide(aside), 0) == ERROR_SUCCESS) {
            item = {After::Kind::deleteFile, aside, item.scope,
                    deleteAtRestart(wide(aside), administrator_) ? 1u : 0u};
        }
        return false;
    }
    case After::Kind::removeFolders: {
        std::string folder = item.path;
        for (std::uint32_t left = item.count; left > 0 && !folder.empty(); --left) {
            if (!RemoveDirectoryW(wide(folder).c_str()) && !gone(GetLastError())) {
                break;
            }
            folder = setup::parentOf(folder);
        }
        return true;
    }
    case After::Kind::removeDeadEntry: {
        const setup::Entry entry = readEntry(item.scope);
        if (entry.dead() && samePath(setup::childOf(entry.folder, setup::kGame), item.path)) {
            deleteShortcutTo(setup::childOf(startMenuFolder(item.scope), setup::kShortcutName),
                             item.path);
            deleteShortcutTo(setup::childOf(desktopFolder(item.scope), setup::kShortcutName),
                             item.path);
            deleteTree(rootOf(item.scope), kUninstallKey);
        }
        return true;
    }
    case After::Kind::removeOldEntryCopy:
        deleteTree(rootOf(item.scope), kOldEntryCopyKey);
        return true;
    }
    return true;
}

bool Changes::finish() {
    std::vector<After> left;
    bool waitsForThisProcess = false;
    for (After item : journal_.after) {
        if (waitsForThisProcess || setup::mustWait(item, left, samePath)) {
            left.push_back(item);
            continue;
        }
        const bool isOwnFile =
            item.kind == After::Kind::deleteUninstaller && samePath(item.path, utf8(ownProgram()));
        if (!doAfter(item)) {
            left.push_back(item);
            // What comes after this process's own file waits with it.
            waitsForThisProcess = waitsForThisProcess || isOwnFile;
        }
        faultPoint("after: " + afterName(item));
    }
    journal_.after = left;
    if (left.empty()) {
        store_.remove();
        return false;
    }
    write();
    return true;
}

std::vector<Step> recover(Scope scope, const setup::Machine& machine, FoundJournal& found) {
    found = findJournal(scope, machine);
    if (found.state != FoundJournal::State::usable) {
        return {};
    }
    Changes changes(found.journal, machine.administrator);
    std::vector<Step> notUndone = changes.undoAll();
    if (notUndone.empty()) {
        changes.finish();
    }
    return notUndone;
}

DWORD sealStaged(const std::wstring& path, const std::string& sha256) {
    if (const DWORD error = flushFile(path)) {
        return error;
    }
    if (!sha256.empty() && fileSha256(path) != sha256) {
        return ERROR_INVALID_DATA;
    }
    return ERROR_SUCCESS;
}

} // namespace plugin
