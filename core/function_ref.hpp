// A reference to something callable, for a parameter that is called only
// while the function it is passed to runs: the facts the launch policy asks
// the system for.
//
// It is two pointers: the callable's address (or a function's own) and a
// function that calls it with the right type. It never allocates, is copied
// freely and is never empty: it is made only from a function named directly
// or from a callable object, never from a pointer, so nothing can make it
// hold null, and calling it has no way to fail of its own (where an empty
// std::function throws, and so links the library's exception machinery in).
//
// It owns nothing. The callable must outlive every call through the
// reference. Passing a lambda straight to a function that takes a
// FunctionRef is safe, as a temporary lives until that call returns; a
// FunctionRef kept in a variable, a member or a returned value must refer to
// a callable that lives at least as long. Rebinding one is not allowed, as
// assigning a temporary lambda would dangle at once.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

// Lets clang warn when a FunctionRef outlives the temporary it was made from.
#if defined(__has_cpp_attribute)
#if __has_cpp_attribute(clang::lifetimebound)
#define TARSEL_LIFETIMEBOUND [[clang::lifetimebound]]
#endif
#endif
#ifndef TARSEL_LIFETIMEBOUND
#define TARSEL_LIFETIMEBOUND
#endif

namespace core {

template <typename Signature> class FunctionRef;

namespace detail {

// A function type, not a pointer to one, callable as R(Args...).
template <typename F, typename R, typename... Args>
concept FunctionCallableAs = std::is_function_v<F> && std::is_invocable_r_v<R, F&, Args...>;

// A class callable as R(Args...), other than the FunctionRef being made;
// `F` as a forwarding reference deduces it.
template <typename F, typename Self, typename R, typename... Args>
concept ObjectCallableAs =
    std::is_class_v<std::remove_reference_t<F>> && !std::is_same_v<std::remove_cvref_t<F>, Self> &&
    std::is_invocable_r_v<R, std::remove_reference_t<F>&, Args...>;

} // namespace detail

template <typename R, typename... Args> class FunctionRef<R(Args...)> {
  public:
    // A function named directly, such as `win::environmentVariable`.
    template <detail::FunctionCallableAs<R, Args...> F>
    FunctionRef(F& function) noexcept
        : target_{.function = reinterpret_cast<void (*)()>(&function)}, call_(&callFunction<F>) {}

    // A callable object: a lambda, or any class with a call operator. Not a
    // pointer of any kind, which could be null.
    template <detail::ObjectCallableAs<FunctionRef, R, Args...> F>
    FunctionRef(F&& callable TARSEL_LIFETIMEBOUND) noexcept
        : target_{.object = const_cast<void*>(static_cast<const void*>(std::addressof(callable)))},
          call_(&callObject<std::remove_reference_t<F>>) {}

    FunctionRef(const FunctionRef&) noexcept = default;
    FunctionRef& operator=(const FunctionRef&) = delete;

    R operator()(Args... args) const { return call_(target_, std::forward<Args>(args)...); }

  private:
    union Target {
        void* object;
        void (*function)();
    };

    template <typename F> static R callFunction(Target target, Args... args) {
        // Back to the function's own type before the call.
        return invoke(*reinterpret_cast<F*>(target.function), std::forward<Args>(args)...);
    }

    template <typename Object> static R callObject(Target target, Args... args) {
        return invoke(*static_cast<Object*>(target.object), std::forward<Args>(args)...);
    }

    // The call, its result converted to R, or dropped when R is void.
    template <typename F> static R invoke(F& callable, Args... args) {
        if constexpr (std::is_void_v<R>) {
            callable(std::forward<Args>(args)...);
        } else {
            return callable(std::forward<Args>(args)...);
        }
    }

    Target target_;
    R (*call_)(Target, Args...);
};

} // namespace core
