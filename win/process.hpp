// Create-and-forget process starts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win {

// The most UTF-16 characters a command line may hold, its NUL included.
constexpr std::size_t kMostCommandLineCharacters = 32767;

// Starts `program` with the command line composed from `elements` (the
// program name as the child should see it, then the arguments) and the given
// environment entries. The child gets three handles on the null device and
// nothing else, and keeps the launcher's current folder. Nothing is waited
// for; true when the process was created. An element that holds a NUL, or
// a command line longer than the system takes, makes the start fail before
// anything is created.
bool startProcess(std::string_view program, const std::vector<std::string>& elements,
                  const std::vector<std::string>& environment);

// Resolves a bare program name through the current folder and PATH.
std::optional<std::string> findProgramOnPath(std::string_view name);

} // namespace win
