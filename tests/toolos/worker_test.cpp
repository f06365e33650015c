// The worker thread of the tools: jobs on another thread, follow-ups back on the caller's in
// the order given, what a job throws thrown again there, and no signals taken by the worker.
#include "toolos/worker.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(Worker, FollowUpsComeBackOnTheCallersThreadInTheOrderGiven) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<int> order;
  std::atomic<int> onCallersThread{0};
  toolos::Worker worker;
  for (int job = 0; job < 200; ++job) {
    worker.Give([&, job]() -> toolos::FollowUp {
      if (std::this_thread::get_id() == caller) ++onCallersThread;
      return [&, job] {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        order.push_back(job);
      };
    });
    // Taking the finished ones on the way must not change the order either.
    if (job % 7 == 0) worker.RunFollowUps();
  }
  worker.Finish();
  EXPECT_EQ(onCallersThread, 0);
  std::vector<int> given(200);
  for (int job = 0; job < 200; ++job) given[static_cast<std::size_t>(job)] = job;
  EXPECT_EQ(order, given);
}

TEST(Worker, WhatAJobThrowsIsThrownByItsFollowUpAndTheRestStillCome) {
  std::vector<int> done;
  toolos::Worker worker;
  worker.Give([&]() -> toolos::FollowUp { return [&] { done.push_back(1); }; });
  worker.Give([]() -> toolos::FollowUp { throw std::runtime_error("no memory"); });
  worker.Give([&]() -> toolos::FollowUp { return [&] { done.push_back(3); }; });
  EXPECT_THROW(worker.Finish(), std::runtime_error);
  worker.Finish();
  EXPECT_EQ(done, (std::vector<int>{1, 3}));
}

TEST(Worker, EveryJobGivenRunsBeforeTheWorkerIsGone) {
  std::atomic<int> ran{0};
  {
    toolos::Worker worker;
    for (int job = 0; job < 50; ++job) {
      worker.Give([&]() -> toolos::FollowUp {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        ++ran;
        return {};
      });
    }
  }
  EXPECT_EQ(ran, 50);
}

TEST(Worker, TheWorkersThreadTakesNoneOfTheSignalsTheChildLoopAwaits) {
  std::vector<int> unblocked;
  toolos::Worker worker;
  worker.Give([&]() -> toolos::FollowUp {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    std::vector<int> found;
    for (int signal : {SIGCHLD, SIGINT, SIGTERM, SIGPIPE}) {
      if (sigismember(&mask, signal) != 1) found.push_back(signal);
    }
    return [&, found] { unblocked = found; };
  });
  worker.Finish();
  EXPECT_TRUE(unblocked.empty());
}

}  // namespace
