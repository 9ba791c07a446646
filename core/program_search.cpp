/*
 * Finds the file that a program name stands for, trying extensions in each folder of the search
 * path. A hit in the current folder or a relative one is not returned: it is held back until a hit
 * in an absolute folder proves to be the same file, and that absolute path is the result. The disk
 * is reached through the callbacks isFile and identify.
 */
#include "core/program_search.hpp"

#include "core/path.hpp"
#include "core/text.hpp"

namespace core {

std::vector<std::string> programExtensions(std::string_view pathExtensions) {
    std::vector<std::string> extensions;
    std::size_t start = 0;
    // A start equal to the size still gives a valid, empty item, which is dropped; the next start
    // lies past the end and stops the loop. ".COM;exe;" gives ".com" and ".exe".
    while (start <= pathExtensions.size()) {
        std::size_t end = pathExtensions.find(';', start);
        if (end == std::string_view::npos) {
            end = pathExtensions.size();
        }
        std::string item = asciiLower(pathExtensions.substr(start, end - start));
        if (!item.empty()) {
            extensions.push_back(item.front() == '.' ? item : "." + item);
        }
        start = end + 1;
    }
    if (extensions.empty()) {
        extensions = {".com", ".exe", ".bat", ".cmd"};
    }
    return extensions;
}

std::vector<std::string> splitSearchPath(std::string_view path) {
    std::vector<std::string> folders;
    std::string folder;
    bool quoted = false;
    for (const char c : path) {
        // Quotes are dropped but protect a semicolon: "C:\a;b" in quotes stays one folder. An
        // unclosed quote takes in the rest of the text.
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            if (!folder.empty()) {
                folders.push_back(std::move(folder));
            }
            // A moved-from string has unspecified content, so it must be emptied before reuse.
            folder.clear();
        } else {
            folder.push_back(c);
        }
    }
    if (!folder.empty()) {
        folders.push_back(std::move(folder));
    }
    return folders;
}

namespace {

// The dot must lie in the last element: "tools.v2\run" has no extension.
bool hasExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos &&
           name.find_first_of("\\/", dot) == std::string_view::npos;
}

// The first existing file for `name` in `folder`: the name as written when it
// already has an extension, then the name with each extension.
std::optional<std::string> findInFolder(std::string_view folder, std::string_view name,
                                        const std::vector<std::string>& extensions, IsFile isFile) {
    const std::string base = joinPath({folder, name});
    // "run" is not tried as written, while "run.exe" is tried first as it stands and then as
    // "run.exe.com" and so on.
    if (hasExtension(name) && isFile(base)) {
        return base;
    }
    for (const auto& extension : extensions) {
        std::string candidate = base + extension;
        if (isFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool isSameFile(const std::string& a, const std::string& b, IdentifyFile identify) {
    const auto first = identify(a);
    const auto second = identify(b);
    // A file that cannot be identified counts as different, which makes findProgram give up.
    return first && second && *first == *second;
}

} // namespace

std::optional<std::string> findProgram(std::string_view name, const SearchContext& context,
                                       IsFile isFile, IdentifyFile identify) {
    const auto extensions = programExtensions(context.pathExtensions);
    std::optional<std::string> untrusted; // a hit through "." or a relative entry
    if (context.searchCurrentFolder) {
        untrusted = findInFolder(".", name, extensions, isFile);
    }
    for (const auto& folder : splitSearchPath(context.path)) {
        auto hit = findInFolder(folder, name, extensions, isFile);
        if (!hit) {
            continue;
        }
        const bool trusted = isAbsolutePath(folder);
        if (!untrusted) {
            if (trusted) {
                return hit;
            }
            untrusted = std::move(hit);
            continue;
        }
        // A different file under the same name ends the search without a result, even when this
        // hit is in an absolute folder. The same file in another relative folder lets the search
        // go on.
        if (!isSameFile(*untrusted, *hit, identify)) {
            return std::nullopt;
        }
        if (trusted) {
            return hit;
        }
    }
    // Also reached when the only hits came through "." or relative folders.
    return std::nullopt;
}

} // namespace core
