// What setup and its uninstaller tell the player: the name of a text and
// the words that fill it. The texts themselves, in Vietnamese, are the
// setup program's (installer/include/texts.nsh), which hands them to the
// plug-in as it starts; the engine only names them. So the decisions stay
// plain data that the unit tests compare, and a text can change without a
// change to any decision.
#pragma once

#include "core/function_ref.hpp"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace setup {

// A named text with its words ({1}, {2}... in the text), or, with no name,
// words used exactly as they are, followed by its parts one after another. A word may be a text of
// its own: a refusal's reason inside the sentence that says what was refused.
struct Message {
    std::string name;
    std::string words;
    std::vector<Message> parts;
    // The words are an account's SID, written as the account's name.
    bool account = false;

    Message() = default;
    Message(std::string literal) : words(std::move(literal)) {}
    Message(const char* literal) : words(literal) {}

    bool operator==(const Message&) const = default;
};

// The text of that name, filled with these words.
Message text(std::string name, std::vector<Message> parts = {});

// An account, by its SID.
Message account(std::string sid);

// An account's name ("DOMAIN\name"), from its SID.
using AccountNames = core::FunctionRef<std::string(std::string_view)>;

// The texts by name, as the setup program hands them over.
using Texts = std::map<std::string, std::string, std::less<>>;

// The message in words: each {n} of its text replaced by its n-th part, in
// turn composed. A text the table lacks is written as its name followed by
// its parts, so that a missing text shows as a fault, never as silence.
std::string compose(const Texts& texts, const Message& message);
std::string compose(const Texts& texts, const Message& message, AccountNames names);

// Every text name the message uses, its parts' included.
std::vector<std::string> textNames(const Message& message);

} // namespace setup
