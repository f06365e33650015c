// Thread parts on POSIX: the standard library's, with every signal blocked in new threads.
#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "toolos/threads.h"

namespace toolos {

struct Mutex::Parts {
  std::mutex mutex;
};

Mutex::Mutex() : parts_(std::make_unique<Parts>()) {}
Mutex::~Mutex() = default;
void Mutex::lock() { parts_->mutex.lock(); }
void Mutex::unlock() { parts_->mutex.unlock(); }

struct Condition::Parts {
  std::condition_variable condition;
};

Condition::Condition() : parts_(std::make_unique<Parts>()) {}
Condition::~Condition() = default;

void Condition::Wait(Mutex& mutex) {
  std::unique_lock<std::mutex> held(mutex.parts_->mutex, std::adopt_lock);
  parts_->condition.wait(held);
  held.release();
}

void Condition::WakeAll() { parts_->condition.notify_all(); }

struct Thread::Parts {
  std::thread thread;
};

Thread::Thread(std::function<void()> body) : parts_(std::make_unique<Parts>()) {
  // The child loop takes its signals in ppoll on its own thread: a signal handled on
  // this one would wake nothing. A new thread starts with its creator's mask.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  struct Restore {
    const sigset_t& mask;
    ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{previous};
  parts_->thread = std::thread(std::move(body));
}

Thread::~Thread() { parts_->thread.join(); }

}  // namespace toolos
