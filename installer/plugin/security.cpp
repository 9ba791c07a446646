#include "installer/plugin/security.hpp"

#include "installer/plugin/system.hpp"

#include <aclapi.h>
#include <sddl.h>

#include <cstring>
#include <vector>

namespace plugin {

namespace {

// The rights of a folder setup makes, and of all that goes in it, set
// protected so that nothing is inherited from the folder above, whose
// rights (a drive's root lets every account change what is made in it)
// are not setup's to choose. For every user, what Program Files gives:
// Administrators, who own it, and SYSTEM full control, Users read and
// execute. For the player alone, what their own profile gives: the player,
// who owns it, SYSTEM and Administrators full control, nobody else any.
constexpr wchar_t kEveryUsersFolderRights[] =
    L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

std::wstring playersFolderRights(const std::wstring& player) {
    return L"O:" + player + L"D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + player + L")";
}

DWORD sidText(PSID sid, std::string& text) {
    wchar_t* converted = nullptr;
    if (!ConvertSidToStringSidW(sid, &converted)) {
        return GetLastError();
    }
    LocalMemory owner(converted);
    text = utf8(converted);
    return ERROR_SUCCESS;
}

// The SID of an ACE: in an object ACE after the GUIDs it may carry, in
// every other type the system defines right after the access mask, where a
// type it may define later is read too. Null when no valid SID lies there.
PSID aceSid(const ACE_HEADER* header) {
    const auto* bytes = reinterpret_cast<const BYTE*>(header);
    std::size_t offset = sizeof(ACE_HEADER) + sizeof(ACCESS_MASK);
    switch (header->AceType) {
    case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
    case ACCESS_DENIED_OBJECT_ACE_TYPE:
    case SYSTEM_AUDIT_OBJECT_ACE_TYPE:
    case SYSTEM_ALARM_OBJECT_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
    case SYSTEM_AUDIT_CALLBACK_OBJECT_ACE_TYPE:
    case SYSTEM_ALARM_CALLBACK_OBJECT_ACE_TYPE: {
        if (header->AceSize < offset + sizeof(DWORD)) {
            return nullptr;
        }
        DWORD present = 0;
        memcpy(&present, bytes + offset, sizeof present);
        offset += sizeof(DWORD);
        offset += (present & ACE_OBJECT_TYPE_PRESENT) != 0 ? sizeof(GUID) : 0;
        offset += (present & ACE_INHERITED_OBJECT_TYPE_PRESENT) != 0 ? sizeof(GUID) : 0;
        break;
    }
    default:
        break;
    }
    // The SID must lie whole inside the ACE.
    if (header->AceSize < offset + 8) {
        return nullptr;
    }
    auto* sid = const_cast<BYTE*>(bytes + offset);
    const std::size_t length = 8 + 4 * std::size_t{sid[1]};
    if (header->AceSize < offset + length || !IsValidSid(sid)) {
        return nullptr;
    }
    return sid;
}

setup::AceType aceType(BYTE type) {
    switch (type) {
    case ACCESS_ALLOWED_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
    case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
        return setup::AceType::allowed;
    case ACCESS_DENIED_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_ACE_TYPE:
    case ACCESS_DENIED_OBJECT_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
        return setup::AceType::denied;
    default:
        return setup::AceType::other;
    }
}

DWORD describe(PSID owner, PACL dacl, setup::FolderSecurity& folder) {
    folder = {};
    if (owner != nullptr) {
        folder.owner.emplace();
        if (const DWORD error = sidText(owner, *folder.owner)) {
            return error;
        }
    }
    folder.hasDacl = dacl != nullptr;
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) {
            return GetLastError();
        }
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        PSID sid = aceSid(header);
        if (sid == nullptr) {
            return ERROR_INVALID_ACL;
        }
        setup::Ace& described = folder.aces.emplace_back();
        described.type = aceType(header->AceType);
        described.flags = header->AceFlags;
        memcpy(&described.mask, reinterpret_cast<const BYTE*>(header) + sizeof(ACE_HEADER),
               sizeof described.mask);
        if (const DWORD error = sidText(sid, described.sid)) {
            return error;
        }
    }
    return ERROR_SUCCESS;
}

DWORD descriptorFrom(const std::wstring& sddl, LocalMemory& descriptor) {
    PSECURITY_DESCRIPTOR made = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &made,
                                                              nullptr)) {
        return GetLastError();
    }
    descriptor.reset(made);
    return ERROR_SUCCESS;
}

// The protected rights of `scope`'s folders.
DWORD scopeRights(setup::Scope scope, LocalMemory& descriptor) {
    if (scope == setup::Scope::all) {
        return descriptorFrom(kEveryUsersFolderRights, descriptor);
    }
    const auto player = runningAccount();
    if (!player) {
        return ERROR_NO_TOKEN;
    }
    return descriptorFrom(playersFolderRights(wide(*player)), descriptor);
}

} // namespace

DWORD readSecurity(const std::wstring& path, setup::FolderSecurity& security) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (const DWORD error = GetNamedSecurityInfoW(
            path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
            &owner, nullptr, &dacl, nullptr, &descriptor)) {
        return error;
    }
    LocalMemory keep(descriptor);
    return describe(owner, dacl, security);
}

std::optional<std::string> runningAccount() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return std::nullopt;
    }
    win::UniqueHandle owner(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0) {
        return std::nullopt;
    }
    std::vector<unsigned char> user(size);
    std::string sid;
    if (!GetTokenInformation(token, TokenUser, user.data(), size, &size) ||
        sidText(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid, sid) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return sid;
}

DWORD everyUsersKeyRights(LocalMemory& descriptor) {
    return descriptorFrom(L"O:BAD:PAI(A;CI;KA;;;SY)(A;CI;KA;;;BA)(A;CI;KR;;;BU)", descriptor);
}

DWORD administratorsOwn(LocalMemory& descriptor) {
    return descriptorFrom(L"O:BA", descriptor);
}

DWORD makeProtectedFolder(const std::wstring& path, setup::Scope scope) {
    LocalMemory descriptor;
    if (const DWORD error = scopeRights(scope, descriptor)) {
        return error;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    return CreateDirectoryW(path.c_str(), &attributes) ? ERROR_SUCCESS : GetLastError();
}

} // namespace plugin
