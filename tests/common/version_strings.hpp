// The strings of Tarsel-PC.exe's version block, in their order, as both the
// byte-level image checks and the system's report under Wine must find them.
#pragma once

#include "product.h"

#include <string>
#include <utility>
#include <vector>

namespace expectations {

inline const std::vector<std::pair<std::string, std::string>> kVersionStrings = {
    {"CompanyName", "Tarsel Oduvan"},
    {"FileDescription", "Tarsel Oduvan \u2014 tr\u00ecnh m\u1edf game PC"},
    {"FileVersion", TARSEL_VERSION_TEXT},
    {"InternalName", "Tarsel-PC"},
    {"OriginalFilename", "Tarsel-PC.exe"},
    {"ProductName", "Tarsel Oduvan"},
    {"ProductVersion", TARSEL_VERSION_TEXT},
};

} // namespace expectations
