/*
 * Starts child processes that inherit just three handles to the null device, and finds programs on
 * the search path. startProcess converts its inputs to UTF-16, opens the handles, names them in an
 * attribute list and passes it all to CreateProcessW, returning false at the first step that
 * fails. What it acquires is held by local owners, whose clean-up keeps the last error, so a
 * caller can still read why a system call failed.
 */
#include "win/process.hpp"

#include "core/command_line.hpp"
#include "core/environment.hpp"
#include "core/utf.hpp"
#include "win/handle.hpp"
#include "win/system.hpp"

#include <windows.h>

#include <array>
#include <memory>

namespace win {

namespace {

// Owns an attribute list and deletes it before its memory goes.
class AttributeList {
  public:
    explicit AttributeList(DWORD count) {
        SIZE_T size = 0;
        // This first call is expected to fail: given no list, it only reports the bytes needed.
        // The second sets up the list in that memory, and if it fails `list_` stays null, which
        // callers must test through get().
        InitializeProcThreadAttributeList(nullptr, count, 0, &size);
        storage_ = std::make_unique<unsigned char[]>(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
        if (InitializeProcThreadAttributeList(list, count, 0, &size)) {
            list_ = list;
        }
    }
    ~AttributeList() {
        if (list_ != nullptr) {
            LastErrorKeeper keep;
            DeleteProcThreadAttributeList(list_);
        }
    }
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

  private:
    // Freed after the destructor's body has run, so the list is deleted while its memory still
    // exists.
    std::unique_ptr<unsigned char[]> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// The child's standard handles: the null device, opened non-inheritable and
// duplicated as inheritable copies so that only these reach the child.
struct NullDeviceHandles {
    std::array<UniqueFileHandle, 3> opened;
    std::array<UniqueHandle, 3> inheritable;

    bool open() {
        const DWORD access[3] = {GENERIC_READ, GENERIC_WRITE, GENERIC_WRITE};
        for (std::size_t i = 0; i < 3; ++i) {
            opened[i] =
                UniqueFileHandle(CreateFileW(L"NUL", access[i], FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_EXISTING, 0, nullptr));
            HANDLE copy = nullptr;
            if (!opened[i] ||
                !DuplicateHandle(GetCurrentProcess(), opened[i].get(), GetCurrentProcess(), &copy,
                                 0, TRUE, DUPLICATE_SAME_ACCESS)) {
                // Handles opened in earlier rounds are closed by their owners when the structure
                // goes, so a partial failure needs no clean-up here.
                return false;
            }
            inheritable[i] = UniqueHandle(copy);
        }
        return true;
    }
};

} // namespace

bool startProcess(std::string_view program, const std::vector<std::string>& elements,
                  const std::vector<std::string>& environment) {
    const auto application = core::toSystemUTF16(program);
    auto line = core::toSystemUTF16(core::composeCommandLine(elements));
    auto block = core::environmentBlock(environment);
    if (!application || !line || !block) {
        return false;
    }
    // Windows refuses a longer command line; Wine would cut it short and
    // start the child with an address and arguments lost.
    if (line->size() + 1 > kMostCommandLineCharacters) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    NullDeviceHandles handles;
    if (!handles.open()) {
        return false;
    }
    // The attribute list keeps a pointer to this array rather than a copy, so the array must live
    // until the list is deleted. Being declared before `attributes`, it is destroyed after it.
    HANDLE inherited[3] = {handles.inheritable[0].get(), handles.inheritable[1].get(),
                           handles.inheritable[2].get()};
    const AttributeList attributes(1);
    if (attributes.get() == nullptr ||
        !UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   inherited, sizeof inherited, nullptr, nullptr)) {
        return false;
    }
    STARTUPINFOEXW startup{};
    // The size is that of the extended structure, which must go together with
    // EXTENDED_STARTUPINFO_PRESENT for the attribute list to be read.
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = inherited[0];
    startup.StartupInfo.hStdOutput = inherited[1];
    startup.StartupInfo.hStdError = inherited[2];
    startup.lpAttributeList = attributes.get();

    PROCESS_INFORMATION process{};
    // Inheritance must be on for the handle list to work; the list then narrows it to the three
    // copies. The command line is passed as a writable buffer because CreateProcessW may change
    // it. With a null folder the child starts in the caller's current one.
    if (!CreateProcessW(reinterpret_cast<const wchar_t*>(application->c_str()),
                        reinterpret_cast<wchar_t*>(line->data()), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, block->data(),
                        nullptr, &startup.StartupInfo, &process)) {
        return false;
    }
    // The child runs on unwatched: its thread handle goes at once, and its
    // process handle stays open, never waited on, until the launcher ends.
    const UniqueHandle thread(process.hThread);
    // True means that the process was created, not that it went on to run well.
    return true;
}

std::optional<std::string> findProgramOnPath(std::string_view name) {
    // The search rules are in core::findProgram; this supplies the environment and the file
    // system. Only paths of kind File are accepted, so a folder with a matching name is not.
    return core::findProgram(
        name,
        {environmentVariable("PATH"), environmentVariable("PATHEXT"),
         !hasEnvironmentVariable("NoDefaultCurrentDirectoryInExePath")},
        [](const std::string& path) { return pathKind(path) == PathKind::File; },
        [](const std::string& path) { return fileID(path); });
}

} // namespace win
