// The dispatcher: finds the command by its exact name, runs a synchronous one here and now and an
// asynchronous one as a task of the command pool, and makes sure every call is answered once,
// whatever its body does.
#include "commands/command_layer.hpp"

#include "capa.hpp"
#include "storage_link/volume.hpp"
#include "vandrelico/paquete/nombres.hpp"

namespace vandrelico::commands {

CommandLayer::Capa::Capa(device_profiles::DeviceProfile profile, ShellServices& shell_,
                         Options options)
    : shell(shell_),
      opciones(std::move(options)),
      volumenes(opciones.volumes_folder ? std::vector{*opciones.volumes_folder} : storage_link::volumes_folders()),
      sistema(opciones.pedal_system ? opciones.pedal_system : real_pedal_system()),
      marcador(profile.storage_link ? profile.storage_link->volume_marker
                                    : std::string(escritura::kCarpetaDatos)),
      estado(std::move(profile)) {}

void CommandLayer::Capa::emitir(const std::string& evento, const std::string& payload) noexcept {
  try {
    shell.emit(evento, payload);
  } catch (...) {
    // A failed emission is ignored: the work that caused it goes on unaffected.
  }
}

CommandLayer::CommandLayer(device_profiles::DeviceProfile profile, ShellServices& shell,
                           Options options)
    : capa_(std::make_unique<Capa>(std::move(profile), shell, std::move(options))) {}

CommandLayer::~CommandLayer() = default;

namespace {

// Runs one command to its answer. A refusal of its arguments answers the refusal; a body that
// ends abnormally answers the broken-lock failure in the command's form (the lock itself is
// marked by the body if it held it). False when the body, only trying the state's lock, found
// it busy: then nothing has run and the call is still unanswered.
bool ejecutar(CommandLayer::Capa& capa, const Comando& comando, std::string_view args,
              const RespuestaPtr& respuesta, Lock lock) {
  try {
    const Argumentos argumentos(comando.nombre, args);
    auto salida = comando.cuerpo(capa, Call{comando, argumentos, respuesta, lock});
    if (std::holds_alternative<Busy>(salida)) return false;
    if (auto* reply = std::get_if<Reply>(&salida)) (*respuesta)(std::move(*reply));
  } catch (const Rechazo& r) {
    (*respuesta)(rechazo_en_texto(r.texto));
  } catch (...) {
    (*respuesta)(rechazo_de_bloqueo(comando));
  }
  return true;
}

}  // namespace

void CommandLayer::dispatch(std::string_view name, std::string_view args_json, ReplyFn reply) {
  auto respuesta = std::make_shared<Respuesta>(std::move(reply));
  const Comando* comando = buscar_comando(name);
  if (!comando) {
    (*respuesta)(rechazo_en_texto(comando_desconocido(name)));
    return;
  }
  // Read before anything else: no real call comes near the limit, and parsing (or echoing) an
  // enormous text would hold the window.
  if (args_json.size() > kMaxArgumentBytes) {
    (*respuesta)(rechazo_en_texto(argumentos_demasiado_grandes(comando->nombre, args_json.size())));
    return;
  }
  if (comando->kind != Kind::Async) {
    sincrono(*comando, args_json, respuesta);
    return;
  }
  // The task owns the call from here; the page's call stays pending until it answers.
  capa_->tareas.spawn([capa = capa_.get(), comando, args = std::string(args_json), respuesta] {
    ejecutar(*capa, *comando, args, respuesta, Lock::Wait);
  });
}

void CommandLayer::held_scene(ReplyFn reply) {
  sincrono(escena_retenida(), "{}", std::make_shared<Respuesta>(std::move(reply)));
}

void CommandLayer::sincrono(const Comando& comando, std::string_view args_json,
                            const RespuestaPtr& respuesta) {
  // Here and now when the state is free and no earlier synchronous call is still waiting for it;
  // otherwise behind those calls, on the serial worker, which may wait. Either way the
  // synchronous calls answer in the order they came. A command without state always runs here.
  const bool aqui = comando.kind == Kind::SyncWithoutState || capa_->en_serie.load() == 0;
  if (aqui && ejecutar(*capa_, comando, args_json, respuesta, Lock::TryOnly)) return;
  // The state is busy: the call goes to the serial worker, unanswered and unchanged.
  ++capa_->en_serie;
  capa_->serie.spawn([capa = capa_.get(), c = &comando, args = std::string(args_json), respuesta] {
    ejecutar(*capa, *c, args, respuesta, Lock::Wait);
    --capa->en_serie;
  });
}

void CommandLayer::open_documents(const std::vector<std::string>& urls) {
  for (const auto& url : urls) {
    auto ruta = ruta_de_url(url);
    if (!ruta || !paquete::es_ruta_de_paquete(*ruta, paquete::Mayusculas::Exactas)) continue;
    {
      std::lock_guard lock(capa_->pendiente.mutex);
      if (!capa_->pendiente.roto) {
        try {
          capa_->pendiente.ruta = texto_utf8(*ruta);
        } catch (...) {
          capa_->pendiente.roto = true;
        }
      }
    }
    capa_->emitir("scene-opened", "null");
    return;
  }
}

void CommandLayer::wait_until_idle() {
  // Command tasks hand link work on, never the other way round.
  capa_->tareas.wait_idle();
  capa_->serie.wait_idle();
  capa_->enlace.wait_idle();
}

void CommandLayer::release_pedal_at_exit() {
  wait_until_idle();
  soltar_pedal_al_salir(*capa_);
}

}  // namespace vandrelico::commands
