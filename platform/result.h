#pragma once
// Errors as values: a failure is one English sentence ending in "." (or an outside
// component's own text), never an exception or a code.
#include <string>
#include <utility>
#include <variant>

namespace vantrel {

struct Error {
    std::string message;
};

inline Error error(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error e) : v_(std::in_place_index<1>, std::move(e)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    const std::string& error() const { return std::get<1>(v_).message; }

private:
    std::variant<T, Error> v_;
};

// Result of an operation that yields nothing but may fail.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error e) : ok_(false), message_(std::move(e.message)) {}
    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& error() const { return message_; }

private:
    bool ok_ = true;
    std::string message_;
};

using Status = Result<void>;

}  // namespace vantrel

// Forwards a failure unchanged: `TRY(expr);` returns expr's error from the enclosing
// function when expr (a Result or a Status) failed, and goes on otherwise. expr is evaluated
// once. The empty branch keeps a following `else` with the caller's own `if`.
// clang-format off
#define TRY(...)                                                              \
    if (auto&& vantrel_try_result_ = (__VA_ARGS__); vantrel_try_result_.ok()) { \
    } else                                                                    \
        return ::vantrel::Error { vantrel_try_result_.error() }
// clang-format on
