// The C++ runtime, trimmed to what a program without a console can use.
// Linked into the executable as an object of its own, not from a library, so
// that its definitions come before the runtime's.

#include <cstdlib>

#if defined(__GLIBCXX__)
// libstdc++'s default terminate handler writes the pending exception's type,
// demangled, to standard error, which a GUI program does not have; for that
// it links in the whole C++ demangler, a quarter of the executable. Ending
// at once is all such a program can do.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
    std::abort();
}
} // namespace __gnu_cxx
#endif
