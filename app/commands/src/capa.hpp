// The inside of the command layer: the two pieces of shared state, the pools, and the helper
// through which every command uses the application state.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "argumentos.hpp"
#include "commands/command_layer.hpp"
#include "commands/pedal_system.hpp"
#include "respuestas.hpp"
#include "storage_link/link.hpp"
#include "storage_link/volume.hpp"
#include "vandrelico/errores/coded_failure.hpp"
#include "vandrelico/frontera/workspace.hpp"
#include "vandrelico/hilos/pool.hpp"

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

// How a command runs.
enum class Kind {
  // On the dispatcher's thread when the state is free at once and no earlier synchronous call
  // waits for it; otherwise behind those calls on the serial worker, which may wait.
  Sync,
  // On the dispatcher's thread, always: it never takes the state (the menu, the exit, the
  // package the system asked to open).
  SyncWithoutState,
  // A task of the command pool.
  Async,
};

// How a command's failures reach the page: most as a CodedFailure, the pedal-write commands as
// a WriteFailure.
enum class FormaDeFallo { Codificado, DeEscritura };

// How a body takes the state's lock: waiting for it, or only if it is free at once. The
// dispatcher's thread is the window's, which must never wait behind a long save or write.
enum class Lock { Wait, TryOnly };

// Why a body got no workspace: the state is broken for good, or (trying only) another command
// holds it.
enum class NoState { Broken, Busy };

// A body that only tried the state's lock and found it held: nothing has run, and the call is
// still unanswered (the dispatcher queues it on the serial worker).
struct Busy {};
// A body that handed its call on, to answer on its own later (the pedal-link commands).
struct HandedOn {};
// How a body ends.
using Salida = std::variant<Reply, HandedOn, Busy>;

struct Comando;

// The pedal's volume that the front end found (find_pedal) or connected (connect_pedal) last, as
// recorded then, under the path it was found or connected by: a disconnect of that path ejects
// that mount or nothing, and a disconnect of a path without a record ejects nothing. The front end holds one
// connection at a time, so one record is kept. Shared with the ejects that a command stopped
// waiting for.
struct VolumenesEncontrados {
  std::mutex mutex;
  std::optional<storage_link::PedalMount> ultimo;

  std::optional<storage_link::PedalMount> de(const std::filesystem::path& ruta) {
    std::lock_guard lock(mutex);
    if (ultimo && ultimo->path.native() == ruta.native()) return ultimo;
    return std::nullopt;
  }
  std::optional<storage_link::PedalMount> ultimo_registro() {
    std::lock_guard lock(mutex);
    return ultimo;
  }
  void guardar(std::optional<storage_link::PedalMount> registro) {
    std::lock_guard lock(mutex);
    ultimo = std::move(registro);
  }
  // After its eject: the recorded mount is gone, and whatever is mounted at that folder later is
  // not the one recorded. A record replaced meanwhile stays.
  void olvidar(const storage_link::PedalMount& registro) {
    std::lock_guard lock(mutex);
    if (ultimo == registro) ultimo.reset();
  }
};

// One call as its body sees it: its row of the table, its arguments, its reply handle and how it
// may take the state's lock.
struct Call {
  const Comando& comando;
  const Argumentos& args;
  const RespuestaPtr& respuesta;
  Lock lock;
};

using Cuerpo = Salida (*)(CommandLayer::Capa&, const Call&);

struct Comando {
  std::string_view nombre;
  Kind kind;
  FormaDeFallo forma;
  Cuerpo cuerpo;
};

// The rejection of a command that found the state broken, in the command's form: "app.locked",
// or "write.app" for the pedal-write commands.
Reply rechazo_de_bloqueo(const Comando& comando);

struct CommandLayer::Capa {
  Capa(device_profiles::DeviceProfile profile, ShellServices& shell_, Options options);

  ShellServices& shell;
  Options opciones;
  std::vector<std::filesystem::path> volumenes;
  std::shared_ptr<PedalSystem> sistema;
  // The folder a pedal's volume shows once readable; only such a volume is ever ejected.
  std::string marcador;
  std::shared_ptr<VolumenesEncontrados> encontrados = std::make_shared<VolumenesEncontrados>();
  EstadoApp estado;
  EscenaPorAbrir pendiente;
  // Synchronous commands waiting in `serie` (or running there); only the dispatcher's thread
  // adds to it.
  std::atomic<int> en_serie{0};
  // Last, so that they stop (running what is queued) before the state they use goes; the
  // command pools first, since their tasks hand work to the link pool.
  hilos::Pool enlace{4};
  hilos::Pool tareas{4};
  // The synchronous commands that found the state busy, one after the other in the order they came.
  hilos::Pool serie{1};

  // Runs f(workspace) holding the state's lock, taken as `lock` says. An exception from f marks
  // the lock broken and goes on up. `quien` names the caller to the tests' hook.
  template <class F>
  auto con_el_estado(std::string_view quien, Lock lock, F&& f)
      -> Result<std::invoke_result_t<F, frontera::Workspace&>, NoState> {
    std::unique_lock cerrojo(estado.mutex, std::defer_lock);
    if (lock == Lock::TryOnly) {
      if (!cerrojo.try_lock()) return err(NoState::Busy);
    } else {
      cerrojo.lock();
    }
    if (estado.roto) return err(NoState::Broken);
    try {
      if (opciones.while_locked_for_tests) opciones.while_locked_for_tests(quien);
      return std::forward<F>(f)(estado.workspace);
    } catch (...) {
      estado.roto = true;
      throw;
    }
  }
  // The same for a command's body: named by its row, locking as its call may. A body takes the
  // state once, so that a busy state is found before anything has run.
  template <class F>
  auto con_el_estado(const Call& llamada, F&& f) {
    return con_el_estado(llamada.comando.nombre, llamada.lock, std::forward<F>(f));
  }

  void emitir(const std::string& evento, const std::string& payload) noexcept;
};

// The command table, in the front end's order; nullptr for a name that is not in it.
const Comando* buscar_comando(std::string_view nombre);
// The held scene's query (CommandLayer::held_scene): a synchronous body outside the table.
const Comando& escena_retenida();

// The pedal-link commands and the release at exit (enlace.cpp). The commands answer on their own,
// from the link pool.
Salida find_pedal(CommandLayer::Capa& capa, const Call& llamada);
Salida disconnect_pedal(CommandLayer::Capa& capa, const Call& llamada);
void soltar_pedal_al_salir(CommandLayer::Capa& capa) noexcept;
// connect_pedal's record of the folder it is asked for, taken on the limited thread before the
// pedal's files are read (none for anything but the pedal's mounted volume), and kept by
// conexion_aceptada once the connection is accepted.
std::optional<storage_link::PedalMount> registrar_volumen(CommandLayer::Capa& capa, const std::filesystem::path& ruta);
void conexion_aceptada(CommandLayer::Capa& capa, std::optional<storage_link::PedalMount> registro);

// The local path of an open-documents URL; none when it names no local file.
std::optional<std::string> ruta_de_url(std::string_view url);

}  // namespace vandrelico::commands
