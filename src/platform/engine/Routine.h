// Routines: C++20 coroutines owned by a component, resumed by the world on the frame clock.
//
//   Routine RespawnAfter(float seconds) {      // a member function of a Component
//     co_await Wait(seconds);                  // 0 s resumes on the next frame
//     Respawn();
//   }
//   ...
//   StartRoutine(RespawnAfter(2.0f));
//
// A routine runs at once up to its first co_await. It resumes after the frame's Update calls,
// once the frame clock reached its wait. It ends (its frame is destroyed, locals destructed) when
// it returns, when its component is destroyed, or when its entity is destroyed or deactivated.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace gb {

class Routine {
 public:
  struct promise_type {
    float resumeAt = 0;      // frame-clock time at which it may resume
    int notBeforeFrame = 0;  // resumes only on a later frame than it waited in
    std::exception_ptr error;
    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }
  Handle Release() { return std::exchange(handle_, {}); }

 private:
  Handle handle_;
};

// Awaitable for a wait on the frame clock; see Wait() and NextFrame().
struct WaitAwaitable {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

inline WaitAwaitable Wait(float seconds) {
  return {seconds};
}
inline WaitAwaitable NextFrame() {
  return {0.0f};
}

using RoutineId = uint64_t;

}  // namespace gb
