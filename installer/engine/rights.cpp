#include "installer/engine/rights.hpp"

#include <algorithm>

namespace setup {

namespace {

// Access rights, as a folder's ACEs carry them.
constexpr std::uint32_t kAddFile = 0x2;        // FILE_ADD_FILE, FILE_WRITE_DATA on a file
constexpr std::uint32_t kAddSubfolder = 0x4;   // FILE_ADD_SUBDIRECTORY, FILE_APPEND_DATA
constexpr std::uint32_t kDeleteChild = 0x40;   // FILE_DELETE_CHILD
constexpr std::uint32_t kDelete = 0x10000;     // DELETE
constexpr std::uint32_t kWriteDac = 0x40000;   // WRITE_DAC
constexpr std::uint32_t kWriteOwner = 0x80000; // WRITE_OWNER
constexpr std::uint32_t kMaximumAllowed = 0x02000000;
constexpr std::uint32_t kGenericAll = 0x10000000;
constexpr std::uint32_t kGenericWrite = 0x40000000;

// Renaming or deleting a folder takes DELETE on it or FILE_DELETE_CHILD on
// the folder that holds it; changing rights takes WRITE_DAC, or WRITE_OWNER
// and then the owner's implicit WRITE_DAC. GENERIC_ALL holds all of them,
// and MAXIMUM_ALLOWED asks for whatever the rest of the DACL grants.
constexpr std::uint32_t kPlaceRights =
    kDelete | kDeleteChild | kWriteDac | kWriteOwner | kGenericAll | kMaximumAllowed;
// The contents also change with a file or folder added, or a file written:
// FILE_ADD_FILE and FILE_ADD_SUBDIRECTORY on the folder are FILE_WRITE_DATA
// and FILE_APPEND_DATA on the files it passes its ACEs on to, and
// GENERIC_WRITE holds both.
constexpr std::uint32_t kContentsRights = kPlaceRights | kAddFile | kAddSubfolder | kGenericWrite;

// Whoever creates a child gets what CREATOR OWNER and CREATOR GROUP grant
// on it; in a folder that only trusted accounts can add to, that is a
// trusted account. OWNER RIGHTS grants to the folder's owner, who is
// trusted by the time the ACEs are read (an untrusted one is reported
// first), or to nobody when there is none.
constexpr std::string_view kCreatorOwner = "S-1-3-0";
constexpr std::string_view kCreatorGroup = "S-1-3-1";
constexpr std::string_view kOwnerRights = "S-1-3-4";

bool isTrusted(std::string_view sid, const std::vector<std::string>& trusted) {
    return std::find(trusted.begin(), trusted.end(), sid) != trusted.end();
}

} // namespace

std::vector<std::string> trustedAccounts(std::string_view also) {
    std::vector<std::string> trusted = {std::string(kSystem), std::string(kAdministrators),
                                        std::string(kTrustedInstaller)};
    if (!also.empty()) {
        trusted.emplace_back(also);
    }
    return trusted;
}

std::optional<std::string> whoElseCanChange(const FolderSecurity& folder, FolderUse use,
                                            const std::vector<std::string>& trusted) {
    // The owner may always change the DACL, whatever it says.
    if (folder.owner && !isTrusted(*folder.owner, trusted)) {
        return folder.owner;
    }
    if (use == FolderUse::owner) {
        return std::nullopt;
    }
    if (!folder.hasDacl) {
        return std::string(kEveryone);
    }
    const std::uint32_t rights = use == FolderUse::contents ? kContentsRights : kPlaceRights;
    for (const Ace& ace : folder.aces) {
        // A denial only takes rights away; counting on it to hold would
        // take knowing every group each account is in.
        if (ace.type == AceType::denied || (ace.mask & rights) == 0) {
            continue;
        }
        // For the contents, an inherit-only ACE counts too: it applies to
        // the files and folders setup puts there. For the place it applies
        // only to what is below, which is judged on its own.
        if (use == FolderUse::place && (ace.flags & kInheritOnly) != 0) {
            continue;
        }
        if (ace.sid == kCreatorOwner || ace.sid == kCreatorGroup || ace.sid == kOwnerRights) {
            continue;
        }
        if (!isTrusted(ace.sid, trusted)) {
            return ace.sid;
        }
    }
    return std::nullopt;
}

} // namespace setup
