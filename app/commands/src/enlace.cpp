// The pedal-link commands and the release of the pedal at exit. The link settings are copied out
// of the profile under the state's lock; every MIDI wait and the eject run without it, on the link
// pool, so that scene commands are never held up by the pedal.
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>
#include <thread>

#include "capa.hpp"
#include "storage_link/midi_transport.hpp"
#include "storage_link/volume.hpp"

namespace vandrelico::commands {

namespace {

namespace fs = std::filesystem;
using errores::CodedFailure;
using storage_link::LinkConfig;
using storage_link::LinkError;
using Capa = CommandLayer::Capa;

constexpr storage_link::Duration kPollInterval{250};
constexpr storage_link::Duration kTopeAlSalir{3000};

class SistemaReal final : public PedalSystem {
 public:
  Result<std::unique_ptr<storage_link::Transport>, LinkError> open_midi(const LinkConfig& config) override {
    auto t = storage_link::MidiTransport::open(config);
    if (!t) return err(std::move(t).error());
    return std::unique_ptr<storage_link::Transport>(
        std::make_unique<storage_link::MidiTransport>(std::move(t).value()));
  }
  storage_link::Clock& clock() override { return storage_link::steady_clock(); }
  Result<storage_link::PedalMount, LinkError> record_mount(const fs::path& path, const std::string& marker,
                                                          const std::vector<fs::path>& roots) override {
    return storage_link::record_mount(path, marker, roots);
  }
  Result<void, LinkError> eject(const storage_link::PedalMount& volume, std::chrono::milliseconds time_limit,
                                storage_link::EjectTicket& ticket) override {
    return storage_link::eject(volume, time_limit, &ticket);
  }
};

CodedFailure fallo_del_enlace(const LinkError& e) {
  static constexpr std::string_view kCodigos[] = {"link.noPort",     "link.noReply", "link.busy",
                                                  "link.notMounted", "link.eject",   "link.midi"};
  return CodedFailure::nuevo(kCodigos[e.kind], e.message());
}

// Always from a thread that may wait: the link commands' tasks and the release at exit.
Result<LinkConfig, CodedFailure> configuracion_del_enlace(Capa& c, std::string_view quien) {
  auto spec = c.con_el_estado(quien, Lock::Wait,
                              [](frontera::Workspace& w) { return w.profile().storage_link; });
  if (!spec) return err(bloqueo());
  if (!*spec) {
    return err(CodedFailure::nuevo("link.unsupported", "este aparato no se monta por MIDI según su perfil"));
  }
  const auto& s = **spec;
  LinkConfig config;
  config.midi_port = s.midi_port;
  config.volume_label = s.volume_label;
  config.volume_marker = s.volume_marker;
  config.timeout = storage_link::Duration(
      std::min<std::uint64_t>(s.timeout_ms, static_cast<std::uint64_t>(storage_link::Duration::max().count())));
  config.poll_interval = kPollInterval;
  config.model_id = s.model_id;
  config.edit_mode_address = s.edit_mode_address;
  config.device_id = s.device_id;
  return config;
}

// Runs `f` on a thread of its own and waits for its answer at most `limite`: none when it did not
// come in time (or `f` ended abnormally). Whatever looks at the pedal's files may hang on a device
// that went away (a stat stuck in the kernel); it can never hold up a command or the end of the
// program so. At the limit `retirar`, when given, withdraws what `f` was about to do; where it
// cannot (a tool already running, itself limited) the answer is awaited.
template <class F>
auto con_limite(std::chrono::milliseconds limite, F f, const std::function<bool()>& retirar = {})
    -> std::optional<std::invoke_result_t<F&>> {
  using T = std::invoke_result_t<F&>;
  struct Espera {
    std::mutex mutex;
    std::condition_variable fin;
    bool acabada = false;
    std::optional<T> resultado;
  };
  auto espera = std::make_shared<Espera>();
  std::thread([espera, f = std::move(f)]() mutable {
    std::optional<T> r;
    try {
      r.emplace(f());
    } catch (...) {
    }
    std::lock_guard lock(espera->mutex);
    espera->resultado = std::move(r);
    espera->acabada = true;
    espera->fin.notify_all();
  }).detach();
  std::unique_lock lock(espera->mutex);
  if (!espera->fin.wait_for(lock, limite, [&] { return espera->acabada; })) {
    if (!retirar || retirar()) return std::nullopt;
    espera->fin.wait(lock, [&] { return espera->acabada; });
  }
  return std::move(espera->resultado);
}

// The record of the pedal's volume at `ruta`, taken on the limited thread: a volume mounted
// directly in a volumes folder that shows the pedal's marker folder. None for anything else, or
// when the look did not finish within `limite`.
std::optional<storage_link::PedalMount> registro_de(Capa& c, const fs::path& ruta, std::chrono::milliseconds limite) {
  auto r = con_limite(limite, [sistema = c.sistema, ruta, raices = c.volumenes, marcador = c.marcador] {
    return sistema->record_mount(ruta, marcador, raices);
  });
  if (!r || !*r) return std::nullopt;
  return std::move(*r).value();
}

// Runs an eject on the limited thread: `f`'s tool is ended at `herramienta`, and the whole, every
// look at the pedal's files included, is given up at `espera`. Given up, it is withdrawn through its
// ticket: it never acts afterwards. A tool that started before keeps within `espera` and is awaited.
template <class F>
Result<void, LinkError> expulsar(std::chrono::milliseconds herramienta, std::chrono::milliseconds espera, F f) {
  auto ticket = std::make_shared<storage_link::EjectTicket>(espera, espera - herramienta);
  auto r = con_limite(
      espera,
      [f = std::move(f), ticket]() mutable -> Result<void, LinkError> {
        try {
          return f(*ticket);
        } catch (...) {
          return err(LinkError{LinkError::Eject, "la expulsión terminó de forma anormal"});
        }
      },
      [ticket] { return ticket->withdraw(); });
  if (!r) return err(storage_link::eject_withdrawn(ticket->stage(), espera));
  return std::move(*r);
}

// Storage mode is left only with nothing mounted at the pedal's folder (in each volumes folder,
// and where the pedal was found or connected): whatever is mounted there may be the pedal, and
// leaving storage mode would pull it from under that mount. The failure names what is mounted.
Result<void, LinkError> nada_montado_en_el_pedal(PedalSystem& sistema, const std::vector<fs::path>& raices,
                                                 const std::string& label,
                                                 const std::optional<storage_link::PedalMount>& registro) {
  std::vector<fs::path> carpetas;
  for (const auto& raiz : raices) carpetas.push_back(raiz / label);
  if (registro) carpetas.push_back(registro->path);
  for (const auto& carpeta : carpetas) {
    const auto montado = sistema.record_mount(carpeta, "", raices);
    if (!montado) continue;
    const auto fuente = storage_link::mount_source(montado->point);
    return err(LinkError{LinkError::Eject, carpeta.string() + (fuente ? " tiene montado " + *fuente : " sigue montado")});
  }
  return {};
}

// nada_montado_en_el_pedal on the limited thread.
Result<void, LinkError> nada_montado_a_tiempo(Capa& c, const std::string& label,
                                              const std::optional<storage_link::PedalMount>& registro,
                                              std::chrono::milliseconds limite) {
  auto r = con_limite(limite, [sistema = c.sistema, raices = c.volumenes, label, registro] {
    return nada_montado_en_el_pedal(*sistema, raices, label, registro);
  });
  if (!r) return err(storage_link::eject_withdrawn(storage_link::EjectTicket::Stage::Looking, limite));
  return std::move(*r);
}

// The time an eject may take: its tool's limit, and a little more for a tool the system cannot end
// at once.
std::chrono::milliseconds con_gracia(std::chrono::milliseconds herramienta) {
  return herramienta + std::min<std::chrono::milliseconds>(herramienta, std::chrono::seconds(2));
}

Reply encontrado(const fs::path& ruta, std::string_view via) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["path"] = ruta.string();
  j["via"] = std::string(via);
  return respuesta_json(j);
}

Reply tarea_de_busqueda(Capa& c, const LinkConfig& config) {
  // Every look for the volume runs on the limited thread: one that hangs on a device gone from
  // under its folder reads as no volume at the time-out, as a volume that never appeared does.
  const auto probe = [&c, &config]() -> std::optional<fs::path> {
    auto r = con_limite(config.timeout, [label = config.volume_label, marker = config.volume_marker,
                                         raices = c.volumenes] { return storage_link::find_volume(label, marker, raices); });
    return r ? std::move(*r) : std::nullopt;
  };
  // Only the last find's pedal is known: a find that fails, or whose volume cannot be recorded,
  // forgets the earlier one, so that a record never outlives the pedal it was taken of.
  if (auto ruta = probe()) {
    c.encontrados->guardar(registro_de(c, *ruta, config.timeout));
    return encontrado(*ruta, "mounted");
  }
  c.encontrados->guardar(std::nullopt);
  auto midi = c.sistema->open_midi(config);
  if (!midi) return rechazo(fallo_del_enlace(midi.error()));
  auto ruta = storage_link::enter_storage(**midi, config, probe, c.sistema->clock());
  if (!ruta) return rechazo(fallo_del_enlace(ruta.error()));
  c.encontrados->guardar(registro_de(c, *ruta, config.timeout));
  return encontrado(*ruta, "midi");
}

Reply tarea_de_desconexion(Capa& c, const fs::path& ruta, const std::optional<LinkConfig>& config) {
  const auto limite = c.opciones.eject_time_limit;
  // Only the pedal recorded when the front end found or connected this path is ejected; a path
  // without a record (a plain folder picked by hand) never is: whatever is mounted at that folder
  // since was never the pedal the user connected.
  const auto registro = c.encontrados->de(ruta);
  if (registro) {
    auto ejected = expulsar(limite, con_gracia(limite),
                            [sistema = c.sistema, encontrados = c.encontrados, registro = *registro,
                             limite](storage_link::EjectTicket& ticket) -> Result<void, LinkError> {
                              auto r = sistema->eject(registro, limite, ticket);
                              if (r) encontrados->olvidar(registro);
                              return r;
                            });
    if (!ejected) return rechazo(fallo_del_enlace(ejected.error()));
  }
  if (!config) return respuesta_json(false);
  auto midi = c.sistema->open_midi(*config);
  if (!midi) return respuesta_json(false);  // not connected by MIDI: nothing to let go
  auto modo = storage_link::edit_mode(**midi, *config, c.sistema->clock());
  if (!modo) return rechazo(fallo_del_enlace(modo.error()));
  if (*modo != storage_link::kModeStorage) return respuesta_json(false);
  if (auto libre = nada_montado_a_tiempo(c, config->volume_label, registro, con_gracia(limite)); !libre) {
    return rechazo(fallo_del_enlace(libre.error()));
  }
  if (auto left = storage_link::leave_storage(**midi, *config, c.sistema->clock()); !left) {
    return rechazo(fallo_del_enlace(left.error()));
  }
  return respuesta_json(true);
}

// Runs a link task on the link pool; a task that ends abnormally answers "app.locked".
template <class F>
void en_el_enlace(Capa& c, RespuestaPtr respuesta, F tarea) {
  c.enlace.spawn([respuesta, tarea = std::move(tarea)]() mutable {
    try {
      (*respuesta)(tarea());
    } catch (...) {
      (*respuesta)(rechazo(bloqueo()));
    }
  });
}

}  // namespace

std::shared_ptr<PedalSystem> real_pedal_system() { return std::make_shared<SistemaReal>(); }

Salida find_pedal(Capa& c, const Call& l) {
  auto config = configuracion_del_enlace(c, l.comando.nombre);
  if (!config) return rechazo(config.error());
  en_el_enlace(c, l.respuesta, [&c, config = std::move(config).value()] {
    return tarea_de_busqueda(c, config);
  });
  return HandedOn{};
}

std::optional<storage_link::PedalMount> registrar_volumen(Capa& c, const fs::path& ruta) {
  return registro_de(c, ruta, c.opciones.eject_time_limit);
}

// An accepted connection is the front end's one connection from now on: its record (none for a
// plain folder) replaces the earlier one. A rejected connect changes nothing: the front end keeps
// the connection it had, and that connection's record is the one its disconnect needs; a record
// left so never gets anything ejected but the mount it names.
void conexion_aceptada(Capa& c, std::optional<storage_link::PedalMount> registro) {
  c.encontrados->guardar(std::move(registro));
}

Salida disconnect_pedal(Capa& c, const Call& l) {
  auto ruta = l.args.texto("path");
  // A broken lock and a profile without link settings both leave the task without settings.
  std::optional<LinkConfig> config;
  if (auto r = configuracion_del_enlace(c, l.comando.nombre)) config = std::move(r).value();
  en_el_enlace(c, l.respuesta, [&c, ruta = std::move(ruta), config = std::move(config)] {
    return tarea_de_desconexion(c, fs::path(ruta), config);
  });
  return HandedOn{};
}

void soltar_pedal_al_salir(Capa& c) noexcept {
  try {
    auto config = configuracion_del_enlace(c, "soltar_pedal_al_salir");
    if (!config) return;
    config->timeout = std::min(config->timeout, kTopeAlSalir);
    auto midi = c.sistema->open_midi(*config);
    if (!midi) return;
    auto modo = storage_link::edit_mode(**midi, *config, c.sistema->clock());
    if (!modo || *modo != storage_link::kModeStorage) return;
    // The eject, the look for the volume included, stays within the cap too.
    const auto espera = std::min(con_gracia(c.opciones.eject_time_limit), kTopeAlSalir);
    const auto herramienta = std::min(c.opciones.eject_time_limit, espera * 2 / 3);
    auto ejected = expulsar(herramienta, espera, [sistema = c.sistema, encontrados = c.encontrados,
                                                  raices = c.volumenes, marcador = c.marcador, label = config->volume_label,
                                                  marker = config->volume_marker,
                                                  herramienta](storage_link::EjectTicket& ticket) -> Result<void, LinkError> {
      // First the pedal found or connected in this run, wherever it was connected: leaving storage
      // mode with it still mounted would pull the device from under a live mount.
      const auto registro = encontrados->ultimo_registro();
      if (registro) {
        if (auto r = sistema->eject(*registro, herramienta, ticket); !r) return r;
        encontrados->olvidar(*registro);
      }
      const auto ruta = storage_link::find_volume(label, marker, raices);
      // Then the volume at the pedal's folder, unless that is the one just ejected: as find_pedal
      // would record it now, found by the pedal's label in a volumes folder, never a folder picked
      // by hand, while the pedal says it is in storage mode.
      if (ruta && (!registro || registro->path.native() != ruta->native())) {
        if (auto ahora = sistema->record_mount(*ruta, marcador, raices)) {
          if (auto r = sistema->eject(*ahora, herramienta, ticket); !r) return r;
        }
      }
      // Never with anything still mounted at the pedal's folder (a disk that was under the one
      // ejected, the pedal mounted there again), which may be the pedal itself; nor is that ejected,
      // as it may as well be another disk.
      return nada_montado_en_el_pedal(*sistema, raices, label, registro);
    });
    if (!ejected) return;
    (void)storage_link::leave_storage(**midi, *config, c.sistema->clock());
  } catch (...) {
    // Every failure simply ends the release.
  }
}

}  // namespace vandrelico::commands
