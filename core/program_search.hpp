// Finding the file that a bare program name such as "rundll32" stands for.
#pragma once

#include "core/function_ref.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// Identifies a file regardless of the path it was reached by.
struct FileID {
    std::uint32_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileID&) const = default;
};

// The machine's settings that the search follows, read by the caller.
struct SearchContext {
    std::string path;                // the value of PATH
    std::string pathExtensions;      // the value of PATHEXT
    bool searchCurrentFolder = true; // false when NoDefaultCurrentDirectoryInExePath exists
};

// Whether a path names a file, not a folder, following links.
using IsFile = FunctionRef<bool(const std::string& path)>;

// The identity of the file a path names itself, or nullopt when it cannot be
// examined.
using IdentifyFile = FunctionRef<std::optional<FileID>(const std::string& path)>;

// The extensions to try, lower case and each with its leading ".".
std::vector<std::string> programExtensions(std::string_view pathExtensions);

// The folders of a PATH value: split at ";" outside double quotes, quotes
// removed, empty entries dropped.
std::vector<std::string> splitSearchPath(std::string_view path);

// Searches the current folder (when allowed), then each PATH folder. A hit
// through the current folder or a relative PATH entry is not trusted: it is
// run only as the same file found next through an absolute entry, and
// otherwise the search fails, so a file planted in the current folder is
// never started in place of the system's own. The file system is asked
// through `isFile` and `identify`, only during the call.
std::optional<std::string> findProgram(std::string_view name, const SearchContext& context,
                                       IsFile isFile, IdentifyFile identify);

} // namespace core
