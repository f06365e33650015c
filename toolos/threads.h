// The few thread parts the tools need, since the Windows build's C++ library has no
// std::thread or std::mutex: threads_posix.cpp and threads_win32.cpp implement them.
#pragma once

#include <functional>
#include <memory>

namespace toolos {

// lock() and unlock() in the standard's spelling, so that std::lock_guard takes it.
class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void lock();
  void unlock();

 private:
  friend class Condition;
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

class Condition {
 public:
  Condition();
  ~Condition();
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;
  // Called with mutex held; returns with it held again, after a wake or spuriously.
  void Wait(Mutex& mutex);
  void WakeAll();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// Runs body on a new thread, which takes none of the signals that the child loop waits
// for; the destructor waits for it to end.
class Thread {
 public:
  explicit Thread(std::function<void()> body);
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace toolos
