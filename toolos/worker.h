// A second thread for work that need not hold up the caller's: jobs run there one after
// another in the order given, and what each hands back runs later on the caller's thread.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

#include "toolos/threads.h"

namespace toolos {

// What a job hands back, to run on the caller's thread.
using FollowUp = std::function<void()>;

class Worker {
 public:
  Worker();
  // Runs every job given, then ends the thread; follow-ups not yet taken are dropped.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // The job must touch nothing that the caller's thread uses meanwhile. What it throws is
  // thrown again by the follow-up's turn.
  void Give(std::function<FollowUp()> job);
  // Runs, in the order the jobs were given, the follow-ups of those that have finished.
  void RunFollowUps();
  // Waits for every job given so far, running each follow-up in turn.
  void Finish();

 private:
  void Serve();
  bool TakeFollowUp(bool wait);

  Mutex mutex_;
  Condition changed_;
  std::deque<std::function<FollowUp()>> waiting_;
  std::deque<FollowUp> finished_;
  std::size_t unfinished_ = 0;  // given and not yet in finished_
  bool stopping_ = false;
  std::unique_ptr<Thread> thread_;  // last, so that it starts after the rest exists
};

}  // namespace toolos
