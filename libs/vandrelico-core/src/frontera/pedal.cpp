// The pedal: checking a volume, showing what a write would do, writing the scene through the
// write protocol and clearing the leftovers of an interrupted write.
#include <algorithm>

#include "archivos_privados.hpp"
#include "limites.hpp"
#include "track_folders.hpp"

#include "vandrelico/audio/audio.hpp"
#include "vandrelico/escritura/audio.hpp"
#include "vandrelico/escritura/marca.hpp"
#include "vandrelico/escritura/par.hpp"
#include "vandrelico/escritura/trace.hpp"
#include "vandrelico/frontera/abrir.hpp"
#include "vandrelico/frontera/guardar.hpp"
#include "vandrelico/frontera/importar.hpp"
#include "vandrelico/frontera/workspace.hpp"
#include "vandrelico/validacion/validacion.hpp"
#include "volume_id/volume_id.hpp"

namespace vandrelico::frontera {

namespace fs = std::filesystem;
using escritura::PedalIdentity;
using escritura::TrabajoDeAudio;
using escritura::WriteError;
using modelo::OrigenGuardado;
using paquete::TargetPair;

namespace {

bool quiere(const Workspace::Pares& targets, TargetPair p) { return !targets || escritura::contains(*targets, p); }

PedalWriteFailure fallo(PedalWriteError e) { return PedalWriteFailure{std::nullopt, std::move(e)}; }

std::optional<PedalIdentity> releer(const fs::path& volume) {
  auto id = PedalIdentity::read(volume);
  if (!id) return std::nullopt;
  return std::move(*id);
}

PedalWriteFailure fallo_de_lectura(const fs::path& ruta, std::error_code ec) {
  return fallo(PedalWriteError::Write{WriteError(WriteError::Io{ruta, ec})});
}

// The pedal's databases are read whole by the steps below: one larger than a database can be is
// refused before that.
Result<void, PedalWriteFailure> rc0_de_tamano_valido(const fs::path& volume) {
  if (auto grande = rc0_demasiado_grande(volume)) {
    return err(fallo_de_lectura(*grande, motivo(Motivo::Rc0Grande)));
  }
  return {};
}

escritura::RejectReason ilegible(const fs::path& ruta, std::error_code ec) {
  auto r = escritura::RejectReason::de(escritura::RejectReason::Kind::UnreadableFile);
  r.file = escritura::texto_de_ruta(ruta.filename());
  r.detail = ec.message();
  return r;
}

// Among the memories whose audio an earlier interrupted write had moved and left unsettled
// (RastroAnterior::audio, once what its own database settled is done), the tracks that the scene
// declares no audio on.
std::vector<escritura::SilentTrack> pistas_sin_audio(const modelo::Scene& scene,
                                                     const device_profiles::DeviceProfile& profile,
                                                     const std::vector<std::uint16_t>& movidas) {
  std::vector<escritura::SilentTrack> out;
  const auto pistas = validacion::secciones_de_pista(profile);
  for (const auto& m : scene.memories) {
    if (!m || !escritura::contains(movidas, m->number)) {
      continue;
    }
    for (const auto& [seccion, numero] : pistas) {
      if (validacion::declara_audio(*m, *seccion)) continue;
      fs::path carpeta = validacion::carpeta_de_audio(profile, m->number, numero);
      if (!carpeta.empty()) out.push_back(escritura::SilentTrack{m->number, std::move(carpeta)});
    }
  }
  return out;
}

// The memories of the pedal's live memory database; none when it cannot be read.
std::vector<modelo::MemoryPtr> memorias_en_el_pedal(const fs::path& volume, const device_profiles::DeviceProfile& profile) {
  auto vivo = escritura::read_active(volume, TargetPair::Memory);
  if (!vivo) return {};
  auto memorias = memorias_desde_bloque(vivo->parsed.blocks, profile);
  if (!memorias) return {};
  return std::move(*memorias);
}

// Those of `memorias` whose entry declares no audio.
std::vector<std::uint16_t> sin_audio(const std::vector<modelo::MemoryPtr>& memorias,
                                     const device_profiles::DeviceProfile& profile) {
  std::vector<std::uint16_t> out;
  const auto pistas = validacion::secciones_de_pista(profile);
  for (const auto& m : memorias) {
    if (!m) continue;
    const bool declara = std::any_of(pistas.begin(), pistas.end(),
                                     [&](const auto& p) { return validacion::declara_audio(*m, *p.first); });
    if (!declara) out.push_back(m->number);
  }
  return out;
}

// Whether the scene's memory `numero` declares audio and each WAV it declares is in its track
// folder with exactly the declared frames. Stricter than the validation's check, which lets a
// longer file pass: a loop set aside is deleted on this answer, so a loop that an interrupted write
// left under an entry declaring another one must not count.
// The one rule by which a loop set aside may go: the close asks it of the database it put in
// place (the scene's), the settle step of the live one an earlier write put in place.
bool declares_found_audio(const std::vector<modelo::MemoryPtr>& memories, const device_profiles::DeviceProfile& profile,
                          const fs::path& volume, std::uint16_t numero) {
  auto it = std::find_if(memories.begin(), memories.end(),
                         [numero](const modelo::MemoryPtr& m) { return m && m->number == numero; });
  if (it == memories.end()) return false;
  bool declara = false;
  for (const auto& [seccion, pista] : validacion::secciones_de_pista(profile)) {
    if (!validacion::declara_audio(**it, *seccion)) continue;
    declara = true;
    const auto hallado = validacion::localizar_audio(volume, validacion::carpeta_de_audio(profile, numero, pista));
    const auto* uno = std::get_if<validacion::AudioEnCarpeta::Uno>(&hallado.v);
    if (!uno) return false;
    auto d = validacion::open_pedal_file({volume, uno->ruta});
    if (!d) return false;
    auto lector = audio::LectorDeDescriptor::de(d->get());
    if (!lector) return false;
    auto info = audio::medir(volume / uno->ruta, *lector);
    if (!info || info->frames != validacion::frames_declarados(**it, *seccion)) return false;
  }
  return declara;
}

// The earlier write's database declares what it put in place: what it set aside there, as its
// marker names it, goes now, before this write's marker takes the place of the one that told it.
// It goes before the plan, which compares the scene with the folders as this write finds them.
// It runs under that write's marker, which names each file it removes or puts back and stays
// true meanwhile; the marker this write puts in its place tells the memories it changed
// (RastroAnterior::settled), so no stop after it is told as a pedal left as it was.
void asentar_la_anterior(const fs::path& volume, escritura::Operacion& operacion,
                         const escritura::CarpetasDeMemoria& carpetas, const device_profiles::DeviceProfile& profile) {
  if (operacion.earlier.placed.empty()) return;
  // The live memory database, read once for every folder the settle looks at.
  const auto vivas = memorias_en_el_pedal(volume, profile);
  const escritura::LoopDeclarado declarado = [&](const fs::path& v, std::uint16_t numero) {
    return declares_found_audio(vivas, profile, v, numero);
  };
  escritura::remove_superseded_set_asides(volume, operacion.earlier, carpetas, sin_audio(vivas, profile), declarado);
}

// Writes each pair in turn into `resumen`; the first failure, with what was written before it.
Result<void, PedalWriteFailure> escribir_los_pares(const fs::path& volume,
                                                   const std::vector<const CandidatoDeEscritura*>& a_escribir,
                                                   escritura::Operacion& operacion, WriteSummary& resumen) {
  for (const CandidatoDeEscritura* c : a_escribir) {
    auto escrito = escritura::write_pair_of_operation(volume, c->pair, c->file, operacion);
    if (escrito) {
      resumen.written.push_back(std::move(*escrito));
      continue;
    }
    PedalWriteFailure f;
    if (!operacion.written.empty() || operacion.audio_on_volume) f.identity = releer(volume);
    if (resumen.written.empty()) {
      f.error = PedalWriteError::Write{std::move(escrito).error()};
    } else {
      f.error = PedalWriteError::Partial{std::move(resumen.written), c->pair, std::move(escrito).error()};
    }
    return err(std::move(f));
  }
  return {};
}

// The memories of the scene whose entry differs from the one `vivos` (the pedal's live memory
// database) holds for them, or that it has none for.
std::vector<std::uint16_t> entradas_cambiadas(const modelo::Scene& scene, const std::vector<rc0_format::Block>& vivos) {
  std::vector<std::uint16_t> out;
  for (const auto& m : scene.memories) {
    if (!m) continue;
    const rc0_format::Block nuevo = bloque_de_memoria(*m);
    const auto igual = std::find_if(vivos.begin(), vivos.end(),
                                    [&](const rc0_format::Block& b) { return b.id == nuevo.id; });
    if (igual == vivos.end() || !(*igual == nuevo)) out.push_back(m->number);
  }
  return out;
}

// What the write's close needs of the scene: the tracks it leaves silent, the one rule for a loop
// in place, the entries it changes, and the pairs found already as it has them (what an earlier
// interrupted write left there is settled).
void lo_que_la_escena_sabe(const fs::path& volume, const modelo::Scene& scene, const device_profiles::DeviceProfile& profile,
                           const std::vector<CandidatoDeEscritura>& candidatos, const Workspace::Pares& targets,
                           escritura::Operacion& operacion) {
  operacion.silent = pistas_sin_audio(scene, profile, operacion.earlier.audio);
  operacion.declared_audio_found = [&scene, &profile](const fs::path& v, std::uint16_t numero) {
    return declares_found_audio(scene.memories, profile, v, numero);
  };
  if (escritura::contains(operacion.plan, TargetPair::Memory)) {
    if (auto vivo = escritura::read_active(volume, TargetPair::Memory)) {
      operacion.changed_entries = entradas_cambiadas(scene, vivo->parsed.blocks);
    }
  }
  for (const auto& c : candidatos) {
    if (!c.escribir && quiere(targets, c.pair)) operacion.up_to_date.push_back(c.pair);
  }
}

// The pairs that the write whose marker is on the volume was writing (its plan). A write asked for
// while a marker is there writes them, even as the pedal already holds them: its notice asks for
// a write ("Write again to check"), and that write, redone and checked, is what closes the marker.
std::vector<TargetPair> pares_de_la_marca(const fs::path& volume) {
  auto vigente = escritura::marca_vigente(volume);
  if (!vigente.marca) return {};
  return escritura::plan_of(*vigente.marca);
}

}  // namespace

PedalConnection Workspace::connect_pedal(const fs::path& volume) const {
  auto rechazo = [&](escritura::RejectReason r) {
    PedalConnection c;
    c.volume = escritura::texto_de_ruta(volume);
    c.reject = std::move(r);
    c.unsaved_changes = dirty();
    return c;
  };
  if (auto grande = rc0_demasiado_grande(volume)) {
    return rechazo(ilegible(*grande, motivo(Motivo::Rc0Grande)));
  }
  try {
    return conectar(volume);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return rechazo(ilegible(volume, motivo(Motivo::SinMemoria)));
}

PedalConnection Workspace::conectar(const fs::path& volume) const {
  PedalConnection c;
  c.volume = escritura::texto_de_ruta(volume);
  auto contadores = escritura::check_pedal_volume(volume);
  std::optional<escritura::Contadores> ahora;
  if (contadores) ahora = *contadores;

  escritura::Ranura ranura = escritura::leer_ranura(volume);
  if (auto* presente = std::get_if<escritura::Ranura::Presente>(&ranura.v)) {
    c.interrupted_write = escritura::diagnosticar_en_el_volumen(volume, presente->marca, ahora, carpetas_de_memoria(profile_));
  } else if (std::holds_alternative<escritura::Ranura::Ilegible>(ranura.v)) {
    escritura::InterruptedWrite iw;
    iw.counters_now = ahora.value_or(escritura::Contadores{});
    iw.state = escritura::InterruptedWriteState::Unreadable;
    iw.started_at = "";
    c.interrupted_write = std::move(iw);
  }
  if (c.interrupted_write) c.interrupted_write->set_aside = escritura::set_aside_files(volume);

  c.accepted = contadores.ok();
  if (contadores) {
    c.counters = *contadores;
    c.identity = PedalIdentity{volume_id::volume_id(volume), *contadores};
  } else {
    c.reject = contadores.error();
  }
  c.unsaved_changes = dirty();
  return c;
}

Result<void, PedalWriteError> Workspace::comprobar_la_unidad(const fs::path& volume,
                                                             const Identidad& expected) const {
  if (!expected) return {};
  auto actual = PedalIdentity::read(volume);
  if (!actual) {
    return err(PedalWriteError(PedalWriteError::Write{WriteError(WriteError::Rejected{actual.error()})}));
  }
  if (auto cambio = escritura::cambio_de_unidad(*expected, *actual)) {
    return err(PedalWriteError(PedalWriteError::VolumeChanged{*cambio}));
  }
  return {};
}

Result<std::vector<CandidatoDeEscritura>, PedalWriteError> Workspace::candidatos_de_escritura(
    const fs::path& volume, const Pares& targets) const {
  if (!scene_) return err(PedalWriteError(PedalWriteError::NoScene{}));
  const auto marcados = pares_de_la_marca(volume);
  std::vector<CandidatoDeEscritura> candidatos;
  for (TargetPair par : paquete::kTodosLosPares) {
    auto vivo = escritura::read_active(volume, par);
    if (!vivo) return err(PedalWriteError(PedalWriteError::Write{std::move(vivo).error()}));
    std::vector<rc0_format::Block> bloques;
    if (par == TargetPair::Memory) {
      for (const auto& m : scene_->memories) bloques.push_back(bloque_de_memoria(*m));
    } else {
      bloques.push_back(bloque_de_sistema(scene_->system.sections));
    }
    const bool difiere = !rc0_format::same_blocks(vivo->parsed.blocks, bloques);
    rc0_format::Rc0File nuevo{vivo->parsed.name, vivo->parsed.revision, std::move(bloques),
                              vivo->parsed.write_counter};
    candidatos.push_back(CandidatoDeEscritura{par, std::move(nuevo),
                                              (difiere || escritura::contains(marcados, par)) && quiere(targets, par),
                                              difiere});
  }
  return candidatos;
}

std::vector<TrabajoDeAudio> Workspace::trabajos_de_audio(const Pares& targets) const {
  std::vector<TrabajoDeAudio> trabajos;
  if (!scene_ || !quiere(targets, TargetPair::Memory)) return trabajos;
  const bool de_paquete = origin_ && !origin_->es_pedal();
  validacion::ValidationReport problemas;
  if (de_paquete) problemas = validacion::validar_incrustado(scene_->audio, origin_->path());

  for (const auto& [numero, ref] : scene_->audio) {
    std::optional<fs::path> fuente;
    TrabajoDeAudio t;
    if (ref.origin == OrigenGuardado::Embedded) {
      if (ref.pending) fuente = *ref.pending;
      else if (problemas.issues.count(numero)) continue;
      else if (de_paquete) fuente = validacion::ruta_en_el_paquete(origin_->path(), ref.path);
      if (!fuente) continue;
    } else {
      if (!std::holds_alternative<modelo::AudioRefPresent>(ref.state.v)) continue;
      if (ref.pending) {
        fuente = *ref.pending;
      } else if (auto en_el_pedal = pedal_file_of(ref)) {
        fuente = en_el_pedal->path();
        t.source_in_pedal = std::move(en_el_pedal);
      } else {
        continue;
      }
    }
    t.folder = validacion::carpeta_de_audio(profile_, numero, 1);
    if (ref.file_name) {
      t.file_name = *ref.file_name;
    } else if (!ref.path.filename().empty()) {
      t.file_name = escritura::texto_de_ruta(ref.path.filename());
    } else {
      t.file_name = nombre_de_archivo(profile_, numero);
    }
    t.source = std::move(*fuente);
    t.memory = numero;
    trabajos.push_back(std::move(t));
  }
  return trabajos;
}

std::vector<std::uint16_t> Workspace::audio_que_no_se_puede_leer(
    const std::vector<TrabajoDeAudio>& jobs, const std::vector<TargetPair>& pairs) const {
  std::vector<std::uint16_t> out;
  if (!scene_ || !escritura::contains(pairs, TargetPair::Memory)) return out;
  for (const auto& [numero, ref] : scene_->audio) {
    const std::uint16_t n = numero;
    const bool con_trabajo =
        std::any_of(jobs.begin(), jobs.end(), [n](const TrabajoDeAudio& t) { return t.memory == n; });
    if (!con_trabajo) out.push_back(numero);
  }
  return out;
}

std::vector<std::uint16_t> Workspace::audio_que_falta_en_el_pedal(
    const std::vector<TrabajoDeAudio>& jobs, const std::vector<TargetPair>& pairs) const {
  std::vector<std::uint16_t> out;
  if (!scene_) return out;
  const auto ilegibles = audio_que_no_se_puede_leer(jobs, pairs);
  for (const auto& [numero, ref] : scene_->audio) {
    if (ref.origin != OrigenGuardado::Embedded) continue;
    const std::uint16_t n = numero;
    const bool con_trabajo =
        std::any_of(jobs.begin(), jobs.end(), [n](const TrabajoDeAudio& t) { return t.memory == n; });
    if (con_trabajo) continue;
    if (escritura::contains(ilegibles, numero)) continue;
    out.push_back(numero);
  }
  return out;
}

Result<PendingWrite, PedalWriteFailure> Workspace::pending_write(const fs::path& volume,
                                                                 const Pares& targets,
                                                                 const Identidad& expected) const {
  if (auto r = rc0_de_tamano_valido(volume); !r) return err(std::move(r).error());
  return sin_excepciones([&] { return pendiente(volume, targets, expected); },
                         [&](std::error_code ec) { return fallo_de_lectura(volume, ec); });
}

Result<PendingWrite, PedalWriteFailure> Workspace::pendiente(const fs::path& volume,
                                                             const Pares& targets,
                                                             const Identidad& expected) const {
  if (auto r = comprobar_la_unidad(volume, expected); !r) return err(fallo(std::move(r).error()));
  auto candidatos = candidatos_de_escritura(volume, targets);
  if (!candidatos) return err(fallo(std::move(candidatos).error()));
  auto trabajos = trabajos_de_audio(targets);
  auto listo = escritura::preparar_audio(volume, trabajos);
  if (!listo) return err(fallo(PedalWriteError::Write{std::move(listo).error()}));

  PendingWrite p;
  for (const auto& c : *candidatos) {
    if (c.escribir || (c.pair == TargetPair::Memory && listo->plan.files > 0)) p.pairs.push_back(c.pair);
  }
  p.audio_unreadable = audio_que_no_se_puede_leer(trabajos, p.pairs);
  p.audio_pending = audio_que_falta_en_el_pedal(trabajos, p.pairs);
  p.audio = listo->plan;
  return p;
}

Result<WriteSummary, PedalWriteFailure> Workspace::write_scene_to_pedal(const fs::path& volume,
                                                                        const Pares& targets,
                                                                        const Identidad& expected) {
  if (auto r = rc0_de_tamano_valido(volume); !r) return err(std::move(r).error());
  return sin_excepciones([&] { return escribir_en_el_pedal(volume, targets, expected); },
                         [&](std::error_code ec) { return fallo_de_lectura(volume, ec); });
}

Result<WriteSummary, PedalWriteFailure> Workspace::escribir_en_el_pedal(const fs::path& volume,
                                                                        const Pares& targets,
                                                                        const Identidad& expected) {
  if (auto r = comprobar_la_unidad(volume, expected); !r) return err(fallo(std::move(r).error()));
  const auto carpetas = carpetas_de_memoria(profile_);
  escritura::Operacion operacion = escritura::Operacion::nueva(volume, {}, carpetas, profile_.memory_count);
  asentar_la_anterior(volume, operacion, carpetas, profile_);
  auto candidatos = candidatos_de_escritura(volume, targets);
  if (!candidatos) return err(fallo(std::move(candidatos).error()));
  auto trabajos = trabajos_de_audio(targets);
  auto listo = escritura::preparar_audio(volume, trabajos);
  if (!listo) return err(fallo(PedalWriteError::Write{std::move(listo).error()}));

  if (listo->plan.files > 0) {
    for (auto& c : *candidatos) {
      if (c.pair == TargetPair::Memory) c.escribir = true;
    }
  }
  WriteSummary resumen;
  std::vector<const CandidatoDeEscritura*> a_escribir;
  std::vector<TargetPair> pares;
  for (const auto& c : *candidatos) {
    if (c.escribir) {
      a_escribir.push_back(&c);
      pares.push_back(c.pair);
    } else {
      resumen.unchanged.push_back(c.pair);
    }
  }
  resumen.audio_unreadable = audio_que_no_se_puede_leer(trabajos, pares);
  resumen.audio_pending = audio_que_falta_en_el_pedal(trabajos, pares);

  operacion.plan = pares;
  operacion = std::move(operacion).con_audio_listo(std::move(trabajos), std::move(*listo));
  lo_que_la_escena_sabe(volume, *scene_, profile_, *candidatos, targets, operacion);
  if (a_escribir.empty()) {
    // Nothing to write, but an earlier interrupted write may have left its marker and files.
    (void)escritura::cerrar_escritura(volume, operacion);
    resumen.identity = releer(volume);
    return resumen;
  }

  if (auto r = escribir_los_pares(volume, a_escribir, operacion, resumen); !r) return err(std::move(r).error());

  // The pedal now holds this scene: it is the new reference of unsaved changes, unless the scene
  // belongs to a package or another folder, or something of it could not be carried. A marker the
  // write leaves (naming a loop set aside that stays) asks for a write, but loses nothing of the
  // scene: only the databases count.
  const bool mismo_pedal = origin_ && origin_->es_pedal() && es_la_misma_ruta(origin_->path(), volume);
  if (!saved_as_package_ && mismo_pedal && resumen.audio_pending.empty()) {
    auto de_nuevo = candidatos_de_escritura(volume, std::nullopt);
    const bool al_dia = de_nuevo && std::none_of(de_nuevo->begin(), de_nuevo->end(),
                                                  [](const CandidatoDeEscritura& c) { return c.difiere; });
    if (al_dia) {
      Instantanea ref;
      ref.memories = scene_->memories;
      ref.system = scene_->system.sections;
      if (snapshot_) ref.songs = snapshot_->songs;
      snapshot_ = std::move(ref);
    }
  }
  resumen.identity = releer(volume);
  return resumen;
}

Result<std::uint64_t, PedalWriteFailure> Workspace::clear_leftovers(const fs::path& volume,
                                                                    const Identidad& expected) {
  if (auto r = rc0_de_tamano_valido(volume); !r) return err(std::move(r).error());
  return sin_excepciones([&] { return limpiar_restos(volume, expected); },
                         [&](std::error_code ec) { return fallo_de_lectura(volume, ec); });
}

Result<std::uint64_t, PedalWriteFailure> Workspace::limpiar_restos(const fs::path& volume,
                                                                   const Identidad& expected) {
  if (auto r = comprobar_la_unidad(volume, expected); !r) return err(fallo(std::move(r).error()));
  auto audio_entero = [this](const fs::path& v) {
    auto vivo = escritura::read_active(v, TargetPair::Memory);
    if (!vivo) return false;
    auto memorias = memorias_desde_bloque(vivo->parsed.blocks, profile_);
    return memorias && validacion::cross_validate(*memorias, profile_, v).issues.empty();
  };
  auto n = escritura::limpiar_restos_sin_cambio(volume, audio_entero, carpetas_de_memoria(profile_));
  if (!n) return err(fallo(PedalWriteError::Write{std::move(n).error()}));
  return *n;
}

}  // namespace vandrelico::frontera
