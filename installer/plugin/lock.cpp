#include "installer/plugin/lock.hpp"

#include "installer/plugin/security.hpp"
#include "installer/plugin/system.hpp"

#include <sddl.h>
#include <shlobj.h>

namespace plugin {

using setup::Scope;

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

// Whether the open file is the scope's lock itself: a plain file with no
// other name (none at all once it is marked to go), at the lock's path once
// every link on the way is followed (a profile moved to another drive
// behind a junction, say), and not a file elsewhere that a link of the
// lock's name led to.
bool isLockFile(HANDLE file, Scope scope) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        info.nNumberOfLinks > 1) {
        return false;
    }
    const win::UniqueFileHandle folder(
        CreateFileW(lockFolder(scope).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const std::wstring held = finalPath(file);
    const std::wstring expected = folder ? finalPath(folder.get()) : L"";
    return !held.empty() && !expected.empty() &&
           samePath(utf8(held), utf8(expected + L"\\" + kLockName));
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
    // A link of the lock's name (which the account's own programs may make
    // in its %LOCALAPPDATA%) is not followed, and what was opened is
    // checked before it is marked to go as its last handle closes: a file
    // marked at its opening would go even when it is another's.
    win::UniqueFileHandle file(CreateFileW(
        path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, &attributes, OPEN_ALWAYS,
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!file || !isLockFile(file.get(), scope) ||
        !SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                    sizeof disposition)) {
        return Outcome::busy;
    }
    file_ = std::move(file);
    return Outcome::taken;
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
    if (!isLockFile(inherited, scope)) {
        return false;
    }
    file_.reset(inherited);
    return true;
}

} // namespace plugin
