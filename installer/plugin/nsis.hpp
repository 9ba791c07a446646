// The interface NSIS gives a plug-in's exported functions: its stack of
// strings, its variables and its flags. NSIS calls each function as
// "TarselSetup::name arg1 arg2": the arguments are on the stack, the first
// on top, and the results are pushed last first, so that the script pops
// them in the order each function lists. An entry holds at most
// `stringSize` characters, its NUL included.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace nsis {

struct StackEntry {
    StackEntry* next;
    wchar_t text[1];
};

// NSIS's flags, as its plug-in API (version 1.0) lays them out.
struct ExecFlags {
    int autoclose;
    int allUserVar;
    int execError;
    int abort;
    int execReboot;
    int rebootCalled;
    int curInstType;
    int pluginApiVersion;
    int silent;
    int instdirError;
    int rtl;
    int errlvl;
    int alterRegView;
    int statusUpdate;
};

enum class PluginMessage { unload, guiUnload };
using PluginCallback = UINT_PTR (*)(PluginMessage);

struct Extra {
    ExecFlags* execFlags;
    int(__stdcall* executeCodeSegment)(int, HWND);
    void(__stdcall* validateFilename)(wchar_t*);
    int(__stdcall* registerPluginCallback)(HMODULE, PluginCallback);
};

// The variables a plug-in may read and set.
enum class Variable { instdir = 21, exedir = 23 };

// One call of an exported function.
class Call {
  public:
    Call(HWND parent, int stringSize, wchar_t* variables, StackEntry** top, Extra* extra)
        : parent_(parent), stringSize_(stringSize), variables_(variables), top_(top),
          extra_(extra) {}

    std::optional<std::wstring> pop();
    // Text longer than an entry holds is cut short.
    void push(std::wstring_view text);
    std::wstring variable(Variable which) const;
    void setVariable(Variable which, std::wstring_view value);
    bool silent() const;
    HWND parent() const { return parent_; }
    // Keeps the plug-in loaded until the setup program ends, and has
    // `callback` called as it unloads.
    void stayLoaded(HMODULE module, PluginCallback callback);

  private:
    HWND parent_;
    int stringSize_;
    wchar_t* variables_;
    StackEntry** top_;
    Extra* extra_;
};

} // namespace nsis

// Declares an exported function of the plug-in.
#define NSIS_FUNCTION(name)                                                                        \
    extern "C" __declspec(dllexport) void __cdecl name(HWND parent, int stringSize,                \
                                                       wchar_t* variables, nsis::StackEntry** top, \
                                                       nsis::Extra* extra)
