// The inside of the command layer: the two pieces of shared state, the pools, and the helper
// through which every command uses the application state.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "argumentos.hpp"
#include "commands/command_layer.hpp"
#include "commands/pedal_system.hpp"
#include "pool.hpp"
#include "respuestas.hpp"
#include "storage_link/link.hpp"
#include "vandrelico/errores/coded_failure.hpp"
#include "vandrelico/frontera/workspace.hpp"

namespace vandrelico::commands {

// The one workspace of the run behind one mutex. A command that ends abnormally (an exception
// escapes its body) while holding the mutex leaves `roto` set for the rest of the run: the
// workspace may be half changed, so nobody uses it again. std::mutex has no such mark.
struct EstadoApp {
  std::mutex mutex;
  bool roto = false;
  frontera::Workspace workspace;

  explicit EstadoApp(device_profiles::DeviceProfile profile) : workspace(std::move(profile)) {}
};

// The package path that the operating system asked to open, until the front end takes it.
struct EscenaPorAbrir {
  std::mutex mutex;
  bool roto = false;
  std::optional<std::string> ruta;
};

// Thrown by con_el_estado on a thread that must not wait when another command holds the state.
struct Ocupado {};

// While one lives, the current thread takes the state's lock only if it is free at once: the
// dispatcher's thread is the window's, which must never wait behind a long save or write.
class SinEsperar {
 public:
  SinEsperar() { activo_ref() = true; }
  ~SinEsperar() { activo_ref() = false; }
  SinEsperar(const SinEsperar&) = delete;
  SinEsperar& operator=(const SinEsperar&) = delete;
  static bool activo() { return activo_ref(); }

 private:
  static bool& activo_ref() {
    thread_local bool activo = false;
    return activo;
  }
};

struct CommandLayer::Capa {
  Capa(device_profiles::DeviceProfile profile, ShellServices& shell_, Options options);

  ShellServices& shell;
  Options opciones;
  std::filesystem::path volumenes;
  std::shared_ptr<PedalSystem> sistema;
  // The folder a pedal's volume shows once readable; only such a volume is ever ejected.
  std::string marcador;
  EstadoApp estado;
  EscenaPorAbrir pendiente;
  // Synchronous commands waiting in `serie` (or running there); only the dispatcher's thread
  // adds to it.
  std::atomic<int> en_serie{0};
  // Last, so that they stop (running what is queued) before the state they use goes; the
  // command pools first, since their tasks hand work to the link pool.
  Pool enlace{4};
  Pool tareas{4};
  // The synchronous commands that found the state busy, one after the other in the order they came.
  Pool serie{1};

  // Runs f(workspace) holding the state's lock; none when the lock is broken. An exception from
  // f marks the lock broken and goes on up. On a thread that must not wait (the dispatcher's,
  // see SinEsperar) a busy lock throws `Ocupado` instead, before anything has run.
  template <class F>
  auto con_el_estado(std::string_view comando, F&& f)
      -> std::optional<std::invoke_result_t<F, frontera::Workspace&>> {
    std::unique_lock lock(estado.mutex, std::defer_lock);
    if (SinEsperar::activo()) {
      if (!lock.try_lock()) throw Ocupado{};
    } else {
      lock.lock();
    }
    if (estado.roto) return std::nullopt;
    try {
      if (opciones.while_locked_for_tests) opciones.while_locked_for_tests(comando);
      return std::forward<F>(f)(estado.workspace);
    } catch (...) {
      estado.roto = true;
      throw;
    }
  }

  void emitir(const std::string& evento, const std::string& payload) noexcept;
};

// How a command's failures reach the page: most as a CodedFailure, the pedal-write commands as
// a WriteFailure.
enum class FormaDeFallo { Codificado, DeEscritura };

using Cuerpo = std::optional<Reply> (*)(CommandLayer::Capa&, const Argumentos&, const RespuestaPtr&);

struct Comando {
  std::string_view nombre;
  bool asincrono;
  FormaDeFallo forma;
  Cuerpo cuerpo;
  // A synchronous command that never takes the application state (and must run on the
  // dispatcher's thread: the menu, the exit).
  bool sin_estado = false;
};

// The command table, in the front end's order; nullptr for a name that is not in it.
const Comando* buscar_comando(std::string_view nombre);
// The held scene's query (CommandLayer::held_scene): a synchronous body outside the table.
const Comando& escena_retenida();

// The pedal-link commands and the release at exit (enlace.cpp). They answer on their own, from
// the link pool.
void find_pedal(CommandLayer::Capa& capa, RespuestaPtr respuesta);
void disconnect_pedal(CommandLayer::Capa& capa, std::string ruta, RespuestaPtr respuesta);
void soltar_pedal_al_salir(CommandLayer::Capa& capa) noexcept;

// The local path of an open-documents URL; none when it names no local file.
std::optional<std::string> ruta_de_url(std::string_view url);
// Whether the path's last component (a trailing "/" aside) ends in exactly ".vandrelico".
bool es_paquete(std::string_view ruta);

}  // namespace vandrelico::commands
