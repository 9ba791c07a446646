/*
 * Splits an address into decoded parts and writes them back as text, so that an empty or "/" path
 * can be swapped for "/play". parseURL cuts the fragment off first, then the scheme and the query,
 * and leaves user part, host and path to parseHierarchy and parseAuthority. Delimiters are looked
 * for in the still escaped text and the pieces decoded afterwards, so an escaped delimiter does
 * not split a part. buildURL goes the other way, with a set of kept bytes for each part it
 * encodes. The parsing helpers fill one URL step by step, which parseURL drops when a step fails.
 */
#include "core/url.hpp"

#include "core/text.hpp"

namespace core {

namespace {

constexpr std::string_view kPlayPath = "/play";

bool isAlphanumeric(char c) {
    return isASCIILetter(c) || isASCIIDigit(c);
}

bool isOneOf(char c, std::string_view set) {
    return set.find(c) != std::string_view::npos;
}

// Expects a hex digit, which callers check first. Setting bit 0x20 makes "F" and "f" the same
// letter, and both give 5 + 10 = 15.
int hexValue(char c) {
    if (isASCIIDigit(c)) {
        return c - '0';
    }
    return (c | 0x20) - 'a' + 10;
}

// Host bytes that may appear as written; a percent escape in a zone may stand
// for these too, and for a space.
constexpr std::string_view kHostKept = "!\"$&'()*+,-.:;<=>[]_~";
constexpr std::string_view kUserKept = "$&+,-.;=_~";
constexpr std::string_view kPathKept = "$&+,-./:;=@_~";
constexpr std::string_view kFragmentKept = "!$&()*+,-./:;=?@_~";
constexpr std::string_view kFragmentAsWritten = "-._~/?!$&'()*+,;=:@[]%";
constexpr std::string_view kUserInfoAllowed = "!$%&'()*+,-.:;=@_~";
constexpr std::string_view kHostRejected = " \\^{|}`";

bool isHostByte(unsigned char byte) {
    return byte >= 0x80 || isAlphanumeric(static_cast<char>(byte)) ||
           isOneOf(static_cast<char>(byte), kHostKept);
}

// Decodes percent escapes; nullopt for a "%" without two hex digits after it.
std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // The index i + 2 must lie inside the text: for "%4" it is 2, equal to the size, so the
        // test fails before either digit is read.
        if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
        i += 2;
    }
    return out;
}

// Works byte by byte, so a character of several UTF-8 bytes gets an escape for each: U+00E9
// becomes "%C3%A9". None of the sets passed as `kept` holds "%", so a decoded "%" goes out as
// "%25" and reads back the same.
std::string percentEncode(std::string_view text, std::string_view kept) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (isAlphanumeric(c) || isOneOf(c, kept)) {
            out.push_back(c);
            continue;
        }
        // Where char is signed, a byte of 0x80 or more is negative, and shifting it would give an
        // index below zero.
        const auto byte = static_cast<unsigned char>(c);
        out.push_back('%');
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xF]);
    }
    return out;
}

// Checks the bytes of a host, or of the part of a bracketed host outside
// its zone: no rejected ASCII byte, and escapes only for bytes of 0x80 or
// more, or "%25".
bool isValidHostText(std::string_view text, bool zone) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '%') {
            if (isOneOf(c, kHostRejected)) {
                return false;
            }
            continue;
        }
        if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) {
            return false;
        }
        const auto byte =
            static_cast<unsigned char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        const bool percent = byte == '%';
        // Outside a zone "%41" is refused although it stands for a plain "A", while "%C3%A9" and
        // "%25" pass. Inside a zone "%41" and "%20" pass as well.
        const bool allowed = percent || byte >= 0x80 || (zone && (byte == ' ' || isHostByte(byte)));
        if (!allowed) {
            return false;
        }
        i += 2;
    }
    return true;
}

// A port is empty, or ":" followed only by digits (any number of them).
bool isValidPort(std::string_view colonPort) {
    if (colonPort.empty()) {
        return true;
    }
    if (colonPort.front() != ':') {
        return false;
    }
    for (const char c : colonPort.substr(1)) {
        if (!isASCIIDigit(c)) {
            return false;
        }
    }
    return true;
}

// Checks the port and the host bytes while the text is still escaped, then decodes host, brackets
// and port as one string.
std::optional<std::string> parseHost(std::string_view host) {
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.rfind(']');
        if (close == std::string_view::npos || !isValidPort(host.substr(close + 1))) {
            return std::nullopt;
        }
        // A zone starts at the first "%25" before the closing bracket: "[x%25y]:80" is checked as
        // "[x", "%25y" and "]:80", with the wider set of escapes for the middle piece only.
        const std::size_t zone = host.substr(0, close).find("%25");
        if (zone != std::string_view::npos) {
            const std::string_view address = host.substr(0, zone);
            const std::string_view zoneText = host.substr(zone, close - zone);
            const std::string_view tail = host.substr(close);
            if (!isValidHostText(address, false) || !isValidHostText(zoneText, true) ||
                !isValidHostText(tail, false)) {
                return std::nullopt;
            }
            return percentDecode(host);
        }
    } else if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        // Without a leading bracket the last ":" starts the port, so "h:80" is checked as ":80"
        // and "h:" passes with an empty number.
        if (!isValidPort(host.substr(colon))) {
            return std::nullopt;
        }
    }
    if (!isValidHostText(host, false)) {
        return std::nullopt;
    }
    return percentDecode(host);
}

std::optional<UserInfo> parseUserInfo(std::string_view text) {
    for (const char c : text) {
        if (!isAlphanumeric(c) && !isOneOf(c, kUserInfoAllowed)) {
            return std::nullopt;
        }
    }
    UserInfo user;
    // The first ":" ends the name, so "a:b:c" gives the name "a" and the password "b:c". Without a
    // ":" the position is npos and the name takes the whole text; hasPassword keeps "a:" apart
    // from "a".
    const std::size_t colon = text.find(':');
    user.hasPassword = colon != std::string_view::npos;
    auto name = percentDecode(text.substr(0, colon));
    if (!name) {
        return std::nullopt;
    }
    user.name = std::move(*name);
    if (user.hasPassword) {
        auto password = percentDecode(text.substr(colon + 1));
        if (!password) {
            return std::nullopt;
        }
        user.password = std::move(*password);
    }
    return user;
}

bool parseAuthority(std::string_view authority, URL& url) {
    // The last "@" ends the user part, which may itself hold an "@": "a@b@h" has the user "a@b"
    // and the host "h".
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        url.user = parseUserInfo(authority.substr(0, at));
        if (!url.user) {
            return false;
        }
        authority.remove_prefix(at + 1);
    }
    auto host = parseHost(authority);
    if (!host) {
        return false;
    }
    url.host = std::move(*host);
    return true;
}

// The scheme is the text before the first ":" when it is made only of
// letters, digits, "+", "-" and "."; otherwise the address has none.
std::string_view schemeOf(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return {};
    }
    for (const char c : text.substr(0, colon)) {
        if (!isAlphanumeric(c) && !isOneOf(c, "+-.")) {
            return {};
        }
    }
    return text.substr(0, colon);
}

bool hasControlByte(std::string_view text) {
    for (const char c : text) {
        // The cast keeps bytes of 0x80 and more, as in UTF-8 text, from comparing as negative
        // numbers below 0x20.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

// Splits off the query: a lone "?" at the very end makes a present, empty
// query; otherwise everything after the first "?" is the query.
void takeQuery(std::string_view& rest, URL& url) {
    const std::size_t question = rest.find('?');
    if (question == std::string_view::npos) {
        return;
    }
    url.hasQuery = true;
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
}

// Expects `rest` to start with "/", as parseURL has checked. From "//h:80/a" it takes the
// authority "h:80" and the path "/a", slash included. A text such as "/a" has no authority, and
// hostOmitted makes buildURL leave out the "//" again.
bool parseHierarchy(std::string_view rest, URL& url) {
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (!parseAuthority(rest.substr(0, slash), url)) {
            return false;
        }
        // With no slash the path is empty; substr at npos would throw.
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    } else {
        url.hostOmitted = true;
    }
    auto path = percentDecode(rest);
    if (!path) {
        return false;
    }
    url.path = std::move(*path);
    return true;
}

// The set includes "%", whose escapes parseURL has already checked by decoding the same raw
// fragment.
bool isWrittenAsIs(std::string_view rawFragment) {
    for (const char c : rawFragment) {
        if (!isAlphanumeric(c) && !isOneOf(c, kFragmentAsWritten)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<URL> parseURL(std::string_view text) {
    URL url;
    // The first "#" ends the rest of the address, so a ":", "?" or "/" in the fragment cannot be
    // taken for part of it.
    const std::size_t hash = text.find('#');
    if (hash != std::string_view::npos) {
        url.rawFragment = std::string(text.substr(hash + 1));
        auto fragment = percentDecode(url.rawFragment);
        if (!fragment) {
            return std::nullopt;
        }
        url.fragment = std::move(*fragment);
        text = text.substr(0, hash);
    }
    if (hasControlByte(text)) {
        return std::nullopt;
    }
    const std::string_view scheme = schemeOf(text);
    if (scheme.empty()) {
        // Without a scheme the address is kept as written; nothing more to read.
        return url;
    }
    url.scheme = asciiLower(scheme);
    std::string_view rest = text.substr(scheme.size() + 1);
    takeQuery(rest, url);
    if (!rest.starts_with('/')) {
        url.opaque = std::string(rest);
        return url;
    }
    if (!parseHierarchy(rest, url)) {
        return std::nullopt;
    }
    return url;
}

std::string buildURL(const URL& url) {
    std::string out = url.scheme;
    out += ':';
    // An opaque part stands in for user, host and path together, so those are not written when
    // there is one.
    if (!url.opaque.empty()) {
        out += url.opaque;
    } else {
        if (!url.hostOmitted) {
            out += "//";
            if (url.user) {
                out += percentEncode(url.user->name, kUserKept);
                if (url.user->hasPassword) {
                    out += ':';
                    out += percentEncode(url.user->password, kUserKept);
                }
                out += "@";
            }
            out += percentEncode(url.host, kHostKept);
        }
        out += percentEncode(url.path, kPathKept);
    }
    if (url.hasQuery) {
        out += '?';
        out += url.query;
    }
    // An empty fragment loses its "#", whereas hasQuery keeps the "?" of an empty query.
    if (!url.fragment.empty()) {
        out += "#";
        // The raw form keeps escapes that decoding would lose: "a%2Fb" goes out unchanged, while
        // encoding the decoded "a/b" would leave a bare "/". A raw "a b" is not fit to copy and
        // becomes "a%20b".
        out += isWrittenAsIs(url.rawFragment) ? url.rawFragment
                                              : percentEncode(url.fragment, kFragmentKept);
    }
    return out;
}

bool beginsWithHTTP(std::string_view text) {
    return text.starts_with("http");
}

std::string withPlayPage(std::string_view raw) {
    auto url = parseURL(raw);
    // The decoded path is compared, so "/%70lay" counts as naming a page and the address stays as
    // it was.
    if (!url || url->scheme.empty() || (!url->path.empty() && url->path != "/")) {
        return std::string(raw);
    }
    url->path = kPlayPath;
    return buildURL(*url);
}

} // namespace core
