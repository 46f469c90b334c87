#include "vandrelico/escritura/tanda.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "vandrelico/escritura/archivos.hpp"
#include "vandrelico/escritura/pruebas.hpp"

namespace vandrelico::escritura {

Limites limites_de_escritura() {
  Limites l;
  if (puntos_de_prueba::hilos_pedidos() == 1) l.hilos = 1;
  return l;
}

std::size_t en_paralelo(std::size_t n, const Limites& limites,
                        const std::function<std::uint64_t(std::size_t)>& peso,
                        const std::function<bool(std::size_t)>& pieza,
                        const std::function<void(std::size_t, bool)>& al_terminar) {
  if (n == 0) return 0;
  const unsigned hilos = static_cast<unsigned>(std::min<std::size_t>(std::max(1u, limites.hilos), n));
  // The same order as the threads would take, without them.
  auto en_serie = [&]() -> std::size_t {
    for (std::size_t i = 0; i < n; ++i) {
      const bool ok = pieza(i);
      al_terminar(i, ok);
      if (!ok) return i + 1;
    }
    return n;
  };
  if (hilos == 1) return en_serie();

  std::mutex m;
  std::condition_variable hay_sitio;   // a worker may take the next piece
  std::condition_variable hay_hecho;   // the caller has an ended piece to report
  std::size_t siguiente = 0;
  std::uint64_t en_vuelo = 0;
  std::size_t corriendo = 0;
  bool parar = false;
  // An exception of a piece (an allocation that fails) or of the caller's report stops the
  // start of further pieces and is thrown again on the calling thread once all have ended.
  std::exception_ptr excepcion;
  std::deque<std::pair<std::size_t, bool>> hechos;

  auto trabajador = [&] {
    std::unique_lock<std::mutex> lk(m);
    for (;;) {
      std::uint64_t p = 0;
      hay_sitio.wait(lk, [&] {
        if (parar || siguiente == n) return true;
        p = peso(siguiente);
        // Alone, a piece always fits: one larger than the budget is not kept waiting forever.
        return corriendo == 0 || en_vuelo + p <= limites.bytes;
      });
      if (parar || siguiente == n) return;
      const std::size_t i = siguiente++;
      en_vuelo += p;
      ++corriendo;
      lk.unlock();
      bool ok = false;
      std::exception_ptr e;
      try {
        ok = pieza(i);
      } catch (...) {
        e = std::current_exception();
      }
      lk.lock();
      en_vuelo -= p;
      --corriendo;
      if (e && !excepcion) excepcion = e;
      if (!ok) parar = true;
      hechos.emplace_back(i, ok);
      hay_hecho.notify_one();
      hay_sitio.notify_all();
    }
  };

  std::vector<std::thread> grupo;
  grupo.reserve(hilos);
  for (unsigned k = 0; k < hilos; ++k) {
    try {
      grupo.emplace_back(trabajador);
    } catch (const std::system_error&) {
      break;  // the system gives no more threads: those made do the work
    }
  }
  if (grupo.empty()) return en_serie();

  std::size_t informados = 0;
  {
    std::unique_lock<std::mutex> lk(m);
    for (;;) {
      hay_hecho.wait(lk, [&] {
        return !hechos.empty() || (informados == siguiente && corriendo == 0 && (parar || siguiente == n));
      });
      if (hechos.empty()) break;
      auto [i, ok] = hechos.front();
      hechos.pop_front();
      lk.unlock();
      try {
        al_terminar(i, ok);
      } catch (...) {
        lk.lock();
        if (!excepcion) excepcion = std::current_exception();
        parar = true;
        hay_sitio.notify_all();
        lk.unlock();
      }
      lk.lock();
      ++informados;
      if (informados == n) break;
    }
  }
  for (auto& t : grupo) t.join();
  if (excepcion) std::rethrow_exception(excepcion);
  return siguiente;
}

struct VolcadorDeCarpetas::Estado {
  std::mutex m;
  std::condition_variable hay_trabajo;
  std::condition_variable vacio;
  std::deque<std::filesystem::path> cola;
  std::size_t en_curso = 0;
  bool cerrar = false;
  std::vector<std::thread> hilos;

  void trabajar() {
    std::unique_lock<std::mutex> lk(m);
    for (;;) {
      hay_trabajo.wait(lk, [&] { return cerrar || !cola.empty(); });
      if (cola.empty()) return;
      std::filesystem::path carpeta = std::move(cola.front());
      cola.pop_front();
      ++en_curso;
      lk.unlock();
      sincronizar_carpeta(carpeta);
      lk.lock();
      --en_curso;
      if (cola.empty() && en_curso == 0) vacio.notify_all();
    }
  }
};

VolcadorDeCarpetas::VolcadorDeCarpetas(unsigned hilos) : estado_(std::make_unique<Estado>()) {
  if (puntos_de_prueba::hilos_pedidos() == 1) return;
  for (unsigned k = 0; k < hilos; ++k) {
    try {
      estado_->hilos.emplace_back([e = estado_.get()] { e->trabajar(); });
    } catch (const std::system_error&) {
      break;  // with none, each flush runs on the caller's thread
    }
  }
}

VolcadorDeCarpetas::~VolcadorDeCarpetas() {
  {
    std::lock_guard<std::mutex> lk(estado_->m);
    estado_->cerrar = true;
  }
  estado_->hay_trabajo.notify_all();
  for (auto& t : estado_->hilos) t.join();  // the queue is emptied before they end
}

void VolcadorDeCarpetas::pedir(const std::filesystem::path& carpeta) {
  if (estado_->hilos.empty()) {
    sincronizar_carpeta(carpeta);
    return;
  }
  {
    // Each request is one flush, also when the same folder waits in the queue already: the
    // number of calls a write makes does not hang on timing.
    std::lock_guard<std::mutex> lk(estado_->m);
    estado_->cola.push_back(carpeta);
  }
  estado_->hay_trabajo.notify_one();
}

void VolcadorDeCarpetas::esperar() {
  std::unique_lock<std::mutex> lk(estado_->m);
  estado_->vacio.wait(lk, [&] { return estado_->cola.empty() && estado_->en_curso == 0; });
}

}  // namespace vandrelico::escritura
