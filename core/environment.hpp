// The environment block a child process is given.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// The name part of a "NAME=value" entry. Windows keeps entries such as
// "=C:=C:\dir" for per-drive current folders: their name starts with the
// "=" and ends at the next one.
std::string_view environmentName(std::string_view entry);

// The launcher's own entries, as a child should get them: entries whose
// names differ only in letter case are reduced to the last one, which keeps
// its place, and "SYSTEMROOT=<systemRoot>" is appended when no entry sets
// it, since many programs fail to start without it.
std::vector<std::string> childEnvironment(const std::vector<std::string>& entries,
                                          std::string_view systemRoot);

// The entries as a UTF-16 block for CreateProcessW: each entry
// NUL-terminated, then a final NUL (two for an empty list, which still needs
// one empty entry). An entry holding a NUL would split in two there, so such
// a list gives no block.
std::optional<std::u16string> environmentBlock(const std::vector<std::string>& entries);

} // namespace core
