// Walks a setup program or its uninstaller through its pages as a player
// would, and saves a picture of each page:
//
//   setup_pages <program> <picture folder> [--tick-all] [--play] [-- <argument>...]
//
// The arguments after "--" are put on the program's command line after its
// quoted name, each as it is written, one space apart, with no quotes added:
// NSIS reads "_?=" and "/D=" to the end of the line, spaces and all, so
// "_?=C:\Program Files\Tarsel Oduvan" must come last and reach it as it is.
//
// It presses Next on each page. The last page of a setup shows a "start the
// game now" box: it clears that box, so that nothing else starts, and
// presses Finish (with --play, it ticks it instead, as a player who wants
// to play at once does); an uninstaller's last page is the one that uninstalls,
// whose Next button is then labelled Close. Each page it meets is named by
// what it shows, printed on a line of its own and saved as <name>.png in the
// folder: welcome (an unknown first page), scope (whom to install for),
// folder, confirm (the uninstaller's "uninstall from" page), components,
// finish, and other (an unknown later page); the page that installs or
// uninstalls only passes by. Names are printed once for each wizard window.
//
// With --tick-all, it ticks every item of the components page before it
// presses Next, and prints "ticked <n>", how many items it ticked; items
// that are read-only stay as they are.
//
// The program runs in a job object, and the windows of every process in the
// job count as its own: a setup that starts itself again with administrator
// rights, or an uninstaller that hands over to a copy of itself. Every
// message box is printed as "box <text>" (newlines as spaces) and closed
// with its Cancel button when it has one, else with OK (and a box with
// neither, with its default button). A box may come before any page, or be
// all there is.
//
// It ends when every process in the job has ended, but for the system's own
// that a program may start in passing and that outlive it (Wine starts its
// desktop's explorer.exe so, and conhost.exe), with the program's exit
// status. Its own failures: 100, wrong arguments; 101, the program could not
// be started; 102, no page and no box came before the time limit; 103, a
// page or a box was still on show at the time limit, a picture could not be
// saved, or an item could not be ticked; 104, nothing was on show any more
// but the program had not ended by the time limit. Whatever is still
// running in the job then is stopped.

#include "tools/wine/screenshot.hpp"
#include "tools/wine/windows_io.hpp"

#include <commctrl.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kNextButton = 1;            // Next, Install, Finish and Close in turn
constexpr int kFolderBox = 1019;          // the folder page's text box
constexpr int kUninstallFromLabel = 1029; // the uninstaller's confirm page
constexpr int kBoxTextId = 0xFFFF;        // a message box's text, in Windows and in Wine
constexpr DWORD kTimeLimitMs = 120000;
constexpr ULONGLONG kPageSettleMs = 1500; // between a press of Next and a look at what followed
constexpr ULONGLONG kBoxRepressMs = 1000;
constexpr UINT kReplyMs = 5000; // for a message sent to the program's window

struct Options {
    std::wstring program, pictures, arguments;
    bool tickAll = false;
    bool play = false;
};

std::optional<Options> readOptions(int argc, wchar_t** argv) {
    if (argc < 3) {
        return std::nullopt;
    }
    Options options{argv[1], argv[2], L"", false, false};
    int at = 3;
    for (; at < argc && std::wstring(argv[at]) != L"--"; ++at) {
        if (std::wstring(argv[at]) == L"--tick-all") {
            options.tickAll = true;
        } else if (std::wstring(argv[at]) == L"--play") {
            options.play = true;
        } else {
            return std::nullopt;
        }
    }
    for (++at; at < argc; ++at) {
        options.arguments += L" ";
        options.arguments += argv[at];
    }
    return options;
}

void say(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::wstring classOf(HWND window) {
    wchar_t name[64];
    const int length = GetClassNameW(window, name, 64);
    return {name, static_cast<std::size_t>(length)};
}

std::wstring textOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// The processes in the job: the program, and every process started from it
// since, however it was started (CreateProcess, or ShellExecuteEx with
// "runas", which Wine runs as a plain start). Wine 8 keeps the job's list of
// process ids as Windows does. The list needs no handle to each process:
// asking IsProcessInJob instead needs one with PROCESS_QUERY_INFORMATION
// under Wine 8 (it refuses PROCESS_QUERY_LIMITED_INFORMATION), which
// Windows does not give a program on an elevated process it did not start.
std::set<DWORD> processesIn(HANDLE job) {
    constexpr std::size_t kIdsAt = offsetof(JOBOBJECT_BASIC_PROCESS_ID_LIST, ProcessIdList);
    std::vector<ULONG_PTR> buffer(64);
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size() * sizeof(ULONG_PTR));
        const bool answered = QueryInformationJobObject(job, JobObjectBasicProcessIdList,
                                                        buffer.data(), size, nullptr) != 0;
        if (!answered && GetLastError() != ERROR_MORE_DATA) {
            return {};
        }
        JOBOBJECT_BASIC_PROCESS_ID_LIST counts;
        std::memcpy(&counts, buffer.data(), kIdsAt);
        if (counts.NumberOfProcessIdsInList >= counts.NumberOfAssignedProcesses) {
            std::set<DWORD> ids;
            for (DWORD index = 0; index < counts.NumberOfProcessIdsInList; ++index) {
                ULONG_PTR id = 0;
                std::memcpy(&id,
                            reinterpret_cast<const char*>(buffer.data()) + kIdsAt +
                                index * sizeof(ULONG_PTR),
                            sizeof id);
                ids.insert(static_cast<DWORD>(id));
            }
            return ids;
        }
        buffer.resize(buffer.size() + counts.NumberOfAssignedProcesses);
    }
}

// How many processes of the job are still running that are not the
// system's own, from the Windows folder.
std::size_t programsRunningIn(HANDLE job) {
    wchar_t windowsFolder[MAX_PATH];
    const UINT folderLength = GetWindowsDirectoryW(windowsFolder, MAX_PATH);
    const std::wstring system = std::wstring(windowsFolder, folderLength) + L"\\";
    std::size_t running = 0;
    for (const DWORD id : processesIn(job)) {
        const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
        if (process == nullptr) {
            continue;
        }
        wchar_t image[MAX_PATH * 2];
        DWORD length = MAX_PATH * 2;
        DWORD status = 0;
        const bool known = QueryFullProcessImageNameW(process, 0, image, &length) != 0;
        const bool alive = GetExitCodeProcess(process, &status) && status == STILL_ACTIVE;
        CloseHandle(process);
        if (alive &&
            (!known || CompareStringOrdinal(image, static_cast<int>(system.size()), system.c_str(),
                                            static_cast<int>(system.size()), TRUE) != CSTR_EQUAL)) {
            ++running;
        }
    }
    return running;
}

// A message box's text, or nothing for another window. A message box is a
// dialog whose text control has the id 0xFFFF and at least one button; the
// wizard's own window has neither that control nor a text there.
std::optional<std::wstring> boxText(HWND window) {
    const HWND text = GetDlgItem(window, kBoxTextId);
    if (text == nullptr || classOf(text) != L"Static" ||
        (GetWindowLongW(text, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        return std::nullopt;
    }
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (classOf(child) == L"Button" && IsWindowVisible(child)) {
            return textOf(text);
        }
    }
    return std::nullopt;
}

// What the job shows: its message boxes and its wizards, visible ones only.
struct OnShow {
    const std::set<DWORD>* processes;
    std::vector<std::pair<HWND, std::wstring>> boxes;
    std::vector<HWND> wizards;
};

BOOL CALLBACK lookAtWindow(HWND window, LPARAM parameter) {
    auto& shown = *reinterpret_cast<OnShow*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (!shown.processes->count(owner) || !IsWindowVisible(window) ||
        classOf(window) != L"#32770") {
        return TRUE;
    }
    if (auto text = boxText(window)) {
        shown.boxes.emplace_back(window, *text);
    } else if (GetDlgItem(window, kNextButton) != nullptr) {
        shown.wizards.push_back(window);
    }
    return TRUE;
}

// A box's text on one line: each line break, \r\n or a lone \r or \n,
// becomes one space.
std::string oneLine(const std::wstring& text) {
    std::wstring line;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == L'\r' || text[at] == L'\n') {
            line += L' ';
            if (text[at] == L'\r' && at + 1 < text.size() && text[at + 1] == L'\n') {
                ++at;
            }
        } else {
            line += text[at];
        }
    }
    return helper::utf8(line.data(), line.size());
}

bool showsButton(HWND box, int id) {
    const HWND button = GetDlgItem(box, id);
    return button != nullptr && IsWindowVisible(button);
}

// Presses a box's Cancel button when it shows one (a Retry/Cancel box), else
// its OK button; a box with neither (Yes/No) gets the button drawn as its
// default. Only a button on show: a box ends with whatever id it is sent,
// even one it has no button for.
void closeBox(HWND box) {
    int button = showsButton(box, IDCANCEL) ? IDCANCEL : IDOK;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr && !showsButton(box, button);
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (classOf(child) == L"Button" &&
            (GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            button = GetDlgCtrlID(child);
        }
    }
    if (showsButton(box, button)) {
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
    }
}

// What the page on show holds, from its visible controls.
struct Page {
    HWND runGameBox = nullptr; // the last page's only check box
    HWND tree = nullptr;       // the components page lists its choices in a tree
    bool folderBox = false;
    bool uninstallFrom = false;
    bool radioButtons = false;
    bool progress = false; // the page that installs or uninstalls
};

BOOL CALLBACK lookAtControl(HWND window, LPARAM parameter) {
    auto& page = *reinterpret_cast<Page*>(parameter);
    if (!IsWindowVisible(window)) {
        return TRUE;
    }
    const std::wstring className = classOf(window);
    const LONG type = GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK;
    if (className == L"Button" && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX)) {
        page.runGameBox = window;
    } else if (className == L"Button" && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)) {
        page.radioButtons = true;
    } else if (className == L"SysTreeView32") {
        page.tree = window;
    } else if (className == L"msctls_progress32") {
        page.progress = true;
    }
    page.folderBox = page.folderBox || GetDlgCtrlID(window) == kFolderBox;
    page.uninstallFrom = page.uninstallFrom || GetDlgCtrlID(window) == kUninstallFromLabel;
    return TRUE;
}

Page lookAtPage(HWND wizard) {
    Page page;
    EnumChildWindows(wizard, lookAtControl, reinterpret_cast<LPARAM>(&page));
    return page;
}

// The page's name, or "" for the page that installs or uninstalls, which
// only passes by.
std::string nameOf(const Page& page, bool first) {
    if (page.runGameBox != nullptr)
        return "finish";
    if (page.uninstallFrom)
        return "confirm";
    if (page.folderBox)
        return "folder";
    if (page.radioButtons)
        return "scope";
    if (page.tree != nullptr)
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

// The components page's tree, as NSIS draws it: each item's state image
// says whether it is ticked, and read-only items (SectionIn RO) have images
// of their own, three on.
enum StateImage : UINT { kUnticked = 1, kTicked = 2, kPartlyTicked = 3 };

LRESULT ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kReplyMs, &answer);
    return static_cast<LRESULT>(answer);
}

UINT stateImage(HWND tree, HTREEITEM item) {
    const auto state = static_cast<UINT>(
        ask(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_STATEIMAGEMASK));
    return (state & TVIS_STATEIMAGEMASK) >> 12;
}

HTREEITEM nextItem(HWND tree, UINT relation, HTREEITEM item) {
    return reinterpret_cast<HTREEITEM>(
        ask(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

// Every item of the tree, parents before their children.
void collectItems(HWND tree, HTREEITEM first, std::vector<HTREEITEM>& items) {
    for (HTREEITEM item = first; item != nullptr; item = nextItem(tree, TVGN_NEXT, item)) {
        items.push_back(item);
        collectItems(tree, nextItem(tree, TVGN_CHILD, item), items);
    }
}

// Ticks every item that is not ticked yet, as a player does: selects it and
// presses the space bar, on which NSIS toggles the selected item. Ticking a
// group ticks its items too. Gives how many items it ticked, read back from
// the tree, or nothing when an item that is not read-only stayed unticked.
std::optional<int> tickAll(HWND tree) {
    std::vector<HTREEITEM> items;
    collectItems(tree, nextItem(tree, TVGN_ROOT, nullptr), items);
    std::vector<HTREEITEM> unticked;
    for (HTREEITEM item : items) {
        const UINT image = stateImage(tree, item);
        if (image == kUnticked || image == kPartlyTicked) {
            unticked.push_back(item);
        }
    }
    for (HTREEITEM item : unticked) {
        const UINT image = stateImage(tree, item);
        if (image != kUnticked && image != kPartlyTicked) {
            continue; // ticked with its group
        }
        ask(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
        const LPARAM spaceKey = 1 | (MapVirtualKeyW(VK_SPACE, MAPVK_VK_TO_VSC) << 16);
        ask(tree, WM_KEYDOWN, VK_SPACE, spaceKey);
        ask(tree, WM_CHAR, L' ', spaceKey);
        ask(tree, WM_KEYUP, VK_SPACE, spaceKey | (1u << 30) | (1u << 31));
    }
    int ticked = 0;
    for (HTREEITEM item : unticked) {
        if (stateImage(tree, item) != kTicked) {
            return std::nullopt;
        }
        ++ticked;
    }
    return ticked;
}

// What has been done to each wizard window: the pages named, and when to
// look at it next.
struct Wizard {
    std::set<std::string> named;
    ULONGLONG nextLook = 0;
};

// Names and pictures the page on show, the first time; ticks the components
// page's items when asked; clears the last page's box; and presses Next.
// False when the picture could not be saved or an item could not be ticked.
bool walkPage(HWND window, Wizard& wizard, const Options& options) {
    const Page page = lookAtPage(window);
    const std::string name = nameOf(page, wizard.named.empty());
    if (!name.empty() && wizard.named.insert(name).second) {
        say(name);
        if (page.tree != nullptr && options.tickAll) {
            const auto ticked = tickAll(page.tree);
            if (!ticked) {
                std::fprintf(stderr, "an item of the components page stayed unticked\n");
                return false;
            }
            say("ticked " + std::to_string(*ticked));
        }
        if (!savePicture(window, options.pictures + L"\\" + helper::wide(name) + L".png")) {
            std::fprintf(stderr, "the picture of the %s page could not be saved\n", name.c_str());
            return false;
        }
    }
    if (page.runGameBox != nullptr) {
        SendMessageW(page.runGameBox, BM_SETCHECK, options.play ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    const HWND next = GetDlgItem(window, kNextButton);
    if (IsWindowEnabled(next)) {
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(kNextButton, BN_CLICKED),
                     reinterpret_cast<LPARAM>(next));
    }
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const auto options = readOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: setup_pages <program> <picture folder> [--tick-all] "
                             "[--play] [-- <argument>...]\n");
        return 100;
    }
    helper::startDesktop();
    // Whatever is in the job ends with this program, even when it is stopped.
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

    std::wstring line = L"\"" + options->program + L"\"" + options->arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!helper::createProcess(options->program.c_str(), line, FALSE, CREATE_SUSPENDED, nullptr,
                               nullptr, startup, process, stderr)) {
        return 101;
    }
    if (!AssignProcessToJobObject(job, process.hProcess)) {
        TerminateProcess(process.hProcess, 1);
        return 101;
    }
    ResumeThread(process.hThread);

    const ULONGLONG deadline = GetTickCount64() + kTimeLimitMs;
    std::map<HWND, ULONGLONG> boxesPressed;
    std::map<HWND, Wizard> wizards;
    bool shownAny = false, onShow = false, failed = false;
    while (!failed && programsRunningIn(job) > 0 && GetTickCount64() < deadline) {
        const std::set<DWORD> processes = processesIn(job);
        OnShow shown{&processes, {}, {}};
        EnumWindows(lookAtWindow, reinterpret_cast<LPARAM>(&shown));
        onShow = !shown.boxes.empty() || !shown.wizards.empty();
        shownAny = shownAny || onShow;
        const ULONGLONG now = GetTickCount64();
        for (const auto& [box, text] : shown.boxes) {
            const auto pressed = boxesPressed.find(box);
            if (pressed == boxesPressed.end()) {
                say("box " + oneLine(text));
            }
            if (pressed == boxesPressed.end() || now >= pressed->second + kBoxRepressMs) {
                closeBox(box);
                boxesPressed[box] = now;
            }
        }
        // A wizard waits while a box is on show, and is disabled meanwhile.
        for (std::size_t at = 0; shown.boxes.empty() && !failed && at < shown.wizards.size();
             ++at) {
            const HWND window = shown.wizards[at];
            Wizard& wizard = wizards[window];
            if (IsWindowEnabled(window) && now >= wizard.nextLook) {
                failed = !walkPage(window, wizard, *options);
                wizard.nextLook = GetTickCount64() + kPageSettleMs;
            }
        }
        Sleep(100);
    }

    int result;
    if (!failed && programsRunningIn(job) == 0) {
        DWORD status = 1;
        GetExitCodeProcess(process.hProcess, &status);
        result = static_cast<int>(status);
    } else {
        result = failed || onShow ? 103 : shownAny ? 104 : 102;
    }
    TerminateJobObject(job, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(job);
    return result;
}
