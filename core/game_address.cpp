/*
 * Asks the command line and then the file for an address; text that fails the beginsWithHTTP test
 * gives nullopt, and the next source is tried.
 */
#include "core/game_address.hpp"

#include "core/command_line.hpp"
#include "core/text.hpp"
#include "core/url.hpp"

namespace core {

std::optional<std::string> addressFromArguments(const std::vector<std::string>& elements) {
    if (elements.size() < 2 || !beginsWithHTTP(elements[1])) {
        return std::nullopt;
    }
    return elements[1];
}

std::optional<std::string> addressFromServerFile(std::string_view content) {
    const std::string_view trimmed = trimSpace(content);
    if (!beginsWithHTTP(trimmed)) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

std::string gameAddress(std::string_view commandLine, ServerFileReader readServerFile,
                        std::string_view builtInAddress) {
    auto raw = addressFromArguments(splitCommandLine(commandLine));
    if (!raw) {
        if (const auto content = readServerFile()) {
            raw = addressFromServerFile(*content);
        }
    }
    // The built-in address skips the beginsWithHTTP test but still passes through withPlayPage; it
    // also serves when the file was read and its text refused.
    return withPlayPage(raw ? *raw : builtInAddress);
}

} // namespace core
