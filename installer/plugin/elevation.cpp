#include "installer/plugin/elevation.hpp"

#include "installer/engine/paths.hpp"
#include "installer/plugin/security.hpp"
#include "installer/plugin/system.hpp"
#include "win/handle.hpp"

#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <vector>

namespace plugin {

// The buffer holds the longest path Windows allows; a failed call gives length 0 and so an empty
// string.
std::wstring ownProgram() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return path;
}

std::wstring moduleFile(HMODULE module) {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return path;
}

std::optional<DWORD> runElevated(HWND window, const std::wstring& program,
                                 const std::wstring& arguments) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // Without this flag hProcess stays null, and there would be nothing to wait for.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = window;
    info.lpVerb = L"runas";
    info.lpFile = program.c_str();
    info.lpParameters = arguments.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info) || info.hProcess == nullptr) {
        return std::nullopt;
    }
    win::UniqueHandle process(info.hProcess);
    WaitForSingleObject(process.get(), INFINITE);
    DWORD status = 0;
    if (!GetExitCodeProcess(process.get(), &status)) {
        return std::nullopt;
    }
    return status;
}

namespace {

// The rights of a copy of the plug-in that rundll32 runs: for the
// scope's trusted accounts alone, so that no other program of another
// account may change it before it runs.
bool pluginRights(setup::Scope scope, LocalMemory& descriptor) {
    const auto account = runningAccount();
    if (!account) {
        return false;
    }
    const std::wstring rights = scope == setup::Scope::all
                                    ? L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)"
                                    : L"O:" + wide(*account) +
                                          L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;" + wide(*account) +
                                          L")";
    PSECURITY_DESCRIPTOR made = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(rights.c_str(), SDDL_REVISION_1,
                                                              &made, nullptr)) {
        return false;
    }
    descriptor.reset(made);
    return true;
}

// Writes a copy of `from` as the new file `to`, with `rights`, through one
// handle from its making: nothing else writes it meanwhile.
DWORD copyAs(const std::wstring& from, const std::wstring& to, PSECURITY_DESCRIPTOR rights) {
    const auto bytes = readWholeFile(from, 64 * 1024 * 1024);
    if (!bytes) {
        return ERROR_READ_FAULT;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, rights, FALSE};
    win::UniqueFileHandle file(
        CreateFileW(to.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW, 0, nullptr));
    if (!file) {
        return GetLastError();
    }
    DWORD written = 0;
    const bool whole = WriteFile(file.get(), bytes->data(), static_cast<DWORD>(bytes->size()),
                                 &written, nullptr) &&
                       written == bytes->size() && FlushFileBuffers(file.get());
    const DWORD error = whole ? ERROR_SUCCESS : GetLastError();
    if (!whole) {
        file.reset();
        DeleteFileW(to.c_str());
    }
    return error == ERROR_SUCCESS && !whole ? ERROR_WRITE_FAULT : error;
}

} // namespace

DWORD copyPlugin(const std::wstring& from, const std::wstring& to) {
    LocalMemory descriptor;
    if (!pluginRights(setup::Scope::user, descriptor)) {
        return ERROR_INVALID_SECURITY_DESCR;
    }
    return copyAs(from, to, descriptor.get());
}

bool handOver(HMODULE plugin, setup::Scope scope, const std::wstring& installFolder, HANDLE lock,
              const std::wstring& copy) {
    wchar_t system[MAX_PATH];
    LocalMemory descriptor;
    if (GetSystemDirectoryW(system, MAX_PATH) == 0 || !pluginRights(scope, descriptor)) {
        return false;
    }
    if (copyAs(moduleFile(plugin), copy, descriptor.get()) != ERROR_SUCCESS) {
        return false;
    }
    // The copy goes as soon as the last handle to it closes: the one
    // rundll32 inherits, which closes as it ends. Until then nobody may
    // open it for writing.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    win::UniqueFileHandle self(CreateFileW(copy.c_str(), DELETE,
                                           FILE_SHARE_READ | FILE_SHARE_DELETE, &inherited,
                                           OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!self) {
        DeleteFileW(copy.c_str());
        return false;
    }
    HANDLE thisRun = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &thisRun,
                         SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0)) {
        return false;
    }
    win::UniqueHandle parent(thisRun);
    // Only these handles pass to it: its own file, this run, and the lock
    // when this run holds it.
    std::vector<HANDLE> handles = {self.get(), parent.get()};
    if (lock != nullptr) {
        SetHandleInformation(lock, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        handles.push_back(lock);
    }
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> buffer(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
        return false;
    }
    const bool listed =
        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                  handles.size() * sizeof(HANDLE), nullptr, nullptr);
    const std::wstring rundll32 = std::wstring(system) + L"\\rundll32.exe";
    std::wstring commandLine = L"rundll32.exe \"" + copy + L"\",FinishUninstall /Finish=" +
                               wide(setup::scopeName(scope)) + L" /Parent=" +
                               std::to_wstring(reinterpret_cast<std::uintptr_t>(parent.get()));
    if (lock != nullptr) {
        commandLine += L" /Lock=" + std::to_wstring(reinterpret_cast<std::uintptr_t>(lock));
    }
    commandLine += L" _?=" + installFolder;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION process{};
    const bool started =
        listed && CreateProcessW(rundll32.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                 EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr, nullptr,
                                 &startup.StartupInfo, &process);
    DeleteProcThreadAttributeList(attributes);
    if (lock != nullptr) {
        SetHandleInformation(lock, HANDLE_FLAG_INHERIT, 0);
    }
    if (!started) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

} // namespace plugin
