#include "installer/plugin/test_build.hpp"

#include "installer/engine/paths.hpp"
#include "installer/plugin/system.hpp"
#include "win/handle.hpp"

#include <windows.h>

#include <cstdlib>

namespace plugin {

#ifdef TARSEL_SETUP_TEST_BUILD
namespace {

bool gHandOver = false;

// An environment variable's value, "" when unset.
std::wstring variable(const wchar_t* name) {
    wchar_t value[1024];
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

} // namespace

void countingHandOver() {
    gHandOver = true;
}

// TARSEL_SETUP_STOP_AFTER=n (TARSEL_SETUP_STOP_HANDOVER_AFTER=n for the
// copy that finishes an uninstall run in place): the run ends at once, with
// nothing cleaned up, as a power cut or a killed process would end it, at
// the n-th point where a change has just been made (each write of the
// journal counts, and each change it announces). TARSEL_SETUP_POINTS=file:
// each point reached is added to the file as a line, "setup|hand-over n
// change".
void faultPoint(std::string_view change) {
    static int reached = 0;
    ++reached;
    const std::wstring points = variable(L"TARSEL_SETUP_POINTS");
    if (!points.empty()) {
        const std::string line = std::string(gHandOver ? "hand-over " : "setup ") +
                                 std::to_string(reached) + " " + std::string(change) + "\n";
        win::UniqueFileHandle file(CreateFileW(points.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                                               nullptr, OPEN_ALWAYS, 0, nullptr));
        DWORD written = 0;
        if (file) {
            WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        }
    }
    const std::wstring stopAt =
        variable(gHandOver ? L"TARSEL_SETUP_STOP_HANDOVER_AFTER" : L"TARSEL_SETUP_STOP_AFTER");
    if (!stopAt.empty() && _wtoi(stopAt.c_str()) == reached) {
        TerminateProcess(GetCurrentProcess(), 99);
    }
}

// TARSEL_SETUP_PAUSED=file: as the run is about to write its journal for
// the first time, its checks made and its turn taken, it makes the file and
// waits (at most a minute) until it is deleted, so that a test may start
// another run just then.
void beforeFirstJournal() {
    static bool paused = false;
    const std::wstring file = variable(L"TARSEL_SETUP_PAUSED");
    if (paused || gHandOver || file.empty()) {
        return;
    }
    paused = true;
    win::UniqueFileHandle(
        CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    for (int wait = 0; wait < 1200 && GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
         ++wait) {
        Sleep(50);
    }
}

// TARSEL_SETUP_HOLD=name[:delete]: once a file takes that name, this
// process opens it, letting others read and write it (and delete or rename
// it, with ":delete"), as a scanner or an indexer does, and keeps it open
// until it ends. TARSEL_SETUP_HOLD_OLD=name: once a new file has taken that
// name, the old one, under the second name it was given just before, is
// held so, letting others only read it, as Windows holds a running
// program's file.
namespace {

std::wstring gSecondName;

} // namespace

void renamed(const std::wstring& path) {
    const std::wstring name = wide(setup::nameOf(utf8(path)));
    const std::wstring hold = variable(L"TARSEL_SETUP_HOLD");
    const std::size_t colon = hold.find(L':');
    if (!hold.empty() && hold.substr(0, colon) == name) {
        const bool letsDelete = colon != std::wstring::npos && hold.substr(colon) == L":delete";
        CreateFileW(path.c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | (letsDelete ? FILE_SHARE_DELETE : 0),
                    nullptr, OPEN_EXISTING, 0, nullptr);
    }
    if (!gSecondName.empty() && variable(L"TARSEL_SETUP_HOLD_OLD") == name) {
        CreateFileW(gSecondName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                    nullptr);
        gSecondName.clear();
    }
}

void linked(const std::wstring& existing, const std::wstring& name) {
    if (variable(L"TARSEL_SETUP_HOLD_OLD") == wide(setup::nameOf(utf8(existing)))) {
        gSecondName = name;
    }
}

// TARSEL_SETUP_OWNERS_AS_ADMINISTRATORS=1: the running account, as an
// owner or in an ACE, reads as Administrators.
void asWindowsShowsOwners(setup::Place& place, setup::Scope scope, const std::string& account) {
    if (scope != setup::Scope::all || variable(L"TARSEL_SETUP_OWNERS_AS_ADMINISTRATORS") != L"1") {
        return;
    }
    const auto mapped = [&](setup::FolderSecurity& security) {
        if (security.owner == account) {
            security.owner = std::string(setup::kAdministrators);
        }
        for (setup::Ace& ace : security.aces) {
            if (ace.sid == account) {
                ace.sid = std::string(setup::kAdministrators);
            }
        }
    };
    for (setup::Level& level : place.levels) {
        if (level.security) {
            mapped(*level.security);
        }
    }
    for (setup::Item& item : place.contents) {
        if (item.security) {
            mapped(*item.security);
        }
    }
}

// TARSEL_SETUP_RIGHTS_ONLY_ELEVATED=1: without /Elevated on its command line,
// a run has no administrator rights.
bool rightsWithheld() {
    if (variable(L"TARSEL_SETUP_RIGHTS_ONLY_ELEVATED") != L"1") {
        return false;
    }
    const std::wstring line = GetCommandLineW();
    return line.find(L" /Elevated") == std::wstring::npos;
}

// TARSEL_SETUP_DELETE_REFUSED=name: deleting a file of that name fails as
// Windows fails to delete a running program's file.
bool deletionRefused(const std::wstring& path) {
    const std::wstring name = variable(L"TARSEL_SETUP_DELETE_REFUSED");
    if (name.empty() || wide(setup::nameOf(utf8(path))) != name) {
        return false;
    }
    SetLastError(ERROR_ACCESS_DENIED);
    return true;
}
#else
void faultPoint(std::string_view) {}
void beforeFirstJournal() {}
void renamed(const std::wstring&) {}
void linked(const std::wstring&, const std::wstring&) {}
void countingHandOver() {}
void asWindowsShowsOwners(setup::Place&, setup::Scope, const std::string&) {}
bool rightsWithheld() {
    return false;
}
bool deletionRefused(const std::wstring&) {
    return false;
}
#endif

} // namespace plugin
