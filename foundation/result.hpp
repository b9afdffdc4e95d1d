#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

#include "foundation/panic.hpp"

namespace velmora {

namespace detail {

// The error's text for the report of a wrong-side access.
template <class E>
std::string describe_error(const E& error) {
    if constexpr (requires { error.debug(); }) {
        return std::string(error.debug());
    } else if constexpr (std::is_same_v<E, std::error_code>) {
        return error.message() + " (os error " + std::to_string(error.value()) + ")";
    } else if constexpr (std::is_convertible_v<const E&, std::string_view>) {
        return std::string(std::string_view(error));
    } else {
        return "an error";
    }
}

// A value or error taken from the wrong side of a Result: a fatal stop that names the caller.
[[noreturn]] inline void wrong_side(std::string text, SourceLocation where) {
    panic(std::move(text), where);
}

}  // namespace detail

// The outcome of a fallible operation: its value or exactly one error. Each program names its
// own error type as the default (base/result.hpp: LauncherError; common/setup_error.hpp:
// SetupError). Taking the side it does not hold is a fatal stop (velmora::panic) that names the
// caller's file and line, never undefined behaviour.
template <class T, class E>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value(SourceLocation where = SourceLocation::current()) & {
        check_value(where);
        return std::get<0>(state_);
    }
    const T& value(SourceLocation where = SourceLocation::current()) const& {
        check_value(where);
        return std::get<0>(state_);
    }
    T&& value(SourceLocation where = SourceLocation::current()) && {
        check_value(where);
        return std::get<0>(std::move(state_));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error(SourceLocation where = SourceLocation::current()) const& {
        check_error(where);
        return std::get<1>(state_);
    }
    E&& error(SourceLocation where = SourceLocation::current()) && {
        check_error(where);
        return std::get<1>(std::move(state_));
    }

private:
    void check_value(SourceLocation where) const {
        if (!ok()) {
            detail::wrong_side(
                "Result::value() on an error: " + detail::describe_error(std::get<1>(state_)),
                where);
        }
    }
    void check_error(SourceLocation where) const {
        if (ok()) {
            detail::wrong_side("Result::error() on a value", where);
        }
    }

    std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }

    const E& error(SourceLocation where = SourceLocation::current()) const& {
        check_error(where);
        return *error_;
    }
    E&& error(SourceLocation where = SourceLocation::current()) && {
        check_error(where);
        return *std::move(error_);
    }

private:
    void check_error(SourceLocation where) const {
        if (ok()) {
            detail::wrong_side("Result::error() on a success", where);
        }
    }

    std::optional<E> error_;
};

}  // namespace velmora

// Returns the error of a Result from the calling function when it holds one:
// VELMORA_TRY(reader.expect(':')); or, for a Result kept for its value, VELMORA_TRY(token).
#define VELMORA_TRY(...)                                                    \
    do {                                                                    \
        if (auto&& velmora_try_result = (__VA_ARGS__); !velmora_try_result) \
            return std::move(velmora_try_result).error();                   \
    } while (false)
