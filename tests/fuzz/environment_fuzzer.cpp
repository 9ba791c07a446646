// The child's environment from any list of entries: no two names that
// differ only in letter case, the last of each kept in its place, nothing
// invented but SYSTEMROOT, which is set exactly once.
//
// Input: the entries between NULs. An empty entry ends a Windows
// environment block, so the system never hands one over; they are skipped.
#include "core/environment.hpp"
#include "core/text.hpp"
#include "fuzz_input.hpp"

#include <algorithm>
#include <map>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> entries = fuzz::partsBetweenNULs(fuzz::text(data, size));
    std::erase(entries, std::string());
    constexpr std::string_view kSystemRoot = R"(C:\Windows)";
    const std::vector<std::string> child = core::childEnvironment(entries, kSystemRoot);
    const std::string input = std::string(fuzz::text(data, size));
    const auto broken = [&](const char* property) { fuzz::fail(property, {{"input", input}}); };

    // The entry each case-folded name keeps: its last one.
    std::map<std::string, std::size_t> last;
    for (std::size_t i = 0; i < entries.size(); ++i)
        last[core::asciiLower(core::environmentName(entries[i]))] = i;
    const bool hadSystemRoot = last.contains("systemroot");

    std::vector<std::string> expected;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (last[core::asciiLower(core::environmentName(entries[i]))] == i)
            expected.push_back(entries[i]);
    if (!hadSystemRoot)
        expected.push_back("SYSTEMROOT=" + std::string(kSystemRoot));
    if (child != expected)
        broken("the last entry of each name is kept in its place, and SYSTEMROOT set once");

    std::map<std::string, int> seen;
    for (const std::string& entry : child)
        if (++seen[core::asciiLower(core::environmentName(entry))] > 1)
            broken("no two names differ only in letter case");
    return 0;
}
