// The pedal-link commands and the release of the pedal at exit. The link settings are copied out
// of the profile under the state's lock; every MIDI wait and the eject run without it, on the link
// pool, so that scene commands are never held up by the pedal.
#include <algorithm>
#include <condition_variable>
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
  bool is_mounted_volume(const fs::path& path, const std::vector<fs::path>& roots) override {
    return storage_link::es_volumen_montado(path, roots);
  }
  Result<void, LinkError> eject(const fs::path& path, const std::vector<fs::path>& roots,
                                std::chrono::milliseconds time_limit) override {
    return storage_link::eject(path, roots, time_limit);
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

// Only the pedal's own volume is ejected: a volume mounted directly in a volumes folder that
// shows the pedal's marker folder. A folder picked by hand or mistyped never ejects another disk.
bool es_el_volumen_del_pedal(PedalSystem& sistema, const std::vector<fs::path>& raices, const std::string& marcador,
                             const fs::path& ruta) {
  if (ruta.native().find('\0') != std::string::npos) return false;
  if (!sistema.is_mounted_volume(ruta, raices)) return false;
  std::error_code ec;
  return fs::is_directory(ruta / fs::path(marcador), ec);
}

// Ejects the pedal's volume at `volumen` when that is what is there; success too when it is not
// (never mounted, or already ejected by another eject). The check is made again under the eject
// turn and the eject holds that turn too, so that the release at exit and any other eject can
// neither eject the pedal twice nor take a disk left at its folder for it.
// The tool is ended at the time limit. A tool the system cannot end at once (stuck inside the
// kernel) is given up a little later, so that it can never hang a command or the end of the
// program: the abandoned wait goes on on a thread of its own that holds everything it uses, the
// turn included.
Result<void, LinkError> expulsar(Capa& c, const fs::path& volumen) {
  if (!es_el_volumen_del_pedal(*c.sistema, c.volumenes, c.marcador, volumen)) return {};
  const auto limite = c.opciones.eject_time_limit;
  struct Espera {
    std::mutex mutex;
    std::condition_variable fin;
    std::optional<Result<void, LinkError>> resultado;
  };
  auto espera = std::make_shared<Espera>();
  std::thread([sistema = c.sistema, espera, volumen, raices = c.volumenes, marcador = c.marcador, limite] {
    Result<void, LinkError> r = err(LinkError{LinkError::Eject, "la expulsión terminó de forma anormal"});
    try {
      const auto turno = storage_link::eject_turn();
      r = es_el_volumen_del_pedal(*sistema, raices, marcador, volumen) ? sistema->eject(volumen, raices, limite)
                                                                        : Result<void, LinkError>{};
    } catch (...) {
    }
    std::lock_guard lock(espera->mutex);
    espera->resultado = std::move(r);
    espera->fin.notify_all();
  }).detach();
  std::unique_lock lock(espera->mutex);
  const auto gracia = std::min<std::chrono::milliseconds>(limite, std::chrono::seconds(2));
  if (!espera->fin.wait_for(lock, limite + gracia, [&] { return espera->resultado.has_value(); })) {
    return err(storage_link::eject_timed_out(limite));
  }
  return std::move(*espera->resultado);
}

Reply encontrado(const fs::path& ruta, std::string_view via) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["path"] = ruta.string();
  j["via"] = std::string(via);
  return respuesta_json(j);
}

Reply tarea_de_busqueda(Capa& c, const LinkConfig& config) {
  const auto probe = [&]() { return storage_link::find_volume(config.volume_label, config.volume_marker, c.volumenes); };
  if (auto ruta = probe()) return encontrado(*ruta, "mounted");
  auto midi = c.sistema->open_midi(config);
  if (!midi) return rechazo(fallo_del_enlace(midi.error()));
  auto ruta = storage_link::enter_storage(**midi, config, probe, c.sistema->clock());
  if (!ruta) return rechazo(fallo_del_enlace(ruta.error()));
  return encontrado(*ruta, "midi");
}

Reply tarea_de_desconexion(Capa& c, const fs::path& ruta, const std::optional<LinkConfig>& config) {
  if (auto ejected = expulsar(c, ruta); !ejected) return rechazo(fallo_del_enlace(ejected.error()));
  if (!config) return respuesta_json(false);
  auto midi = c.sistema->open_midi(*config);
  if (!midi) return respuesta_json(false);  // not connected by MIDI: nothing to let go
  auto modo = storage_link::edit_mode(**midi, *config, c.sistema->clock());
  if (!modo) return rechazo(fallo_del_enlace(modo.error()));
  if (*modo != storage_link::kModeStorage) return respuesta_json(false);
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
    if (auto volumen = storage_link::find_volume(config->volume_label, config->volume_marker, c.volumenes)) {
      if (!expulsar(c, *volumen)) return;
    }
    (void)storage_link::leave_storage(**midi, *config, c.sistema->clock());
  } catch (...) {
    // Every failure simply ends the release.
  }
}

}  // namespace vandrelico::commands
