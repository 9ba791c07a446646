// Each primitive call of setup's Win32 edge (installer/plugin's
// WindowsSystem), as Windows answers it: what the engine, and the simulated
// machine its tests run on, take each call to do. Run under Wine in a
// folder of its own:
//
//   system_calls <work folder> <folder of links>
//
// It prints a line for each check and ends with 0 when every one held, 1
// when one did not, 100 on wrong arguments.

#include "installer/engine/paths.hpp"
#include "installer/plugin/system.hpp"
#include "installer/plugin/windows_system.hpp"
#include "tools/wine/windows_io.hpp"

#include <objbase.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using setup::Error;
using setup::Scope;
namespace win32 = setup::win32;

// Failed checks so far. A failure does not end the run, so one FAILED line can bring others after
// it: most steps work on what an earlier step left behind. The first one is the one to look at.
int gFailures = 0;

void check(bool held, const std::string& what) {
    std::printf("%s: %s\n", held ? "held" : "FAILED", what.c_str());
    gFailures += held ? 0 : 1;
}

// Asks for one exact code, not just for success or failure, and puts both numbers in the printed
// line: a call that gives 5 where 183 was asked ends its line with "(gave 5, 183 asked)".
void expectError(Error error, Error expected, const std::string& what) {
    check(error == expected,
          what + " (gave " + std::to_string(error) + ", " + std::to_string(expected) + " asked)");
}

// The list Windows keeps of files to rename or delete as it starts, as one searchable text. The
// value is normally absent while nothing is pending, so a value that cannot be read counts as an
// empty list.
std::string pendingDeletes() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return {};
    }
    // The registry counts in bytes and the string in characters: 65536 characters give a size of
    // 131072. A longer value fails the query with ERROR_MORE_DATA and so also comes back as an
    // empty list.
    std::wstring names(65536, L'\0');
    DWORD size = static_cast<DWORD>(names.size() * sizeof(wchar_t));
    const LSTATUS status = RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(names.data()), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        return {};
    }
    // The query has set size to the bytes it stored, so 60 bytes leave 30 characters. Without the
    // cut, the unused rest of the buffer would turn into bars below.
    names.resize(size / sizeof(wchar_t));
    // The value is a row of strings that each end in a NUL, a source and then its target, which is
    // empty for a deletion. Bars in place of the NULs keep the names apart in one string.
    for (wchar_t& c : names) {
        c = c == L'\0' ? L'|' : c;
    }
    return plugin::utf8(names);
}

// One chain of steps, each starting from the names the last one left: a becomes b, c is a second
// name of b, d then replaces b, and e is a copy of the new b. The work folder has to be empty at
// the start, because the listing near the end allows for nothing else in it.
void files(plugin::WindowsSystem& system, const std::string& work) {
    const std::string a = setup::childOf(work, "a.tmp");
    const std::string b = setup::childOf(work, "b.tmp");
    const std::string c = setup::childOf(work, "c.tmp");
    const std::string d = setup::childOf(work, "d.tmp");
    const std::string e = setup::childOf(work, "e.tmp");
    check(system.status(a).kind == setup::FileStatus::Kind::none, "nothing at a name not used");
    expectError(system.makeFile(a, Scope::user), win32::ok, "a new file is made");
    // Kept for the whole function: this ID is how the first file is recognised under the names b
    // and c later on.
    const setup::FileStatus made = system.status(a);
    check(made.isFile() && made.id.known() && made.size == 0, "it is an empty file with an ID");
    expectError(system.makeFile(a, Scope::user), win32::fileExists, "a file is made only anew");
    expectError(system.rename(a, b, false), win32::ok, "it is renamed");
    check(system.status(b).id == made.id, "it keeps its ID through the rename");
    expectError(system.link(b, c), win32::ok, "it gets a second name");
    check(system.status(c).id == made.id, "its second name has its ID");
    expectError(system.makeFile(d, Scope::user), win32::ok, "another new file is made");
    // Read while the file is still called d. After the replacing rename, b must carry this ID and
    // c must still carry the first one.
    const setup::FileId other = system.status(d).id;
    check(other.known() && other != made.id, "it has an ID of its own");
    // The refusal must also leave both files where they are, since the next step repeats the same
    // rename with replacing allowed.
    expectError(system.rename(d, b, false), win32::alreadyExists,
                "a rename over a file is refused unless asked");
    expectError(system.rename(d, b, true), win32::ok, "a rename replaces the file asked to");
    check(system.status(b).id == other && system.status(c).id == made.id,
          "the replaced file lives on under its second name");
    expectError(system.copyFile(b, e), win32::ok, "a file is copied");
    check(system.status(e).isFile() && system.status(e).id != other,
          "the copy is a file of its own");
    expectError(system.copyFile(b, e), win32::fileExists, "a copy is made only anew");
    expectError(system.flushFile(b), win32::ok, "a file is flushed");
    check(system.flushFile(setup::childOf(work, "missing.tmp")) != win32::ok,
          "a file that is not there cannot be flushed");
    // Set by a direct Windows call. DeleteFileW by itself refuses a read-only file, so the
    // deletion below holds only if deleteFile deals with the attribute.
    SetFileAttributesW(plugin::wide(e).c_str(), FILE_ATTRIBUTE_READONLY);
    check(system.status(e).readOnly, "a read-only file reads as one");
    expectError(system.deleteFile(e), win32::ok, "a read-only file of setup's goes");
    expectError(system.deleteFile(e), win32::fileNotFound, "a file that is gone is said to be");
    std::vector<std::string> names;
    expectError(system.listFolder(work, names), win32::ok, "a folder is listed");
    // By now a and d have been renamed away and e is deleted. The order of a listing is not
    // promised, so both orders pass; "." and ".." must not be among the names.
    check(names == std::vector<std::string>{"b.tmp", "c.tmp"} ||
              names == std::vector<std::string>{"c.tmp", "b.tmp"},
          "the folder holds b.tmp and c.tmp");
    for (const std::string& left : {b, c}) {
        system.deleteFile(left);
    }
}

void folders(plugin::WindowsSystem& system, const std::string& work) {
    const std::string made = setup::childOf(work, "tar000001.tmp");
    const std::string named = setup::childOf(work, "Games");
    expectError(system.makeFolder(made, Scope::user, true), win32::ok,
                "a folder is made with protected rights");
    expectError(system.makeFolder(made, Scope::user, true), win32::alreadyExists,
                "a folder is made only anew");
    const setup::FileId id = system.status(made).id;
    check(system.status(made).kind == setup::FileStatus::Kind::folder && id.known(),
          "it is a folder with an ID");
    expectError(system.rename(made, named, false), win32::ok, "a folder is renamed");
    check(system.status(named).id == id, "it keeps its ID through the rename");
    // A single file is enough to make the folder not empty. It shows that removeFolder refuses
    // such a folder and does not delete what is in it.
    const std::string inside = setup::childOf(named, "game.dat");
    system.makeFile(inside, Scope::user);
    expectError(system.removeFolder(named), win32::dirNotEmpty,
                "a folder with a file in it is not removed");
    system.deleteFile(inside);
    expectError(system.removeFolder(named), win32::ok, "an empty folder is removed");
    check(system.status(named).kind == setup::FileStatus::Kind::none, "it is gone");
    // Games was removed just above, so the parent of this path is missing. makeFolder must say so
    // and not create the parent on the way.
    expectError(system.makeFolder(setup::childOf(named, "Tarsel Oduvan"), Scope::user, false),
                win32::pathNotFound, "a folder is made only where its parent is");
}

// The player's data, and a link the test script made in `links`
// (to-folder) to a folder beside it (outside) that holds kept.txt. Wine
// has no link to a file of Windows' kind: CreateSymbolicLinkW makes
// nothing, and a Unix symbolic link to a file is that file to every call.
void playerData(plugin::WindowsSystem& system, const std::string& work, const std::string& links) {
    using Kind = setup::FileStatus::Kind;
    // The folder is held from holdFolder until removeHeldFolder, and the steps between them show
    // what the hold still allows: listing it and removing a file in it.
    const std::string data = setup::childOf(work, "WebData");
    const std::string moved = setup::childOf(work, "WebData.moved");
    const std::string cookies = setup::childOf(data, "Cookies");
    system.makeFolder(data, Scope::user, false);
    system.makeFile(cookies, Scope::user);
    SetFileAttributesW(plugin::wide(cookies).c_str(), FILE_ATTRIBUTE_READONLY);
    expectError(system.holdFolder(data), win32::ok, "a folder is held");
    // Calls MoveFileW directly, as another program would. The last error is read only once the
    // move has failed, and it must be the sharing violation an open handle causes, not some other
    // reason for failing.
    check(!MoveFileW(plugin::wide(data).c_str(), plugin::wide(moved).c_str()) &&
              GetLastError() == ERROR_SHARING_VIOLATION,
          "no program can rename a held folder");
    std::vector<std::string> names;
    expectError(system.listFolder(data, names), win32::ok, "a held folder is listed");
    check(names == std::vector<std::string>{"Cookies"}, "it holds Cookies");
    expectError(system.holdFolder(cookies), win32::notAFolder, "a file is not held as a folder");
    expectError(system.removeData(data), win32::accessDenied, "a folder is not removed as data");
    expectError(system.removeData(cookies), win32::ok, "a read-only file of the player's goes");
    check(system.status(cookies).kind == Kind::none, "it is gone");
    // Cookies had to go first, as a folder that still has entries cannot be removed. The removal
    // also ends the hold, which is why the same call below is refused as invalid and not as a
    // missing folder.
    expectError(system.removeHeldFolder(data), win32::ok, "a held folder that is empty goes");
    check(system.status(data).kind == Kind::none, "it is gone");
    expectError(system.removeHeldFolder(data), win32::invalidFunction,
                "a folder is removed so only while held");

    const std::string toFolder = setup::childOf(links, "to-folder");
    const std::string kept = setup::childOf(setup::childOf(links, "outside"), "kept.txt");
    check(system.status(toFolder).kind == Kind::link, "a link to a folder reads as a link");
    // Were the link held like a folder, listing and removing under it would reach the files of the
    // folder it points to.
    expectError(system.holdFolder(toFolder), win32::reparsePoint,
                "a link to a folder is not held as one");
    // Windows removes a link to a folder itself; Wine cannot (145), and it
    // is left. Either way what it points to stays.
    const Error removed = system.removeData(toFolder);
    // The error and what is found afterwards have to agree: success with the link still there
    // fails the check, and so does an error with the link gone.
    check((removed == win32::ok && system.status(toFolder).kind == Kind::none) ||
              (removed != win32::ok && system.status(toFolder).kind == Kind::link),
          "a link to a folder is removed as a link, or left (gave " + std::to_string(removed) +
              ")");
    // Looked up by its own path below outside, not through the link, so the answer does not depend
    // on whether the link was removed.
    check(system.status(kept).isFile(), "what it points to stays");
}

// The player's lock, whose name the test script made a link to kept.txt in
// `links`: the account's own programs may make one in its %LOCALAPPDATA%.
void lockAtALink(plugin::WindowsSystem& system, const std::string& links) {
    const std::string kept = setup::childOf(setup::childOf(links, "outside"), "kept.txt");
    check(!system.takeLock(Scope::user), "a link at the lock's name is not taken as the lock");
    // Called although no lock should have been taken. The check after it thus covers both calls:
    // neither the attempt nor the release may delete or replace the file behind the link.
    system.releaseLocks();
    check(system.status(kept).isFile(), "what the link leads to stays");
}

void registry(plugin::WindowsSystem& system) {
    setup::Error error = win32::ok;
    expectError(system.writeJournal(Scope::user, "journal\n"), win32::ok, "a journal is written");
    expectError(system.flushRegistry(Scope::user), win32::ok, "the registry is flushed");
    // The error is read after the call that sets it, an order && guarantees. Both the text and a
    // zero error are needed.
    check(system.readJournal(Scope::user, error) == std::string("journal\n") && error == 0,
          "the journal reads back");
    const auto value = [](std::string name, std::string text) {
        return setup::EntryValue{std::move(name), setup::EntryValue::Type::text, std::move(text),
                                 0};
    };
    expectError(system.writeEntry(Scope::user, {value("InstallLocation", "C:\\Old")}, true),
                win32::ok, "an entry is written whole");
    // The copy has to be made before the entry changes. It keeps C:\Old while the entry goes on to
    // C:\New, so the two values tell a real restore from a call that did nothing.
    expectError(system.copyEntry(Scope::user), win32::ok, "the entry is copied aside");
    check(system.hasEntryCopy(Scope::user), "its copy is there");
    expectError(system.writeEntry(Scope::user, {value("InstallLocation", "C:\\New")}, false),
                win32::ok, "the entry is changed");
    check(system.readEntry(Scope::user).folder == "C:\\New", "the entry reads as changed");
    expectError(system.restoreEntry(Scope::user), win32::ok, "the entry is put back");
    check(system.readEntry(Scope::user).folder == "C:\\Old", "the entry reads as its copy");
    // Putting the entry back and dropping its copy are separate steps. Once the copy is gone,
    // another restore must give an error.
    expectError(system.deleteEntryCopy(Scope::user), win32::ok, "the copy goes");
    check(!system.hasEntryCopy(Scope::user), "the copy is gone");
    expectError(system.restoreEntry(Scope::user), win32::fileNotFound,
                "an entry is not put back from no copy");
    expectError(system.removeEntry(Scope::user), win32::ok, "the entry goes");
    check(!system.readEntry(Scope::user).exists, "the entry is gone");
    expectError(system.deleteJournal(Scope::user), win32::ok, "the journal goes");
    check(!system.readJournal(Scope::user, error), "the journal is gone");
}

void windowsLater(plugin::WindowsSystem& system, const std::string& work) {
    const std::string file = setup::childOf(work, "tar000002.tmp");
    system.makeFile(file, Scope::user);
    expectError(system.deleteAtRestart(file), win32::ok, "Windows is asked to delete a file");
    // Looks for the bare file name, because the list holds full paths with a prefix of their own.
    check(pendingDeletes().find("tar000002.tmp") != std::string::npos,
          "it is among what Windows deletes as it starts");
    expectError(system.cancelDeleteAtRestart(file), win32::ok, "the deletion is taken back");
    check(pendingDeletes().find("tar000002.tmp") == std::string::npos,
          "it is no longer among them");
    system.deleteFile(file);

    const std::string copy = setup::childOf(system.temporaryFolder(), "tar000003.tmp");
    // Nothing makes this file beforehand: the call itself has to place the copy there, as the next
    // check asks.
    expectError(system.finishAtSignIn(Scope::user, copy), win32::ok,
                "Windows is asked to run a copy of the plug-in at sign-in");
    check(system.status(copy).isFile(), "the copy is made");
    check(system.runsAtSignIn(Scope::user) == copy, "the request names the copy");
    // The file now exists already, and that is accepted because it is the plug-in's copy. The
    // empty file made below under another name is refused with invalidData.
    expectError(system.finishAtSignIn(Scope::user, copy), win32::ok, "the same copy serves again");
    expectError(system.forgetSignIn(Scope::user), win32::ok, "the request is taken back");
    check(!system.runsAtSignIn(Scope::user), "nothing is to run at sign-in");
    system.deleteFile(copy);
    const std::string other = setup::childOf(system.temporaryFolder(), "tar000004.tmp");
    system.makeFile(other, Scope::user);
    expectError(system.finishAtSignIn(Scope::user, other), win32::invalidData,
                "a file that is not the plug-in is never run");
    system.deleteFile(other);
}

void ownFile(plugin::WindowsSystem& system) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    // Compares file IDs, not paths, so another spelling of the same path makes no difference. The
    // known() test comes first so that two unknown IDs cannot pass as equal.
    check(system.ownImage().known() && system.status(plugin::utf8(path)).id == system.ownImage(),
          "its own program's file is the one it runs from");
    check(system.randomNumber() != system.randomNumber(), "random numbers differ");
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: system_calls <work folder> <folder of links>\n", stderr);
        return 100;
    }
    // Unbuffered, so that the lines already made are still seen if the run is cut short.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    plugin::WindowsSystem system(GetModuleHandleW(nullptr), plugin::WindowsSystem::Image::program);
    const std::string work = plugin::utf8(argv[1]);
    // The result is not looked at, as the folder may already exist. Its parent must be there,
    // since only the last part of the path is made.
    CreateDirectoryW(argv[1], nullptr);
    // Runs first among those that use the work folder: its listing would fail on anything the
    // others left there.
    files(system, work);
    folders(system, work);
    playerData(system, work, plugin::utf8(argv[2]));
    registry(system);
    windowsLater(system, work);
    ownFile(system);
    lockAtALink(system, plugin::utf8(argv[2]));
    CoUninitialize();
    std::printf("%d of the checks failed\n", gFailures);
    // The count is only printed. The status is 0 or 1 however many checks failed, which keeps it
    // apart from the 100 for wrong arguments.
    return gFailures == 0 ? 0 : 1;
}
