// Reading and rebuilding web addresses, as far as the launcher needs to
// point an address that names no page at the game's "/play" page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace core {

struct UserInfo {
    std::string name;     // decoded
    std::string password; // decoded
    bool hasPassword = false;
};

struct URL {
    std::string scheme; // lower case; empty when the address has none
    std::string opaque; // as written, for "scheme:text" without a leading "/"
    std::optional<UserInfo> user;
    std::string host; // decoded, with its port and brackets
    bool hostOmitted = false;
    std::string path; // decoded
    bool hasQuery = false;
    std::string query;       // as written
    std::string fragment;    // decoded
    std::string rawFragment; // as written
};

// Reads an address; nullopt when the address is malformed (a control byte,
// a bad percent escape, a bad host or port, a bad byte in the user part).
std::optional<URL> parseURL(std::string_view text);

// Writes an address with a scheme back as text, re-encoding the user part,
// host and fragment where needed and copying query and opaque part as read.
std::string buildURL(const URL& url);

// True when `text` begins with the four bytes "http", exactly as written.
bool beginsWithHTTP(std::string_view text);

// Points an address that names no page at "/play": an address with a scheme
// whose decoded path is empty or "/" is rebuilt with the path "/play". Any
// other address, and any malformed one, is returned byte for byte.
std::string withPlayPage(std::string_view raw);

} // namespace core
