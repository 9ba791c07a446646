// Walks the setup program through its pages as a player would, and saves
// the first page and the last one as pictures:
//
//   setup_pages <setup.exe> <first page.png> <last page.png>
//
// It presses Next on each page until the last page shows its "start the
// game now" box, clears that box so that nothing else starts, and presses
// Finish. It prints "folder page" when a page asked for the install folder.
// Ends with 0 when both pictures were saved and the setup ended with
// status 0.

#include "screenshot.hpp"
#include "windows_io.hpp"

#include <cstdio>
#include <string>

namespace {

constexpr int kNextButton = 1;   // Next, Install and Finish in turn
constexpr int kFolderBox = 1019; // the folder page's text box
constexpr DWORD kPatienceMs = 60000;

struct Search {
    DWORD processId;
    HWND found = nullptr;
};

BOOL CALLBACK findWizard(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<Search*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search.processId && IsWindowVisible(window) &&
        GetDlgItem(window, kNextButton) != nullptr) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

// The "start the game" box of the last page: the only check box a page
// shows (the components page lists its choices in a tree).
BOOL CALLBACK findCheckBox(HWND window, LPARAM parameter) {
    wchar_t kind[32];
    GetClassNameW(window, kind, 32);
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    const LONG type = style & BS_TYPEMASK;
    if (std::wstring(kind) == L"Button" && (style & WS_VISIBLE) &&
        (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX)) {
        *reinterpret_cast<HWND*>(parameter) = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK findFolderBox(HWND window, LPARAM parameter) {
    if (GetDlgCtrlID(window) == kFolderBox && IsWindowVisible(window)) {
        *reinterpret_cast<bool*>(parameter) = true;
        return FALSE;
    }
    return TRUE;
}

bool showsFolderPage(HWND wizard) {
    bool shown = false;
    EnumChildWindows(wizard, findFolderBox, reinterpret_cast<LPARAM>(&shown));
    return shown;
}

HWND lastPageCheckBox(HWND wizard) {
    HWND box = nullptr;
    EnumChildWindows(wizard, findCheckBox, reinterpret_cast<LPARAM>(&box));
    return box;
}

bool savePicture(HWND window, const std::wstring& path) {
    // Let the page finish drawing.
    Sleep(1000);
    RECT area;
    GetWindowRect(window, &area);
    return helper::saveScreenArea(area, path);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        return 100;
    }
    std::wstring line = L"\"" + std::wstring(argv[1]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(argv[1], line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return 101;
    }
    Search search{process.dwProcessId};
    const ULONGLONG deadline = GetTickCount64() + kPatienceMs;
    while (search.found == nullptr && GetTickCount64() < deadline) {
        Sleep(100);
        EnumWindows(findWizard, reinterpret_cast<LPARAM>(&search));
    }
    if (search.found == nullptr || !savePicture(search.found, argv[2])) {
        TerminateProcess(process.hProcess, 1);
        return 102;
    }
    HWND runGame = nullptr;
    bool folderPageSeen = false;
    while ((runGame = lastPageCheckBox(search.found)) == nullptr && GetTickCount64() < deadline) {
        if (!folderPageSeen && showsFolderPage(search.found)) {
            folderPageSeen = true;
            std::puts("folder page");
        }
        HWND next = GetDlgItem(search.found, kNextButton);
        if (IsWindowEnabled(next)) {
            PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(kNextButton, BN_CLICKED),
                         reinterpret_cast<LPARAM>(next));
        }
        Sleep(1500);
    }
    if (runGame == nullptr || !savePicture(search.found, argv[3])) {
        TerminateProcess(process.hProcess, 1);
        return 103;
    }
    SendMessageW(runGame, BM_SETCHECK, BST_UNCHECKED, 0);
    PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(kNextButton, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(search.found, kNextButton)));
    DWORD status = 1;
    if (WaitForSingleObject(process.hProcess, kPatienceMs) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &status);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}
