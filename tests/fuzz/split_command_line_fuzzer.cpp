// Any command line splits without fault, into elements that the composer
// writes back to a line that splits into the very same elements.
#include "core/command_line.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line = fuzz::text(data, size);
    const std::vector<std::string> elements = core::splitCommandLine(line);
    const std::string recomposed = core::composeCommandLine(elements);
    if (core::splitCommandLine(recomposed) != elements)
        fuzz::fail("split(compose(split(line))) == split(line)",
                   {{"line", line}, {"recomposed", recomposed}});
    return 0;
}
