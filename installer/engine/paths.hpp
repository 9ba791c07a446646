// Windows paths as setup takes them: whether one can be the install folder
// exactly as written, and the folders on its way to its root. Text only;
// nothing on disk is looked at. Paths are UTF-8, with "\" between names.
#pragma once

#include "installer/engine/message.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace setup {

// The longest install folder, in UTF-16 units: the longest path setup
// writes is the folder, a separator and "Uninstall.exe", and Windows
// without long-path support stops at 259 (MAX_PATH less its NUL).
inline constexpr std::size_t kLongestFolder = 245;

// Why the path cannot be the install folder exactly as written, or nothing
// when it can. Windows would quietly change some paths (drop a trailing dot
// or space, read "/" as "\", resolve ".."), and so install elsewhere than
// asked; others are not a folder at all (a drive's root, a device).
std::optional<Message> folderProblem(std::string_view folder);

// The path less one separator at its end, unless it is a drive's root.
std::string withoutEndSeparator(std::string_view path);

// Whether the path is a root: a drive's ("C:\") or a share's
// ("\\server\share").
bool isRoot(std::string_view path);

// The folder that holds the path ("C:\" for "C:\Games"), or "" for a root.
std::string parentOf(std::string_view path);

// The path of a name inside a folder.
std::string childOf(std::string_view folder, std::string_view name);

// The last name of a path.
std::string_view nameOf(std::string_view path);

// The folder itself, then each folder above it, up to and with its root.
std::vector<std::string> foldersUpToRoot(std::string_view folder);

// The length of a UTF-8 text in UTF-16 units, as Windows counts a path.
std::size_t windowsLength(std::string_view text);

} // namespace setup
