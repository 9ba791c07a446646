/*
 * Turns the values of a few environment variables into browser paths to try, and names the profile
 * folder, as text built by joinPath.
 */
#include "core/browsers.hpp"

#include "core/path.hpp"

#include "product.h"

namespace core {

namespace {

// Where browsers install, under each program-files folder and the user's own.
constexpr std::string_view kBrowserBases[] = {"ProgramFiles(x86)", "ProgramFiles", "LOCALAPPDATA"};
constexpr std::string_view kBrowserPaths[][4] = {
    {"Microsoft", "Edge", "Application", "msedge.exe"},
    {"Google", "Chrome", "Application", "chrome.exe"},
    {"BraveSoftware", "Brave-Browser", "Application", "brave.exe"},
};

} // namespace

std::vector<std::string> browserCandidates(VariableReader variable) {
    std::vector<std::string> candidates;
    // The base folder is the outer loop, so Edge, Chrome and Brave under one base come before the
    // next base.
    for (const auto base : kBrowserBases) {
        const std::string folder = variable(base);
        // joinPath drops empty elements, so an empty base would leave the relative path
        // "Microsoft\Edge\Application\msedge.exe".
        if (folder.empty()) {
            continue;
        }
        for (const auto& path : kBrowserPaths) {
            candidates.push_back(joinPath({folder, path[0], path[1], path[2], path[3]}));
        }
    }
    return candidates;
}

std::string profileFolder(std::string_view localAppData) {
    return joinPath({localAppData, TARSEL_PROFILE_PARENT, TARSEL_PROFILE_NAME});
}

} // namespace core
