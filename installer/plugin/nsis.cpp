/*
 * Moves text between the plug-in and the script through NSIS's own memory: pop copies the top
 * entry's text, then unlinks and frees it, and push links a new entry on top. Without a stack, pop
 * gives nothing and push does nothing.
 */
#include "installer/plugin/nsis.hpp"

#include <cwchar>

namespace nsis {

std::optional<std::wstring> Call::pop() {
    StackEntry* entry = top_ == nullptr ? nullptr : *top_;
    if (entry == nullptr || stringSize_ <= 0) {
        return std::nullopt;
    }
    std::wstring text(entry->text, wcsnlen(entry->text, static_cast<std::size_t>(stringSize_)));
    *top_ = entry->next;
    GlobalFree(entry);
    return text;
}

void Call::push(std::wstring_view text) {
    if (top_ == nullptr || stringSize_ <= 0) {
        return;
    }
    const auto size = static_cast<std::size_t>(stringSize_);
    // Allocated with GlobalAlloc because whoever pops the entry, as pop does here, frees it with
    // GlobalFree.
    auto* entry =
        static_cast<StackEntry*>(GlobalAlloc(GPTR, sizeof(StackEntry) + size * sizeof(wchar_t)));
    if (entry == nullptr) {
        return;
    }
    text = text.substr(0, size - 1);
    text.copy(entry->text, text.size());
    entry->text[text.size()] = L'\0';
    entry->next = *top_;
    *top_ = entry;
}

std::wstring Call::variable(Variable which) const {
    // The variables lie end to end, stringSize_ characters each: with 1024, instdir (21) starts at
    // character 21504.
    const wchar_t* value = variables_ + static_cast<std::size_t>(which) * stringSize_;
    return {value, wcsnlen(value, static_cast<std::size_t>(stringSize_))};
}

void Call::setVariable(Variable which, std::wstring_view value) {
    wchar_t* into = variables_ + static_cast<std::size_t>(which) * stringSize_;
    value = value.substr(0, static_cast<std::size_t>(stringSize_) - 1);
    value.copy(into, value.size());
    into[value.size()] = L'\0';
}

bool Call::silent() const {
    return extra_ != nullptr && extra_->execFlags != nullptr && extra_->execFlags->silent != 0;
}

void Call::stayLoaded(HMODULE module, PluginCallback callback) {
    if (extra_ != nullptr && extra_->registerPluginCallback != nullptr) {
        extra_->registerPluginCallback(module, callback);
    }
}

} // namespace nsis
