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
// declares; the library defines them in a few objects (functexcept.o holds
// most of them). Defining some but not all would not do: the first use of
// one left out (through std::stoi, std::bitset or a newer compiler's
// headers) would pull the library's object in, and with it a second
// definition of those defined here, and the link would fail with "multiple
// definition". So this file defines every helper that header declares, and
// cmake/throw-helpers.cmake stops the build, saying why, when the compiler's
// libstdc++ declares one that is not here.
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
// Every helper that libstdc++'s bits/functexcept.h declares.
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
void __throw_ios_failure(const char*) {
    endAtOnce();
}
void __throw_ios_failure(const char*, int) {
    endAtOnce();
}
void __throw_system_error(int) {
    endAtOnce();
}
void __throw_future_error(int) {
    endAtOnce();
}
void __throw_bad_function_call() {
    endAtOnce();
}
} // namespace std
#endif
