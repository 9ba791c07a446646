// The machine setup's engine runs on, as Windows: each primitive of
// setup::System is one call into Win32 (or a few that make one change, as
// a key copied whole), whose result is mapped and returned; nothing here
// decides anything. The journal and the copy of the uninstall entry live in
// the registry under Software\TarselOduvan\Setup, in HKLM for an install for
// every user (only administrators can write there) and in HKCU for the
// player's own (only the player can).
#pragma once

#include "installer/engine/system.hpp"
#include "installer/plugin/lock.hpp"
#include "win/handle.hpp"

#include <windows.h>

#include <map>
#include <optional>
#include <string>

namespace plugin {

class WindowsSystem final : public setup::System {
  public:
    // The process runs as the setup program or its uninstaller (its own
    // program is its image), or as a copy of the plug-in run by rundll32
    // (the copy is).
    enum class Image { program, plugin };
    WindowsSystem(HMODULE plugin, Image image);

    // A silent run waits for another run's lock; the wizard asks the player
    // to retry.
    void setSilent(bool silent) { silent_ = silent; }
    // Takes over the lock of `scope` that the run this one finishes handed
    // to it.
    bool adoptLock(setup::Scope scope, HANDLE inherited);

    setup::Machine readMachine(bool silent) override;
    setup::Place readPlace(setup::Scope scope, const std::string& folder) override;
    std::optional<std::string> ownerOfNearest(const std::string& folder) override;
    bool samePath(std::string_view a, std::string_view b) override;
    setup::FileStatus status(const std::string& path) override;
    setup::Error listFolder(const std::string& folder, std::vector<std::string>& names) override;
    std::string sha256(const std::string& path) override;
    std::optional<std::string> readFile(const std::string& path, std::size_t largest,
                                        setup::Error& error) override;
    std::string shortcutTarget(const std::string& path) override;
    std::string productOf(const std::string& path) override;
    setup::Entry readEntry(setup::Scope scope) override;
    std::string startMenuFolder(setup::Scope scope) override;
    std::string desktopFolder(setup::Scope scope) override;
    setup::FileId ownImage() override;
    std::uint32_t randomNumber() override;

    setup::Error makeFile(const std::string& path, setup::Scope scope) override;
    setup::Error writeShortcut(const std::string& path, const std::string& program) override;
    setup::Error flushFile(const std::string& path) override;
    setup::Error rename(const std::string& from, const std::string& to, bool replace) override;
    setup::Error link(const std::string& existing, const std::string& name) override;
    setup::Error copyFile(const std::string& from, const std::string& to) override;
    setup::Error deleteFile(const std::string& path) override;
    setup::Error deleteAtRestart(const std::string& path) override;
    setup::Error cancelDeleteAtRestart(const std::string& path) override;
    setup::Error makeFolder(const std::string& path, setup::Scope scope,
                            bool protectedRights) override;
    setup::Error removeFolder(const std::string& path) override;
    setup::Error holdFolder(const std::string& path) override;
    setup::Error removeHeldFolder(const std::string& path) override;
    void letGoOfFolder(const std::string& path) override;
    setup::Error removeData(const std::string& path) override;

    std::optional<std::string> readJournal(setup::Scope scope, setup::Error& error) override;
    setup::Error writeJournal(setup::Scope scope, std::string_view text) override;
    setup::Error flushRegistry(setup::Scope scope) override;
    setup::Error deleteJournal(setup::Scope scope) override;
    setup::Error copyEntry(setup::Scope scope) override;
    bool hasEntryCopy(setup::Scope scope) override;
    setup::Error restoreEntry(setup::Scope scope) override;
    setup::Error deleteEntryCopy(setup::Scope scope) override;
    setup::Error writeEntry(setup::Scope scope, const std::vector<setup::EntryValue>& values,
                            bool whole) override;
    setup::Error removeEntry(setup::Scope scope) override;
    setup::Error removeOldEntryCopy(setup::Scope scope) override;

    bool takeLock(setup::Scope scope) override;
    void releaseLocks() override;
    bool handOver(setup::Scope scope, const std::string& installFolder) override;
    setup::Error finishAtSignIn(setup::Scope scope, const std::string& copy) override;
    std::optional<std::string> runsAtSignIn(setup::Scope scope) override;
    setup::Error forgetSignIn(setup::Scope scope) override;
    std::string temporaryFolder() override;
    void pause(unsigned milliseconds) override;

  private:
    Lock& lockOf(setup::Scope scope) { return scope == setup::Scope::all ? allUsers_ : player_; }
    // A change has just been made (or tried): the stop test's build may end
    // the run here.
    setup::Error changed(const char* what, const std::string& path, setup::Error error);

    HMODULE plugin_;
    Image image_;
    std::optional<setup::FileId> imageId_;
    bool silent_ = false;
    bool handedOver_ = false;
    Lock player_;
    Lock allUsers_;
    // The folders of the player's data held open, by the paths they were
    // held by.
    std::map<std::string, win::UniqueFileHandle> heldFolders_;
};

} // namespace plugin
