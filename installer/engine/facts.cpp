/*
 * Turns a scope into its word and back, and swaps the two scopes; names must match exactly, so
 * "All" gives nullopt.
 */
#include "installer/engine/facts.hpp"

namespace setup {

std::string_view scopeName(Scope scope) {
    return scope == Scope::all ? "all" : "user";
}

std::optional<Scope> scopeNamed(std::string_view name) {
    if (name == "all") {
        return Scope::all;
    }
    if (name == "user") {
        return Scope::user;
    }
    return std::nullopt;
}

Scope otherScope(Scope scope) {
    return scope == Scope::all ? Scope::user : Scope::all;
}

} // namespace setup
