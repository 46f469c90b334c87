// The command table and the bodies of the scene commands. Each body is given its call (its row,
// its arguments, how it may lock): it takes the arguments in the row's order, takes the
// application state's lock once, calls one workspace operation, turns its error into the front
// end's failure while still holding the lock, and writes the reply only after the lock is released.
#include <algorithm>
#include <array>

#include "capa.hpp"
#include "device_profiles/json.hpp"
#include "vandrelico/errores/audio_errors.hpp"
#include "vandrelico/errores/open_error.hpp"
#include "vandrelico/errores/save_error.hpp"

namespace vandrelico::commands {

namespace {

namespace fs = std::filesystem;
using errores::CodedFailure;
using errores::WriteFailure;
using frontera::Workspace;
using nlohmann::ordered_json;
using Capa = CommandLayer::Capa;

// ---- outcomes into failures (under the lock) and replies (after it)

template <class T, class E>
Result<T, CodedFailure> codificar(Result<T, E> r) {
  // The error's type picks the overload of para_la_interfaz, so each family of errors keeps its
  // own translation.
  if (!r) return err(errores::para_la_interfaz(r.error()));
  return std::move(r).value();
}

template <class E>
Result<std::nullptr_t, CodedFailure> codificar(Result<void, E> r) {
  if (!r) return err(errores::para_la_interfaz(r.error()));
  // Success without a value becomes nullptr, which a_respuesta writes as JSON null; the page thus
  // gets a reply for every success.
  return nullptr;
}

template <class T>
Result<T, WriteFailure> codificar_escritura(Result<T, errores::PedalWriteFailure> r) {
  // Here the translation is a member of the error and gives a WriteFailure, the form that the rows
  // marked W promise.
  if (!r) return err(r.error().para_la_interfaz());
  return std::move(r).value();
}

// On an equal match a plain function wins over a template, so paths and nullptr come here and not
// to the generic overload below.
Reply a_respuesta(const fs::path& ruta) { return respuesta_json(ruta.string()); }
Reply a_respuesta(std::nullptr_t) { return respuesta_json(nullptr); }

template <class T>
Reply a_respuesta(const T& valor) {
  return respuesta(valor);
}
template <class T>
Reply a_respuesta(const std::optional<T>& valor) {
  return valor ? respuesta(*valor) : respuesta_json(nullptr);
}
template <class T>
Reply a_respuesta(const Result<T, CodedFailure>& r) {
  // The second of two unwrappings: the caller has already taken off the result that tells whether
  // the state could be used, and this one tells whether the operation succeeded.
  return r ? a_respuesta(*r) : rechazo(r.error());
}
template <class T>
Reply a_respuesta(const Result<T, WriteFailure>& r) {
  return r ? a_respuesta(*r) : rechazo(r.error());
}

// What a body answers when it got no workspace: busy goes back to the dispatcher, broken is the
// command's own rejection.
Salida sin_estado(const Call& l, NoState motivo) {
  // Busy arises only for a call that merely tries the lock, and it must be returned before the
  // body has had any effect, because the whole body runs again later on the serial worker.
  if (motivo == NoState::Busy) return Busy{};
  return rechazo_de_bloqueo(l.comando);
}

// One workspace operation under the lock, its reply written after it.
template <class F>
Salida bajo_el_bloqueo(Capa& c, const Call& l, F&& f) {
  // The lock is released when con_el_estado returns, so the JSON is written without holding up
  // other commands. The lambdas passed in return values, not references into the workspace, which
  // must stay so for this to hold.
  auto r = c.con_el_estado(l, std::forward<F>(f));
  if (!r) return sin_estado(l, r.error());
  return a_respuesta(*r);
}

// ---- path texts with a NUL: the system would cut the path there and act on another file, so
// each command refuses them with its own io failure before anything touches the disk.

bool tiene_nul(std::string_view ruta) { return ruta.find('\0') != std::string_view::npos; }

// Makes each NUL readable in the failure: the three bytes a, NUL, b become the four characters a,
// backslash, 0, b.
std::string ruta_visible(std::string_view ruta) {
  std::string s = texto_utf8(ruta);
  std::string out;
  for (char ch : s) {
    if (ch == '\0') out += "\\0";
    else out += ch;
  }
  return out;
}

// The io failures carry an error code, yet no system call has been made here, so the code for an
// invalid argument is supplied by hand.
std::error_code nul_en_la_ruta() { return std::make_error_code(std::errc::invalid_argument); }

template <class Familia, class Io>
std::optional<Reply> rechazar_nul(std::string_view ruta) {
  // An empty result means that the path has no NUL and the body goes on; otherwise the body
  // returns this reply before it takes the lock.
  if (!tiene_nul(ruta)) return std::nullopt;
  return rechazo(errores::para_la_interfaz(Familia{Io{ruta_visible(ruta), nul_en_la_ruta()}}));
}

std::optional<Reply> rechazar_nul_al_abrir(std::string_view ruta) {
  return rechazar_nul<errores::OpenError, errores::OpenIo>(ruta);
}
std::optional<Reply> rechazar_nul_al_guardar(std::string_view ruta) {
  return rechazar_nul<errores::SaveError, errores::SaveIo>(ruta);
}

std::optional<Reply> rechazar_nul_al_escribir(std::string_view ruta) {
  if (!tiene_nul(ruta)) return std::nullopt;
  // Pedal writes nest their errors one level deeper, an Io inside a WriteError inside a
  // PedalWriteError, so the shared template does not fit and the layers are built one by one.
  escritura::WriteError io = escritura::WriteError::Io{fs::path(ruta_visible(ruta)), nul_en_la_ruta()};
  errores::PedalWriteError e = errores::PedalWriteError::Write{std::move(io)};
  return rechazo(e.para_la_interfaz());
}

// ---- the progress event of package saves

Workspace::Progreso avisar_del_progreso(Capa& c) {
  // The callback refers to the layer, so it must not outlive it; both users hand it to a save that
  // runs within their own call. emitir is noexcept, so a failed event cannot unwind through a save
  // and mark the application state broken.
  return [&c](std::uint32_t done, std::uint32_t total) {
    c.emitir("progreso-guardado", progreso_de_guardado(done, total));
  };
}

// ---- bodies. Arguments are taken in the table's order before anything else happens.

using Llamada = const Call&;

Salida list_memories(Capa& c, Llamada l) {
  return bajo_el_bloqueo(c, l, [](Workspace& w) { return w.list_memories(); });
}

Salida get_memory(Capa& c, Llamada l) {
  // Arguments are read outside the lambda on purpose. A refusal is an exception, and one thrown
  // inside con_el_estado would set the broken mark and disable the workspace for the rest of the
  // run.
  const auto index = l.args.u16("index");
  return bajo_el_bloqueo(c, l, [&](Workspace& w) { return w.get_memory(index); });
}

Salida get_profile(Capa& c, Llamada l) {
  // The profile has its own JSON writer, so this body bypasses bajo_el_bloqueo: it copies the
  // profile under the lock and converts the copy afterwards.
  auto perfil = c.con_el_estado(l, [](Workspace& w) { return w.profile(); });
  if (!perfil) return sin_estado(l, perfil.error());
  return respuesta_json(device_profiles::to_json_value(*perfil));
}

Salida get_system_profile(Capa& c, Llamada l) {
  auto secciones = c.con_el_estado(l, [](Workspace& w) { return w.system_profile(); });
  if (!secciones) return sin_estado(l, secciones.error());
  // Started as an array so that a profile without sections gives [] and not null.
  ordered_json j = ordered_json::array();
  for (const auto& s : *secciones) j.push_back(device_profiles::to_json_value(s));
  return respuesta_json(j);
}

Salida get_system(Capa& c, Llamada l) {
  return bajo_el_bloqueo(c, l, [](Workspace& w) { return w.get_system(); });
}

Salida edit_state(Capa& c, Llamada l) {
  return bajo_el_bloqueo(c, l, [](Workspace& w) { return w.edit_state(); });
}

Salida edit_memory_field(Capa& c, Llamada l) {
  const auto index = l.args.u16("index");
  const auto section = l.args.texto("section");
  const auto field = l.args.texto("field");
  // The new value always travels as text, whatever the field holds: {"value": 5} is refused with
  // "invalid type: integer `5`, expected a string".
  const auto value = l.args.texto("value");
  return bajo_el_bloqueo(c, l, [&](Workspace& w) {
    return codificar(w.edit_memory_field(index, section, field, value));
  });
}

Salida edit_system_field(Capa& c, Llamada l) {
  const auto section = l.args.texto("section");
  const auto field = l.args.texto("field");
  const auto value = l.args.texto("value");
  return bajo_el_bloqueo(c, l, [&](Workspace& w) {
    return codificar(w.edit_system_field(section, field, value));
  });
}

Salida apply_batch_field(Capa& c, Llamada l) {
  // With several bad arguments the first one read is the one reported, so a bad index hides a
  // missing section. Reordering these lines changes the refusals that the page sees.
  const auto indices = l.args.lista_u16("indices");
  const auto section = l.args.texto("section");
  const auto field = l.args.texto("field");
  const auto value = l.args.texto("value");
  return bajo_el_bloqueo(c, l, [&](Workspace& w) {
    return codificar(w.apply_batch_field(indices, section, field, value));
  });
}

Salida replicate_memory(Capa& c, Llamada l) {
  const auto source = l.args.u16("source");
  const auto targets = l.args.lista_u16("targets");
  return bajo_el_bloqueo(c, l, [&](Workspace& w) {
    return codificar(w.replicate_memory(source, targets));
  });
}

Salida rename_pattern(Capa& c, Llamada l) {
  const auto indices = l.args.lista_u16("indices");
  const auto prefix = l.args.texto("prefix");
  return bajo_el_bloqueo(c, l, [&](Workspace& w) {
    return codificar(w.rename_pattern(indices, prefix));
  });
}

Salida apply_grid_fit(Capa& c, Llamada l) {
  const auto index = l.args.u16("index");
  // A u32 takes 70000, which the u16 index above refuses. These readers check only the width of
  // the number; whether it suits the scene is left to the workspace, whose error is coded.
  const auto measures = l.args.u32("measures");
  const auto tempo = l.args.u32("tempoTenths");
  return bajo_el_bloqueo(c, l, [&](Workspace& w) {
    return codificar(w.apply_grid_fit(index, measures, tempo));
  });
}

Salida undo(Capa& c, Llamada l) {
  return bajo_el_bloqueo(c, l, [](Workspace& w) { return w.undo(); });
}

Salida redo(Capa& c, Llamada l) {
  return bajo_el_bloqueo(c, l, [](Workspace& w) { return w.redo(); });
}

Salida list_songs(Capa& c, Llamada l) {
  return bajo_el_bloqueo(c, l, [](Workspace& w) { return w.list_songs(); });
}

Salida create_song(Capa& c, Llamada l) {
  const auto first = l.args.u16("first");
  const auto last = l.args.u16("last");
  const auto name = l.args.texto("name");
  // There is no default: a call without this key is refused, not taken as unconfirmed.
  const auto confirm = l.args.booleano("confirm");
  return bajo_el_bloqueo(c, l, [&](Workspace& w) {
    return codificar(w.create_song(first, last, name, confirm));
  });
}

Salida rename_song(Capa& c, Llamada l) {
  const auto id = l.args.u32("id");
  const auto name = l.args.texto("name");
  return bajo_el_bloqueo(c, l, [&](Workspace& w) {
    return codificar(w.rename_song(id, name));
  });
}

Salida ungroup_song(Capa& c, Llamada l) {
  const auto id = l.args.u32("id");
  return bajo_el_bloqueo(c, l, [&](Workspace& w) { return codificar(w.ungroup_song(id)); });
}

Salida close_scene(Capa& c, Llamada l) {
  return bajo_el_bloqueo(c, l, [](Workspace& w) {
    w.close_scene();
    // con_el_estado hands back what the lambda returns, so an operation without a result returns
    // nullptr and the page receives JSON null.
    return nullptr;
  });
}

// Uses only the pending path and its own short mutex, never the application state, so it can
// always answer on the dispatcher's thread, even during a long save.
Salida take_opened_scene(Capa& c, Llamada) {
  std::optional<std::string> ruta;
  {
    std::lock_guard lock(c.pendiente.mutex);
    // The exchange empties the slot as it reads it: the first call gets the path and the next gets
    // null, unless another was stored in between. A broken slot also answers null, not a
    // rejection.
    if (!c.pendiente.roto) ruta = std::exchange(c.pendiente.ruta, std::nullopt);
  }
  return ruta ? respuesta_json(*ruta) : respuesta_json(nullptr);
}

Salida set_menu_language(Capa& c, Llamada l) {
  const auto idioma = l.args.texto("idioma");
  // A returned text means failure here and goes out as a plain-text rejection; an empty optional
  // is success.
  if (auto fallo = c.shell.set_menu_language(idioma)) return rechazo_en_texto(*fallo);
  return respuesta_json(nullptr);
}

Salida close_app(Capa& c, Llamada) {
  // The reply is made after exit() returns, so a shell whose exit() did not return would leave
  // this call unanswered.
  c.shell.exit(0);
  return respuesta_json(nullptr);
}

Salida open_scene(Capa& c, Llamada l) {
  const auto path = l.args.texto("path");
  // Checked before the lock, so such a path is refused at once even while another command holds
  // the state.
  if (auto r = rechazar_nul_al_abrir(path)) return *r;
  return bajo_el_bloqueo(c, l, [&](Workspace& w) { return codificar(w.open_scene(path)); });
}

Salida plan_audio_save(Capa& c, Llamada l) {
  const auto path = l.args.texto("path");
  if (auto r = rechazar_nul_al_guardar(path)) return *r;
  return bajo_el_bloqueo(c, l,
                         [&](Workspace& w) { return codificar(w.plan_audio_save(path)); });
}

Salida save_scene(Capa& c, Llamada l) {
  const auto path = l.args.texto("path");
  if (auto r = rechazar_nul_al_guardar(path)) return *r;
  // The progress events are sent from inside the locked section below. Synchronous calls that
  // arrive meanwhile find the state busy and queue on the serial worker.
  const auto progreso = avisar_del_progreso(c);
  return bajo_el_bloqueo(c, l, [&](Workspace& w) {
    return codificar(w.save_scene_con_progreso(path, progreso));
  });
}

// The two pedal-scene commands: a private workspace read from the volume as it is, the lock held
// only to copy the profile, then one operation on it with the package path.
template <class F>
Salida con_el_pedal(Capa& c, Llamada l, F&& operacion) {
  const auto volume = l.args.texto("volume");
  const auto name = l.args.texto("name");
  const auto path = l.args.texto("path");
  // The volume is read and the path is written, so a NUL in the first gives an open failure and in
  // the second a save failure.
  if (auto r = rechazar_nul_al_abrir(volume)) return *r;
  if (auto r = rechazar_nul_al_guardar(path)) return *r;
  auto perfil = c.con_el_estado(l, [](Workspace& w) { return w.profile(); });
  if (!perfil) return sin_estado(l, perfil.error());
  // From here on nothing touches the shared workspace: other commands can run while the pedal is
  // read, the open scene stays as it was, and an exception does not mark the application state
  // broken. The private workspace ends with this call.
  auto pedal = codificar(Workspace::con_el_pedal_tal_como_esta(std::move(*perfil), volume, name));
  if (!pedal) return rechazo(pedal.error());
  // The operation's own failure is coded like the failure to read the volume, so the page sees one
  // form for both steps.
  return a_respuesta(codificar(operacion(*pedal, path)));
}

Salida plan_pedal_scene(Capa& c, Llamada l) {
  return con_el_pedal(c, l, [](Workspace& w, const std::string& path) { return w.plan_audio_save(path); });
}

Salida save_pedal_scene(Capa& c, Llamada l) {
  return con_el_pedal(c, l, [&c](Workspace& w, const std::string& path) {
    return w.save_scene_con_progreso(path, avisar_del_progreso(c));
  });
}

Salida import_audio_to_memory(Capa& c, Llamada l) {
  const auto index = l.args.u16("index");
  const auto source = l.args.texto("sourcePath");
  // The family is named in place, so the failure is an import error; export_audio does the same
  // with its own family.
  if (auto r = rechazar_nul<errores::ImportError, errores::ImportIo>(source)) return *r;
  return bajo_el_bloqueo(c, l, [&](Workspace& w) {
    return codificar(w.import_audio_to_memory(index, source));
  });
}

Salida export_audio(Capa& c, Llamada l) {
  const auto index = l.args.u16("index");
  const auto destination = l.args.texto("destinationPath");
  if (auto r = rechazar_nul<errores::ExportError, errores::ExportIo>(destination)) return *r;
  return bajo_el_bloqueo(c, l, [&](Workspace& w) {
    return codificar(w.export_audio(index, destination));
  });
}

Salida get_audio_preview(Capa& c, Llamada l) {
  const auto index = l.args.u16("index");
  // Three outcomes are told apart: no state, a coded failure, and the audio bytes. The success is
  // a raw reply and not JSON, which is why bajo_el_bloqueo cannot be used.
  auto r = c.con_el_estado(l, [&](Workspace& w) { return codificar(w.get_audio_preview(index)); });
  if (!r) return sin_estado(l, r.error());
  if (!*r) return rechazo(r->error());
  // The bytes are moved out, and the index goes along to fill the reply's memory field.
  return respuesta_cruda(std::move(*r).value(), index);
}

Salida connect_pedal(Capa& c, Llamada l) {
  const auto path = l.args.texto("path");
  if (tiene_nul(path)) {
    // connect_pedal has no failure of its own: such a path is simply not a pedal folder.
    frontera::PedalConnection refused;
    refused.volume = ruta_visible(path);
    refused.reject = escritura::RejectReason::de(escritura::RejectReason::Kind::NotAFolder);
    // Even a refusal reports whether the scene has unsaved changes, so the state is needed for
    // that one flag. The answer is an ordinary reply with a reject reason, not a rejection.
    auto sucia = c.con_el_estado(l, [](Workspace& w) { return w.edit_state().dirty; });
    if (!sucia) return sin_estado(l, sucia.error());
    refused.unsaved_changes = *sucia;
    return respuesta(refused);
  }
  // The pedal's mount is recorded before its files are read: a disk mounted over it meanwhile is
  // never the one that a disconnect of this path ejects.
  auto registro = registrar_volumen(c, path);
  auto conexion = c.con_el_estado(l, [&](Workspace& w) { return w.connect_pedal(path); });
  if (!conexion) return sin_estado(l, conexion.error());
  // The record is kept only for an accepted connection; after a refused one the earlier record
  // still stands for a later disconnect.
  if (conexion->accepted) conexion_aceptada(c, std::move(registro));
  return a_respuesta(*conexion);
}

Salida pending_write(Capa& c, Llamada l) {
  const auto path = l.args.texto("path");
  // Both optional arguments go on as given: absent or null targets stay unset, while [] arrives as
  // an empty list, and the workspace can tell them apart.
  const auto targets = l.args.pares("targets");
  const auto expected = l.args.identidad("expected");
  if (auto r = rechazar_nul_al_escribir(path)) return *r;
  return bajo_el_bloqueo(c, l, [&](Workspace& w) {
    return codificar_escritura(w.pending_write(path, targets, expected));
  });
}

Salida write_scene_to_pedal(Capa& c, Llamada l) {
  const auto path = l.args.texto("path");
  const auto targets = l.args.pares("targets");
  const auto expected = l.args.identidad("expected");
  if (auto r = rechazar_nul_al_escribir(path)) return *r;
  // The whole write runs under the lock, so no other command can change the scene while it is
  // being written; calls that need the state wait until it ends.
  return bajo_el_bloqueo(c, l, [&](Workspace& w) {
    return codificar_escritura(w.write_scene_to_pedal(path, targets, expected));
  });
}

Salida clear_leftovers(Capa& c, Llamada l) {
  const auto path = l.args.texto("path");
  const auto expected = l.args.identidad("expected");
  if (auto r = rechazar_nul_al_escribir(path)) return *r;
  return bajo_el_bloqueo(c, l, [&](Workspace& w) {
    return codificar_escritura(w.clear_leftovers(path, expected));
  });
}

Salida held_scene(Capa& c, Llamada l) {
  // The return type is spelled out because the two returns differ, an empty optional and a JSON
  // object, and could not be deduced. The object is built under the lock since it reads the scene,
  // origin and report in place.
  auto r = c.con_el_estado(l, [](Workspace& w) -> std::optional<ordered_json> {
    if (!w.scene()) return std::nullopt;
    frontera::SceneSummary resumen{w.scene()->name, w.scene()->memories.size(), w.report()};
    ordered_json j = ordered_json::object();
    j["summary"] = resumen;
    // The key is always present: a scene without an origin carries null there, so the page need
    // not test for a missing key.
    ordered_json origen = nullptr;
    if (const auto& o = w.origin()) {
      origen = ordered_json::object();
      origen["kind"] = o->es_pedal() ? "pedal" : "package";
      origen["path"] = texto_utf8(o->path().string());
    }
    j["origin"] = std::move(origen);
    j["saved_as_package"] = w.saved_as_package();
    return j;
  });
  if (!r) return sin_estado(l, r.error());
  // The outer level says whether the state was available, the inner one whether a scene is open;
  // only the second becomes null.
  return *r ? respuesta_json(**r) : respuesta_json(nullptr);
}

// Short names keep the table in columns. A row with S needs a body that can return Busy before it
// has done anything, a row with N one that never takes the state, and a row with W one whose
// failures are WriteFailures.
constexpr auto S = Kind::Sync;
constexpr auto N = Kind::SyncWithoutState;
constexpr auto A = Kind::Async;
constexpr auto C = FormaDeFallo::Codificado;
constexpr auto W = FormaDeFallo::DeEscritura;

// The size is fixed by hand: an extra row does not compile, but a missing one would leave an entry
// with an empty name and a null body. The order counts too, since the fuzzer picks by position:
// bytes 22 and 58 both give open_scene, as 58 % 36 is 22.
constexpr std::array<Comando, 36> kComandos{{
    {"list_memories", S, C, list_memories},
    {"get_memory", S, C, get_memory},
    {"get_profile", S, C, get_profile},
    {"get_system_profile", S, C, get_system_profile},
    {"get_system", S, C, get_system},
    {"edit_state", S, C, edit_state},
    {"edit_memory_field", S, C, edit_memory_field},
    {"edit_system_field", S, C, edit_system_field},
    {"apply_batch_field", S, C, apply_batch_field},
    {"replicate_memory", S, C, replicate_memory},
    {"rename_pattern", S, C, rename_pattern},
    {"apply_grid_fit", S, C, apply_grid_fit},
    {"undo", S, C, undo},
    {"redo", S, C, redo},
    {"list_songs", S, C, list_songs},
    {"create_song", S, C, create_song},
    {"rename_song", S, C, rename_song},
    {"ungroup_song", S, C, ungroup_song},
    {"close_scene", S, C, close_scene},
    {"take_opened_scene", N, C, take_opened_scene},
    {"set_menu_language", N, C, set_menu_language},
    {"close_app", N, C, close_app},
    {"open_scene", A, C, open_scene},
    {"plan_audio_save", A, C, plan_audio_save},
    {"save_scene", A, C, save_scene},
    {"plan_pedal_scene", A, C, plan_pedal_scene},
    {"save_pedal_scene", A, C, save_pedal_scene},
    {"import_audio_to_memory", A, C, import_audio_to_memory},
    {"export_audio", A, C, export_audio},
    {"get_audio_preview", A, C, get_audio_preview},
    {"connect_pedal", A, C, connect_pedal},
    {"pending_write", A, W, pending_write},
    {"write_scene_to_pedal", A, W, write_scene_to_pedal},
    {"clear_leftovers", A, W, clear_leftovers},
    {"find_pedal", A, C, find_pedal},
    {"disconnect_pedal", A, C, disconnect_pedal},
}};

}  // namespace

Reply rechazo_de_bloqueo(const Comando& comando) {
  // The row's form must match what its body codes with, or the page would get one form for a
  // broken state and another for the command's own failures.
  return comando.forma == FormaDeFallo::DeEscritura ? rechazo(bloqueo_de_escritura()) : rechazo(bloqueo());
}

std::vector<std::string_view> command_names() {
  std::vector<std::string_view> out;
  // The views point at string literals, so they stay valid for the whole run. The table is
  // constexpr and thus ready even for a caller that runs during static initialisation, as the
  // fuzzer's name list does.
  for (const auto& c : kComandos) out.push_back(c.nombre);
  return out;
}

const Comando& escena_retenida() {
  // Static, because the caller keeps a reference to the row after this returns. As it is outside
  // the table, a dispatch of "held_scene" by name does not find it.
  static constexpr Comando kEscenaRetenida{"held_scene", S, C, held_scene};
  return kEscenaRetenida;
}

const Comando* buscar_comando(std::string_view nombre) {
  // A linear search with exact, case-sensitive comparison; the pointer it yields stays valid for
  // the whole run.
  auto it = std::find_if(kComandos.begin(), kComandos.end(),
                         [&](const Comando& c) { return c.nombre == nombre; });
  return it == kComandos.end() ? nullptr : &*it;
}

}  // namespace vandrelico::commands
