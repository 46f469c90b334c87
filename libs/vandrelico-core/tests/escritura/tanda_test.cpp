// The pool on which a write works on several files at once: every piece runs once and is
// reported once, on the calling thread; the bytes in flight stay within the budget; a failure
// stops the start of further pieces; an exception reaches the caller after every piece ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "vandrelico/escritura/tanda.hpp"

namespace {

using namespace vandrelico::escritura;

struct Registro {
  std::mutex m;
  std::atomic<std::uint64_t> en_vuelo{0};
  std::uint64_t maximo = 0;
  std::vector<std::size_t> empezadas;
};

TEST(Tanda, EveryPieceRunsOnceWithinTheBudgetAndIsReportedOnTheCallingThread) {
  struct Caso {
    unsigned hilos;
    std::uint64_t presupuesto;
    std::vector<std::uint64_t> pesos;
    std::uint64_t maximo_permitido;  // the budget, or the one piece heavier than it
  };
  const std::vector<Caso> casos = {
      {1, 10, {4, 4, 4, 4}, 4},
      {8, 10, {4, 4, 4, 4, 4, 4, 4, 4}, 10},   // at most two at once
      {8, 100, std::vector<std::uint64_t>(40, 1), 8},
      {4, 10, {3, 30, 3, 3}, 30},              // the heavy one runs alone
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE("threads " + std::to_string(caso.hilos) + ", budget " + std::to_string(caso.presupuesto));
    Registro r;
    std::vector<std::pair<std::size_t, bool>> informadas;
    const auto llamador = std::this_thread::get_id();
    const std::size_t n = caso.pesos.size();
    const std::size_t empezadas = en_paralelo(
        n, Limites{caso.hilos, caso.presupuesto}, [&](std::size_t i) { return caso.pesos[i]; },
        [&](std::size_t i) {
          const auto ahora = r.en_vuelo += caso.pesos[i];
          {
            std::lock_guard<std::mutex> lk(r.m);
            r.maximo = std::max(r.maximo, ahora);
            r.empezadas.push_back(i);
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          r.en_vuelo -= caso.pesos[i];
          return true;
        },
        [&](std::size_t i, bool ok) {
          EXPECT_EQ(std::this_thread::get_id(), llamador);
          informadas.emplace_back(i, ok);
        });
    EXPECT_EQ(empezadas, n);
    // Each started once, each reported once.
    std::vector<std::size_t> todas(n);
    for (std::size_t i = 0; i < n; ++i) todas[i] = i;
    std::sort(r.empezadas.begin(), r.empezadas.end());
    EXPECT_EQ(r.empezadas, todas);
    std::set<std::size_t> vistas;
    for (const auto& [i, ok] : informadas) {
      EXPECT_TRUE(ok);
      EXPECT_TRUE(vistas.insert(i).second) << i << " reported twice";
    }
    EXPECT_EQ(vistas.size(), n);
    EXPECT_LE(r.maximo, caso.maximo_permitido);
    if (caso.hilos == 8 && caso.presupuesto == 100) {
      EXPECT_GT(r.maximo, 1u) << "never two at once";
    }
  }
}

TEST(Tanda, AFailureStopsTheStartOfFurtherPieces) {
  for (unsigned hilos : {1u, 4u}) {
    SCOPED_TRACE("threads " + std::to_string(hilos));
    std::atomic<std::size_t> corridas{0};
    std::vector<std::pair<std::size_t, bool>> informadas;
    const std::size_t empezadas = en_paralelo(
        100, Limites{hilos, 1000}, [](std::size_t) { return 1; },
        [&](std::size_t i) {
          ++corridas;
          if (i == 3) return false;
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          return true;
        },
        [&](std::size_t i, bool ok) { informadas.emplace_back(i, ok); });
    EXPECT_EQ(corridas.load(), empezadas);
    EXPECT_EQ(informadas.size(), empezadas);
    EXPECT_GE(empezadas, 4u);
    // How many start beside the failing one depends on the scheduler (a loaded machine can
    // keep its thread from reporting for a while); what matters is that the rest never start.
    if (hilos == 1) {
      EXPECT_EQ(empezadas, 4u);
    }
    EXPECT_LT(empezadas, 50u);
    EXPECT_TRUE(std::count(informadas.begin(), informadas.end(), std::pair<std::size_t, bool>(3, false)));
  }
}

TEST(Tanda, AnExceptionOfAPieceReachesTheCallerOnceEveryPieceEnded) {
  std::atomic<int> corriendo{0};
  EXPECT_THROW(en_paralelo(
                   50, Limites{4, 1000}, [](std::size_t) { return 1; },
                   [&](std::size_t i) {
                     ++corriendo;
                     std::this_thread::sleep_for(std::chrono::milliseconds(2));
                     --corriendo;
                     if (i == 2) throw std::bad_alloc();
                     return true;
                   },
                   [](std::size_t, bool) {}),
               std::bad_alloc);
  EXPECT_EQ(corriendo.load(), 0);
}

}  // namespace
