// Where the launcher looks for a browser, and where the browser keeps the
// game's data.
#pragma once

#include "core/function_ref.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace core {

// Gives the value of an environment variable; unset reads as empty. Called
// only during the call it is passed to.
using VariableReader = FunctionRef<std::string(std::string_view name)>;

// Edge, Chrome and Brave under "ProgramFiles(x86)", then "ProgramFiles",
// then "LOCALAPPDATA", skipping a base folder whose variable is unset or
// empty. Nothing is looked up on disk, and duplicates stay.
std::vector<std::string> browserCandidates(VariableReader variable);

// The browser's profile folder under the user's local application data; a
// relative path when `localAppData` is empty.
std::string profileFolder(std::string_view localAppData);

} // namespace core
