#include "installer/engine/game_data.hpp"

#include "installer/engine/paths.hpp"

#include "product.h"

namespace setup {

namespace {

using Kind = FileStatus::Kind;

// Far deeper than any browser profile: what is below is left, and said.
constexpr int kDeepest = 64;

// A folder on a drive or a share; the launcher makes its profile under a
// relative %LOCALAPPDATA% too, but where depends on the folder it was
// started in, which the uninstaller cannot know.
bool isFullPath(std::string_view path) {
    if (path.starts_with("\\\\")) {
        return path.size() > 2 && path[2] != '?' && path[2] != '.';
    }
    return path.size() >= 3 &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
           path[1] == ':' && path[2] == '\\';
}

class Removal {
  public:
    Removal(System& system, const Machine& machine) : system_(system), machine_(machine) {}

    // Whether the path is gone, and all it held.
    bool remove(const std::string& path, int depth) {
        const FileStatus found = system_.status(path);
        switch (found.kind) {
        case Kind::none:
            return true;
        case Kind::file:
        case Kind::link:
            return removeData(path, found.kind);
        case Kind::folder:
            return removeFolder(path, depth);
        case Kind::unreadable:
            break;
        }
        return left(text("left.data", {path}));
    }

    // Holds the folder, as `remove` would before reading it; false, with
    // the folder dealt with, where it cannot be held or is not the
    // account's.
    bool hold(const std::string& path) {
        const Error error = system_.holdFolder(path);
        if (error == win32::reparsePoint) {
            // Made a link since it was looked at.
            removeData(path, Kind::link);
            return false;
        }
        if (error != win32::ok) {
            if (!isGone(error)) {
                left(text("left.data", {path}));
            }
            return false;
        }
        if (!ownedByAccount(path)) {
            system_.letGoOfFolder(path);
            return false;
        }
        return true;
    }

    bool removeData(const std::string& path, Kind kind) {
        const Error error = system_.removeData(path);
        if (error == win32::ok || isGone(error)) {
            return true;
        }
        return left(kind == Kind::link ? text("left.link", {path}) : text("left.data", {path}));
    }

    std::vector<Message>& notes() { return notes_; }

  private:
    bool removeFolder(const std::string& path, int depth) {
        if (!hold(path)) {
            return system_.status(path).kind == Kind::none;
        }
        std::vector<std::string> names;
        if (depth >= kDeepest || system_.listFolder(path, names) != win32::ok) {
            system_.letGoOfFolder(path);
            return left(text("left.data", {path}));
        }
        bool whole = true;
        for (const std::string& name : names) {
            whole = remove(childOf(path, name), depth + 1) && whole;
        }
        if (!whole) {
            system_.letGoOfFolder(path);
            return false;
        }
        const Error error = system_.removeHeldFolder(path);
        return error == win32::ok || isGone(error) || left(text("left.data", {path}));
    }

    // A run elevated by UAC acts for the account, in folders the account
    // may change: one another account owns is not the account's to remove.
    bool ownedByAccount(const std::string& path) {
        if (!machine_.elevated || machine_.system) {
            return true;
        }
        const auto owner = system_.ownerOfNearest(path);
        if (owner == machine_.account) {
            return true;
        }
        notes_.push_back(
            text("left.dataFolder", {path, owner ? account(*owner) : text("owner.unreadable")}));
        return false;
    }

    bool left(Message why) {
        notes_.push_back(std::move(why));
        return false;
    }

    System& system_;
    const Machine& machine_;
    std::vector<Message> notes_;
};

} // namespace

std::vector<Message> removeGameData(System& system, const Machine& machine,
                                    std::string_view localAppData) {
    if (!isFullPath(localAppData)) {
        return {};
    }
    const std::string parent = childOf(localAppData, TARSEL_PROFILE_PARENT);
    const std::string profile = childOf(parent, TARSEL_PROFILE_NAME);
    Removal removal(system, machine);
    switch (system.status(parent).kind) {
    case Kind::none:
    case Kind::file:
        // Nothing of the launcher's is there.
        return {};
    case Kind::link:
        // What is past it is never touched.
        removal.removeData(parent, Kind::link);
        return removal.notes();
    case Kind::unreadable:
    case Kind::folder:
        break;
    }
    if (!removal.hold(parent)) {
        return removal.notes();
    }
    removal.remove(profile, 0);
    std::vector<std::string> names;
    if (system.listFolder(parent, names) == win32::ok && names.empty()) {
        system.removeHeldFolder(parent);
    } else {
        system.letGoOfFolder(parent);
    }
    return removal.notes();
}

} // namespace setup
