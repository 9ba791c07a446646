// Path cleaning and joining on any text: a clean path stays as it is when
// cleaned again, keeps its volume as written (with "\" separators), has no
// "." element (but the one that keeps "a\..\C:" relative), no empty
// element and no "/", and never climbs above its root; joined elements
// give a clean path, and so does the folder of a path.
//
// Input: up to five path elements between NULs; the first is also cleaned
// on its own.
#include "core/path.hpp"
#include "fuzz_input.hpp"

#include <algorithm>

namespace {

// The elements after the volume and the root separator.
std::vector<std::string_view> elementsOf(std::string_view path) {
    std::vector<std::string_view> elements;
    std::size_t start = core::volumeLength(path);
    if (start < path.size() && path[start] == '\\')
        ++start;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        elements.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return elements;
}

void checkClean(std::string_view input, const std::string& clean) {
    const auto broken = [&](const char* property) {
        fuzz::fail(property, {{"input", input}, {"clean", clean}});
    };
    if (core::cleanPath(clean) != clean)
        broken("cleaning a clean path changes nothing");
    // The drive or share stays as written, but for its separators, which
    // are written as "\" like all others.
    const std::size_t volume = core::volumeLength(input);
    std::string written(input.substr(0, volume));
    std::replace(written.begin(), written.end(), '/', '\\');
    if (clean.compare(0, volume, written) != 0)
        broken("the volume stays as written");
    if (clean.find('/', volume) != std::string::npos)
        broken("no '/' after the volume");
    const bool rooted = volume < clean.size() && clean[volume] == '\\';
    if (rooted != (volume < input.size() && core::isSeparator(input[volume])))
        broken("a rooted path stays rooted and a relative one relative");
    if (clean.size() == volume + (rooted ? 1 : 0))
        return; // the root itself
    // A leading "." may keep a relative path from reading as a drive path.
    const bool guarded = volume == 0 && !rooted && clean.starts_with(".\\") &&
                         core::volumeLength(std::string_view(clean).substr(2)) != 0;
    bool climbing = !rooted;
    bool first = true;
    for (const std::string_view element : elementsOf(clean)) {
        if (element.empty())
            broken("no empty element");
        if (element == "." && clean.size() != volume + 1 && !(first && guarded))
            broken("no '.' element, except for a path that cleans to nothing");
        first = false;
        if (element == ".." && !climbing)
            broken("'..' only at the start of a relative path, never above a root");
        climbing = climbing && element == "..";
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> parts = fuzz::partsBetweenNULs(fuzz::text(data, size));
    if (parts.size() > 5)
        return 0;
    checkClean(parts[0], core::cleanPath(parts[0]));

    std::string_view e[5];
    for (std::size_t i = 0; i < parts.size(); ++i)
        e[i] = parts[i];
    const std::string joined = core::joinPath({e[0], e[1], e[2], e[3], e[4]});
    if (!joined.empty() && core::cleanPath(joined) != joined)
        fuzz::fail("a joined path is clean", {{"first", parts[0]}, {"joined", joined}});
    const std::string folder = core::folderOf(parts[0]);
    if (core::cleanPath(folder) != folder)
        fuzz::fail("the folder of a path is clean", {{"path", parts[0]}, {"folder", folder}});
    return 0;
}
