// Walks the setup program through its pages as a player would, and saves a
// picture of each page:
//
//   setup_pages <setup.exe> <picture folder>
//
// It presses Next on each page until the last page shows its "start the
// game now" box, clears that box so that nothing else starts, and presses
// Finish. Each page it meets is named by what it shows, printed on a line
// of its own and saved as <name>.png in the folder: welcome (the first),
// scope (whom to install for), folder, components, and finish. Ends with 0
// when the setup ended with status 0 and every picture was saved.

#include "tools/wine/screenshot.hpp"
#include "tools/wine/windows_io.hpp"

#include <cstdio>
#include <set>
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

// What the page on show holds, from its visible controls.
struct Page {
    HWND runGameBox = nullptr; // the last page's only check box
    bool folderBox = false;
    bool radioButtons = false;
    bool tree = false;     // the components page lists its choices in a tree
    bool progress = false; // the page that installs
};

BOOL CALLBACK lookAtControl(HWND window, LPARAM parameter) {
    auto& page = *reinterpret_cast<Page*>(parameter);
    if (!IsWindowVisible(window)) {
        return TRUE;
    }
    wchar_t kind[32];
    GetClassNameW(window, kind, 32);
    const std::wstring className = kind;
    const LONG type = GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK;
    if (className == L"Button" && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX)) {
        page.runGameBox = window;
    } else if (className == L"Button" && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)) {
        page.radioButtons = true;
    } else if (className == L"SysTreeView32") {
        page.tree = true;
    } else if (className == L"msctls_progress32") {
        page.progress = true;
    }
    page.folderBox = page.folderBox || GetDlgCtrlID(window) == kFolderBox;
    return TRUE;
}

Page lookAtPage(HWND wizard) {
    Page page;
    EnumChildWindows(wizard, lookAtControl, reinterpret_cast<LPARAM>(&page));
    return page;
}

// The page's name, or "" for the page that installs, which only passes by.
std::string nameOf(const Page& page, bool first) {
    if (page.runGameBox != nullptr)
        return "finish";
    if (page.folderBox)
        return "folder";
    if (page.radioButtons)
        return "scope";
    if (page.tree)
        return "components";
    if (page.progress)
        return "";
    return first ? "welcome" : "other";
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
    if (argc != 3) {
        return 100;
    }
    std::wstring line = L"\"" + std::wstring(argv[1]) + L"\"";
    const std::wstring pictures = argv[2];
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
    int result = search.found == nullptr ? 102 : 103;
    std::set<std::string> seen;
    while (search.found != nullptr && GetTickCount64() < deadline) {
        const Page page = lookAtPage(search.found);
        const std::string name = nameOf(page, seen.empty());
        if (!name.empty() && seen.insert(name).second) {
            std::printf("%s\n", name.c_str());
            std::fflush(stdout);
            if (!savePicture(search.found, pictures + L"\\" + helper::wide(name) + L".png")) {
                break;
            }
        }
        if (page.runGameBox != nullptr) {
            SendMessageW(page.runGameBox, BM_SETCHECK, BST_UNCHECKED, 0);
            result = 0;
        }
        HWND next = GetDlgItem(search.found, kNextButton);
        if (IsWindowEnabled(next)) {
            PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(kNextButton, BN_CLICKED),
                         reinterpret_cast<LPARAM>(next));
        }
        if (result == 0) {
            break;
        }
        Sleep(1500);
    }
    DWORD status = 1;
    if (result == 0 && WaitForSingleObject(process.hProcess, kPatienceMs) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &status);
        result = static_cast<int>(status);
    } else {
        TerminateProcess(process.hProcess, 1);
        result = result == 0 ? 104 : result;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}
