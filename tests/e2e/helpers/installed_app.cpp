// Reports what the setup program left on a Windows machine, as the system
// itself reads it, one fact a line in UTF-8:
//
//   installed_app <uninstall key under HKCU> [shortcut.lnk...]
//
//   value <name> <text or decimal number>   each value of the uninstall key
//   shortcut <path>                         then, for each shortcut that opens:
//   target <path>, working-folder <path>, arguments <text>,
//   icon <path>,<index>
//   missing <path>                          for a shortcut that does not
//
// and the special folders the setup writes to (folder <name> <path>), so
// that a test can tell where they are for the user the prefix was made for.
//
//   installed_app --open <shortcut.lnk>
//
// starts a shortcut's target as the shell does: in the shortcut's working
// folder, with its arguments. (Wine's shell starts the link's ANSI copy of
// the path instead, which fails for a user whose name has letters outside
// the code page; Windows starts the target the link names.)
//
//   installed_app --make-shortcut <shortcut.lnk> <target>
//
// makes a shortcut of the player's own, to something else.
//
//   installed_app --run <command line>
//
// runs a command line exactly as written, as Windows runs the uninstall
// entry's UninstallString or QuietUninstallString, and waits for it.
//
// --open and --run end with the started program's exit status, or 101 when
// it could not be started.

#include "windows_io.hpp"

#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

void line(const std::string& text) {
    const std::string out = text + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
}

void reportValues(const std::wstring& key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        line("no-key");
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
        line("value " + helper::utf8(name, nameLength) + " " + value);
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

// Runs the command line (in `folder`, when given) and waits for it.
int runAndWait(const wchar_t* program, std::wstring commandLine, const std::wstring& folder) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
        return 101;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

int openShortcut(const std::wstring& path) {
    const auto shortcut = readShortcut(path);
    if (!shortcut || shortcut->target.empty()) {
        return 101;
    }
    std::wstring commandLine = L"\"" + shortcut->target + L"\"";
    if (!shortcut->arguments.empty()) {
        commandLine += L" " + shortcut->arguments;
    }
    return runAndWait(shortcut->target.c_str(), commandLine, shortcut->workingFolder);
}

int makeShortcut(const std::wstring& path, const std::wstring& target) {
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    bool made =
        SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->SetPath(target.c_str())) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Save(path.c_str(), TRUE));
    if (file != nullptr)
        file->Release();
    if (link != nullptr)
        link->Release();
    return made ? 0 : 1;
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
        return argc == 3 ? openShortcut(argv[2]) : 100;
    }
    if (std::wstring(argv[1]) == L"--make-shortcut") {
        return argc == 4 ? makeShortcut(argv[2], argv[3]) : 100;
    }
    if (std::wstring(argv[1]) == L"--run") {
        return argc == 3 ? runAndWait(nullptr, argv[2], L"") : 100;
    }
    reportFolder("local-app-data", CSIDL_LOCAL_APPDATA);
    reportFolder("programs", CSIDL_PROGRAMS);
    reportFolder("desktop", CSIDL_DESKTOPDIRECTORY);
    reportFolder("documents", CSIDL_PERSONAL);
    reportValues(argv[1]);
    for (int i = 2; i < argc; ++i) {
        reportShortcut(argv[i]);
    }
    CoUninitialize();
    return 0;
}
