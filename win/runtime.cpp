// The C++ runtime, trimmed to what the launcher can use. Linked into the
// executable as an object of its own, not from a library, so that its
// definitions come before the runtime library's.
//
// The launcher is built without exceptions, and has no use for them: it can
// do nothing about running out of memory, nor about a broken invariant of
// the standard library. Where the library would throw, and where allocation
// fails, the process ends at once with exit status 3, the status that
// abort() gives on Windows, with no dialog and no message. Defining the
// library's throw helpers and the allocation functions here keeps its
// exception classes, their strings and the unwinder out of the executable.
//
// libstdc++'s headers throw through the helpers that bits/functexcept.h
// declares. The library defines most of them together, in one archive
// member, functexcept.o, and the linker takes a member whole or not at all.
// So this file defines every helper of functexcept.o: if it left one out,
// the first use of that one (through std::stoi, std::bitset or a newer
// compiler's headers) would pull functexcept.o in, with a second definition
// of each helper defined here, and the link would fail with "multiple
// definition".
//
// It defines no other helper: exactly functexcept.o's. The rest live each in
// the member of its own facility, beside that facility's exception class
// and, most of them, its functions: __throw_system_error beside
// std::system_category() in system_error.o, __throw_bad_function_call beside
// std::bad_function_call in functional.o, and those of I/O streams, futures
// and regular expressions. A helper defined here as well would clash with
// its member whenever a use of those functions linked the member in; left to
// the library, it comes in only with a use of its facility, and brings the
// exception machinery with it. The launcher makes no such use. In
// particular it has no std::function, whose call operator throws through
// __throw_bad_function_call when it is empty: core/ takes its callbacks as
// core::FunctionRef, which cannot be empty.
// cmake/throw-helpers.cmake holds this file to that rule, against the
// symbols of the library that the compiler links, and stops the build,
// saying which helper breaks it, when one does.
//
// The replaced operator new ends the process rather than return null, and
// so does libstdc++'s nothrow new, which calls it: no code here uses
// nothrow new, and any that does must not expect null.

#include <windows.h>

#include <cstdlib>
#include <new>

namespace {

constexpr UINT kBrokenStatus = 3;

[[noreturn]] void endAtOnce() {
    ExitProcess(kBrokenStatus);
}

void* allocate(std::size_t size) {
    // malloc(0) may give null; an empty allocation still needs an address.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        endAtOnce();
    }
    return memory;
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

#if defined(__GLIBCXX__)
// Every helper that libstdc++'s functexcept.o defines.
namespace std {
void __throw_bad_exception() {
    endAtOnce();
}
void __throw_bad_alloc() {
    endAtOnce();
}
void __throw_bad_array_new_length() {
    endAtOnce();
}
void __throw_bad_cast() {
    endAtOnce();
}
void __throw_bad_typeid() {
    endAtOnce();
}
void __throw_logic_error(const char*) {
    endAtOnce();
}
void __throw_domain_error(const char*) {
    endAtOnce();
}
void __throw_invalid_argument(const char*) {
    endAtOnce();
}
void __throw_length_error(const char*) {
    endAtOnce();
}
void __throw_out_of_range(const char*) {
    endAtOnce();
}
void __throw_out_of_range_fmt(const char*, ...) {
    endAtOnce();
}
void __throw_runtime_error(const char*) {
    endAtOnce();
}
void __throw_range_error(const char*) {
    endAtOnce();
}
void __throw_overflow_error(const char*) {
    endAtOnce();
}
void __throw_underflow_error(const char*) {
    endAtOnce();
}
} // namespace std
#endif
