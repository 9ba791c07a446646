// Stops setup dead after a change of each kind it makes (each of the
// primitive calls setup's engine makes into Windows: a journal written, a
// file renamed, a key copied...), and checks what the next run makes of it.
// Every sequence of stops is the native simulation's to check; here the
// real calls are stopped, to show that the Win32 edge leaves what the
// engine expects of each. Run under Wine with the stop test's build of the
// setup program, whose plug-in ends the run with TerminateProcess at the
// n-th change (TARSEL_SETUP_STOP_AFTER) and lists the changes it makes
// (TARSEL_SETUP_POINTS):
//
//   setup_stops <old setup.exe> <new setup.exe, the stop test's build> <work folder>
//
// It installs for the player alone, as `setup /S` does. For an update of
// the old release by the new one, and for an uninstall of the new one, run
// once whole first to learn its changes, each stop is followed by these
// checks:
//  - the game's file at its name is the old one or the new one, whole (or,
//    in an uninstall, gone);
//  - the next run of the new setup ends with 0 and leaves an install
//    identical, in files, shortcuts and registry, to an update that was
//    never stopped;
//  - the uninstall then leaves nothing: the machine as before the first
//    install.
// The install an update's stop and repair leave is the one an uninstall
// starts from, so each round stops an update after a change and then, from
// the repaired install, an uninstall after one, before the whole uninstall:
// fewer runs for the same stops, and each uninstall stop also starts from
// an install a stopped update left.
// An uninstall run in place hands its last step to a copy of the plug-in in
// rundll32, whose changes are stopped in turn too
// (TARSEL_SETUP_STOP_HANDOVER_AFTER).
//
// It prints a line for each stop and ends with 0 when every check held, 1
// when one did not (saying which, with the difference), 100 on wrong
// arguments.

#include "tools/wine/windows_io.hpp"

#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr DWORD kPatienceMs = 120000;
constexpr int kKilledStatus = 99;
const wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TarselOduvan";
const wchar_t kSetupKey[] = L"Software\\TarselOduvan";

std::wstring shellFolder(int csidl) {
    wchar_t path[MAX_PATH];
    return SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)) ? path
                                                                                          : L"";
}

// This process's environment with more NAME=value settings, as a block for
// CreateProcessW.
std::wstring environmentWith(const std::vector<std::wstring>& settings) {
    std::wstring block;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
        block.append(entry).push_back(L'\0');
    }
    FreeEnvironmentStringsW(strings);
    for (const std::wstring& setting : settings) {
        block.append(setting).push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// Runs a command line and waits for it; its exit status, or -1.
int run(std::wstring commandLine, const std::vector<std::wstring>& settings = {}) {
    std::wstring environment = environmentWith(settings);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!helper::createProcess(nullptr, commandLine, FALSE, CREATE_UNICODE_ENVIRONMENT,
                               environment.data(), nullptr, startup, process, stdout)) {
        std::printf("could not start %s: error %lu\n", helper::utf8(commandLine.c_str()).c_str(),
                    GetLastError());
        return -1;
    }
    DWORD status = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, kPatienceMs) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &status);
    } else {
        TerminateProcess(process.hProcess, 102);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

// Waits until no rundll32 runs: the copy that finishes an uninstall run in
// place has ended.
void waitForHandOver() {
    for (int attempt = 0; attempt < 300; ++attempt) {
        bool running = false;
        const HANDLE processes = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(processes, &entry); more;
             more = Process32NextW(processes, &entry)) {
            running = running || _wcsicmp(entry.szExeFile, L"rundll32.exe") == 0;
        }
        CloseHandle(processes);
        if (!running) {
            return;
        }
        Sleep(50);
    }
}

std::uint64_t fnv1a(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char byte : bytes) {
        hash = (hash ^ byte) * 1099511628211ull;
    }
    return hash;
}

// Every file and folder below `folder`, one a line, with each file's size
// and a hash of its bytes.
void listFiles(const std::wstring& folder, const std::string& label, std::string& out) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        const std::wstring path = folder + L"\\" + name;
        const std::string shown = label + "\\" + helper::utf8(name.c_str());
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            out += "folder " + shown + "\n";
            listFiles(path, shown, out);
        } else {
            const std::string bytes = helper::readAll(path);
            char hash[32];
            std::snprintf(hash, sizeof hash, "%016llx",
                          static_cast<unsigned long long>(fnv1a(bytes)));
            out += "file " + shown + " " + std::to_string(bytes.size()) + " " + hash + "\n";
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

void listValues(HKEY root, const wchar_t* key, const std::string& label, std::string& out) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS) {
        out += "no " + label + "\n";
        return;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256;
        DWORD type = 0;
        BYTE data[8192];
        DWORD size = sizeof data;
        if (RegEnumValueW(opened, index, name, &nameLength, nullptr, &type, data, &size) !=
            ERROR_SUCCESS) {
            break;
        }
        char hash[32];
        std::snprintf(hash, sizeof hash, "%016llx",
                      static_cast<unsigned long long>(
                          fnv1a(std::string(reinterpret_cast<char*>(data), size))));
        out += label + " " + helper::utf8(name, nameLength) + " " + std::to_string(type) + " " +
               hash + "\n";
    }
    wchar_t subkey[256];
    for (DWORD index = 0; RegEnumKeyW(opened, index, subkey, 256) == ERROR_SUCCESS; ++index) {
        out += label + " key " + helper::utf8(subkey) + "\n";
    }
    RegCloseKey(opened);
}

std::string describeShortcut(const std::wstring& path) {
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    std::string said = "missing";
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
        wchar_t text[MAX_PATH * 2];
        int icon = 0;
        PIDLIST_ABSOLUTE items = nullptr;
        said = "target ";
        if (SUCCEEDED(link->GetIDList(&items)) && SHGetPathFromIDListW(items, text)) {
            said += helper::utf8(text);
        }
        CoTaskMemFree(items);
        if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH * 2))) {
            said += " | folder " + helper::utf8(text);
        }
        if (SUCCEEDED(link->GetArguments(text, MAX_PATH * 2))) {
            said += " | arguments " + helper::utf8(text);
        }
        if (SUCCEEDED(link->GetIconLocation(text, MAX_PATH * 2, &icon))) {
            said += " | icon " + helper::utf8(text) + "," + std::to_string(icon);
        }
    }
    if (file != nullptr) {
        file->Release();
    }
    if (link != nullptr) {
        link->Release();
    }
    return said;
}

struct Machine {
    std::wstring localAppData = shellFolder(CSIDL_LOCAL_APPDATA);
    std::wstring installFolder = localAppData + L"\\Programs\\Tarsel Oduvan";
    std::wstring startMenu = shellFolder(CSIDL_PROGRAMS) + L"\\Tarsel Oduvan.lnk";
    std::wstring desktop = shellFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Tarsel Oduvan.lnk";

    // Everything setup and its uninstaller may leave, in the player's scope:
    // the files of the programs folder, the temporary folder and the local
    // application data's own entries, the shortcuts, the uninstall entry
    // and setup's own key (its journal), and the all-users entry, which
    // must stay absent.
    std::string snapshot() const {
        std::string out;
        listFiles(localAppData + L"\\Programs", "Programs", out);
        listFiles(localAppData + L"\\Temp", "Temp", out);
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW((localAppData + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                out += "local " + helper::utf8(found.cFileName) + "\n";
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        out += "start-menu " + describeShortcut(startMenu) + "\n";
        out += "desktop " + describeShortcut(desktop) + "\n";
        listValues(HKEY_CURRENT_USER, kUninstallKey, "entry", out);
        listValues(HKEY_CURRENT_USER, kSetupKey, "setup-key", out);
        listValues(HKEY_LOCAL_MACHINE, kUninstallKey, "machine-entry", out);
        return out;
    }

    std::optional<std::string> game() const {
        const std::wstring path = installFolder + L"\\Tarsel-PC.exe";
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            return std::nullopt;
        }
        return helper::readAll(path);
    }

    std::wstring quietUninstall() const {
        wchar_t text[2048];
        DWORD size = sizeof text;
        if (RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, L"QuietUninstallString", RRF_RT_REG_SZ,
                         nullptr, text, &size) != ERROR_SUCCESS) {
            return L"";
        }
        return text;
    }
};

// The lines that differ between two snapshots.
std::string difference(const std::string& expected, const std::string& actual) {
    const auto lines = [](const std::string& text) {
        std::vector<std::string> split;
        std::size_t begin = 0;
        for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos;
             begin = end + 1) {
            split.push_back(text.substr(begin, end - begin));
        }
        return split;
    };
    const auto want = lines(expected);
    const auto have = lines(actual);
    std::string out;
    for (const std::string& line : want) {
        if (std::find(have.begin(), have.end(), line) == have.end()) {
            out += "    missing: " + line + "\n";
        }
    }
    for (const std::string& line : have) {
        if (std::find(want.begin(), want.end(), line) == want.end()) {
            out += "    extra:   " + line + "\n";
        }
    }
    return out;
}

// The first change of each kind in a run's list, by number counted from 1:
// the kind is the change's first word ("rename", "write-journal").
std::vector<std::size_t> firstOfEachKind(const std::vector<std::string>& changes) {
    std::vector<std::size_t> chosen;
    std::vector<std::string> seen;
    for (std::size_t n = 1; n <= changes.size(); ++n) {
        const std::string kind = changes[n - 1].substr(0, changes[n - 1].find(' '));
        if (std::find(seen.begin(), seen.end(), kind) == seen.end()) {
            seen.push_back(kind);
            chosen.push_back(n);
        }
    }
    return chosen;
}

// The changes a whole run made, as the plug-in listed them: "setup n what"
// and "hand-over n what".
std::vector<std::string> changes(const std::wstring& file, const std::string& role) {
    std::vector<std::string> found;
    const std::string text = helper::readAll(file);
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
        const std::string line = text.substr(begin, end - begin);
        if (line.starts_with(role + " ")) {
            const std::size_t space = line.find(' ', role.size() + 1);
            found.push_back(line.substr(space + 1));
        }
    }
    return found;
}

class StopTest {
  public:
    StopTest(std::wstring oldSetup, std::wstring newSetup, std::wstring work)
        : oldSetup_(std::move(oldSetup)), newSetup_(std::move(newSetup)), work_(std::move(work)) {}

    int runAll() {
        const std::string clean = machine_.snapshot();
        if (!install(oldSetup_) || !(oldGame_ = machine_.game())) {
            return fail("the old release did not install");
        }
        const std::wstring updatePoints = work_ + L"\\update-points.txt";
        if (run(setup(newSetup_), {L"TARSEL_SETUP_POINTS=" + updatePoints}) != 0 ||
            !(newGame_ = machine_.game())) {
            return fail("the new release did not update the old");
        }
        updated_ = machine_.snapshot();
        const std::wstring uninstallPoints = work_ + L"\\uninstall-points.txt";
        if (!uninstall({L"TARSEL_SETUP_POINTS=" + uninstallPoints}) ||
            !same(clean, "an uninstall")) {
            return failures_ > 0 ? 1 : fail("the uninstall failed");
        }
        clean_ = clean;
        const auto update = changes(updatePoints, "setup");
        const auto removal = changes(uninstallPoints, "setup");
        const auto handOver = changes(uninstallPoints, "hand-over");
        std::printf("an update makes %zu changes; an uninstall %zu, and %zu once it has ended\n",
                    update.size(), removal.size(), handOver.size());
        const auto updateStops = firstOfEachKind(update);
        const auto removalStops = firstOfEachKind(removal);
        for (std::size_t round = 0; round < std::max(updateStops.size(), removalStops.size());
             ++round) {
            std::string stops;
            bool installed = false;
            if (round < updateStops.size()) {
                const std::size_t n = updateStops[round];
                stops =
                    "update stopped after change " + std::to_string(n) + " (" + update[n - 1] + ")";
                installed = stopUpdate(stops, n);
            }
            if (round < removalStops.size()) {
                const std::size_t n = removalStops[round];
                const std::string stop = "uninstall stopped after change " + std::to_string(n) +
                                         " (" + removal[n - 1] + ")";
                installed = (installed || installNew(stop)) &&
                            stopUninstall(n, stop, L"TARSEL_SETUP_STOP_AFTER");
                stops += (stops.empty() ? "" : ", then ") + stop;
            }
            if (installed) {
                uninstallLeavesNothing(stops);
            }
        }
        for (const std::size_t n : firstOfEachKind(handOver)) {
            const std::string stop = "uninstall's last step stopped after change " +
                                     std::to_string(n) + " (" + handOver[n - 1] + ")";
            if (installNew(stop) && stopUninstall(n, stop, L"TARSEL_SETUP_STOP_HANDOVER_AFTER")) {
                uninstallLeavesNothing(stop);
            }
        }
        std::printf("%s\n", failures_ == 0 ? "every stop: all checks held" : "some checks failed");
        return failures_ == 0 ? 0 : 1;
    }

  private:
    static std::wstring setup(const std::wstring& program) { return L"\"" + program + L"\" /S"; }

    bool install(const std::wstring& program) { return run(setup(program)) == 0; }

    bool uninstall(const std::vector<std::wstring>& settings = {}) {
        const std::wstring command = machine_.quietUninstall();
        if (command.empty()) {
            return false;
        }
        const int status = run(command, settings);
        waitForHandOver();
        return status == 0;
    }

    int fail(const std::string& what) {
        std::printf("FAILED: %s\n", what.c_str());
        ++failures_;
        return 1;
    }

    bool same(const std::string& expected, const std::string& what) {
        const std::string actual = machine_.snapshot();
        if (actual == expected) {
            return true;
        }
        fail(what + " left the machine otherwise:\n" + difference(expected, actual));
        return false;
    }

    // The game at its name: the old file or the new one, whole, or none.
    std::string gameState(bool mayBeGone) {
        const auto game = machine_.game();
        if (!game) {
            return mayBeGone ? "gone" : "";
        }
        return *game == *oldGame_ ? "old" : *game == *newGame_ ? "new" : "";
    }

    bool installNew(const std::string& stop) {
        if (install(newSetup_)) {
            return true;
        }
        fail(stop + ": the new release did not install");
        return false;
    }

    // After a stop: the next run of the new setup leaves the install as an
    // update never stopped.
    bool repaired(const std::string& stop) {
        const int status = run(setup(newSetup_));
        if (status != 0) {
            fail(stop + ": the next setup ended with " + std::to_string(status));
            return false;
        }
        return same(updated_, stop + ": the next setup");
    }

    void uninstallLeavesNothing(const std::string& stops) {
        if (!uninstall()) {
            fail(stops + ": the uninstall after it failed");
            return;
        }
        same(clean_, stops + ": the uninstall after it");
    }

    // The update of the old release stopped after change n; true once the
    // next run has repaired it.
    bool stopUpdate(const std::string& stop, std::size_t n) {
        if (!install(oldSetup_)) {
            fail(stop + ": the old release did not install");
            return false;
        }
        const int status =
            run(setup(newSetup_), {L"TARSEL_SETUP_STOP_AFTER=" + std::to_wstring(n)});
        if (status != kKilledStatus) {
            fail(stop + ": the run was not stopped; it ended with " + std::to_string(status));
            return false;
        }
        const std::string game = gameState(false);
        if (game.empty()) {
            fail(stop + ": Tarsel-PC.exe is neither the old file nor the new one, whole");
            return false;
        }
        std::printf("%s: Tarsel-PC.exe is the %s one\n", stop.c_str(), game.c_str());
        return repaired(stop);
    }

    // The new release's uninstall, or its last step, stopped after change n;
    // true once the next run has repaired it.
    bool stopUninstall(std::size_t n, const std::string& stop, const std::wstring& variable) {
        const bool handOver = variable == L"TARSEL_SETUP_STOP_HANDOVER_AFTER";
        const std::wstring command = machine_.quietUninstall();
        const int status = run(command, {variable + L"=" + std::to_wstring(n)});
        waitForHandOver();
        if (status != (handOver ? 0 : kKilledStatus)) {
            fail(stop + ": the uninstall ended with " + std::to_string(status));
            return false;
        }
        const std::string game = gameState(true);
        if (game.empty() || game == "old") {
            fail(stop + ": Tarsel-PC.exe is neither the installed file, whole, nor gone");
            return false;
        }
        std::printf("%s: Tarsel-PC.exe is %s\n", stop.c_str(), game == "new" ? "there" : "gone");
        return repaired(stop);
    }

    Machine machine_;
    std::wstring oldSetup_;
    std::wstring newSetup_;
    std::wstring work_;
    std::optional<std::string> oldGame_;
    std::optional<std::string> newGame_;
    std::string updated_;
    std::string clean_;
    int failures_ = 0;
};

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fputs("usage: setup_stops <old setup.exe> <new setup.exe> <work folder>\n", stderr);
        return 100;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Each line as it is made: a test stopped by its time limit still shows
    // how far it got.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    StopTest test(argv[1], argv[2], argv[3]);
    const int status = test.runAll();
    CoUninitialize();
    return status;
}
