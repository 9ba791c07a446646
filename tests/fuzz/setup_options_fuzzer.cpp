// Setup's and its uninstaller's reading of any command line, with the
// properties it must always keep:
//   - a line longer than NSIS reads whole is refused as too long, and no
//     shorter line is;
//   - every refusal has the status of a folder not accepted, and is not
//     offered again;
//   - an accepted folder is what the line ends with after " /D=", less one
//     "\" at its end: it is never empty (a lone "\" is refused), and ends
//     in "\" only as a root such as "C:\" or when written with two;
//   - /AllUsers and /CurrentUser are never accepted together;
//   - to an accepted line without /D= (whose program name is closed),
//     adding " /D=<folder>" gives that folder back, and adding an option of
//     our own gives that option, the rest read as before;
//   - the uninstaller reads nothing from " _?=" on, and an option added
//     before it is read, the rest as before (again after a closed name).
//
// Input: UTF-16 code units, low byte first: the command line, then a NUL
// and a folder to add to it (a NUL cannot be in a command line). A folder
// added that is not well-formed UTF-16 is left out: no UTF-8 text can hold
// it as written.
#include "core/utf.hpp"
#include "fuzz_input.hpp"
#include "installer/engine/options.hpp"

#include <algorithm>
#include <optional>

namespace {

using setup::Scope;

char16_t lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool holdsInAnyCase(std::u16string_view text, std::u16string_view word) {
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < word.size() && lower(text[at + i]) == lower(word[i]))
            ++i;
        if (i == word.size())
            return true;
    }
    return false;
}

// The option with its letters in capitals or not, as the bits of `seed` say.
std::u16string inSomeCase(std::u16string_view option, std::uint64_t seed) {
    std::u16string out(option);
    for (std::size_t i = 0; i < out.size(); ++i, seed = seed >> 1 | seed << 63) {
        const char16_t l = lower(out[i]);
        if (l >= u'a' && l <= u'z')
            out[i] = (seed & 1) != 0 ? static_cast<char16_t>(l - u'a' + u'A') : l;
    }
    return out;
}

// A drive's root as the folder is read: three characters, "C:\".
bool isRoot(std::string_view folder) {
    return folder.size() == 3 && folder[1] == ':' && folder[2] == '\\';
}

// Whether text added at the end of the line comes after the program's
// name: a name in quotes that are never closed takes the whole line.
bool nameClosed(std::u16string_view line) {
    return !line.starts_with(u'"') || line.find(u'"', 1) != std::u16string_view::npos;
}

struct Checker {
    std::string input;

    [[noreturn]] void broken(const char* property, std::u16string_view line) const {
        fuzz::fail(property, {{"input", input}, {"line", core::toUTF8(line)}});
    }

    setup::Result<setup::SetupOptions> readSetup(std::u16string_view line) const {
        auto options = setup::readSetupOptions(line);
        const bool tooLong = line.size() > setup::kLongestCommandLine;
        if (tooLong && options.ok())
            broken("a line longer than NSIS reads whole is refused", line);
        if (options.ok())
            return options;
        const setup::Refusal& refusal = options.refusal();
        if (refusal.status != setup::status::folderNotAccepted || refusal.retry)
            broken("every refusal is of a folder not accepted, and not offered again", line);
        if ((refusal.message.name == "options.lineTooLong") != tooLong)
            broken("exactly the lines longer than NSIS reads whole are refused as too long", line);
        return options;
    }

    // The folder against the line it was read from, both in UTF-8: "/D="
    // is ASCII, so the folder's text is the line's after it, whatever
    // either holds.
    void checkFolder(std::u16string_view line, const std::string& folder) const {
        const std::string text = core::toUTF8(line);
        const bool asWritten = text.ends_with(" /D=" + folder);
        const bool lessOne = text.ends_with(" /D=" + folder + "\\");
        if (!asWritten && !lessOne)
            broken("the folder is what the line ends with after \" /D=\", less one \"\\\"", line);
        if (folder.empty())
            broken("an accepted folder is never empty", line);
        if (folder.ends_with('\\') && !isRoot(folder) && !text.ends_with("\\\\"))
            broken("a folder ends in \"\\\" only as a drive's root, or written with two", line);
        // No other "/D=" comes between the program's name and the folder's.
        const std::size_t nameEnd =
            text.starts_with('"') ? text.find('"', 1) + 1 : std::min(text.find(' '), text.size());
        const std::size_t folderAt = text.size() - folder.size() - (asWritten ? 3 : 4);
        if (nameEnd > folderAt ||
            holdsInAnyCase(core::toUTF16(text.substr(nameEnd, folderAt - nameEnd)), u"/D="))
            broken("the folder follows the first \"/D=\" after the program's name", line);
    }

    // Adds text at the end of an accepted line without /D=, and checks what
    // it then reads against what the line alone gives.
    void checkAdded(std::u16string_view line, const setup::SetupOptions& alone,
                    const std::u16string& folder, std::uint64_t seed) const {
        using Expected = std::optional<setup::SetupOptions>;
        // Nothing expected: the longer line is refused.
        const auto read = [&](std::u16string_view added, const char* property,
                              const Expected& expected) {
            const std::u16string longer = std::u16string(line) + std::u16string(added);
            const auto options = readSetup(longer);
            if (longer.size() > setup::kLongestCommandLine)
                return;
            if (!expected) {
                if (options.ok())
                    broken(property, longer);
            } else if (!options.ok() || options.value() != *expected) {
                broken(property, longer);
            }
        };

        if (!folder.empty() && fuzz::wellFormedUTF16(folder)) {
            // Less one "\" at its end, unless it is a root such as "C:\";
            // nothing left is no folder.
            Expected expected = alone;
            expected->folder = core::toUTF8(folder);
            if (expected->folder->ends_with('\\') && !isRoot(*expected->folder))
                expected->folder->pop_back();
            if (expected->folder->empty())
                expected.reset();
            read(u" /D=" + folder,
                 "a folder added as /D= is read as written, the rest as before; a lone \"\\\" is "
                 "refused",
                 expected);
        }

        const std::u16string allUsers = u" " + inSomeCase(u"/AllUsers", seed);
        const std::u16string currentUser = u" " + inSomeCase(u"/CurrentUser", seed >> 16);
        read(allUsers + currentUser, "/AllUsers with /CurrentUser is refused", Expected());
        Expected all = alone;
        all->scope = Scope::all;
        read(allUsers, "/AllUsers added is read, and refused beside /CurrentUser",
             alone.scope == Scope::user ? Expected() : all);
        Expected user = alone;
        user->scope = Scope::user;
        read(currentUser, "/CurrentUser added is read, and refused beside /AllUsers",
             alone.scope == Scope::all ? Expected() : user);
        Expected elevated = alone;
        elevated->elevated = true;
        read(u" " + inSomeCase(u"/Elevated", seed >> 32), "/Elevated added is read", elevated);
    }

    void checkUninstall(std::u16string_view line, const std::u16string& folder,
                        std::uint64_t seed) const {
        if (!nameClosed(line))
            return;
        const setup::UninstallOptions alone = setup::readUninstallOptions(line);
        const std::u16string withFolder = std::u16string(line) + u" _?=" + folder;
        if (setup::readUninstallOptions(withFolder) != alone)
            broken("nothing from \" _?=\" on is read", withFolder);
        if (line.find(u" _?=") != std::u16string_view::npos)
            return;
        const auto read = [&](std::u16string_view added, const char* property,
                              const setup::UninstallOptions& expected) {
            const std::u16string longer = std::u16string(line) + u" " + std::u16string(added);
            if (setup::readUninstallOptions(longer) != expected)
                broken(property, longer);
        };
        setup::UninstallOptions expected = alone;
        expected.removeGameData = true;
        read(inSomeCase(u"/RemoveGameData", seed), "/RemoveGameData added is read", expected);
        expected = alone;
        expected.elevated = true;
        read(inSomeCase(u"/Elevated", seed >> 16), "/Elevated added is read", expected);
        // A value is read from a line that names no other.
        if (!holdsInAnyCase(line, u"/Finish=")) {
            expected = alone;
            expected.finish = (seed & 1) != 0 ? Scope::all : Scope::user;
            read(inSomeCase(u"/Finish=", seed >> 40) +
                     core::toUTF16(setup::scopeName(*expected.finish)),
                 "/Finish= added is read", expected);
        }
        if (!holdsInAnyCase(line, u"/Lock=")) {
            expected = alone;
            expected.lockHandle = seed;
            read(inSomeCase(u"/Lock=", seed >> 8) + core::toUTF16(std::to_string(seed)),
                 "/Lock= added is read", expected);
        }
        if (!holdsInAnyCase(line, u"/Parent=")) {
            expected = alone;
            expected.parentHandle = seed >> 1;
            read(inSomeCase(u"/Parent=", seed >> 24) + core::toUTF16(std::to_string(seed >> 1)),
                 "/Parent= added is read", expected);
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string units = fuzz::codeUnits(data, size);
    const std::size_t nul = units.find(u'\0');
    const std::u16string_view line = std::u16string_view(units).substr(0, nul);
    const std::u16string folder = nul == std::u16string::npos
                                      ? std::u16string()
                                      : units.substr(nul + 1, units.find(u'\0', nul + 1) - nul - 1);
    // Letter cases and numbers for the options added, from the input.
    std::uint64_t seed = 0xcbf29ce484222325;
    for (const char16_t c : units)
        seed = (seed ^ c) * 0x100000001b3;

    const Checker checker{std::string(fuzz::text(data, size))};
    const auto options = checker.readSetup(line);
    if (options.ok()) {
        if (options.value().folder)
            checker.checkFolder(line, *options.value().folder);
        else if (nameClosed(line))
            checker.checkAdded(line, options.value(), folder, seed);
    }
    checker.checkUninstall(line, folder, seed);
    return 0;
}
