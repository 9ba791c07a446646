// Built, never run: the launcher's runtime (win/runtime.cpp) linked with code
// that reaches libstdc++'s throw helpers through the library's own paths, and
// with facilities whose library members define a helper of their own:
// std::system_category() (system_error.o, with std::__throw_system_error)
// and std::function (functional.o, with std::__throw_bad_function_call),
// which bring those members and the library's exception machinery in beside
// the runtime. If that file defined only some of the helpers of
// functexcept.o, the first of these to need another would pull the
// library's functexcept.o in; if it defined one that lives elsewhere, such
// as std::__throw_system_error, using that facility would pull in a second
// definition. Either way this program would fail to link with "multiple
// definition".

#include <bitset>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

int main(int argc, char**) {
    // Nothing below runs; argc keeps the compiler from proving it. Each use
    // is a case of its own: several of them always throw, and the compiler
    // drops whatever follows a call that cannot return.
    switch (argc) {
    case 1001:
        return std::stoi(std::string(argc, 'x'));
    case 1002:
        return static_cast<int>(std::bitset<128>().set().to_ulong());
    case 1003:
        return std::vector<int>().at(static_cast<std::size_t>(argc));
    case 1004:
        return static_cast<int>(std::string().substr(static_cast<std::size_t>(argc)).size());
    case 1005:
        std::function<void()>()();
        return 0;
    case 1006:
        return std::system_category().default_error_condition(argc).value();
    default:
        return 0;
    }
}
