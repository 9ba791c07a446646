#include "installer/engine/system.hpp"

#include "installer/engine/paths.hpp"

#include <algorithm>
#include <cstdio>

namespace setup {

namespace {

constexpr std::string_view kPrefix = "tar";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kDigits = 6;

} // namespace

std::string freeName(System& system, const std::string& folder) {
    // Random, so that a name another run set aside for Windows to delete
    // at the next restart is not used again meanwhile. A folder where no
    // name reads as free (one that cannot be read) gets the last one tried:
    // making the file there then fails, and says why.
    std::string path;
    for (int attempt = 0; attempt < 64; ++attempt) {
        char name[16];
        std::snprintf(name, sizeof name, "tar%06x.tmp", system.randomNumber() & 0xffffffu);
        path = childOf(folder, name);
        if (system.status(path).kind == FileStatus::Kind::none) {
            break;
        }
    }
    return path;
}

bool isTemporaryName(std::string_view name) {
    if (name.size() != kPrefix.size() + kDigits + kSuffix.size() || !name.starts_with(kPrefix) ||
        !name.ends_with(kSuffix)) {
        return false;
    }
    return std::all_of(name.begin() + kPrefix.size(), name.end() - kSuffix.size(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace setup
