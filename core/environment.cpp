/*
 * Prepares a child's environment in two steps: childEnvironment settles which entries stay, and
 * environmentBlock encodes a list as one UTF-16 text. Names are compared through environmentName
 * in lower case, while the entries themselves keep their spelling.
 */
#include "core/environment.hpp"

#include "core/text.hpp"
#include "core/utf.hpp"

#include <unordered_set>

namespace core {

std::string_view environmentName(std::string_view entry) {
    const std::size_t equals = entry.find('=', entry.empty() ? 0 : 1);
    return equals == std::string_view::npos ? entry : entry.substr(0, equals);
}

std::vector<std::string> childEnvironment(const std::vector<std::string>& entries,
                                          std::string_view systemRoot) {
    // Walk from the end so that the first occurrence seen is the one that wins.
    std::unordered_set<std::string> seen;
    std::vector<const std::string*> kept;
    bool hasSystemRoot = false;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        // environmentBlock would write an empty entry as a lone NUL, which ends the block early
        // and hides what follows.
        if (entry->empty()) {
            continue;
        }
        const std::string name = asciiLower(environmentName(*entry));
        // From "Path=a", "TEMP=t", "PATH=b" the walk keeps "PATH=b" and "TEMP=t" and drops
        // "Path=a"; the second reversal restores the order "TEMP=t", "PATH=b".
        if (!seen.insert(name).second) {
            continue;
        }
        hasSystemRoot = hasSystemRoot || name == "systemroot";
        kept.push_back(&*entry);
    }
    std::vector<std::string> block;
    block.reserve(kept.size() + 1);
    for (auto entry = kept.rbegin(); entry != kept.rend(); ++entry) {
        block.push_back(**entry);
    }
    // An entry "SystemRoot=" with no value counts as set and is left alone.
    if (!hasSystemRoot) {
        block.push_back("SYSTEMROOT=" + std::string(systemRoot));
    }
    return block;
}

std::optional<std::u16string> environmentBlock(const std::vector<std::string>& entries) {
    std::u16string block;
    for (const auto& entry : entries) {
        const auto wideEntry = toSystemUTF16(entry);
        if (!wideEntry) {
            return std::nullopt;
        }
        block += *wideEntry;
        block.push_back(u'\0');
    }
    if (entries.empty()) {
        block.push_back(u'\0');
    }
    block.push_back(u'\0');
    return block;
}

} // namespace core
