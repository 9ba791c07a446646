// The changes a run makes, as steps that each know how to be undone, and
// what is left to do once a run has succeeded. The engine plans them; the
// plug-in carries them out, writing each into the run's journal before it
// makes it (journal.hpp).
//
// Every step keeps the machine whole at every instant: a file takes its
// name in one rename over the old one, whose bytes stay under a second name
// until the run is done; a file that goes is renamed aside first; the
// uninstall entry is copied before it is written. So undoing a step is
// renaming back or copying back, and a stop at any instant leaves the old
// install or the new one.
//
// What a step makes is setup's own by its name while it has one of setup's
// temporary names (freeName), and by its identity once it has another: a
// new file or folder takes its name only once the journal records its
// file ID, and a step records the ID of the file it replaces or removes.
// A later run renames, deletes or removes only what still matches.
#pragma once

#include "installer/engine/facts.hpp"
#include "installer/engine/system.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace setup {

// What a staged file is filled with: the files the setup program carries,
// which it writes itself once the plug-in has made the file.
enum class Payload { launcher, uninstaller, serverFile };

struct Step {
    enum class Kind {
        // Makes the folder `path`, with the rights of `scope`'s folders:
        // made as `temporary`, then renamed. Undone: removed, while it is
        // the folder made and empty; one that holds what setup did not make
        // stays, and is no longer setup's.
        makeFolder,
        // Copies `scope`'s uninstall entry aside (`existed`: there was one).
        // Undone: the entry is put back as the copy holds it, or removed
        // when there was none.
        keepEntry,
        // Makes the new file `temporary` beside `path`, for `payload`.
        // Undone: the file is deleted.
        stage,
        // Renames `temporary` over `path`; the old file, when there was one,
        // keeps a second name, `backup`. Undone: `backup` takes the name
        // back, or, for a file that is new, the new file is deleted.
        place,
        // Writes a shortcut to `target` as `temporary`, then places it as
        // `place` does (`backup` keeps the one it replaces).
        writeShortcut,
        // Renames `path` aside to `temporary`. Undone: renamed back.
        remove,
        // Writes `scope`'s uninstall entry (the values are the plug-in's
        // to gather once the files are in place). Undone with keepEntry.
        writeEntry,
        // Deletes `scope`'s uninstall entry. Undone with keepEntry.
        removeEntry,
    };
    Kind kind = Kind::makeFolder;
    std::string path;
    Scope scope = Scope::user;
    Payload payload = Payload::launcher;
    // Names chosen by the plug-in as it carries the step out, in the folder
    // of `path`, and written into the journal before anything is made.
    std::string temporary;
    std::string backup;
    // writeShortcut: the program the shortcut opens, also its icon; the
    // shortcut's working folder is the program's.
    std::string target;
    // keepEntry: there was an entry to copy.
    bool existed = false;
    // writeEntry: the entry is written whole, not updated (it was a dead
    // install's, in another folder).
    bool whole = false;
    // What the step made (the folder, the staged file, the shortcut), the
    // file it replaces or sets aside, and the copy of that file kept as
    // `backup` where the file system has no second names.
    FileId made;
    FileId old;
    FileId kept;
    // The new file set aside while the old one takes its name back over
    // it, where Windows lets nobody replace it: it is this process's own
    // program (an uninstaller run in place undoing an update).
    std::string aside;

    bool operator==(const Step&) const = default;
};

// What is left once a run has succeeded (or, for what an earlier run left,
// whatever this one does): each is done again until it is done, and
// none can be undone.
struct After {
    enum class Kind {
        // Deletes the file: an old file kept under a second name, or set
        // aside. One that cannot be deleted yet (another program holds it)
        // waits for the next run, and, where this account may ask for it,
        // for the next restart too: `count` is 1 once that was asked.
        deleteFile,
        // Deletes the copy of `scope`'s uninstall entry.
        deleteEntryCopy,
        // Deletes the uninstaller of an uninstall that ran from the install
        // folder (`path`): it can go only once that run has ended. One that
        // cannot be deleted is first renamed to a name of its own, so that
        // an install made since keeps its own Uninstall.exe.
        deleteUninstaller,
        // Removes `path` and, up to `count` folders in all, the folders
        // above it, each while it is empty: the folders setup made.
        removeFolders,
        // Removes `scope`'s entry while its game (`path`) is still gone,
        // with the shortcuts of that scope that open the game.
        removeDeadEntry,
        // Removes the copy of the entry that setup's earlier releases kept
        // while they ran (Software\TarselOduvanSetupRollback).
        removeOldEntryCopy,
    };
    After() = default;
    After(Kind kind_, std::string path_, Scope scope_, std::uint32_t count_ = 0)
        : kind(kind_), path(std::move(path_)), scope(scope_), count(count_) {}

    Kind kind = Kind::deleteFile;
    std::string path;
    Scope scope = Scope::user;
    std::uint32_t count = 0;
    // deleteUninstaller: the uninstaller that ran, which alone is deleted;
    // and the name of its own it takes when it must wait.
    FileId id;
    std::string aside;
    // removeFolders: the folders, from `path` up, that alone are removed.
    std::vector<FileId> folders;
    // removeFolders: Windows was asked to remove them as it next starts;
    // deleteUninstaller: to delete it by its own name, as it could not be
    // renamed.
    bool atRestart = false;

    bool operator==(const After&) const = default;
};

// How a step failed, as the machine told.
struct Failure {
    Error error = win32::ok;
    // For a folder that could not be made: something of its name is there,
    // and it is a folder (another program made it meanwhile).
    bool folderThere = false;
};

} // namespace setup
