// Where the game address comes from: the first command-line argument, else
// the text of "server.txt", else the built-in default.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// The first argument after the program name, when it begins with "http".
std::optional<std::string> addressFromArguments(const std::vector<std::string>& elements);

// The trimmed text of "server.txt", when it begins with "http".
std::optional<std::string> addressFromServerFile(std::string_view content);

} // namespace core
