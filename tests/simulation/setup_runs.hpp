// Runs of setup and of its uninstaller on the simulated machine, as the
// setup program calls the engine in a silent run (setup.nsi: .onInit, the
// install section, un.onInit, the uninstall section), with what the setup
// program itself writes (the files it carries) in between.
#pragma once

#include "installer/engine/options.hpp"
#include "installer/engine/runs.hpp"
#include "tests/simulation/simulated_windows.hpp"

#include <optional>
#include <string>

namespace simulation {

// What a setup program carries.
struct Release {
    std::string launcher;
    std::string uninstaller;
    std::optional<std::string> serverFile;
};

// How a run ended: its exit status and what it said.
struct Ended {
    int status = 0;
    setup::Message message;
    bool killed = false;
    // Not a run of setup or its uninstaller, which says nothing: what
    // Windows runs at sign-in or does as it starts.
    bool byWindows = false;
    // A run of the uninstaller, not of setup.
    bool uninstall = false;
};

// Tarsel-Oduvan-Setup.exe /S [/AllUsers | /CurrentUser] [/D=folder].
Ended runSetup(SimulatedWindows& machine, const Release& release,
               const setup::SetupOptions& options);

// The entry's QuietUninstallString, "<folder>\Uninstall.exe" /S _?=<folder>,
// run from the install folder: the uninstaller in place, whose own file is
// held as Windows holds a running program's.
Ended runUninstaller(SimulatedWindows& machine, const std::string& folder);
// The same, the process running from `image`: a second uninstall started
// together with another, whose file that other one has since set aside.
Ended runUninstaller(SimulatedWindows& machine, const std::string& folder, FileId image);

// The copy of the plug-in an uninstall run in place handed its journal to,
// once that run has ended; `waited`: it saw the run end.
void runHandOver(SimulatedWindows& machine, Scope scope);

// What Windows runs as the account signs in: the copy of the plug-in that
// finishes what was left, running from its own file.
bool runSignIn(SimulatedWindows& machine);

// The text of a message, every text written as its name and its parts.
std::string said(const setup::Message& message);

} // namespace simulation
