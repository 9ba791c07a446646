// Lexical handling of Windows paths; nothing here touches the disk.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace core {

bool isSeparator(char c);

// Length of the leading volume: a drive ("C:") or a share (two separators,
// a server name, a separator and a share name); 0 when there is none.
std::size_t volumeLength(std::string_view path);

// Cleans a path without touching the disk: "/" and "\" both separate and
// "\" is written, runs of separators become one, "." elements go, ".."
// removes the element before it but never climbs above a root, and a
// trailing separator goes unless it is the root. The volume stays as
// written. A path that cleans to nothing is ".", and a relative path whose
// first element would read as a drive ("a\..\C:\x") keeps it relative as
// ".\C:\x".
std::string cleanPath(std::string_view path);

// Joins the non-empty elements with "\" and cleans the result; nothing is
// inserted after an element that ends in ":" (so "C:" and "x" give the
// drive-relative "C:x") or in a separator. Empty when every element is.
std::string joinPath(std::initializer_list<std::string_view> elements);

// The text up to the last separator, cleaned, so the root of a drive stays
// a root: "C:\game\launcher.exe" gives "C:\game", "C:\launcher.exe" "C:\".
std::string folderOf(std::string_view path);

// True for a path that names the same place whatever the current directory
// and drive: a share, or a drive followed by a separator.
bool isAbsolutePath(std::string_view path);

// The folders that make up a path, outermost first and the path itself last,
// without its volume or root: "C:\a\b" gives "C:\a" and "C:\a\b".
std::vector<std::string> folderChain(std::string_view path);

} // namespace core
