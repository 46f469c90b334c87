// The one pool: what its users build on. The command layer's serial worker answers calls in the
// order they came (one thread runs tasks in spawn order); a write's folder flushes are all done
// once it waits or ends (wait_idle, the destructor); a test's one-thread write runs each task on
// its own thread, at once (no workers); a task that throws never takes a worker with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "vandrelico/hilos/pool.hpp"

namespace {

using vandrelico::hilos::Pool;
using namespace std::chrono_literals;

TEST(Pool, OneThreadRunsTasksInTheOrderTheyCame) {
  std::vector<int> orden;
  {
    Pool pool(1);
    for (int i = 0; i < 50; ++i) {
      pool.spawn([&orden, i] {
        if (i % 7 == 0) std::this_thread::sleep_for(1ms);
        orden.push_back(i);  // one worker: no two tasks at once
      });
    }
    pool.wait_idle();
    EXPECT_EQ(orden.size(), 50u);
  }
  EXPECT_TRUE(std::is_sorted(orden.begin(), orden.end()));
}

TEST(Pool, WaitIdleAndTheEndWaitForEveryTaskQueuedSoFar) {
  for (const bool por_el_final : {false, true}) {
    SCOPED_TRACE(por_el_final ? "destructor" : "wait_idle");
    std::atomic<int> hechas{0};
    std::atomic<int> a_la_vez{0};
    std::atomic<int> maximo{0};
    {
      Pool pool(3);
      EXPECT_EQ(pool.threads(), 3u);
      for (int i = 0; i < 30; ++i) {
        pool.spawn([&] {
          const int ahora = ++a_la_vez;
          int m = maximo.load();
          while (ahora > m && !maximo.compare_exchange_weak(m, ahora)) {
          }
          std::this_thread::sleep_for(2ms);
          --a_la_vez;
          ++hechas;
        });
      }
      if (!por_el_final) {
        pool.wait_idle();
        EXPECT_EQ(hechas.load(), 30);
      }
    }
    EXPECT_EQ(hechas.load(), 30);
    EXPECT_LE(maximo.load(), 3);
  }
}

TEST(Pool, WithoutWorkersEachTaskRunsAtOnceOnTheCaller) {
  Pool pool(0);
  EXPECT_EQ(pool.threads(), 0u);
  const auto llamador = std::this_thread::get_id();
  std::vector<int> orden;
  for (int i = 0; i < 3; ++i) {
    pool.spawn([&, i] {
      EXPECT_EQ(std::this_thread::get_id(), llamador);
      orden.push_back(i);
    });
    EXPECT_EQ(orden.size(), static_cast<std::size_t>(i + 1)) << "not run at once";
  }
  pool.spawn([] { throw std::runtime_error("a task that fails"); });
  pool.wait_idle();
  EXPECT_EQ(orden, (std::vector<int>{0, 1, 2}));
}

TEST(Pool, ATaskThatThrowsLeavesTheWorkerToTheNext) {
  std::atomic<int> hechas{0};
  Pool pool(1);
  pool.spawn([] { throw std::runtime_error("a task that fails"); });
  pool.spawn([&] { ++hechas; });
  pool.wait_idle();
  EXPECT_EQ(hechas.load(), 1);
}

}  // namespace
