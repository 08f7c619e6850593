#pragma once

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

namespace varnoke {

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

// One companion field: absent, or present with a value. For a nullable column T is an optional,
// so "present and empty" is Value<std::optional<X>>(std::nullopt): three states, never two.
template <class T>
class Value {
public:
    Value() = default;
    template <class U>
        requires std::constructible_from<T, U&&> && (!std::same_as<std::remove_cvref_t<U>, Value>)
    Value(U&& v) : present_(true), value_(std::forward<U>(v)) {}
    Value(std::nullopt_t)
        requires IsOptional<T>::value
        : present_(true), value_(std::nullopt) {}

    static Value absent() { return Value(); }

    bool present() const { return present_; }
    const T& get() const { return value_; }

    bool operator==(const Value& o) const {
        return present_ == o.present_ && (!present_ || value_ == o.value_);
    }

private:
    bool present_ = false;
    T value_{};
};

} // namespace varnoke
