#include "installer/engine/paths.hpp"

#include "core/utf.hpp"

#include <algorithm>
#include <array>

namespace setup {

namespace {

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// The first character no file or folder name may hold, as words: itself,
// or for a control character its code. Nothing when there is none.
std::optional<Message> forbiddenCharacter(std::string_view names) {
    for (const char c : names) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 1 && code <= 31) {
            return text("path.controlCharacter", {std::to_string(code)});
        }
        if (std::string_view("<>:\"/|?*").find(c) != std::string_view::npos) {
            return text("path.forbiddenCharacter", {std::string(1, c)});
        }
        // The uninstall entry's QuietUninstallString ends with the folder,
        // unquoted (_?= must be last and is read as written), and tools run
        // it through cmd /c: there "&" ends the command and starts another,
        // "^" escapes what follows, and "%" expands a variable. "(", ")" and
        // "!" (cmd expands it only with delayed expansion turned on) stay
        // allowed: "Program Files (x86)" has them.
        if (std::string_view("&^%").find(c) != std::string_view::npos) {
            return text("path.commandCharacter", {std::string(1, c)});
        }
    }
    return std::nullopt;
}

// Why one name of the path cannot be a folder's name as written.
std::optional<Message> nameProblem(std::string_view name) {
    if (name.empty()) {
        return text("path.emptyName");
    }
    if (name == "." || name == "..") {
        return text("path.dotName", {std::string(name)});
    }
    if (name.back() == '.' || name.back() == ' ') {
        return text("path.trailingDotOrSpace", {std::string(name)});
    }
    // The names Windows keeps for devices, alone or before an extension,
    // whatever spaces follow them, as its documentation of file names
    // lists them: with the digits 0 to 9, and the superscripts 1 to 3 (in
    // UTF-8, C2 B9, C2 B2 and C2 B3).
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') {
        stem.remove_suffix(1);
    }
    static constexpr std::array<std::string_view, 30> kDevices = {
        "CON",  "PRN",  "AUX",         "NUL",         "COM0",        "COM1",
        "COM2", "COM3", "COM4",        "COM5",        "COM6",        "COM7",
        "COM8", "COM9", "COM\xC2\xB9", "COM\xC2\xB2", "COM\xC2\xB3", "LPT0",
        "LPT1", "LPT2", "LPT3",        "LPT4",        "LPT5",        "LPT6",
        "LPT7", "LPT8", "LPT9",        "LPT\xC2\xB9", "LPT\xC2\xB2", "LPT\xC2\xB3"};
    if (std::find(kDevices.begin(), kDevices.end(), upper(stem)) != kDevices.end()) {
        return text("path.deviceName", {std::string(name)});
    }
    return std::nullopt;
}

} // namespace

std::size_t windowsLength(std::string_view text) {
    return core::toUTF16(text).size();
}

std::optional<Message> folderProblem(std::string_view folder) {
    const std::size_t length = windowsLength(folder);
    if (length > kLongestFolder) {
        return text("path.tooLong", {std::to_string(length), std::to_string(kLongestFolder)});
    }
    // The names below the drive, or below "\\" for a share (its server and
    // share name count among them), and how many there must be at least.
    std::string_view names;
    std::size_t fewest = 0;
    if (folder.starts_with("\\\\")) {
        // \\server\share\folder: not a device path such as \\?\ or \\.\.
        if (folder.size() > 2 && (folder[2] == '?' || folder[2] == '.')) {
            return text("path.notAFolder");
        }
        names = folder.substr(2);
        fewest = 3;
    } else if (folder.size() >= 3 && isAsciiLetter(folder[0]) && folder[1] == ':' &&
               folder[2] == '\\') {
        names = folder.substr(3);
        fewest = 1;
    } else {
        return text("path.notFull");
    }
    if (auto forbidden = forbiddenCharacter(names)) {
        return forbidden;
    }
    if (names.empty()) {
        return text("path.driveRoot");
    }
    std::size_t count = 0;
    for (std::size_t begin = 0;; ++count) {
        const std::size_t end = names.find('\\', begin);
        if (auto problem = nameProblem(names.substr(begin, end - begin))) {
            return problem;
        }
        if (end == std::string_view::npos) {
            ++count;
            break;
        }
        begin = end + 1;
    }
    if (count < fewest) {
        return text("path.rootOrShare");
    }
    return std::nullopt;
}

std::string withoutEndSeparator(std::string_view path) {
    if (path.ends_with('\\') && !(path.size() == 3 && path[1] == ':')) {
        path.remove_suffix(1);
    }
    return std::string(path);
}

bool isRoot(std::string_view path) {
    if (path.size() == 3 && path[1] == ':' && path[2] == '\\') {
        return true;
    }
    if (path.starts_with("\\\\")) {
        // \\server\share, with no name after the share's.
        const std::size_t server = path.find('\\', 2);
        return server != std::string_view::npos &&
               path.find('\\', server + 1) == std::string_view::npos;
    }
    return false;
}

std::string parentOf(std::string_view path) {
    if (isRoot(path)) {
        return {};
    }
    const std::size_t last = path.rfind('\\');
    if (last == std::string_view::npos) {
        return {};
    }
    std::string parent(path.substr(0, last));
    // "C:" is the drive's current folder; its root is "C:\".
    if (parent.size() == 2 && parent[1] == ':') {
        parent += '\\';
    }
    return parent;
}

std::string childOf(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.ends_with('\\')) {
        path += '\\';
    }
    path += name;
    return path;
}

std::string_view nameOf(std::string_view path) {
    const std::size_t last = path.rfind('\\');
    return last == std::string_view::npos ? path : path.substr(last + 1);
}

std::vector<std::string> foldersUpToRoot(std::string_view folder) {
    std::vector<std::string> folders;
    for (std::string at(folder); !at.empty(); at = parentOf(at)) {
        folders.push_back(at);
    }
    return folders;
}

} // namespace setup
