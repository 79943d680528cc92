#pragma once

// The result of every run-time call into the shell: a value, or an error with a code and a
// message. Start-up failures are not results: they end the process (see stop.hpp).

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace shell {

struct Error {
  enum class Code {
    platform,       // the window system or web view refused or failed the operation
    window_gone,    // the window no longer exists
    loop_gone,      // the main thread's event loop did not take or did not answer the message
    not_supported,  // the shell does not implement the operation
    invalid,        // the request itself is malformed (an event name, a message)
  };
  Code code = Code::platform;
  std::string message;
};

inline Error make_error(Error::Code code, std::string message) {
  return Error{code, std::move(message)};
}

template <class T>
class [[nodiscard]] Result {
  static_assert(!std::is_same_v<T, Error>, "a result of an error is ambiguous");

 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const noexcept { return v_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const& { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const noexcept { return !failed_; }
  explicit operator bool() const noexcept { return ok(); }
  const Error& error() const& { return error_; }

 private:
  Error error_;
  bool failed_ = false;
};

}  // namespace shell
