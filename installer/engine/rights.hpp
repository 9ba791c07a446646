// Whether an account other than the trusted ones could change a folder that
// setup installs into or below, judged from the folder's security
// descriptor given as plain data. The setup program's plug-in reads the
// descriptor and the running account; the decision is made here, apart from
// the system, so that it is tested as a table of real descriptors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace setup {

// How an ACE's rights count: an allowed ACE grants them, a denied one only
// takes rights away, and one of any other type is counted as granting.
enum class AceType { allowed, denied, other };

// The ACE flags that say where an ACE applies.
constexpr std::uint8_t kObjectInherit = 0x1;
constexpr std::uint8_t kContainerInherit = 0x2;
constexpr std::uint8_t kInheritOnly = 0x8;
constexpr std::uint8_t kInherited = 0x10;

struct Ace {
    AceType type = AceType::allowed;
    std::uint8_t flags = 0;
    std::uint32_t mask = 0;
    // As ConvertSidToStringSid writes it: "S-1-5-32-544".
    std::string sid;
};

// A folder's owner and DACL. hasDacl false is a NULL DACL, which grants
// everyone every right; an empty list of ACEs grants none.
struct FolderSecurity {
    std::optional<std::string> owner;
    bool hasDacl = true;
    std::vector<Ace> aces;
};

// What the folder is to setup.
enum class FolderUse {
    // The install folder, when setup did not make it: nobody else may add,
    // replace or delete what is in it, or change its rights.
    contents,
    // A folder above the install folder, up to the drive's root: nobody
    // else may rename or delete it or a folder in it, or change its rights.
    place,
    // A folder setup made, whose rights it is about to set again (they may
    // have been lost): only its owner, who may always change them, must be
    // a trusted account. Another owner means the folder is not the one
    // setup made, but one another account made under its name since.
    owner,
};

// The well-known accounts setup trusts.
inline constexpr std::string_view kSystem = "S-1-5-18";
inline constexpr std::string_view kAdministrators = "S-1-5-32-544";
inline constexpr std::string_view kTrustedInstaller =
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
inline constexpr std::string_view kEveryone = "S-1-1-0";

// SYSTEM, Administrators and TrustedInstaller, and `also`, when given.
std::vector<std::string> trustedAccounts(std::string_view also = {});

// The first account, not a trusted one, that could change what matters
// about the folder for its use: its owner, or the account of the first ACE
// that grants it a right that matters. nullopt when there is none.
std::optional<std::string> whoElseCanChange(const FolderSecurity& folder, FolderUse use,
                                            const std::vector<std::string>& trusted);

} // namespace setup
