/*
 * Takes paths apart and rebuilds them as text, with cleanPath at the centre. It splits off the
 * volume that volumeLength measures and hands the rest to appendCleanElements, which uses the
 * output as a stack: a name is appended, ".." cuts the last one off. The other functions clean
 * their input or result through it or measure the volume the same way. A volume length of 2 means
 * a drive, more than 2 a share, and callers rely on that.
 */
#include "core/path.hpp"

#include "core/text.hpp"

namespace core {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

namespace {

std::string withBackslashes(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '/') {
            c = '\\';
        }
    }
    return out;
}

// Appends the path elements of `rest` to `out`, resolving "." and "..".
// `floor` is the length of `out` below which ".." may not remove anything.
void appendCleanElements(std::string& out, std::size_t floor, bool rooted, std::string_view rest) {
    // In "..\..\a" the first ".." moves this to 2 and the second to 5, so a later ".." can remove
    // "a" but not the dots before it.
    std::size_t dotdotFloor = floor; // after a kept leading "..", it is the new floor
    std::size_t i = 0;
    while (i < rest.size()) {
        if (isSeparator(rest[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < rest.size() && !isSeparator(rest[end])) {
            ++end;
        }
        const std::string_view element = rest.substr(i, end - i);
        i = end;
        if (element == ".") {
            continue;
        }
        if (element == "..") {
            if (out.size() > dotdotFloor) {
                std::size_t cut = out.size();
                while (cut > dotdotFloor && out[cut - 1] != '\\') {
                    --cut;
                }
                // `cut` stands just after a separator, which goes too: "a\b" is cut to "a". With
                // no separator above the floor the element was the first, and the text shrinks to
                // the floor, so "\a" keeps its root "\".
                out.resize(cut > dotdotFloor ? cut - 1 : dotdotFloor);
            } else if (!rooted) {
                // Nothing is left to remove and there is no root, so the ".." must stay. Under a
                // root it is dropped: "\..\a" gives "\a".
                if (out.size() > floor) {
                    out.push_back('\\');
                }
                out += "..";
                dotdotFloor = out.size();
            }
            continue;
        }
        // Compared with `floor`, so that the first element follows a drive or root directly: "C:"
        // and "a" give "C:a", not "C:\a".
        if (out.size() > floor) {
            out.push_back('\\');
        }
        out += element;
    }
}

} // namespace

std::size_t volumeLength(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':' && isASCIILetter(path[0])) {
        return 2;
    }
    // The shortest share is "\\a\b", five characters. A third separator in front would mean an
    // empty server name.
    if (path.size() < 5 || !isSeparator(path[0]) || !isSeparator(path[1]) || isSeparator(path[2])) {
        return 0;
    }
    std::size_t serverEnd = 2;
    while (serverEnd < path.size() && !isSeparator(path[serverEnd])) {
        ++serverEnd;
    }
    const std::size_t shareStart = serverEnd + 1;
    // Also catches "\\server" with no separator after it, where shareStart lies past the end.
    if (shareStart >= path.size() || isSeparator(path[shareStart])) {
        return 0;
    }
    std::size_t shareEnd = shareStart;
    while (shareEnd < path.size() && !isSeparator(path[shareEnd])) {
        ++shareEnd;
    }
    return shareEnd;
}

std::string cleanPath(std::string_view path) {
    const std::size_t volume = volumeLength(path);
    const bool isShare = volume > 2;
    std::string out = withBackslashes(path.substr(0, volume));
    const std::string_view rest = path.substr(volume);
    if (rest.empty()) {
        // A share is its own root; a bare drive means that drive's current folder.
        return isShare ? out : out + ".";
    }
    const bool rooted = isSeparator(rest.front());
    if (rooted) {
        out.push_back('\\');
    }
    const std::size_t floor = out.size();
    appendCleanElements(out, floor, rooted, rest);
    // Every element cancelled out in a path without a root: "a\.." gives "." and "C:a\.." gives
    // "C:.". With a root, `out` is already longer than the volume.
    if (out.size() == volume) {
        out.push_back('.');
    }
    // "a\..\C:\x" must not become the drive path "C:\x": a relative path
    // whose first element reads as a drive keeps a leading ".\".
    if (volume == 0 && !rooted && volumeLength(out) != 0) {
        out.insert(0, ".\\");
    }
    return out;
}

std::string joinPath(std::initializer_list<std::string_view> elements) {
    std::string joined;
    for (std::string_view element : elements) {
        if (element.empty()) {
            continue;
        }
        if (!joined.empty()) {
            const char last = joined.back();
            if (isSeparator(last)) {
                // Keeps "\" and "\server\share" from joining into a share.
                while (!element.empty() && isSeparator(element.front())) {
                    element.remove_prefix(1);
                }
            } else if (last != ':') {
                // An element that itself starts with a separator gives a double one here, which
                // cleanPath reduces to one.
                joined.push_back('\\');
            }
        }
        joined += element;
    }
    // cleanPath would turn an empty text into ".", the current folder, so it is not called for
    // one.
    return joined.empty() ? joined : cleanPath(joined);
}

std::string folderOf(std::string_view path) {
    const std::size_t volume = volumeLength(path);
    std::size_t end = path.size();
    // Stops at the volume, so "C:x" gives "C:." and a bare file name gives ".".
    while (end > volume && !isSeparator(path[end - 1])) {
        --end;
    }
    return cleanPath(path.substr(0, end));
}

bool isAbsolutePath(std::string_view path) {
    const std::size_t volume = volumeLength(path);
    if (volume > 2) {
        return true;
    }
    // "C:x" fails here because it depends on the drive's current folder, and "\x" because it
    // depends on the current drive.
    return volume == 2 && path.size() > 2 && isSeparator(path[2]);
}

std::vector<std::string> folderChain(std::string_view path) {
    const std::string clean = cleanPath(path);
    std::size_t start = volumeLength(clean);
    if (start < clean.size() && clean[start] == '\\') {
        ++start;
    }
    std::vector<std::string> chain;
    // A bare root, and a path that cleans to "." with or without a drive, have no folders to list.
    if (start >= clean.size() || clean.substr(start) == ".") {
        return chain;
    }
    // Runs to the size itself, as no separator follows the last element: "C:\a\b" is cut at 4 and
    // at 6.
    for (std::size_t i = start; i <= clean.size(); ++i) {
        if (i == clean.size() || clean[i] == '\\') {
            chain.push_back(clean.substr(0, i));
        }
    }
    return chain;
}

} // namespace core
