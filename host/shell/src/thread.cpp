/*
 * Starts, joins and detaches POSIX threads. start_thread prepares the attributes, with an optional
 * stack size, packs the name and body into a heap Start and hands it to pthread_create. On the new
 * thread, thread_main takes that Start over, names the thread on Linux and runs the body. The
 * caller keeps the NativeThread handle to join or detach the thread, and describe_exception turns
 * an exception into text.
 */
#include "shell/thread.hpp"

#include <pthread.h>

#include <cstring>
#include <stdexcept>

namespace shell::detail {

struct NativeThread {
  pthread_t handle;
};

namespace {

std::string system_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

struct Start {
  std::optional<std::string> name;
  std::shared_ptr<ThreadBody> body;
};

void* thread_main(void* arg) {
  // Frees the Start once the body returns.
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
#ifdef __linux__
  // A name longer than the system allows is refused; the thread then runs unnamed.
  if (start->name) (void)pthread_setname_np(pthread_self(), start->name->c_str());
#endif
  start->body->run();
  return nullptr;
}

// Owns a pthread_attr_t for the length of one start.
class Attributes {
 public:
  // ok_ records whether init succeeded, so the destructor destroys only an initialised attribute
  // set.
  Attributes() { ok_ = pthread_attr_init(&attr_) == 0; }
  ~Attributes() {
    if (ok_) pthread_attr_destroy(&attr_);
  }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  bool ok() const { return ok_; }
  pthread_attr_t* get() { return &attr_; }

 private:
  pthread_attr_t attr_;
  bool ok_;
};

}  // namespace

Result<std::shared_ptr<NativeThread>> start_thread(const std::optional<std::string>& name,
                                                   std::optional<std::size_t> stack_size,
                                                   std::shared_ptr<ThreadBody> body) {
  Attributes attr;
  if (!attr.ok()) return make_error(Error::Code::platform, "cannot prepare thread attributes");
  if (stack_size) {
    if (int rc = pthread_attr_setstacksize(attr.get(), *stack_size); rc != 0) {
      return make_error(Error::Code::platform, system_error_text(rc));
    }
  }
  auto thread = std::make_shared<NativeThread>();
  auto start = std::make_unique<Start>(Start{name, std::move(body)});
  // On failure, start still owns the Start and frees it on return.
  if (int rc = pthread_create(&thread->handle, attr.get(), thread_main, start.get()); rc != 0) {
    return make_error(Error::Code::platform, system_error_text(rc));
  }
  start.release();  // the new thread owns it now
  return thread;
}

void join_thread(NativeThread& thread) { pthread_join(thread.handle, nullptr); }

void detach_thread(NativeThread& thread) { pthread_detach(thread.handle); }

std::string describe_exception(const std::exception_ptr& error) {
  try {
    // Rethrows to reach the exception's type; a std::exception yields its what() text.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "the thread ended by an exception of unknown type";
  }
}

}  // namespace shell::detail
