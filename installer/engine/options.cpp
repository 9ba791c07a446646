#include "installer/engine/options.hpp"

#include "core/utf.hpp"
#include "installer/engine/paths.hpp"

#include <charconv>
#include <vector>

namespace setup {

namespace {

char16_t lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool sameWord(std::u16string_view word, std::u16string_view option) {
    if (word.size() != option.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (lower(word[i]) != lower(option[i])) {
            return false;
        }
    }
    return true;
}

// The line after the program's own name, which is quoted or runs to the
// first space, as NSIS skips it: from the closing quote's next character,
// or from that space.
std::u16string_view afterProgramName(std::u16string_view line) {
    if (line.starts_with(u'"')) {
        const std::size_t quote = line.find(u'"', 1);
        return quote == std::u16string_view::npos ? std::u16string_view() : line.substr(quote + 1);
    }
    const std::size_t space = line.find(u' ');
    return space == std::u16string_view::npos ? std::u16string_view() : line.substr(space);
}

// The words of a stretch of the line, split at spaces and tabs.
std::vector<std::u16string_view> wordsOf(std::u16string_view text) {
    std::vector<std::u16string_view> words;
    std::size_t begin = 0;
    while (begin < text.size()) {
        while (begin < text.size() && (text[begin] == u' ' || text[begin] == u'\t')) {
            ++begin;
        }
        std::size_t end = begin;
        while (end < text.size() && text[end] != u' ' && text[end] != u'\t') {
            ++end;
        }
        if (end > begin) {
            words.push_back(text.substr(begin, end - begin));
        }
        begin = end;
    }
    return words;
}

// The value of "/Name=" in the words, as written after the "=".
std::optional<std::u16string_view> valueOf(const std::vector<std::u16string_view>& words,
                                           std::u16string_view name) {
    for (const std::u16string_view word : words) {
        if (word.size() > name.size() && sameWord(word.substr(0, name.size()), name)) {
            return word.substr(name.size());
        }
    }
    return std::nullopt;
}

bool has(const std::vector<std::u16string_view>& words, std::u16string_view option) {
    for (const std::u16string_view word : words) {
        if (sameWord(word, option)) {
            return true;
        }
    }
    return false;
}

std::optional<std::uint64_t> number(std::optional<std::u16string_view> text) {
    if (!text) {
        return std::nullopt;
    }
    const std::string digits = core::toUTF8(*text);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// Whether the text is whole UTF-16: every surrogate in its pair.
bool wellFormed(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// Where "/D=" begins, in any letter case, or npos.
std::size_t findFolderOption(std::u16string_view rest) {
    for (std::size_t at = 0; at + 3 <= rest.size(); ++at) {
        if (sameWord(rest.substr(at, 3), u"/D=")) {
            return at;
        }
    }
    return std::u16string_view::npos;
}

} // namespace

Result<SetupOptions> readSetupOptions(std::u16string_view commandLine) {
    if (commandLine.size() > kLongestCommandLine) {
        return refuse(status::folderNotAccepted,
                      text("options.lineTooLong", {std::to_string(commandLine.size()),
                                                   std::to_string(kLongestCommandLine + 1)}));
    }
    const std::u16string_view rest = afterProgramName(commandLine);
    SetupOptions options;
    const std::size_t folderAt = findFolderOption(rest);
    if (folderAt != std::u16string_view::npos) {
        // NSIS takes the folder only from "/D=" in capitals after a space.
        if (rest.substr(folderAt, 3) != u"/D=" || folderAt == 0 || rest[folderAt - 1] != u' ') {
            return refuse(status::folderNotAccepted, text("options.folderOption"));
        }
        const std::u16string_view folder = rest.substr(folderAt + 3);
        if (!wellFormed(folder)) {
            // Read as UTF-8, the broken character would become U+FFFD:
            // another folder than the one asked for.
            return refuse(status::folderNotAccepted, text("options.brokenFolder"));
        }
        options.folder = withoutEndSeparator(core::toUTF8(folder));
        if (options.folder->empty()) {
            return refuse(status::folderNotAccepted, text("options.noFolder"));
        }
    }
    const auto words = wordsOf(rest.substr(0, folderAt));
    const bool allUsers = has(words, u"/AllUsers");
    const bool currentUser = has(words, u"/CurrentUser");
    if (allUsers && currentUser) {
        return refuse(status::folderNotAccepted, text("options.bothScopes"));
    }
    if (allUsers || currentUser) {
        options.scope = allUsers ? Scope::all : Scope::user;
    }
    options.elevated = has(words, u"/Elevated");
    return options;
}

UninstallOptions readUninstallOptions(std::u16string_view commandLine) {
    std::u16string_view rest = afterProgramName(commandLine);
    // NSIS reads "_?=" to the end of the line, after a space.
    const std::size_t folderAt = rest.find(u" _?=");
    const auto words = wordsOf(rest.substr(0, folderAt));
    UninstallOptions options;
    options.removeGameData = has(words, u"/RemoveGameData");
    options.elevated = has(words, u"/Elevated");
    if (const auto finish = valueOf(words, u"/Finish=")) {
        options.finish = scopeNamed(core::toUTF8(*finish));
    }
    options.lockHandle = number(valueOf(words, u"/Lock="));
    options.parentHandle = number(valueOf(words, u"/Parent="));
    options.signIn = has(words, u"/SignIn");
    return options;
}

} // namespace setup
