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
// The helpers through which libstdc++'s headers throw.
namespace std {
void __throw_bad_alloc() {
    endAtOnce();
}
void __throw_bad_array_new_length() {
    endAtOnce();
}
void __throw_bad_function_call() {
    endAtOnce();
}
void __throw_length_error(const char*) {
    endAtOnce();
}
void __throw_logic_error(const char*) {
    endAtOnce();
}
void __throw_out_of_range_fmt(const char*, ...) {
    endAtOnce();
}
} // namespace std
#endif
