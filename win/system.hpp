// The launcher's view of its own process and of the file system. Texts are
// UTF-8 on this side and UTF-16 on the system's.
#pragma once

#include "core/program_search.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win {

// The process's command line as the system handed it over.
std::string commandLine();

// The full path of the running executable; nullopt when it cannot be had.
std::optional<std::string> executablePath();

// The value of a variable; an unset variable reads as empty text.
std::string environmentVariable(std::string_view name);

// True when the variable exists, even with an empty value.
bool hasEnvironmentVariable(std::string_view name);

// Every "NAME=value" entry of the process's environment, in block order.
std::vector<std::string> environmentEntries();

// The whole content of a file; nullopt when it cannot be read.
std::optional<std::string> readFile(std::string_view path);

enum class PathKind { Unusable, File, Folder };

// What a path names, following symbolic links and junctions; Unusable when
// the query fails (missing, no access, a dangling link).
PathKind pathKind(std::string_view path);

// The identity of the file a path names, without following a link there.
std::optional<core::FileID> fileID(std::string_view path);

// Makes sure a folder exists, creating its missing parents outermost first.
// The outcome is not reported: a folder that cannot be made is left to the
// program that will use it.
void ensureFolder(std::string_view path);

// Keeps the system from showing error dialogs on the launcher's behalf, for
// instance for a path on an empty removable drive. Programs the launcher
// starts inherit the error mode.
void silenceErrorDialogs();

// The system's text for an error code, without its trailing line break.
std::string systemMessage(unsigned long error);

// Writes to the standard-error handle, when the process has one.
void writeStandardError(std::string_view text);

} // namespace win
