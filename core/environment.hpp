// The environment block a child process is given.
#pragma once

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

} // namespace core
