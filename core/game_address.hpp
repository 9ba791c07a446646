// The game address: the first command-line argument when it is an address,
// else the text of "server.txt" beside the executable, else the built-in
// address; an address that names no page then points at "/play".
#pragma once

#include "core/function_ref.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// The first argument after the program name, when it begins with "http".
std::optional<std::string> addressFromArguments(const std::vector<std::string>& elements);

// The trimmed text of "server.txt", when it begins with "http".
std::optional<std::string> addressFromServerFile(std::string_view content);

// Gives the whole content of "server.txt", or nullopt when it cannot be read.
// Called at most once, during the call it is passed to.
using ServerFileReader = FunctionRef<std::optional<std::string>()>;

// The game address for a process started with `commandLine`. The file is
// read only when the command line gives no address.
std::string gameAddress(std::string_view commandLine, ServerFileReader readServerFile,
                        std::string_view builtInAddress);

} // namespace core
