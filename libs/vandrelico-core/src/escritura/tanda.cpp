#include "vandrelico/escritura/tanda.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "vandrelico/escritura/archivos.hpp"
#include "vandrelico/escritura/pruebas.hpp"

namespace vandrelico::escritura {

Limites limites_de_escritura() {
  Limites l;
  if (puntos_de_prueba::hilos_pedidos() == 1) l.hilos = 1;
  return l;
}

hilos::Pool volcador_de_carpetas() {
  return hilos::Pool(puntos_de_prueba::hilos_pedidos() == 1 ? 0 : 4);
}

std::size_t en_paralelo(std::size_t n, const Limites& limites,
                        const std::function<std::uint64_t(std::size_t)>& peso,
                        const std::function<bool(std::size_t)>& pieza,
                        const std::function<void(std::size_t, bool)>& al_terminar) {
  if (n == 0) return 0;
  // The same order as the threads would take, without them.
  auto en_serie = [&]() -> std::size_t {
    for (std::size_t i = 0; i < n; ++i) {
      const bool ok = pieza(i);
      al_terminar(i, ok);
      if (!ok) return i + 1;
    }
    return n;
  };
  const unsigned pedidos = static_cast<unsigned>(std::min<std::size_t>(std::max(1u, limites.hilos), n));
  if (pedidos == 1) return en_serie();

  // The calling thread hands the pieces out in index order, each once the bytes in flight leave
  // room for it, and reports each as it ends; the pool's workers only run them.
  std::mutex m;
  std::condition_variable cambio;  // a piece ended
  std::size_t siguiente = 0;
  std::optional<std::uint64_t> peso_del_siguiente;
  std::uint64_t en_vuelo = 0;
  std::size_t corriendo = 0;
  bool parar = false;
  // An exception of a piece (an allocation that fails) or of the caller's report stops the
  // start of further pieces and is thrown again on the calling thread once all have ended.
  std::exception_ptr excepcion;
  std::deque<std::pair<std::size_t, bool>> hechos;

  unsigned trabajadores = 0;

  auto puede_empezar = [&] {
    if (parar || siguiente == n || corriendo == trabajadores) return false;
    if (!peso_del_siguiente) peso_del_siguiente = peso(siguiente);
    // Alone, a piece always fits: one larger than the budget is not kept waiting forever.
    return corriendo == 0 || en_vuelo + *peso_del_siguiente <= limites.bytes;
  };
  auto correr = [&](std::size_t i, std::uint64_t p) {
    bool ok = false;
    std::exception_ptr e;
    try {
      ok = pieza(i);
    } catch (...) {
      e = std::current_exception();
    }
    std::lock_guard<std::mutex> lk(m);
    en_vuelo -= p;
    --corriendo;
    if (e && !excepcion) excepcion = e;
    if (!ok) parar = true;
    hechos.emplace_back(i, ok);
    cambio.notify_one();
  };

  // Last, so that its end (joining the workers) comes before that of everything they use.
  hilos::Pool pool(pedidos);
  trabajadores = pool.threads();
  if (trabajadores == 0) return en_serie();

  std::unique_lock<std::mutex> lk(m);
  for (;;) {
    cambio.wait(lk, [&] {
      return !hechos.empty() || puede_empezar() || (corriendo == 0 && (parar || siguiente == n));
    });
    if (!hechos.empty()) {
      auto [i, ok] = hechos.front();
      hechos.pop_front();
      lk.unlock();
      try {
        al_terminar(i, ok);
      } catch (...) {
        lk.lock();
        if (!excepcion) excepcion = std::current_exception();
        parar = true;
        continue;
      }
      lk.lock();
      continue;
    }
    if (!puede_empezar()) break;  // every piece started has ended and been reported
    const std::size_t i = siguiente++;
    const std::uint64_t p = *std::exchange(peso_del_siguiente, std::nullopt);
    en_vuelo += p;
    ++corriendo;
    lk.unlock();
    try {
      pool.spawn([&correr, i, p] { correr(i, p); });
    } catch (...) {
      // Not started after all (the queue could not grow): it counts as never handed out.
      lk.lock();
      en_vuelo -= p;
      --corriendo;
      --siguiente;
      if (!excepcion) excepcion = std::current_exception();
      parar = true;
      continue;
    }
    lk.lock();
  }
  lk.unlock();
  if (excepcion) std::rethrow_exception(excepcion);
  return siguiente;
}

}  // namespace vandrelico::escritura
