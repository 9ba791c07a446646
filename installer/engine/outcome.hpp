// How a run of setup or of its uninstaller ends when it does not do what it
// was asked, and the result of a decision that may refuse.
#pragma once

#include "installer/engine/message.hpp"

#include <optional>
#include <utility>

namespace setup {

// The exit statuses, as the README's table lists them for publishers and
// internet cafés, and HUONG-DAN.txt for players.
namespace status {
inline constexpr int done = 0;
inline constexpr int cancelled = 1;           // the player cancelled the wizard (NSIS's own)
inline constexpr int folderNotAccepted = 10;  // the folder asked for cannot be used as written
inline constexpr int folderNotWritable = 11;  // a folder or file cannot be made or replaced
inline constexpr int gameRunning = 12;        // Tarsel-PC.exe is in use
inline constexpr int installedElsewhere = 13; // updates go where the game is installed
inline constexpr int needsRights = 14;        // for every user, without administrator rights
inline constexpr int otherScope = 15;         // the other scope has the install
inline constexpr int busy = 16;          // another run of setup or its uninstaller is under way
inline constexpr int notOurs = 17;       // files of setup's names that are not its own
inline constexpr int folderNotSafe = 18; // other accounts could change the install
inline constexpr int systemNeedsAllUsers = 19; // SYSTEM, asked for an install of its own
inline constexpr int notThisInstall = 20;      // the uninstaller is not the registered install's
inline constexpr int notPutBack = 21;          // a failed run could not put everything back
} // namespace status

// Why a run ends: its exit status and what it says. `retry` marks the
// refusals the wizard offers to try again (a running game, a busy lock).
struct Refusal {
    int status = status::done;
    Message message;
    bool retry = false;

    bool operator==(const Refusal&) const = default;
};

inline Refusal refuse(int status, Message message, bool retry = false) {
    return {status, std::move(message), retry};
}

// A decision's value, or why there is none.
template <typename T> class Result {
  public:
    Result(T value) : value_(std::move(value)) {}
    Result(Refusal refusal) : refusal_(std::move(refusal)) {}

    bool ok() const { return value_.has_value(); }
    const T& value() const { return *value_; }
    T& value() { return *value_; }
    const Refusal& refusal() const { return *refusal_; }

  private:
    std::optional<T> value_;
    std::optional<Refusal> refusal_;
};

} // namespace setup
