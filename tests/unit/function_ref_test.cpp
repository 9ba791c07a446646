#include "core/function_ref.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

using Reader = core::FunctionRef<std::string(std::string_view)>;

std::string shout(std::string_view text) {
    return std::string(text) + "!";
}

// Never empty: there is nothing to make one from that could be null or hold
// nothing, and nothing rebinds one once made.
static_assert(!std::is_default_constructible_v<Reader>);
static_assert(!std::is_constructible_v<Reader, std::nullptr_t>);
static_assert(!std::is_constructible_v<Reader, std::string (*)(std::string_view)>);
static_assert(!std::is_constructible_v<Reader, std::string (*&)(std::string_view)>);
static_assert(!std::is_copy_assignable_v<Reader>);
static_assert(std::is_constructible_v<Reader, decltype(shout)&>);
// Only what can be called with the arguments and gives the result.
static_assert(!std::is_constructible_v<Reader, int (&)(int)>);
static_assert(!std::is_constructible_v<Reader, decltype([](int) { return std::string(); })>);
static_assert(!std::is_constructible_v<Reader, decltype([](std::string_view) {})>);
// A call operator that changes its object is not called on a const one.
struct Counter {
    int calls = 0;
    std::string operator()(std::string_view) { return std::to_string(++calls); }
};
static_assert(std::is_constructible_v<Reader, Counter&>);
static_assert(!std::is_constructible_v<Reader, const Counter&>);
// Two pointers, copied as bytes.
static_assert(std::is_trivially_copyable_v<Reader> && sizeof(Reader) == 2 * sizeof(void*));

TEST(FunctionRef, CallsAFunctionNamedDirectly) {
    const Reader read = shout;
    EXPECT_EQ(read("a"), "a!");
    EXPECT_EQ(Reader(shout)("b"), "b!");
}

TEST(FunctionRef, CallsTheObjectItWasMadeFromNotACopy) {
    Counter counter;
    const Reader read = counter;
    const Reader copy = read;
    EXPECT_EQ(read(""), "1");
    EXPECT_EQ(copy(""), "2");
    EXPECT_EQ(read(""), "3");
    EXPECT_EQ(counter.calls, 3);

    std::string seen;
    const auto remember = [&seen](std::string_view text) { return seen += text; };
    const Reader append = remember;
    EXPECT_EQ(append("x"), "x");
    EXPECT_EQ(append("y"), "xy");
    EXPECT_EQ(seen, "xy");
}

// A lambda passed straight to the function that calls it, as the launcher
// passes its readers: the temporary lives until that call returns.
std::string readTwice(Reader read) {
    return read("a") + read("b");
}

TEST(FunctionRef, CallsATemporaryDuringTheCall) {
    int calls = 0;
    EXPECT_EQ(readTwice([&calls](std::string_view text) {
                  ++calls;
                  return std::string(text) + std::string(text);
              }),
              "aabb");
    EXPECT_EQ(calls, 2);
}

TEST(FunctionRef, PassesArgumentsAsTheSignatureSays) {
    // By reference: the callable changes the caller's object.
    std::string text = "a";
    const auto extend = [](std::string& s) { s += "b"; };
    const core::FunctionRef<void(std::string&)> extendRef = extend;
    extendRef(text);
    EXPECT_EQ(text, "ab");

    // By value, moved along: a move-only argument reaches the callable.
    const auto take = [](std::unique_ptr<int> p) { return p ? *p : -1; };
    const core::FunctionRef<int(std::unique_ptr<int>)> takeRef = take;
    EXPECT_EQ(takeRef(std::make_unique<int>(7)), 7);
    EXPECT_EQ(takeRef(nullptr), -1);
}

TEST(FunctionRef, ConvertsOrDropsTheResult) {
    const auto literal = [] { return "https://h/p"; };
    const core::FunctionRef<std::optional<std::string>()> content = literal;
    EXPECT_EQ(content(), "https://h/p");

    int calls = 0;
    const auto counted = [&calls] { return ++calls; };
    const core::FunctionRef<void()> dropped = counted;
    dropped();
    EXPECT_EQ(calls, 1);
}

} // namespace
