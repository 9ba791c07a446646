// Starts a program exactly as a job describes it (a test's, the run
// command's, the screenshots') and reports what it did.
//
//   run_launcher <job file> <result file>
//
// The job gives the program and its whole command line ("line"), or its
// elements one by one ("arg", the program name first), composed here as the
// launcher composes its own; its current folder; its exact environment
// ("env" entries in order, duplicates and all; with none, it gets the
// runner's own); a file for its standard error; a time limit; and a file for
// a screenshot of its notice box. The program runs in a job object, so that
// everything it starts is waited for too. While it runs, every notice box it
// shows is read back (caption, text, icon, buttons) and closed with its OK
// button, or, with "boxes leave", left for a person to close. The result
// holds the launcher's profile folder for the environment it was given and
// whether that folder was there before it started and after it ended, the
// program's process
// id, its exit status or "timeout", what the boxes showed and whether their
// screenshot was saved.

#include "core/browsers.hpp"
#include "core/command_line.hpp"
#include "core/environment.hpp"
#include "core/path.hpp"
#include "core/text.hpp"
#include "tools/wine/canvas.hpp"
#include "tools/wine/record.hpp"
#include "tools/wine/screenshot.hpp"
#include "tools/wine/windows_io.hpp"

#include <set>
#include <vector>

namespace {

struct Job {
    std::string program, line, cwd, stderrFile, screenshot;
    std::vector<std::string> elements, environment;
    bool closeBoxes = true;
    DWORD timeoutMs = 30000;
};

Job readJob(const std::wstring& path) {
    Job job;
    for (const auto& [name, value] : record::parse(helper::readAll(path))) {
        if (name == "program")
            job.program = value;
        else if (name == "line")
            job.line = value;
        else if (name == "arg")
            job.elements.push_back(value);
        else if (name == "cwd")
            job.cwd = value;
        else if (name == "stderr")
            job.stderrFile = value;
        else if (name == "env")
            job.environment.push_back(value);
        else if (name == "screenshot")
            job.screenshot = value;
        else if (name == "boxes")
            job.closeBoxes = value != "leave";
        else if (name == "timeout-ms")
            job.timeoutMs = std::stoul(value);
    }
    if (!job.elements.empty()) {
        job.line = core::composeCommandLine(job.elements);
    }
    return job;
}

constexpr int kIconSize = 32;

// Names the icon that a box's icon control shows, by comparing what is on
// screen with the system's stock icons drawn on the same background.
std::string iconName(HWND control) {
    helper::Canvas shown(kIconSize, kIconSize);
    POINT origin{0, 0};
    ClientToScreen(control, &origin);
    const HDC screen = GetDC(nullptr);
    BitBlt(shown.dc(), 0, 0, kIconSize, kIconSize, screen, origin.x, origin.y, SRCCOPY);
    ReleaseDC(nullptr, screen);
    const auto pixels = shown.colours();
    const COLORREF background = GetPixel(shown.dc(), 0, 0);
    const std::pair<const wchar_t*, const char*> known[] = {{IDI_INFORMATION, "information"},
                                                            {IDI_WARNING, "warning"},
                                                            {IDI_ERROR, "error"},
                                                            {IDI_QUESTION, "question"}};
    for (const auto& [id, name] : known) {
        helper::Canvas reference(kIconSize, kIconSize);
        reference.fill(background);
        DrawIconEx(reference.dc(), 0, 0, LoadIconW(nullptr, id), kIconSize, kIconSize, 0, nullptr,
                   DI_NORMAL);
        if (reference.colours() == pixels) {
            return name;
        }
    }
    return "other";
}

std::string windowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    return helper::utf8(text.data(), static_cast<std::size_t>(length));
}

std::string className(HWND window) {
    wchar_t name[256];
    const int length = GetClassNameW(window, name, 256);
    return helper::utf8(name, static_cast<std::size_t>(length));
}

// Reads a notice box back as the player sees it, then presses its OK button
// unless a person is to close it.
void readBox(HWND box, const std::string& screenshot, bool close, std::string& result) {
    if (!screenshot.empty()) {
        RECT area;
        GetWindowRect(box, &area);
        record::append(result, "box-screenshot",
                       helper::saveScreenArea(area, helper::wide(screenshot)) ? "saved" : "failed");
    }
    record::append(result, "box-caption", windowText(box));
    std::string text, icon = "none";
    std::vector<HWND> buttons;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        const std::string kind = className(child);
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        if (kind == "Button" && (style & WS_VISIBLE)) {
            buttons.push_back(child);
        } else if (kind == "Static" && (style & SS_TYPEMASK) == SS_ICON) {
            icon = iconName(child);
        } else if (kind == "Static" && (style & WS_VISIBLE)) {
            text += windowText(child);
        }
    }
    record::append(result, "box-text", text);
    record::append(result, "box-icon", icon);
    for (HWND button : buttons) {
        record::append(result, "box-button",
                       std::to_string(GetDlgCtrlID(button)) + " " + windowText(button));
    }
    if (close) {
        record::append(result, "box-closed", "");
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
}

struct BoxSearch {
    DWORD processId;
    std::string screenshot;
    bool closeBoxes;
    std::set<HWND>* seen;
    std::string* result;
};

BOOL CALLBACK inspectWindow(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<BoxSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search.processId || !IsWindowVisible(window) || search.seen->count(window)) {
        return TRUE;
    }
    // Give the box a moment to fill in its controls.
    Sleep(200);
    search.seen->insert(window);
    readBox(window, search.screenshot, search.closeBoxes, *search.result);
    return TRUE;
}

HANDLE inheritableFile(const std::string& path) {
    if (path.empty()) {
        return nullptr;
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE file = CreateFileW(helper::wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    &inherit, CREATE_ALWAYS, 0, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

// LOCALAPPDATA as the program will read it: from its environment, or the
// runner's own when the job gives none. As in Windows, the first entry of
// that name counts, whatever its letters' case.
std::string localAppData(const std::vector<std::string>& environment) {
    if (environment.empty()) {
        wchar_t value[32768];
        const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", value, 32768);
        return length > 0 && length < 32768 ? helper::utf8(value, length) : "";
    }
    for (const std::string& entry : environment) {
        const std::string_view name = core::environmentName(entry);
        if (core::asciiLower(name) == "localappdata" && name.size() < entry.size())
            return entry.substr(name.size() + 1);
    }
    return "";
}

bool isFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(helper::wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        return 100;
    }
    const Job job = readJob(argv[1]);
    std::string result;

    auto environment = core::environmentBlock(job.environment);
    if (!environment) {
        record::append(result, "error", "an environment entry holds a NUL");
        helper::appendAll(argv[2], result);
        return 101;
    }
    void* const environmentPointer = job.environment.empty() ? nullptr : environment->data();
    // A relative profile folder lies in the program's current folder.
    const std::string profile = core::profileFolder(localAppData(job.environment));
    const std::string located =
        core::isAbsolutePath(profile) ? profile : core::joinPath({job.cwd, profile});
    record::append(result, "profile", profile);
    record::append(result, "profile-existed", isFolder(located) ? "yes" : "no");

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = inheritableFile(job.stderrFile);

    std::wstring line = helper::wide(job.line);
    helper::startDesktop();
    const HANDLE group = CreateJobObjectW(nullptr, nullptr);
    PROCESS_INFORMATION process{};
    if (!helper::createProcess(helper::wide(job.program).c_str(), line, TRUE,
                               CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, environmentPointer,
                               helper::wide(job.cwd).c_str(), startup, process, stderr)) {
        record::append(result, "error", "CreateProcessW " + std::to_string(GetLastError()));
        helper::appendAll(argv[2], result);
        return 101;
    }
    AssignProcessToJobObject(group, process.hProcess);
    ResumeThread(process.hThread);
    record::append(result, "pid", std::to_string(process.dwProcessId));

    std::set<HWND> seen;
    BoxSearch search{process.dwProcessId, job.screenshot, job.closeBoxes, &seen, &result};
    const ULONGLONG deadline = GetTickCount64() + job.timeoutMs;
    bool ended = false;
    while (GetTickCount64() < deadline) {
        if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) {
            ended = true;
            break;
        }
        EnumWindows(inspectWindow, reinterpret_cast<LPARAM>(&search));
    }
    if (ended) {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        record::append(result, "exit", std::to_string(code));
        // Let what it started finish writing its records.
        while (helper::activeProcesses(group) > 0 && GetTickCount64() < deadline) {
            Sleep(20);
        }
    } else {
        record::append(result, "timeout", "");
    }
    TerminateJobObject(group, 1);
    record::append(result, "profile-after", isFolder(located) ? "yes" : "no");
    helper::appendAll(argv[2], result);
    return 0;
}
