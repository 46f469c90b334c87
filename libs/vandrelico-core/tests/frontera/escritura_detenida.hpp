// A write to the pedal ended as by a crash or a pulled cable at a stop point: after one of the
// write protocol's named steps (its test points), or just before the write removes a file of the
// pedal (the close removes the loops it set aside, then the marker). Either run in a child process
// that ends there (the parent's workspace untouched, so one scene can be written again and again),
// or run to its end with a copy of the pedal taken at every stop point: the pedal that a crash
// there leaves, for a table over all of a write's stop points at the cost of one write.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fixtures.hpp"

#include "vandrelico/escritura/pruebas.hpp"
#include "vandrelico/frontera/workspace.hpp"

namespace detenida {

namespace fs = std::filesystem;
namespace points = vandrelico::escritura::puntos_de_prueba;
using points::Paso;

// Where the write stops: at the `vez`-th passage through `paso`; without a step, at the `vez`-th
// stop point of any kind, removals included.
struct Parada {
  std::optional<Paso> paso;
  int vez = 1;
};

enum class Fin { Parada, Escrita, Fallida };

struct Desenlace {
  Fin fin = Fin::Fallida;
  std::string donde;  // the stop point reached, or the failure's code
};

inline const char* nombre_del_paso(Paso p) {
  switch (p) {
    case Paso::TrasMarca: return "marker written";
    case Paso::TrasTemporalDelPar: return "database temporary written";
    case Paso::TrasTemporalDeAudio: return "audio temporary written";
    case Paso::TrasMarcaDeAudio: return "memory announced in the marker";
    case Paso::TrasRenombrarAudio: return "audio rename";
    case Paso::TrasRenombrarPar: return "database renamed";
    case Paso::AntesDeCerrarMarca: return "database checked";
    case Paso::TrasCerrarMarca: return "write closed";
  }
  return "?";
}

namespace detalle {

inline constexpr int kParada = 42;
inline Parada g_parada;
inline int g_vistos = 0;
inline int g_tubo = -1;
inline fs::path g_pedal;
inline bool g_contar_borrados = false;
inline void (*g_en_el_punto)(const std::string& donde) = nullptr;

inline void decir(const std::string& texto) {
  if (g_tubo >= 0) (void)!::write(g_tubo, texto.data(), texto.size());
}

inline void terminar_si_toca(const std::string& donde) {
  if (++g_vistos != g_parada.vez) return;
  decir(donde);
  ::_exit(kParada);
}

inline void al_pasar(Paso p) {
  if (!g_parada.paso || *g_parada.paso == p) g_en_el_punto(nombre_del_paso(p));
}

struct AlBorrar : vandrelico::escritura::Interceptor {
  int antes(vandrelico::escritura::Accion accion, const fs::path& ruta) override {
    const auto relativa = ruta.lexically_relative(g_pedal);
    if (g_contar_borrados && accion == vandrelico::escritura::Accion::Borrar && !relativa.empty() &&
        *relativa.begin() != "..") {
      g_en_el_punto("before removing " + relativa.generic_string());
    }
    return 0;
  }
};

// While it lives: the write works on one file at a time (so that the n-th stop point is the same
// every run) and `en_el_punto` is called at each stop point.
struct Puntos {
  AlBorrar al_borrar;
  Puntos(const fs::path& pedal, Parada parada, void (*en_el_punto)(const std::string&)) {
    g_pedal = pedal;
    g_parada = parada;
    g_vistos = 0;
    g_contar_borrados = !parada.paso;
    g_en_el_punto = en_el_punto;
    points::pedir_hilos(1);
    points::instalar(al_pasar);
    vandrelico::escritura::instalar_interceptor(&al_borrar);
  }
  ~Puntos() {
    vandrelico::escritura::instalar_interceptor(nullptr);
    points::instalar(nullptr);
    points::pedir_hilos(0);
  }
  Puntos(const Puntos&) = delete;
  Puntos& operator=(const Puntos&) = delete;
};

}  // namespace detalle

// Writes the open scene of `w` to `pedal` in a child process that stops at `parada`: whether it
// stopped there (and where), wrote to the end, or failed (and its code).
inline Desenlace escribir(vandrelico::frontera::Workspace& w, const fs::path& pedal, Parada parada) {
  int tubo[2];
  if (::pipe(tubo) != 0) {
    ADD_FAILURE() << "no pipe";
    return {};
  }
  std::fflush(nullptr);
  const pid_t hijo = ::fork();
  if (hijo < 0) {
    ADD_FAILURE() << "fork failed";
    return {};
  }
  if (hijo == 0) {
    ::close(tubo[0]);
    detalle::g_tubo = tubo[1];
    const detalle::Puntos puntos(pedal, parada, detalle::terminar_si_toca);
    const auto r = w.write_scene_to_pedal(pedal, std::nullopt, std::nullopt);
    if (!r.ok()) {
      const auto f = r.error().para_la_interfaz();
      detalle::decir(f.code + ": " + f.detail);
    }
    ::_exit(r.ok() ? 0 : 1);
  }
  ::close(tubo[1]);
  Desenlace d;
  char buf[256];
  for (ssize_t n; (n = ::read(tubo[0], buf, sizeof buf)) != 0;) {
    if (n < 0) break;
    d.donde.append(buf, static_cast<std::size_t>(n));
  }
  ::close(tubo[0]);
  int estado = 0;
  if (::waitpid(hijo, &estado, 0) != hijo || !WIFEXITED(estado)) {
    ADD_FAILURE() << "the writing process ended otherwise: " << estado;
    return d;
  }
  switch (WEXITSTATUS(estado)) {
    case detalle::kParada: d.fin = Fin::Parada; break;
    case 0: d.fin = Fin::Escrita; break;
    default: d.fin = Fin::Fallida; break;
  }
  return d;
}

// The pedal as a stop point left it: a copy of its files, and the inode each had in the pedal
// (a loop put in place by a rename has a new one).
struct Foto {
  std::string donde;
  fs::path carpeta;
  std::map<std::string, ino_t> inodos;  // by path relative to the pedal
};

inline std::map<std::string, ino_t> inodos_de(const fs::path& pedal) {
  std::map<std::string, ino_t> out;
  for (const auto& e : fs::recursive_directory_iterator(pedal)) {
    struct stat st {};
    if (e.is_regular_file() && ::lstat(e.path().c_str(), &st) == 0) {
      out[e.path().lexically_relative(pedal).generic_string()] = st.st_ino;
    }
  }
  return out;
}

namespace detalle {
inline fs::path g_fotos;
inline std::vector<Foto>* g_hechas = nullptr;

inline void fotografiar(const std::string& donde) {
  Foto f{donde, g_fotos / std::to_string(g_hechas->size()), inodos_de(g_pedal)};
  fx::copiar_pedal(g_pedal, f.carpeta);
  g_hechas->push_back(std::move(f));
}
}  // namespace detalle

// The set-aside loops a write's reply says stay: those it could not remove ("set_aside_left"),
// and those it keeps ("set_aside_kept").
struct Quedan {
  std::vector<std::string> sin_quitar, guardados;

  bool vacio() const { return sin_quitar.empty() && guardados.empty(); }
  void anotar(const std::vector<vandrelico::escritura::WriteOutcome>& escritos) {
    for (const auto& o : escritos) {
      sin_quitar.insert(sin_quitar.end(), o.set_aside_left.begin(), o.set_aside_left.end());
      guardados.insert(guardados.end(), o.set_aside_kept.begin(), o.set_aside_kept.end());
    }
  }
};

// Writes the open scene of `w` to `pedal` to its end, in this process, and copies the pedal into
// a folder under `fotos` at each of the write's stop points, in order.
// With `apartados`, the set-aside loops its reply says stay.
inline Desenlace escribir_fotografiando(vandrelico::frontera::Workspace& w, const fs::path& pedal,
                                        const fs::path& fotos, std::vector<Foto>& hechas,
                                        Quedan* apartados = nullptr) {
  fs::create_directories(fotos);
  detalle::g_fotos = fotos;
  detalle::g_hechas = &hechas;
  Desenlace d;
  {
    const detalle::Puntos puntos(pedal, Parada{}, detalle::fotografiar);
    const auto r = w.write_scene_to_pedal(pedal, std::nullopt, std::nullopt);
    d.fin = r.ok() ? Fin::Escrita : Fin::Fallida;
    if (!r.ok()) {
      const auto f = r.error().para_la_interfaz();
      d.donde = f.code + ": " + f.detail;
    }
    if (r.ok() && apartados) apartados->anotar(r->written);
  }
  detalle::g_hechas = nullptr;
  return d;
}

// Whether any temporary of a write is left anywhere on the pedal.
inline bool quedan_temporales(const fs::path& pedal) {
  for (const auto& e : fs::recursive_directory_iterator(pedal)) {
    if (e.path().filename().string().ends_with(".vandrelico-tmp")) return true;
  }
  return false;
}

}  // namespace detenida
