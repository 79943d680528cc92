#pragma once

// Threads with a name and a chosen stack size (std::thread can set neither), whose join reports a
// body that ended by an exception instead of passing the exception on.

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "shell/result.hpp"

namespace shell {

namespace detail {

struct ThreadBody {
  virtual ~ThreadBody() = default;
  virtual void run() noexcept = 0;
};

struct NativeThread;  // the system's thread handle

// Starts body->run() on a new thread; the thread holds its own reference to the body. The error
// message is the system's ("Resource temporarily unavailable (os error 11)").
Result<std::shared_ptr<NativeThread>> start_thread(const std::optional<std::string>& name,
                                                   std::optional<std::size_t> stack_size,
                                                   std::shared_ptr<ThreadBody> body);
void join_thread(NativeThread& thread);
void detach_thread(NativeThread& thread);
std::string describe_exception(const std::exception_ptr& error);

template <class T>
struct Outcome {
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  std::optional<Stored> value;
  std::exception_ptr error;
};

template <class F>
struct Body final : ThreadBody, Outcome<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  explicit Body(F fn) : f(std::move(fn)) {}
  void run() noexcept override {
    try {
      if constexpr (std::is_void_v<R>) {
        f();
        this->value.emplace();
      } else {
        this->value.emplace(f());
      }
    } catch (...) {
      this->error = std::current_exception();
    }
  }
  F f;
};

}  // namespace detail

template <class T>
class JoinHandle {
 public:
  JoinHandle(JoinHandle&&) noexcept = default;
  JoinHandle& operator=(JoinHandle&&) = delete;
  // Dropping an unjoined handle detaches the thread.
  ~JoinHandle() {
    if (thread_) detail::detach_thread(*thread_);
  }

  // Waits for the thread to end. An error when its body ended by an exception (the message
  // describes the exception), else the body's value.
  Result<T> join() && {
    auto thread = std::move(thread_);
    detail::join_thread(*thread);
    if (outcome_->error) {
      return make_error(Error::Code::platform, detail::describe_exception(outcome_->error));
    }
    if constexpr (std::is_void_v<T>) {
      return Result<void>();
    } else {
      return std::move(*outcome_->value);
    }
  }

  // Lets the thread run on its own; nothing can wait for it any more.
  void detach() && {
    auto thread = std::move(thread_);
    detail::detach_thread(*thread);
  }

 private:
  friend class ThreadBuilder;
  JoinHandle(std::shared_ptr<detail::NativeThread> thread,
             std::shared_ptr<detail::Outcome<T>> outcome)
      : thread_(std::move(thread)), outcome_(std::move(outcome)) {}

  std::shared_ptr<detail::NativeThread> thread_;
  std::shared_ptr<detail::Outcome<T>> outcome_;
};

// A thread to be started: no settings by default (a system-chosen stack, no name).
class ThreadBuilder {
 public:
  // Linux shows at most 15 bytes of a name; a longer one is kept whole here but cut there.
  ThreadBuilder& name(std::string name) {
    name_ = std::move(name);
    return *this;
  }
  ThreadBuilder& stack_size(std::size_t bytes) {
    stack_size_ = bytes;
    return *this;
  }

  template <class F>
  Result<JoinHandle<std::invoke_result_t<F&>>> spawn(F f) const {
    using T = std::invoke_result_t<F&>;
    auto body = std::make_shared<detail::Body<F>>(std::move(f));
    auto started = detail::start_thread(name_, stack_size_, body);
    if (!started) return started.error();
    return JoinHandle<T>(std::move(*started), body);
  }

 private:
  std::optional<std::string> name_;
  std::optional<std::size_t> stack_size_;
};

}  // namespace shell
