// Reports what the setup program left on a Windows machine, as the system
// itself reads it, one fact a line in UTF-8:
//
//   installed_app <uninstall key> [shortcut.lnk...]
//
//   value <name> <text or decimal number>   each value of the key under HKCU
//                                           (or no-key)
//   machine-value <name> <text or number>   and under HKLM (or no-machine-key)
//   shortcut <path>                         then, for each shortcut that opens:
//   target <path>, working-folder <path>, arguments <text>,
//   icon <path>,<index>
//   missing <path>                          for a shortcut that does not
//
// and the special folders the setup writes to (folder <name> <path>), so
// that a test can tell where they are for the user the prefix was made for.
//
//   installed_app --open <shortcut.lnk> [NAME=value...]
//
// starts a shortcut's target as the shell does: in the shortcut's working
// folder, with its arguments, and with the environment variables given
// set, as another Windows user's session would have them. (Wine's shell
// starts the link's ANSI copy of the path instead, which fails for a user
// whose name has letters outside the code page; Windows starts the target
// the link names.)
//
//   installed_app --make-shortcut <shortcut.lnk> <target> [arguments [working folder [icon]]]
//
// makes a shortcut of the player's own: to something else, or to the game
// with an address of their choosing.
//
//   installed_app --hold <file> <ready file> [read|read-write|none]
//
// holds the file open, letting others read it but not write to or delete
// it, as Windows holds the file of a running program (or, as the last word
// says, letting them write to it too, as an indexer or a scanner may, or
// nothing at all); writes the ready file once it does, and ends when the
// ready file is deleted (or after two minutes).
//
//   installed_app --hold-setup-lock <all|user> <ready file>
//
// takes the lock that lets one run of setup or of its uninstaller at a time
// change that scope's install, and holds it in the same way.
//
//   installed_app --hold-semaphore <name> <ready file>
//
// makes the named semaphore first, as any program of any account may, and
// holds it in the same way (setup's earlier releases took their turn by one,
// Global\TarselOduvanSetup).
//
//   installed_app --run <command line>
//
// runs a command line exactly as written, as Windows runs the uninstall
// entry's UninstallString or QuietUninstallString, and waits for it.
//
// --open and --run end with the started program's exit status, 101 when it
// could not be started, or 102 when it did not end within two minutes (it
// is then stopped).

#include "tools/wine/windows_io.hpp"

#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

void line(const std::string& text) {
    const std::string out = text + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
}

// The key's values under `root`, each on a line that begins with `label`.
void reportValues(HKEY root, const std::wstring& key, const std::string& label,
                  const std::string& missing) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS) {
        line(missing);
        return;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256, type = 0;
        BYTE data[8192];
        DWORD size = sizeof data - sizeof(wchar_t);
        if (RegEnumValueW(opened, index, name, &nameLength, nullptr, &type, data, &size) !=
            ERROR_SUCCESS) {
            break;
        }
        std::string value;
        if (type == REG_DWORD) {
            DWORD number = 0;
            std::memcpy(&number, data, sizeof number);
            value = std::to_string(number);
        } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
            const auto* text = reinterpret_cast<const wchar_t*>(data);
            value = helper::utf8(text, wcsnlen(text, size / sizeof(wchar_t)));
        } else {
            value = "(type " + std::to_string(type) + ")";
        }
        line(label + " " + helper::utf8(name, nameLength) + " " + value);
    }
    RegCloseKey(opened);
}

struct Shortcut {
    std::wstring target, workingFolder, arguments, icon;
    int iconIndex = 0;
};

std::optional<Shortcut> readShortcut(const std::wstring& path) {
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    std::optional<Shortcut> shortcut;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
        wchar_t text[MAX_PATH * 4];
        shortcut.emplace();
        // The target from the link's item list, which is what the shell
        // starts; Wine's GetPath answers from the ANSI copy of the path.
        PIDLIST_ABSOLUTE items = nullptr;
        if (SUCCEEDED(link->GetIDList(&items)) && SHGetPathFromIDListW(items, text))
            shortcut->target = text;
        CoTaskMemFree(items);
        if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH * 4)))
            shortcut->workingFolder = text;
        if (SUCCEEDED(link->GetArguments(text, MAX_PATH * 4)))
            shortcut->arguments = text;
        if (SUCCEEDED(link->GetIconLocation(text, MAX_PATH * 4, &shortcut->iconIndex)))
            shortcut->icon = text;
    }
    if (file != nullptr)
        file->Release();
    if (link != nullptr)
        link->Release();
    return shortcut;
}

void reportShortcut(const std::wstring& path) {
    const auto shortcut = readShortcut(path);
    if (!shortcut) {
        line("missing " + helper::utf8(path.c_str()));
        return;
    }
    line("shortcut " + helper::utf8(path.c_str()));
    line("target " + helper::utf8(shortcut->target.c_str()));
    line("working-folder " + helper::utf8(shortcut->workingFolder.c_str()));
    line("arguments " + helper::utf8(shortcut->arguments.c_str()));
    line("icon " + helper::utf8(shortcut->icon.c_str()) + "," +
         std::to_string(shortcut->iconIndex));
}

// This process's environment with the NAME=value settings given in place of
// the variables of those names, as a block for CreateProcessW.
std::wstring environmentWith(const std::vector<std::wstring>& settings) {
    auto nameOf = [](const std::wstring& entry) { return entry.substr(0, entry.find(L'=', 1)); };
    std::wstring block;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
        bool replaced = false;
        for (const std::wstring& setting : settings)
            replaced = replaced || _wcsicmp(nameOf(entry).c_str(), nameOf(setting).c_str()) == 0;
        if (!replaced)
            block.append(entry).push_back(L'\0');
    }
    FreeEnvironmentStringsW(strings);
    for (const std::wstring& setting : settings)
        block.append(setting).push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

constexpr DWORD kPatienceMs = 120000;

// Runs the command line (in `folder`, when given, and with `environment`,
// when given) and waits for it, two minutes at most.
int runAndWait(const wchar_t* program, std::wstring commandLine, const std::wstring& folder,
               std::wstring environment = {}) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!helper::createProcess(program, commandLine, FALSE, CREATE_UNICODE_ENVIRONMENT,
                               environment.empty() ? nullptr : environment.data(),
                               folder.empty() ? nullptr : folder.c_str(), startup, process,
                               stdout)) {
        std::fprintf(stderr, "installed_app: could not start the program: error %lu\n",
                     GetLastError());
        return 101;
    }
    if (WaitForSingleObject(process.hProcess, kPatienceMs) != WAIT_OBJECT_0) {
        std::fputs("installed_app: the program did not end within two minutes; stopped it\n",
                   stderr);
        TerminateProcess(process.hProcess, 102);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return 102;
    }
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

int openShortcut(const std::wstring& path, const std::vector<std::wstring>& settings) {
    const auto shortcut = readShortcut(path);
    if (!shortcut || shortcut->target.empty()) {
        return 101;
    }
    std::wstring commandLine = L"\"" + shortcut->target + L"\"";
    if (!shortcut->arguments.empty()) {
        commandLine += L" " + shortcut->arguments;
    }
    return runAndWait(shortcut->target.c_str(), commandLine, shortcut->workingFolder,
                      settings.empty() ? std::wstring() : environmentWith(settings));
}

int makeShortcut(const std::wstring& path, const std::wstring& target,
                 const std::wstring& arguments, const std::wstring& workingFolder,
                 const std::wstring& icon) {
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    bool made =
        SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->SetPath(target.c_str())) &&
        SUCCEEDED(link->SetArguments(arguments.c_str())) &&
        (workingFolder.empty() || SUCCEEDED(link->SetWorkingDirectory(workingFolder.c_str()))) &&
        (icon.empty() || SUCCEEDED(link->SetIconLocation(icon.c_str(), 0))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Save(path.c_str(), TRUE));
    if (file != nullptr)
        file->Release();
    if (link != nullptr)
        link->Release();
    return made ? 0 : 1;
}

// Says it holds what it holds by making the ready file, then waits until
// the file is gone.
int holdUntilReleased(const std::wstring& readyFile) {
    const HANDLE ready =
        CreateFileW(readyFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (ready == INVALID_HANDLE_VALUE) {
        return 1;
    }
    CloseHandle(ready);
    for (DWORD waited = 0;
         waited < kPatienceMs && GetFileAttributesW(readyFile.c_str()) != INVALID_FILE_ATTRIBUTES;
         waited += 100) {
        Sleep(100);
    }
    return 0;
}

int hold(const std::wstring& path, const std::wstring& readyFile, const std::wstring& sharing) {
    DWORD share = 0;
    if (sharing == L"read") {
        share = FILE_SHARE_READ;
    } else if (sharing == L"read-write") {
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    } else if (sharing != L"none") {
        return 100;
    }
    const HANDLE held =
        CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        return 1;
    }
    const int status = holdUntilReleased(readyFile);
    CloseHandle(held);
    return status;
}

// The file setup opens with no sharing while it changes an install
// (installer/plugin/changes.cpp): in Program Files for every user's, in the
// player's %LOCALAPPDATA% for theirs.
int holdSetupLock(const std::wstring& scope, const std::wstring& readyFile) {
    wchar_t folder[MAX_PATH];
    const int which = scope == L"all" ? CSIDL_PROGRAM_FILES : CSIDL_LOCAL_APPDATA;
    if (FAILED(SHGetFolderPathW(nullptr, which, nullptr, SHGFP_TYPE_CURRENT, folder))) {
        return 1;
    }
    const std::wstring path = std::wstring(folder) + L"\\Tarsel Oduvan setup.lock";
    const HANDLE lock = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                    OPEN_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (lock == INVALID_HANDLE_VALUE) {
        return 1;
    }
    const int status = holdUntilReleased(readyFile);
    CloseHandle(lock);
    return status;
}

int holdSemaphore(const std::wstring& name, const std::wstring& readyFile) {
    const HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 100, name.c_str());
    if (semaphore == nullptr) {
        return 1;
    }
    const int status = holdUntilReleased(readyFile);
    CloseHandle(semaphore);
    return status;
}

void reportFolder(const char* name, int id) {
    wchar_t path[MAX_PATH];
    if (SUCCEEDED(SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path)))
        line(std::string("folder ") + name + " " + helper::utf8(path));
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        return 100;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (std::wstring(argv[1]) == L"--open") {
        return argc >= 3 ? openShortcut(argv[2], {argv + 3, argv + argc}) : 100;
    }
    if (std::wstring(argv[1]) == L"--make-shortcut") {
        if (argc < 4 || argc > 7) {
            return 100;
        }
        const auto optional = [&](int index) { return index < argc ? argv[index] : L""; };
        return makeShortcut(argv[2], argv[3], optional(4), optional(5), optional(6));
    }
    if (std::wstring(argv[1]) == L"--hold") {
        if (argc != 4 && argc != 5) {
            return 100;
        }
        return hold(argv[2], argv[3], argc == 5 ? argv[4] : L"read");
    }
    if (std::wstring(argv[1]) == L"--hold-setup-lock") {
        return argc == 4 ? holdSetupLock(argv[2], argv[3]) : 100;
    }
    if (std::wstring(argv[1]) == L"--hold-semaphore") {
        return argc == 4 ? holdSemaphore(argv[2], argv[3]) : 100;
    }
    if (std::wstring(argv[1]) == L"--run") {
        return argc == 3 ? runAndWait(nullptr, argv[2], L"") : 100;
    }
    reportFolder("local-app-data", CSIDL_LOCAL_APPDATA);
    reportFolder("programs", CSIDL_PROGRAMS);
    reportFolder("desktop", CSIDL_DESKTOPDIRECTORY);
    reportFolder("documents", CSIDL_PERSONAL);
    reportFolder("common-programs", CSIDL_COMMON_PROGRAMS);
    reportFolder("common-desktop", CSIDL_COMMON_DESKTOPDIRECTORY);
    reportFolder("program-files", CSIDL_PROGRAM_FILES);
    reportValues(HKEY_CURRENT_USER, argv[1], "value", "no-key");
    reportValues(HKEY_LOCAL_MACHINE, argv[1], "machine-value", "no-machine-key");
    for (int i = 2; i < argc; ++i) {
        reportShortcut(argv[i]);
    }
    CoUninitialize();
    return 0;
}
