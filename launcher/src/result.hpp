/*
 * Holds either a value or a LauncherError in a std::variant, with index 0 as success and index 1
 * as failure; the void specialisation keeps a flag and an error instead. Callers test ok() or the
 * explicit bool before calling value() or error().
 */
#pragma once

#include <utility>
#include <variant>

#include "error.hpp"

namespace velmora {

// The outcome of a fallible launcher operation: its value or exactly one LauncherError.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(LauncherError error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // On a failed result std::get throws std::bad_variant_access; the && overload moves the value
    // out.
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const LauncherError& error() const& { return std::get<1>(state_); }
    LauncherError&& error() && { return std::get<1>(std::move(state_)); }

private:
    std::variant<T, LauncherError> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(LauncherError error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const LauncherError& error() const& { return error_; }
    LauncherError&& error() && { return std::move(error_); }

private:
    // Read only when failed_ is set; a default-built Result<void> is a success.
    LauncherError error_ = LauncherError::IoError();
    bool failed_ = false;
};

}  // namespace velmora
