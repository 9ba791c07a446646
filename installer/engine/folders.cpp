#include "installer/engine/folders.hpp"

#include "installer/engine/paths.hpp"

#include <algorithm>

namespace setup {

namespace {

// The buses of devices that are plugged in and out as Windows runs
// (STORAGE_BUS_TYPE): IEEE 1394, USB, SD and MMC.
constexpr std::uint32_t kRemovableBuses[] = {0x4, 0x7, 0xC, 0xD};

// "C:" for a folder on drive C.
std::string driveOf(const std::string& folder) {
    return folder.substr(0, 2);
}

std::optional<Message> driveProblem(const Place& place) {
    const std::string& folder = place.levels.front().path;
    if (place.drive.share) {
        return text("drive.share");
    }
    switch (place.drive.type) {
    case Drive::Type::remote:
        return text("drive.remote", {driveOf(folder)});
    case Drive::Type::removable:
        return text("drive.removable", {driveOf(folder)});
    default:
        break;
    }
    const Drive::Storage& storage = place.drive.storage;
    if (!storage.queried) {
        return text("drive.unknown", {driveOf(folder), std::to_string(storage.error)});
    }
    if (storage.removableMedia || storage.hotplug ||
        std::find(std::begin(kRemovableBuses), std::end(kRemovableBuses), storage.busType) !=
            std::end(kRemovableBuses)) {
        return text("drive.pluggable", {driveOf(folder)});
    }
    if (!place.drive.keepsRights) {
        return text("drive.noRights", {driveOf(folder)});
    }
    // A link is judged by where it points, and whoever made it may point it
    // elsewhere later.
    for (const Level& level : place.levels) {
        if (level.kind == Level::Kind::link && !isRoot(level.path)) {
            return text("folder.link", {level.path});
        }
    }
    return std::nullopt;
}

// Who else could change the folder for its use, in words.
std::optional<Message> judge(const Level& level, FolderUse use,
                             const std::vector<std::string>& trusted) {
    if (!level.security) {
        return text("who.unreadable", {level.path, std::to_string(level.securityError)});
    }
    const auto who = whoElseCanChange(*level.security, use, trusted);
    if (!who) {
        return std::nullopt;
    }
    switch (use) {
    case FolderUse::contents:
        return text("who.contents", {account(*who), level.path});
    case FolderUse::place:
        return text("who.place", {account(*who), level.path});
    case FolderUse::owner:
        break;
    }
    return text("who.owner", {account(*who), level.path});
}

// Who else owns or could have changed a file or folder in the install
// folder, in words.
std::optional<Message> judge(const Item& item, const std::string& folder,
                             const std::vector<std::string>& trusted) {
    const std::string path = childOf(folder, item.name);
    if (item.folder) {
        Level level;
        level.path = path;
        level.security = item.security;
        level.securityError = item.securityError;
        return judge(level, FolderUse::contents, trusted);
    }
    if (!item.security) {
        return text("file.unreadable", {path, std::to_string(item.securityError)});
    }
    if (item.security->owner && whoElseCanChange(*item.security, FolderUse::owner, trusted)) {
        return text("file.owner", {account(*item.security->owner), path});
    }
    if (const auto who = whoElseCanChange(*item.security, FolderUse::contents, trusted)) {
        return text("file.writable", {account(*who), path});
    }
    return std::nullopt;
}

bool exists(const Level& level) {
    return level.kind == Level::Kind::folder || level.kind == Level::Kind::link;
}

} // namespace

std::vector<std::string> trustedFor(Scope scope, const Machine& machine) {
    if (scope == Scope::all) {
        return trustedAccounts(machine.system ? std::string_view(machine.account)
                                              : std::string_view());
    }
    return trustedAccounts(machine.account);
}

std::optional<Message> whyOthersCouldChange(Scope scope, const Machine& machine, const Place& place,
                                            const Folders& folders) {
    const std::vector<std::string> trusted = trustedFor(scope, machine);
    if (scope == Scope::all) {
        if (auto problem = driveProblem(place)) {
            return problem;
        }
    }
    for (std::size_t level = 0; level < place.levels.size(); ++level) {
        const Level& at = place.levels[level];
        if (!exists(at)) {
            continue;
        }
        // A folder counted as setup's that another account owns is not the
        // one setup made.
        if (level < folders.own) {
            if (auto problem = judge(at, FolderUse::owner, trusted)) {
                return problem;
            }
        }
        if (auto problem =
                judge(at, level == 0 ? FolderUse::contents : FolderUse::place, trusted)) {
            return problem;
        }
    }
    // Each file or folder in the install folder another account owns or
    // could have changed, all named.
    Message items;
    for (const Item& item : place.contents) {
        if (auto problem = judge(item, place.levels.front().path, trusted)) {
            if (!items.parts.empty()) {
                items.parts.push_back(Message("; "));
            }
            items.parts.push_back(std::move(*problem));
        }
    }
    if (!items.parts.empty()) {
        return items;
    }
    return std::nullopt;
}

} // namespace setup
