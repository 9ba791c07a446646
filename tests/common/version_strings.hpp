// The strings of Tarsel-PC.exe's version block, in their order, as both the
// byte-level image checks and the system's report under Wine must find them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace expectations {

inline const std::vector<std::pair<std::string, std::string>> kVersionStrings = {
    {"CompanyName", "Tarsel Oduvan"},
    {"FileDescription", "Tarsel Oduvan \u2014 tr\u00ecnh m\u1edf game PC"},
    {"FileVersion", "1.0.0.0"},
    {"InternalName", "Tarsel-PC"},
    {"OriginalFilename", "Tarsel-PC.exe"},
    {"ProductName", "Tarsel Oduvan"},
    {"ProductVersion", "1.0.0.0"},
};

} // namespace expectations
