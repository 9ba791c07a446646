// Finding the file that a bare program name such as "rundll32" stands for.
#pragma once

#include <cstdint>
#include <functional>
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

// What the search needs to know about the machine, answered by the caller.
struct SearchContext {
    std::string path;                // the value of PATH
    std::string pathExtensions;      // the value of PATHEXT
    bool searchCurrentFolder = true; // false when NoDefaultCurrentDirectoryInExePath exists
    std::function<bool(const std::string&)> isFile;                    // follows links
    std::function<std::optional<FileID>(const std::string&)> identify; // of the path itself
};

// The extensions to try, lower case and each with its leading ".".
std::vector<std::string> programExtensions(std::string_view pathExtensions);

// The folders of a PATH value: split at ";" outside double quotes, quotes
// removed, empty entries dropped.
std::vector<std::string> splitSearchPath(std::string_view path);

// Searches the current folder (when allowed), then each PATH folder. A hit
// through the current folder or a relative PATH entry is not trusted: it is
// run only as the same file found next through an absolute entry, and
// otherwise the search fails, so a file planted in the current folder is
// never started in place of the system's own.
std::optional<std::string> findProgram(std::string_view name, const SearchContext& context);

} // namespace core
