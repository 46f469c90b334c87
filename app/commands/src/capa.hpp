// The inside of the command layer: the two pieces of shared state, the pools, and the helper
// through which every command uses the application state.
#pragma once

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
  // Last, so that they stop (running what is queued) before the state they use goes; the
  // command pool first, since its tasks hand work to the link pool.
  Pool enlace{4};
  Pool tareas{4};

  // Runs f(workspace) holding the state's lock; none when the lock is broken. An exception from
  // f marks the lock broken and goes on up.
  template <class F>
  auto con_el_estado(std::string_view comando, F&& f)
      -> std::optional<std::invoke_result_t<F, frontera::Workspace&>> {
    std::unique_lock lock(estado.mutex);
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
};

// The command table, in the front end's order; nullptr for a name that is not in it.
const Comando* buscar_comando(std::string_view nombre);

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
