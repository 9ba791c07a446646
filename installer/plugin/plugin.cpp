// TarselSetup.dll, the setup program's plug-in: the Win32 edge of
// folder_rights, and the calls setup needs to make folders with the rights
// Program Files has and to know a file by its bytes.
//
// NSIS calls each exported function as "TarselSetup::name arg1 arg2": the
// arguments are popped from its stack of strings in that order, and the
// results are pushed last first, so that the script pops them in the order
// each function lists. A stack entry holds at most stringSize characters,
// its NUL included.

#include "core/utf.hpp"
#include "installer/plugin/folder_rights.hpp"
#include "win/handle.hpp"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An entry of NSIS's stack, allocated with GlobalAlloc to hold stringSize
// characters.
struct StackEntry {
    StackEntry* next;
    wchar_t text[1];
};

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

class Stack {
  public:
    Stack(int stringSize, StackEntry** top) : stringSize_(stringSize), top_(top) {}

    std::optional<std::wstring> pop() {
        StackEntry* entry = top_ == nullptr ? nullptr : *top_;
        if (entry == nullptr || stringSize_ <= 0) {
            return std::nullopt;
        }
        std::wstring text(entry->text, wcsnlen(entry->text, static_cast<std::size_t>(stringSize_)));
        *top_ = entry->next;
        GlobalFree(entry);
        return text;
    }

    // Text longer than an entry holds is cut short.
    void push(std::wstring_view text) {
        if (top_ == nullptr || stringSize_ <= 0) {
            return;
        }
        const std::size_t size = static_cast<std::size_t>(stringSize_);
        auto* entry = static_cast<StackEntry*>(
            GlobalAlloc(GPTR, sizeof(StackEntry) + size * sizeof(wchar_t)));
        if (entry == nullptr) {
            return;
        }
        text = text.substr(0, size - 1);
        text.copy(entry->text, text.size());
        entry->text[text.size()] = L'\0';
        entry->next = *top_;
        *top_ = entry;
    }

    // A Win32 error code, in decimal.
    void push(DWORD number) {
        std::wstring digits;
        do {
            digits.insert(digits.begin(), static_cast<wchar_t>(L'0' + number % 10));
            number /= 10;
        } while (number != 0);
        push(digits);
    }

  private:
    int stringSize_;
    StackEntry** top_;
};

struct LocalMemoryTraits {
    using Value = void*;
    static Value invalid() { return nullptr; }
    static void close(Value value) { LocalFree(value); }
};
using LocalMemory = win::UniqueResource<LocalMemoryTraits>;

struct CryptProviderTraits {
    using Value = HCRYPTPROV;
    static Value invalid() { return 0; }
    static void close(Value value) { CryptReleaseContext(value, 0); }
};
struct CryptHashTraits {
    using Value = HCRYPTHASH;
    static Value invalid() { return 0; }
    static void close(Value value) { CryptDestroyHash(value); }
};

std::u16string_view u16(const wchar_t* text) {
    return {reinterpret_cast<const char16_t*>(text), wcslen(text)};
}

std::wstring wide(std::string_view ascii) {
    return {ascii.begin(), ascii.end()};
}

DWORD sidText(PSID sid, std::string& text) {
    wchar_t* converted = nullptr;
    if (!ConvertSidToStringSidW(sid, &converted)) {
        return GetLastError();
    }
    LocalMemory owner(converted);
    text = core::toUTF8(u16(converted));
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

// The owner and DACL as plain data.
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

// The account this process runs as.
DWORD runningAccount(std::string& sid) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return GetLastError();
    }
    win::UniqueHandle owner(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0) {
        return GetLastError();
    }
    std::vector<unsigned char> user(size);
    if (!GetTokenInformation(token, TokenUser, user.data(), size, &size)) {
        return GetLastError();
    }
    return sidText(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid, sid);
}

// The account's name as "DOMAIN\name", or the name alone when it has no
// domain, as well-known groups have none; its SID when it has no name.
std::wstring accountName(const std::string& sidText) {
    PSID sid = nullptr;
    if (!ConvertStringSidToSidW(wide(sidText).c_str(), &sid)) {
        return wide(sidText);
    }
    LocalMemory owner(sid);
    std::wstring name(64, L'\0');
    std::wstring domain(64, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto nameSize = static_cast<DWORD>(name.size());
        auto domainSize = static_cast<DWORD>(domain.size());
        SID_NAME_USE use;
        if (LookupAccountSidW(nullptr, sid, name.data(), &nameSize, domain.data(), &domainSize,
                              &use)) {
            name.resize(wcslen(name.c_str()));
            domain.resize(wcslen(domain.c_str()));
            return domain.empty() ? name : domain + L'\\' + name;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            break;
        }
        // The sizes it asks for, NUL included.
        name.resize(std::max<std::size_t>(nameSize, name.size()));
        domain.resize(std::max<std::size_t>(domainSize, domain.size()));
    }
    return wide(sidText);
}

// Who else could change the folder, for its use, by its owner and DACL.
DWORD judge(const std::wstring& path, setup::FolderUse use, const std::vector<std::string>& trusted,
            std::optional<std::string>& who) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (const DWORD error = GetNamedSecurityInfoW(
            path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
            &owner, nullptr, &dacl, nullptr, &descriptor)) {
        return error;
    }
    LocalMemory keep(descriptor);
    setup::FolderSecurity folder;
    if (const DWORD error = describe(owner, dacl, folder)) {
        return error;
    }
    who = setup::whoElseCanChange(folder, use, trusted);
    return ERROR_SUCCESS;
}

// The protected rights of a folder setup makes, for every user or for the
// account running it.
DWORD protectedFolderRights(bool forEveryUser, LocalMemory& descriptor) {
    std::wstring rights = kEveryUsersFolderRights;
    if (!forEveryUser) {
        std::string player;
        if (const DWORD error = runningAccount(player)) {
            return error;
        }
        rights = playersFolderRights(wide(player));
    }
    PSECURITY_DESCRIPTOR made = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(rights.c_str(), SDDL_REVISION_1,
                                                              &made, nullptr)) {
        return GetLastError();
    }
    descriptor.reset(made);
    return ERROR_SUCCESS;
}

DWORD makeFolder(const std::wstring& path, bool forEveryUser) {
    LocalMemory descriptor;
    if (const DWORD error = protectedFolderRights(forEveryUser, descriptor)) {
        return error;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    return CreateDirectoryW(path.c_str(), &attributes) ? ERROR_SUCCESS : GetLastError();
}

// Sets the DACL alone: the owner, which setup has checked, stays.
DWORD protect(std::wstring& path, bool tree, bool forEveryUser) {
    LocalMemory descriptor;
    if (const DWORD error = protectedFolderRights(forEveryUser, descriptor)) {
        return error;
    }
    constexpr SECURITY_INFORMATION kWhat =
        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
    if (!tree) {
        return SetFileSecurityW(path.c_str(), kWhat, descriptor.get()) ? ERROR_SUCCESS
                                                                       : GetLastError();
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted)) {
        return GetLastError();
    }
    return SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, kWhat, nullptr, nullptr, dacl,
                                 nullptr);
}

// "all" (for every user) or "user" (for the player alone), or nothing.
std::optional<bool> forEveryUser(const std::optional<std::wstring>& scope) {
    if (scope == L"all" || scope == L"user") {
        return *scope == L"all";
    }
    return std::nullopt;
}

// The SHA-256 of the file's bytes in lower-case hex, or "" when it cannot
// be read. Others may read the file meanwhile, but not write it.
std::wstring sha256(const std::wstring& path) {
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES,
                              CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) {
        return {};
    }
    win::UniqueResource<CryptProviderTraits> providerOwner(provider);
    HCRYPTHASH hash = 0;
    if (!CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
        return {};
    }
    win::UniqueResource<CryptHashTraits> hashOwner(hash);
    win::UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        return {};
    }
    std::vector<BYTE> buffer(64 * 1024);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read,
                      nullptr)) {
            return {};
        }
        if (read == 0) {
            break;
        }
        if (!CryptHashData(hash, buffer.data(), read, 0)) {
            return {};
        }
    }
    BYTE digest[32];
    DWORD size = sizeof digest;
    if (!CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0) || size != sizeof digest) {
        return {};
    }
    constexpr wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring hex;
    for (const BYTE byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xf];
    }
    return hex;
}

} // namespace

// whoElseCanChange <folder> <contents|place|owner>: pushes a status, "ok",
// "other" or "error", over its detail: "" for ok; for other, the account's
// name; for error, the Win32 error code in decimal.
extern "C" __declspec(dllexport) void __cdecl whoElseCanChange(HWND, int stringSize, wchar_t*,
                                                               StackEntry** top, void*) {
    Stack stack(stringSize, top);
    const std::optional<std::wstring> folder = stack.pop();
    const std::optional<std::wstring> useName = stack.pop();
    DWORD error = ERROR_INVALID_PARAMETER;
    std::optional<std::string> who;
    std::optional<setup::FolderUse> use;
    if (useName == L"contents") {
        use = setup::FolderUse::contents;
    } else if (useName == L"place") {
        use = setup::FolderUse::place;
    } else if (useName == L"owner") {
        use = setup::FolderUse::owner;
    }
    if (folder && use) {
        std::string running;
        error = runningAccount(running);
        if (error == ERROR_SUCCESS) {
            error = judge(*folder, *use, setup::trustedAccounts(running), who);
        }
    }
    if (error != ERROR_SUCCESS) {
        stack.push(error);
        stack.push(L"error");
    } else if (who) {
        stack.push(accountName(*who));
        stack.push(L"other");
    } else {
        stack.push(L"");
        stack.push(L"ok");
    }
}

// makeProtectedFolder <folder> <all|user>: makes that one folder, its
// parent being there, with the protected rights of an install for every
// user, or for the player alone, from the start. Pushes the Win32 error
// code in decimal: 0 when it made the folder, 183 when something of that
// name exists, which is left as it is.
extern "C" __declspec(dllexport) void __cdecl makeProtectedFolder(HWND, int stringSize, wchar_t*,
                                                                  StackEntry** top, void*) {
    Stack stack(stringSize, top);
    const std::optional<std::wstring> folder = stack.pop();
    const std::optional<bool> everyUser = forEveryUser(stack.pop());
    stack.push(folder && everyUser ? makeFolder(*folder, *everyUser) : ERROR_INVALID_PARAMETER);
}

// protectFolder <folder> <tree|folder> <all|user>: gives an existing folder
// the protected rights. "tree" also has what is inside inherit them again
// (for setup's own install folder); "folder" sets them on the folder alone
// (for a folder above it, which may hold other programs' folders). Pushes
// the Win32 error code in decimal.
extern "C" __declspec(dllexport) void __cdecl protectFolder(HWND, int stringSize, wchar_t*,
                                                            StackEntry** top, void*) {
    Stack stack(stringSize, top);
    std::optional<std::wstring> folder = stack.pop();
    const std::optional<std::wstring> reach = stack.pop();
    const std::optional<bool> everyUser = forEveryUser(stack.pop());
    DWORD error = ERROR_INVALID_PARAMETER;
    if (folder && everyUser && (reach == L"tree" || reach == L"folder")) {
        error = protect(*folder, reach == L"tree", *everyUser);
    }
    stack.push(error);
}

// fileSha256 <file>: pushes the SHA-256 of the file's bytes in lower-case
// hex, or "" when the file cannot be read.
extern "C" __declspec(dllexport) void __cdecl fileSha256(HWND, int stringSize, wchar_t*,
                                                         StackEntry** top, void*) {
    Stack stack(stringSize, top);
    const std::optional<std::wstring> file = stack.pop();
    stack.push(file ? sha256(*file) : std::wstring());
}
