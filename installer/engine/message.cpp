/*
 * Builds messages and turns them into words. A message is a tree, so composing it and listing its
 * text names both walk the parts by recursion, and account names are looked up only when the
 * caller gives a way to do so.
 */
#include "installer/engine/message.hpp"

namespace setup {

Message text(std::string name, std::vector<Message> parts) {
    Message message;
    message.name = std::move(name);
    message.parts = std::move(parts);
    return message;
}

Message account(std::string sid) {
    Message message(std::move(sid));
    // The name stays empty, so composeWith takes the SID from the words; without a lookup it is
    // shown as it is.
    message.account = true;
    return message;
}

namespace {

std::string composeWith(const Texts& texts, const Message& message, const AccountNames* names) {
    if (message.name.empty()) {
        // Words, or, with parts, the parts written one after another.
        std::string out =
            message.account && names != nullptr ? (*names)(message.words) : message.words;
        for (const Message& part : message.parts) {
            out += composeWith(texts, part, names);
        }
        return out;
    }
    const auto found = texts.find(message.name);
    if (found == texts.end()) {
        // A missing text "a" with parts "b" and "c" gives "a | b | c".
        std::string fallback = message.name;
        for (const Message& part : message.parts) {
            fallback += " | " + composeWith(texts, part, names);
        }
        return fallback;
    }
    const std::string& pattern = found->second;
    std::string out;
    // Parts go straight to the output, so a "{1}" inside one is not filled again.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // {1} to {9}: the parts, counted from one.
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' &&
            pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const std::size_t index = static_cast<std::size_t>(pattern[i + 1] - '1');
            // A number beyond the parts given is replaced by nothing.
            if (index < message.parts.size()) {
                out += composeWith(texts, message.parts[index], names);
            }
            i += 2;
            continue;
        }
        out += pattern[i];
    }
    return out;
}

} // namespace

std::string compose(const Texts& texts, const Message& message) {
    return composeWith(texts, message, nullptr);
}

std::string compose(const Texts& texts, const Message& message, AccountNames names) {
    return composeWith(texts, message, &names);
}

// A message's own name comes before those of its parts, and repeats are kept.
std::vector<std::string> textNames(const Message& message) {
    std::vector<std::string> names;
    if (!message.name.empty()) {
        names.push_back(message.name);
    }
    for (const Message& part : message.parts) {
        for (std::string& name : textNames(part)) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

} // namespace setup
