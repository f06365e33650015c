// Thread parts on Windows: a slim reader/writer lock, a condition variable and a thread of
// the system's own.
#include <windows.h>

#include <stdexcept>

#include "toolos/threads.h"

namespace toolos {

// Each class keeps its system object in a Parts held by pointer, and Condition::Wait reaches into
// the Mutex's Parts to sleep on that same lock.
struct Mutex::Parts {
  SRWLOCK lock = SRWLOCK_INIT;
};

Mutex::Mutex() : parts_(std::make_unique<Parts>()) {}
Mutex::~Mutex() = default;
void Mutex::lock() { AcquireSRWLockExclusive(&parts_->lock); }
void Mutex::unlock() { ReleaseSRWLockExclusive(&parts_->lock); }

struct Condition::Parts {
  CONDITION_VARIABLE condition = CONDITION_VARIABLE_INIT;
};

Condition::Condition() : parts_(std::make_unique<Parts>()) {}
Condition::~Condition() = default;

void Condition::Wait(Mutex& mutex) {
  // The caller must hold the mutex exclusively (flags 0). It is released while asleep and held
  // again on return; wakes can be spurious, so callers recheck in a loop.
  SleepConditionVariableSRW(&parts_->condition, &mutex.parts_->lock, INFINITE, 0);
}

void Condition::WakeAll() { WakeAllConditionVariable(&parts_->condition); }

struct Thread::Parts {
  std::function<void()> body;
  HANDLE thread = nullptr;
};

namespace {

DWORD WINAPI RunBody(void* parameter) {
  (*static_cast<std::function<void()>*>(parameter))();
  return 0;
}

}  // namespace

Thread::Thread(std::function<void()> body) : parts_(std::make_unique<Parts>()) {
  parts_->body = std::move(body);
  // The new thread may run at once and reads body in place, so body is stored first.
  parts_->thread = CreateThread(nullptr, 0, RunBody, &parts_->body, 0, nullptr);
  if (parts_->thread == nullptr) throw std::runtime_error("cannot start a thread");
}

Thread::~Thread() {
  // Blocks until body returns; only then may parts_, which holds it, be freed.
  WaitForSingleObject(parts_->thread, INFINITE);
  CloseHandle(parts_->thread);
}

}  // namespace toolos
