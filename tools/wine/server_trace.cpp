/*
 * Turns the text of a Wine server trace into a list of requests: files and keys opened, processes
 * started and security descriptors set. serverRequests walks the trace once, line by line; field
 * cuts a named value out of a line, and hexValue, quotedField and sddlOfDump convert what it
 * finds. Values that are absent or malformed travel as nullopt, and the caller decides whether to
 * drop the request or leave a member unset. Two maps carry state between lines, so the lines must
 * come in the order they were traced: a request, its answer, then the uses of the handle it
 * returned.
 */
#include "tools/wine/server_trace.hpp"

#include "tools/wine/wine_trace.hpp"

#include <charconv>
#include <cstdio>
#include <map>
#include <utility>

namespace wine_trace {

namespace {

// Accepts text that is a hexadecimal number from end to end, with no prefix: "0084" gives 132,
// while "0x84", "84 " and a number too large for unsigned long give nullopt.
std::optional<unsigned long> hexValue(std::string_view text) {
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The value of `name=` in a request's text: up to the next comma, space or
// closing brace outside braces, or a whole quoted string, L"...", whose
// backslashes escape the character after them.
std::optional<std::string_view> field(std::string_view text, std::string_view name) {
    std::size_t at = 0;
    for (;; at += name.size()) {
        at = text.find(name, at);
        if (at == std::string_view::npos) {
            return std::nullopt;
        }
        // A match inside a longer word must not count: looking for "name" in "filename=" finds it
        // after an "e" and searches on. The first match that passes wins, even if it lies inside a
        // nested value.
        const bool startsWord = at == 0 || text[at - 1] == ',' || text[at - 1] == '{' ||
                                text[at - 1] == ' ' || text[at - 1] == '(';
        if (startsWord && text.substr(at + name.size()).starts_with('=')) {
            break;
        }
    }
    const std::size_t begin = at + name.size() + 1;
    if (text.substr(begin).starts_with("L\"")) {
        for (std::size_t i = begin + 2; i < text.size(); ++i) {
            // Skips the escaped character, so the quote in L"a\"b" does not end the string, and an
            // escaped backslash just before the closing quote does not hide it.
            if (text[i] == '\\') {
                ++i;
            } else if (text[i] == '"') {
                // The L and both quotes stay in the result, which quotedField hands to
                // quotedString for decoding. A string that never closes gives nullopt.
                return text.substr(begin, i + 1 - begin);
            }
        }
        return std::nullopt;
    }
    // Counts open braces so that a nested value comes back whole: from "dacl={{a},{b}} }" the
    // result is "{{a},{b}}". A closing brace at depth 0 belongs to the enclosing group and ends
    // the value.
    int depth = 0;
    for (std::size_t i = begin; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{') {
            ++depth;
        } else if (c == '}' && depth > 0) {
            --depth;
        } else if ((c == ',' || c == '}' || c == ' ' || c == ')') && depth == 0) {
            return text.substr(begin, i - begin);
        }
    }
    // The last field of a text whose outer braces were stripped has no delimiter after it, so the
    // value runs to the end.
    return text.substr(begin);
}

// The hexadecimal number of `name=` in a request's text.
bool hexField(std::string_view text, std::string_view name, unsigned long& value) {
    const auto found = field(text, name);
    if (!found) {
        return false;
    }
    const auto number = hexValue(*found);
    // A malformed number sets value to 0 and returns false; a missing field leaves value as it
    // was.
    value = number.value_or(0);
    return number.has_value();
}

// The two-letter names SDDL gives the accounts this project meets.
std::string accountName(std::string_view sid) {
    static const std::pair<std::string_view, std::string_view> kNames[] = {
        {"S-1-1-0", "WD"},      {"S-1-3-0", "CO"},  {"S-1-3-1", "CG"},  {"S-1-5-11", "AU"},
        {"S-1-5-18", "SY"},     {"S-1-5-19", "LS"}, {"S-1-5-20", "NS"}, {"S-1-5-32-544", "BA"},
        {"S-1-5-32-545", "BU"}, {"S-1-5-4", "IU"},
    };
    for (const auto& [full, shortName] : kNames) {
        if (sid == full) {
            return std::string(shortName);
        }
    }
    // An account outside the table keeps its full SID, which SDDL accepts in the same place.
    return std::string(sid);
}

// Writes one access control entry, given without its braces, as SDDL. With type=ACCESS_ALLOWED,
// flags=3, mask=1f01ff and sid=S-1-5-18 the result is "(A;OICI;FA;;;SY)". If one of the four
// fields is missing, or a number is malformed, there is no result.
std::optional<std::string> aceInSddl(std::string_view ace) {
    const auto type = field(ace, "type");
    const auto sid = field(ace, "sid");
    unsigned long flagBits = 0, rights = 0;
    if (!type || !sid || !hexField(ace, "flags", flagBits) || !hexField(ace, "mask", rights)) {
        return std::nullopt;
    }
    std::string text = "(";
    text += *type == "ACCESS_ALLOWED" ? "A" : *type == "ACCESS_DENIED" ? "D" : std::string(*type);
    text += ';';
    static const std::pair<unsigned long, const char*> kFlags[] = {
        {0x01, "OI"}, {0x02, "CI"}, {0x04, "NP"}, {0x08, "IO"}, {0x10, "ID"}};
    for (const auto& [bit, name] : kFlags) {
        if ((flagBits & bit) != 0) {
            text += name;
        }
    }
    text += ';';
    // Full file access has its own SDDL name; other masks are written as numbers, which SDDL reads
    // too.
    if (rights == 0x1f01ff) {
        text += "FA";
    } else {
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%lx", rights);
        text += hex;
    }
    // The two fields between the rights and the account are the object GUIDs, left empty here.
    text += ";;;" + accountName(*sid) + ")";
    return text;
}

std::optional<std::string> quotedField(std::string_view text, std::string_view name) {
    const auto value = field(text, name);
    const auto quoted = value ? quotedString(*value) : std::nullopt;
    if (!quoted) {
        return std::nullopt;
    }
    return quoted->value;
}

std::optional<std::string> fileName(std::string_view text) {
    auto path = quotedField(text, "name");
    if (path && path->starts_with("\\??\\")) {
        path->erase(0, 4);
    }
    return path;
}

} // namespace

// Builds the SDDL text from the braced dump of a descriptor: owner, group, then the DACL. An owner
// or group that is no SID is left out, but an unreadable control word or DACL makes the whole
// result nullopt, so a partial DACL is never returned.
std::optional<std::string> sddlOfDump(std::string_view dump) {
    if (!dump.starts_with('{') || !dump.ends_with('}')) {
        return std::nullopt;
    }
    // The two tests above need different characters, so the dump holds at least two and the
    // subtraction cannot wrap.
    dump = dump.substr(1, dump.size() - 2);
    const auto control = field(dump, "control");
    const auto controlBits = control ? hexValue(*control) : std::nullopt;
    if (!controlBits) {
        return std::nullopt;
    }
    std::string text;
    for (const auto& [name, prefix] : {std::pair{"owner", "O:"}, std::pair{"group", "G:"}}) {
        const auto sid = field(dump, name);
        if (sid && sid->starts_with("S-")) {
            text += prefix + accountName(*sid);
        }
    }
    constexpr unsigned long kDaclPresent = 0x0004, kAutoInheritRequired = 0x0100,
                            kAutoInherited = 0x0400, kProtected = 0x1000;
    // Without this bit there is no DACL to write, which differs from an empty one: that ends in
    // "D:" with no entries.
    if ((*controlBits & kDaclPresent) == 0) {
        return text;
    }
    text += "D:";
    // The flags stand directly after "D:": a control word of 1404 gives "D:PAI".
    text += (*controlBits & kProtected) != 0 ? "P" : "";
    text += (*controlBits & kAutoInheritRequired) != 0 ? "AR" : "";
    text += (*controlBits & kAutoInherited) != 0 ? "AI" : "";
    const auto dacl = field(dump, "dacl");
    if (!dacl || !dacl->starts_with('{') || !dacl->ends_with('}')) {
        return std::nullopt;
    }
    std::string_view aces = dacl->substr(1, dacl->size() - 2);
    while (!aces.empty()) {
        // Entries hold no braces of their own, so the first closing brace ends the current one.
        const std::size_t end = aces.find('}');
        if (!aces.starts_with('{') || end == std::string_view::npos) {
            return std::nullopt;
        }
        const auto ace = aceInSddl(aces.substr(1, end - 1));
        if (!ace) {
            return std::nullopt;
        }
        text += *ace;
        aces.remove_prefix(end + 1);
        if (aces.starts_with(',')) {
            aces.remove_prefix(1);
        }
    }
    return text;
}

std::vector<ServerRequest> serverRequests(std::string_view trace) {
    std::vector<ServerRequest> requests;
    // The path each thread last asked to open, and what its handles name.
    std::map<unsigned long, std::string> opening;
    // Keyed by thread as well as handle value. After thread 0024 asks for C:\a and is answered
    // with handle=0084, the key {0x24, 0x84} names C:\a, and a later set_security_object line from
    // that thread finds it. A value handed out again takes the newest path.
    std::map<std::pair<unsigned long, unsigned long>, std::string> handles;
    while (!trace.empty()) {
        const std::size_t end = trace.find('\n');
        std::string_view line = trace.substr(0, end);
        // The line is consumed before it is examined, because the branches below leave with
        // continue and would otherwise loop on it forever.
        trace.remove_prefix(end == std::string_view::npos ? trace.size() : end + 1);
        // "0024: create_file( access=..., ... )" or "0024: create_file() = 0 { handle=0084 }"
        const std::size_t colon = line.find(": ");
        const auto thread =
            colon == std::string_view::npos ? std::nullopt : hexValue(line.substr(0, colon));
        if (!thread) {
            continue;
        }
        line.remove_prefix(colon + 2);
        // An answer has empty parentheses, a request has "( ". Answers with another status record
        // no handle.
        if (line.starts_with("create_file() = 0 ")) {
            const auto handle = field(line, "handle");
            const auto value = handle ? hexValue(*handle) : std::nullopt;
            if (value && opening.contains(*thread)) {
                handles[{*thread, *value}] = opening[*thread];
            }
        } else if (line.starts_with("create_file( ")) {
            ServerRequest request;
            request.thread = *thread;
            const auto access = field(line, "access");
            const auto disposition = field(line, "create");
            const auto path = fileName(line);
            if (!access || !disposition || !path) {
                continue;
            }
            // A missing access or disposition drops the request above, while one that is present
            // but not a number counts as 0.
            request.access = hexValue(*access).value_or(0);
            request.disposition = hexValue(*disposition).value_or(0);
            request.path = *path;
            if (const auto sd = field(line, "sd"); sd && *sd != "{}") {
                request.descriptor = sddlOfDump(*sd);
            }
            // The path must be copied before the request is moved into the list.
            opening[*thread] = request.path;
            requests.push_back(std::move(request));
        } else if (line.starts_with("create_key() = ")) {
            // "= 0" made, "= OBJECT_NAME_EXISTS" opened: a handle either way.
            const auto handle = field(line, "hkey");
            const auto value = handle ? hexValue(*handle) : std::nullopt;
            if (value && opening.contains(*thread)) {
                handles[{*thread, *value}] = opening[*thread];
            }
        } else if (line.starts_with("create_key( ")) {
            ServerRequest request;
            request.kind = ServerRequest::Kind::OpenKey;
            request.thread = *thread;
            const auto name = quotedField(line, "name");
            if (!name) {
                continue;
            }
            request.path = *name;
            opening[*thread] = request.path;
            requests.push_back(std::move(request));
        } else if (line.starts_with("new_process( ")) {
            ServerRequest request;
            request.kind = ServerRequest::Kind::StartProcess;
            request.thread = *thread;
            const auto program = quotedField(line, "imagepath");
            const auto commandLine = quotedField(line, "cmdline");
            if (!program || !commandLine) {
                continue;
            }
            request.path = *program;
            request.commandLine = *commandLine;
            requests.push_back(std::move(request));
        } else if (line.starts_with("set_security_object( ")) {
            ServerRequest request;
            request.kind = ServerRequest::Kind::SetSecurity;
            request.thread = *thread;
            const auto handle = field(line, "handle");
            const auto value = handle ? hexValue(*handle) : std::nullopt;
            // A handle with no recorded path still yields a request, with its path left unset.
            if (value && handles.contains({*thread, *value})) {
                request.path = handles[{*thread, *value}];
            }
            if (const auto info = field(line, "security_info")) {
                request.securityInformation = hexValue(*info).value_or(0);
            }
            if (const auto sd = field(line, "sd")) {
                // A dump that cannot be converted leaves the descriptor empty, which
                // server_requests prints as "?".
                request.descriptor = sddlOfDump(*sd);
            }
            requests.push_back(std::move(request));
        }
    }
    return requests;
}

} // namespace wine_trace
