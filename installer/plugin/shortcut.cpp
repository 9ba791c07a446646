/*
 * Reads and writes .lnk files by driving one shell link object through two COM interfaces: one for
 * the link's contents, the other for loading and saving. Both functions create the object first
 * and then query it for the second interface, so COM must already be initialized on the calling
 * thread. Reading turns a failure into an empty string, while writing stops at the first failing
 * step and reports that step's code.
 */
#include "installer/plugin/shortcut.hpp"

#include "installer/plugin/system.hpp"

#include <shlobj.h>

namespace plugin {

namespace {

// A COM interface owned for the length of a scope.
template <typename Interface> class ComOwner {
  public:
    ComOwner() = default;
    ~ComOwner() {
        if (pointer_ != nullptr) {
            pointer_->Release();
        }
    }
    ComOwner(const ComOwner&) = delete;
    ComOwner& operator=(const ComOwner&) = delete;
    Interface* get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    // For a COM out-parameter: the call overwrites the pointer without releasing an earlier one,
    // so use this on an empty owner.
    void** out() { return reinterpret_cast<void**>(&pointer_); }

  private:
    Interface* pointer_ = nullptr;
};

// A wrapped Windows error is unwrapped, so 0x80070005 gives 5 (ERROR_ACCESS_DENIED). Other
// failures, such as 0x80040154, pass through whole.
DWORD errorOf(HRESULT result) {
    return HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result)
                                                      : static_cast<DWORD>(result);
}

} // namespace

std::string shortcutTarget(const std::wstring& path) {
    ComOwner<IShellLinkW> link;
    ComOwner<IPersistFile> file;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.out())) ||
        FAILED(link->QueryInterface(IID_IPersistFile, file.out())) ||
        FAILED(file->Load(path.c_str(), STGM_READ))) {
        return {};
    }
    PIDLIST_ABSOLUTE items = nullptr;
    wchar_t text[MAX_PATH];
    std::string target;
    if (SUCCEEDED(link->GetIDList(&items)) && SHGetPathFromIDListW(items, text)) {
        target = utf8(text);
    }
    // Reached on success and failure alike; CoTaskMemFree accepts null.
    CoTaskMemFree(items);
    return target;
}

DWORD writeShortcutFile(const std::wstring& path, const std::wstring& program) {
    const std::size_t separator = program.rfind(L'\\');
    // A program named without a backslash gets an empty working folder.
    const std::wstring folder =
        separator == std::wstring::npos ? std::wstring() : program.substr(0, separator);
    ComOwner<IShellLinkW> link;
    ComOwner<IPersistFile> file;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellLinkW, link.out());
    if (SUCCEEDED(result)) {
        result = link->SetPath(program.c_str());
    }
    if (SUCCEEDED(result)) {
        result = link->SetWorkingDirectory(folder.c_str());
    }
    if (SUCCEEDED(result)) {
        result = link->SetIconLocation(program.c_str(), 0);
    }
    if (SUCCEEDED(result)) {
        result = link->QueryInterface(IID_IPersistFile, file.out());
    }
    if (SUCCEEDED(result)) {
        result = file->Save(path.c_str(), TRUE);
    }
    return SUCCEEDED(result) ? ERROR_SUCCESS : errorOf(result);
}

} // namespace plugin
