// Built, never run: the launcher's runtime (win/runtime.cpp) linked with code
// that reaches libstdc++'s throw helpers through the library's own paths. If
// that file defined only some of the helpers, the first of these to need
// another would pull the library's own definitions in, and this program
// would fail to link with "multiple definition".

#include <bitset>
#include <functional>
#include <string>
#include <vector>

int main(int argc, char**) {
    // Nothing below runs; argc keeps the compiler from proving it.
    if (argc > 1000) {
        const int number = std::stoi(std::string(argc, 'x'));
        const unsigned long wide = std::bitset<128>().set().to_ulong();
        const int element = std::vector<int>().at(static_cast<std::size_t>(argc));
        const std::string part = std::string().substr(static_cast<std::size_t>(argc));
        std::function<void()>()();
        return number + static_cast<int>(wide) + element + static_cast<int>(part.size());
    }
    return 0;
}
