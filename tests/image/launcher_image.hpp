// What Tarsel-PC.exe must be as a file: how Windows loads it, what it
// imports, and the icon and version block it shows the player.
#pragma once

#include "pe_image.hpp"

#include <string>
#include <vector>

namespace image {

// Returns one line for each property of the image that is wrong, naming
// the property; an empty list means the image is as it must be.
std::vector<std::string> launcherImageProblems(Bytes file);

} // namespace image
