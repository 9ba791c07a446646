// Windows command lines: one text that the child splits back into its
// arguments. Both directions follow the convention of CommandLineToArgvW.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace core {

// Splits a command line into its elements, the program name included and
// split by the same rules as the arguments. A line of blanks only, like an
// empty one, yields no element.
std::vector<std::string> splitCommandLine(std::string_view line);

// Writes one element so that splitCommandLine reads it back unchanged.
std::string quoteArgument(std::string_view element);

// Quotes each element and joins them with single spaces.
std::string composeCommandLine(const std::vector<std::string>& elements);

} // namespace core
