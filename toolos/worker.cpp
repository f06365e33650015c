// The worker thread's queue: jobs in, follow-ups out, both in the order given.
#include "toolos/worker.h"

#include <exception>
#include <mutex>
#include <utility>

namespace toolos {

Worker::Worker() : thread_(std::make_unique<Thread>([this] { Serve(); })) {}

Worker::~Worker() {
  {
    std::lock_guard<Mutex> held(mutex_);
    stopping_ = true;
    changed_.WakeAll();
  }
  thread_.reset();
}

void Worker::Give(std::function<FollowUp()> job) {
  std::lock_guard<Mutex> held(mutex_);
  waiting_.push_back(std::move(job));
  ++unfinished_;
  changed_.WakeAll();
}

void Worker::RunFollowUps() {
  while (TakeFollowUp(false)) {
  }
}

void Worker::Finish() {
  while (TakeFollowUp(true)) {
  }
}

// One at a time, so that one that throws leaves the later ones for the next call.
bool Worker::TakeFollowUp(bool wait) {
  FollowUp followUp;
  {
    std::lock_guard<Mutex> held(mutex_);
    while (wait && finished_.empty() && unfinished_ > 0) changed_.Wait(mutex_);
    if (finished_.empty()) return false;
    followUp = std::move(finished_.front());
    finished_.pop_front();
  }
  if (followUp) followUp();
  return true;
}

void Worker::Serve() {
  std::unique_lock<Mutex> held(mutex_);
  for (;;) {
    while (waiting_.empty() && !stopping_) changed_.Wait(mutex_);
    if (waiting_.empty()) return;
    std::function<FollowUp()> job = std::move(waiting_.front());
    waiting_.pop_front();
    held.unlock();
    FollowUp followUp;
    try {
      followUp = job();
    } catch (...) {
      followUp = [thrown = std::current_exception()] { std::rethrow_exception(thrown); };
    }
    held.lock();
    finished_.push_back(std::move(followUp));
    --unfinished_;
    changed_.WakeAll();
  }
}

}  // namespace toolos
