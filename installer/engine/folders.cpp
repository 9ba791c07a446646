#include "installer/engine/folders.hpp"

#include "installer/engine/paths.hpp"

#include <algorithm>

namespace setup {

namespace {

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

} // namespace

std::vector<std::string> trustedFor(Scope, const Machine& machine) {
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
    // The folders counted as setup's that are there already.
    for (std::size_t level = folders.missing; level < folders.own && level < place.levels.size();
         ++level) {
        if (auto problem = judge(place.levels[level], FolderUse::owner, trusted)) {
            return problem;
        }
    }
    // An install folder that was there, and is not setup's.
    if (folders.own == 0) {
        const FolderUse use = scope == Scope::all ? FolderUse::contents : FolderUse::owner;
        if (auto problem = judge(place.levels.front(), use, trusted)) {
            return problem;
        }
    }
    // The folders above, from the first that is not setup's up to the root.
    if (scope == Scope::all) {
        for (std::size_t level = std::max<std::size_t>(folders.own, 1); level < place.levels.size();
             ++level) {
            if (auto problem = judge(place.levels[level], FolderUse::place, trusted)) {
                return problem;
            }
        }
    }
    return std::nullopt;
}

} // namespace setup
