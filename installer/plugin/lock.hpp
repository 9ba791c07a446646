// The lock that lets one run at a time change a scope's install: a file no
// other run can open while it is held, made with the rights of the scope
// (for every user in Program Files, where only administrators may make
// files; for the player in their own %LOCALAPPDATA%), and deleted by
// Windows as its last handle closes, however the run ends.
#pragma once

#include "installer/engine/facts.hpp"
#include "win/handle.hpp"

#include <windows.h>

#include <string>

namespace plugin {

class Lock {
  public:
    enum class Outcome { taken, busy };
    // One try.
    Outcome tryTake(setup::Scope scope);
    // Tries for `waitMs` at most.
    Outcome take(setup::Scope scope, DWORD waitMs);
    // Takes over a lock another run handed to this one as an inherited
    // handle, once it is shown to be that scope's lock file.
    bool adopt(setup::Scope scope, HANDLE inherited);
    bool held() const { return static_cast<bool>(file_); }
    HANDLE handle() const { return file_.get(); }
    void release() { file_.reset(); }

  private:
    win::UniqueFileHandle file_;
};

std::wstring lockPath(setup::Scope scope);

} // namespace plugin
