// UTF-8 and UTF-16 conversion of any bytes: well-formed text survives the
// round trip exactly; anything else becomes well-formed text that converts
// to the same UTF-16 again; and text for the system is refused exactly
// when it holds a NUL.
#include "core/utf.hpp"
#include "fuzz_input.hpp"

namespace {

bool wellFormedUTF8(std::string_view text) {
    for (std::size_t at = 0, length = 0; at < text.size(); at += length)
        if (!core::decodeUTF8(text.substr(at), length))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::text(data, size);

    const std::u16string wide = core::toUTF16(bytes);
    const std::string back = core::toUTF8(wide);
    if (!fuzz::wellFormedUTF16(wide))
        fuzz::fail("UTF-8 decodes to well-formed UTF-16", {{"bytes", bytes}});
    if (wellFormedUTF8(bytes) ? back != bytes : core::toUTF16(back) != wide)
        fuzz::fail("the UTF-8 round trip keeps text", {{"bytes", bytes}, {"back", back}});
    if (core::toSystemUTF16(bytes).has_value() == (bytes.find('\0') != std::string_view::npos))
        fuzz::fail("text for the system is refused exactly when it holds a NUL",
                   {{"bytes", bytes}});

    // The same bytes read as UTF-16 code units, lone surrogates and all.
    const std::u16string units = fuzz::codeUnits(data, size);
    const std::string encoded = core::toUTF8(units);
    if (!wellFormedUTF8(encoded))
        fuzz::fail("UTF-16 encodes to well-formed UTF-8", {{"bytes", bytes}});
    if (fuzz::wellFormedUTF16(units) && core::toUTF16(encoded) != units)
        fuzz::fail("the UTF-16 round trip keeps text", {{"bytes", bytes}, {"encoded", encoded}});
    return 0;
}
