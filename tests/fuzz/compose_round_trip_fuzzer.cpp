// Any list of NUL-free elements, composed into one command line, splits
// back into exactly that list; and quoting one element alone gives text
// that splits back into that one element.
#include "core/command_line.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> elements = fuzz::partsBetweenNULs(fuzz::text(data, size));
    const std::string line = core::composeCommandLine(elements);
    if (core::splitCommandLine(line) != elements)
        fuzz::fail("split(compose(elements)) == elements",
                   {{"input", fuzz::text(data, size)}, {"line", line}});
    for (const std::string& element : elements) {
        const auto alone = core::splitCommandLine(core::quoteArgument(element));
        if (alone.size() != 1 || alone[0] != element)
            fuzz::fail("split(quote(element)) == {element}", {{"element", element}});
    }
    return 0;
}
