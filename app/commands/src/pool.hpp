// A fixed set of worker threads taking tasks from one queue. The command layer has two: one for
// the asynchronous commands and one for the pedal link's blocking waits, so that a pedal that
// does not answer never holds up a scene command.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vandrelico::commands {

class Pool {
 public:
  explicit Pool(unsigned threads);
  // Runs every task already queued, then joins the workers.
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // The task must not throw; one that does is stopped there and the worker goes on.
  void spawn(std::function<void()> task);
  // Until no task is queued or running.
  void wait_idle();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable has_work_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace vandrelico::commands
