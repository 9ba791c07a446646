// The launcher's whole choice of the game address, from its command line
// and the text of server.txt, with the properties it must always keep:
//   - server.txt is read only when the command line gives no address;
//   - the address is never empty;
//   - it is the raw address unchanged when that names a page or does not
//     read as an address;
//   - an address that names no page is rebuilt: it reads back with the
//     path "/play" (or, written without "//", with the same opaque part)
//     and is left as it is when chosen again;
//   - it reaches the browser as exactly one argument.
//
// Input: one byte whose lowest bit says whether server.txt exists, then the
// command line, then a NUL and the text of server.txt.
#include "core/command_line.hpp"
#include "core/game_address.hpp"
#include "core/url.hpp"
#include "core/utf.hpp"
#include "fuzz_input.hpp"

namespace {

constexpr std::string_view kDefaultAddress = "https://play.tarsel-oduvan.example/play";

std::optional<core::URL> withoutPage(const std::string& raw) {
    auto url = core::parseURL(raw);
    if (url && !url->scheme.empty() && (url->path.empty() || url->path == "/"))
        return url;
    return std::nullopt;
}

void checkRebuilt(const core::URL& before, const std::string& raw, const std::string& address) {
    const auto broken = [&](const char* property) {
        fuzz::fail(property, {{"raw", raw}, {"address", address}});
    };
    const auto url = core::parseURL(address);
    if (!url)
        broken("a rebuilt address reads back");
    if (before.opaque.empty() ? url->path != "/play" : url->opaque != before.opaque)
        broken("a rebuilt address has the path /play, or keeps its opaque part");
    if (core::withPlayPage(address) != address)
        broken("a rebuilt address is kept when chosen again");
}

// The browser's command line as the launcher composes it.
void checkOneArgument(const std::string& address) {
    if (!core::toSystemUTF16(address))
        return; // a NUL: the launcher starts nothing with it
    const std::vector<std::string> command = {
        R"(C:\Program Files\Browser\browser.exe)", "--app=" + address,
        R"(--user-data-dir=C:\Users\A B\TarselOduvan\WebData)", "--no-first-run"};
    if (core::splitCommandLine(core::composeCommandLine(command)) != command)
        fuzz::fail("the address reaches the browser as one argument", {{"address", address}});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool serverFileExists = (data[0] & 1) != 0;
    const std::string_view rest = fuzz::text(data + 1, size - 1);
    const std::size_t nul = rest.find('\0');
    const std::string_view line = rest.substr(0, nul);
    const std::string_view serverFile =
        nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);

    bool serverFileRead = false;
    const auto readServerFile = [&]() -> std::optional<std::string> {
        serverFileRead = true;
        if (!serverFileExists)
            return std::nullopt;
        return std::string(serverFile);
    };
    const std::string address = core::gameAddress(line, readServerFile, kDefaultAddress);

    // The raw address, from the two tests the choice is made of, to hold the
    // normalised address against.
    auto raw = core::addressFromArguments(core::splitCommandLine(line));
    if (raw.has_value() == serverFileRead)
        fuzz::fail("server.txt is read exactly when the command line gives no address",
                   {{"line", std::string(line)}});
    if (!raw && serverFileExists)
        raw = core::addressFromServerFile(serverFile);
    const std::string chosen = raw.value_or(std::string(kDefaultAddress));

    if (address.empty())
        fuzz::fail("the address is never empty", {{"raw", chosen}});
    if (const auto url = withoutPage(chosen))
        checkRebuilt(*url, chosen, address);
    else if (address != chosen)
        fuzz::fail("an address that names a page, or is no address, is used as it came",
                   {{"raw", chosen}, {"address", address}});
    checkOneArgument(address);
    return 0;
}
