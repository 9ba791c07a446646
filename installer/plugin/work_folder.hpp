// The setup program's working folder: NSIS's own, made under the account's
// %LOCALAPPDATA%\Temp, which holds this plug-in while the program runs.
#pragma once

#include <string>

namespace plugin {

// The folder this plug-in runs from: the setup program's working folder.
std::string workFolder();

// Removes what earlier runs of setup and of its uninstaller that were
// stopped dead left in the account's temporary folder: their working
// folders (NSIS's ns*.tmp, the ones holding this plug-in), which the setup
// program removes as it ends, but not when it is ended from outside. A
// folder whose plug-in another run has loaded stays.
void removeStaleWorkFolders();

} // namespace plugin
