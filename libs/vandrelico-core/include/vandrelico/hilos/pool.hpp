// The one pool of worker threads in the program: a fixed set of workers taking tasks from one
// queue, in the order they were given.
//
// Everywhere else the core is one call that returns with nothing left running, and its users
// rely on that: the write to the pedal is a sequence of steps whose every file change passes the
// I/O seam (escritura/pruebas.hpp) in turn, and a caller that gets the answer may pull the cable.
// So a core operation that works on several files at once, or flushes folders while it goes on,
// makes its pool inside that one call, and the pool's end joins every worker before the call
// returns: the threads are a way of waiting for the device on several files together, never
// work that outlives the call. Only the command layer keeps pools for the whole run (its
// asynchronous commands, the pedal link's waits, the synchronous calls that found the state busy).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vandrelico::hilos {

class Pool {
 public:
  // Up to `threads` workers: a thread the system refuses is simply not made. With none (0 asked
  // for, or none given), each task runs at once on the thread that spawns it, in spawn order.
  explicit Pool(unsigned threads);
  // Runs every task already queued, then joins the workers.
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  unsigned threads() const { return static_cast<unsigned>(workers_.size()); }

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

}  // namespace vandrelico::hilos
