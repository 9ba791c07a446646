// What the command lines of setup and of its uninstaller ask for. NSIS
// reads /S (silent), /D= (setup's folder) and _?= (the uninstaller's
// folder) itself, but quietly: it installs into its default folder when it
// does not take a /D=, and cuts the line at 1,024 characters. So the line is
// read here again, as Windows gave it, and whatever cannot be honoured
// exactly is refused.
#pragma once

#include "installer/engine/facts.hpp"
#include "installer/engine/outcome.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace setup {

// The longest command line NSIS reads whole (NSIS_MAX_STRLEN less its NUL).
inline constexpr std::size_t kLongestCommandLine = 1023;

struct SetupOptions {
    // /AllUsers or /CurrentUser; neither leaves the choice to setup.
    std::optional<Scope> scope;
    // /Elevated: started by setup itself with a request for administrator
    // rights, after the player chose an install for every user.
    bool elevated = false;
    // /D=, as written, less one separator at its end.
    std::optional<std::string> folder;

    bool operator==(const SetupOptions&) const = default;
};

// Setup's options from its whole command line, its own name first.
// Options are read up to /D=, which must come last, in capitals, after a
// space and unquoted, as NSIS reads it; the folder runs to the end of the
// line. Our own options are words of their own, in any letter case;
// others (NSIS's /S and /NCRC) are left to NSIS.
Result<SetupOptions> readSetupOptions(std::u16string_view commandLine);

struct UninstallOptions {
    // /RemoveGameData: remove the running account's game data too.
    bool removeGameData = false;
    // /Elevated: started by an uninstaller with a request for
    // administrator rights, to act for every user.
    bool elevated = false;
    // /Finish=<scope>: the copy of an uninstaller run in place, started to
    // finish what that run could not do while it ran: remove its file and
    // its folders. /Lock= and /Parent= name the handles it inherits: the
    // lock it holds meanwhile, and the run it waits for.
    std::optional<Scope> finish;
    std::optional<std::uint64_t> lockHandle;
    std::optional<std::uint64_t> parentHandle;
    // /SignIn: the copy of the plug-in Windows runs at the player's sign-in
    // to finish what an earlier run left.
    bool signIn = false;

    bool operator==(const UninstallOptions&) const = default;
};

// The uninstaller's options from its whole command line, up to _?=, which
// NSIS reads to the end of the line.
UninstallOptions readUninstallOptions(std::u16string_view commandLine);

} // namespace setup
