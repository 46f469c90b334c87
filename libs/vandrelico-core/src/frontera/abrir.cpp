/*
 * Opens a scene from either of two sources: a pedal folder or a saved package, told apart by the
 * manifest. Both routes read the memory and system RC0 files, compare their blocks with the device
 * profile, build the memories and system sections, attach an audio reference to each slot that has
 * one, and run validation. The finished scene, the parsed files, the report and the origin go to
 * instalar as the last step, so an error found earlier returns without reaching it.
 */
#include "vandrelico/frontera/abrir.hpp"

#include <sys/stat.h>

#include <chrono>
#include <system_error>

#include "archivos_privados.hpp"
#include "limites.hpp"
#include "texto.hpp"
#include "track_folders.hpp"
#include "vandrelico/escritura/archivos.hpp"
#include "vandrelico/escritura/errores.hpp"
#include "vandrelico/escritura/operacion.hpp"
#include "vandrelico/escritura/trace.hpp"
#include "vandrelico/paquete/manifiesto.hpp"
#include "vandrelico/paquete/nombres.hpp"
#include "vandrelico/validacion/validacion.hpp"

namespace vandrelico::frontera {

namespace fs = std::filesystem;
using device_profiles::DeviceProfile;
using device_profiles::FieldRole;
using device_profiles::SectionDef;
using device_profiles::SectionScope;
using modelo::RawSection;

namespace {

OpenError error_de_lectura(const fs::path& ruta, std::error_code ec) {
  return OpenError::Io{escritura::texto_de_ruta(ruta), ec};
}

// Order and repeats are kept, because the resulting lists are compared element by element against
// the names in a block.
std::vector<std::string> nombres_de(const std::vector<const SectionDef*>& secciones) {
  std::vector<std::string> out;
  for (const SectionDef* s : secciones) out.push_back(s->name);
  return out;
}

std::vector<std::string> nombres_de(const std::vector<rc0_format::Section>& secciones) {
  std::vector<std::string> out;
  for (const auto& s : secciones) out.push_back(s.name);
  return out;
}

// Copies instead of moving, since the parsed file is also handed whole to instalar next to the
// scene built from it.
std::vector<RawSection> copiar(const std::vector<rc0_format::Section>& secciones) {
  std::vector<RawSection> out;
  out.reserve(secciones.size());
  for (const auto& s : secciones) out.push_back(RawSection{s.name, s.fields});
  return out;
}

// The error code overload keeps a failed query from throwing; it reads as "no", here and in
// es_archivo.
bool es_carpeta(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool es_archivo(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

Result<ParDeArchivos, OpenError> leer_par(const fs::path& pedal_folder, paquete::TargetPair pair,
                                          std::string_view label) {
  // Which copy of the pair gets read is left to read_active. Its write-side errors are translated
  // here into the ones this layer reports, and the label only travels with the result.
  auto activo = escritura::read_active(pedal_folder, pair);
  if (!activo) {
    const escritura::WriteError& e = activo.error();
    if (const auto* io = e.como<escritura::WriteError::Io>()) return err(error_de_lectura(io->path, io->error));
    if (const auto* rc0 = e.como<escritura::WriteError::InvalidRc0>()) {
      return err(OpenError(OpenError::Rc0{rc0->file, rc0->error}));
    }
    // The live-copy reader fails only in the two ways above; anything else is still a read fault.
    return err(error_de_lectura(pedal_folder / escritura::kCarpetaDatos,
                                std::make_error_code(std::errc::io_error)));
  }
  return ParDeArchivos{std::move(activo->parsed), std::string(label)};
}

// Reads one RC0 file of a package by its exact name, with none of the pair handling that leer_par
// goes through.
Result<ParDeArchivos, OpenError> leer_suelto(const fs::path& folder, std::string_view name) {
  const fs::path ruta = folder / name;
  auto bytes = escritura::leer_archivo(ruta, kTopeRc0);
  if (!bytes) {
    // The limit is enforced by the read itself. Going over it arrives as file_too_large and is
    // replaced by the more specific reason for an oversized RC0; other errors pass through
    // unchanged.
    const bool grande = bytes.error() == std::errc::file_too_large;
    return err(error_de_lectura(ruta, grande ? motivo(Motivo::Rc0Grande) : bytes.error()));
  }
  auto rc0 = rc0_format::parse(std::span<const std::uint8_t>(*bytes));
  if (!rc0) return err(OpenError(OpenError::Rc0{std::string(name), rc0.error()}));
  return ParDeArchivos{std::move(*rc0), std::string(name)};
}

// Turns the "mem" blocks into memories, in file order, and skips blocks with other names. One
// block that does not fit the profile fails the whole load, so a partial list is never returned.
Result<std::vector<modelo::MemoryPtr>, OpenError> memorias_desde_bloque(
    const std::vector<rc0_format::Block>& blocks, const DeviceProfile& profile) {
  const std::vector<std::string> esperadas = nombres_de(profile.sections_of(SectionScope::Memory));
  const auto seccion_nombre = profile.section_with_role(FieldRole::NameChar);
  auto desajuste = [&](std::string detalle) {
    return err(OpenError(OpenError::ProfileMismatch{"MEMORY", profile.id, std::move(detalle)}));
  };

  std::vector<modelo::MemoryPtr> memorias;
  for (const auto& bloque : blocks) {
    if (bloque.name != "mem") continue;
    // Stays empty both when the block has no id and when its text is not a number, so the two
    // cases share one error.
    std::optional<std::uint64_t> id;
    if (bloque.id) id = validacion::leer_u64(*bloque.id);
    // The memory number is the id plus one and must fit in 16 bits: 65535 would wrap to 0.
    if (!id || *id >= 0xFFFF) return desajuste(std::string(errores::kBloqueSinId));
    const std::vector<std::string> encontradas = nombres_de(bloque.sections);
    // Names must match in number and order: the same sections in a different sequence are also a
    // mismatch.
    if (encontradas != esperadas) return desajuste(errores::detalle_secciones(encontradas, esperadas));

    modelo::Memory m;
    // Ids count from 0 and memories from 1: id 0 becomes memory 1, and the highest accepted id,
    // 65534, becomes 65535.
    m.number = static_cast<std::uint16_t>(*id + 1);
    m.sections = copiar(bloque.sections);
    // A profile without a section in the name role leaves the name empty. The name is taken from
    // the copied sections, so the copy has to come first.
    if (seccion_nombre) {
      m.name = texto::sin_espacios_finales(nombre_desde_perfil(*seccion_nombre->section, m.sections));
    }
    memorias.push_back(modelo::compartir(std::move(m)));
  }
  return memorias;
}

// The first "sys" block settles the result, whether it matches or not; later ones are not looked
// at. A file without one is a profile mismatch, not an empty system.
Result<std::vector<RawSection>, OpenError> sistema_desde_bloque(
    const std::vector<rc0_format::Block>& blocks, const DeviceProfile& profile) {
  for (const auto& bloque : blocks) {
    if (bloque.name != "sys") continue;
    const std::vector<std::string> esperadas =
        nombres_de(profile.sections_of(SectionScope::System));
    const std::vector<std::string> encontradas = nombres_de(bloque.sections);
    if (encontradas != esperadas) {
      return err(OpenError(OpenError::ProfileMismatch{
          "SYSTEM", profile.id, errores::detalle_secciones(encontradas, esperadas)}));
    }
    return copiar(bloque.sections);
  }
  return err(OpenError(
      OpenError::ProfileMismatch{"SYSTEM", profile.id, std::string(errores::kFaltaSys)}));
}

// `apartados`: the loops set aside that the live entries still declare (escritura::
// declared_set_asides), each taken as its memory's audio, under the name it was set aside from.
std::map<std::uint16_t, modelo::AudioRef> referencias_del_pedal(
    const std::vector<modelo::MemoryPtr>& memories, const DeviceProfile& profile,
    const fs::path& pedal_folder, const std::map<std::uint16_t, fs::path>& apartados) {
  std::map<std::uint16_t, modelo::AudioRef> mapa;
  const auto pistas = validacion::secciones_de_pista(profile);
  for (const auto& m : memories) {
    for (const auto& [seccion, numero] : pistas) {
      // A track section that declares no audio adds nothing to the map, so absence from it differs
      // from an entry marked missing.
      if (!validacion::declara_audio(*m, *seccion)) continue;
      const fs::path carpeta = validacion::carpeta_de_audio(profile, m->number, numero);
      // The search ends in one file, none, or several, and the state chosen below follows from
      // that.
      validacion::AudioEnCarpeta hallado = validacion::localizar_audio(pedal_folder, carpeta);
      modelo::AudioRef ref;
      // A loop set aside takes precedence over whatever the folder search found, but only if it
      // can still be seen on disk; otherwise the search result stands.
      if (auto apartado = apartados.find(m->number); apartado != apartados.end()) {
        struct stat st {};
        if (::lstat((pedal_folder / apartado->second).c_str(), &st) == 0) {
          // Recording it as a single file found lets the branch below treat it like ordinary
          // audio, with its own path and size.
          hallado.v = validacion::CarpetaUno{apartado->second, static_cast<std::uint64_t>(st.st_size)};
          ref.file_name = escritura::set_aside_wav_name(escritura::texto_de_ruta(apartado->second.filename()));
        }
      }
      if (const auto* uno = std::get_if<validacion::CarpetaUno>(&hallado.v)) {
        // The size comes from the file on disk, while the frame count comes from what the memory
        // declares, or 0 when it gives none.
        ref.state.v = modelo::AudioRefPresent{
            uno->bytes, validacion::frames_declarados(*m, *seccion).value_or(0)};
        ref.path = uno->ruta;
      } else {
        if (std::holds_alternative<validacion::CarpetaNinguno>(hallado.v)) {
          ref.state.v = modelo::AudioRefMissing{};
        } else {
          ref.state.v = modelo::AudioRefSeveral{};
        }
        // With no single file to point at, the path is the place where the profile expects this
        // track's audio.
        ref.path = profile.audio_path(m->number, numero);
      }
      ref.slot = m->number;
      ref.origin = modelo::OrigenGuardado::Device;
      mapa[m->number] = std::move(ref);
    }
  }
  return mapa;
}

// Gives a new scene its name from the last real component of the folder path. For
// "/media/PEDAL/./" the loop leaves in turn "/media/PEDAL/.", "/media/PEDAL/" and "/media/PEDAL",
// and the name is "PEDAL".
std::string nombre_de_la_ruta(const fs::path& path) {
  // Trailing separators and "." segments do not name anything; ".." has no name of its own.
  std::string s = path.native();
  for (;;) {
    if (s.size() > 1 && s.back() == '/') {
      s.pop_back();
    } else if (s.size() >= 2 && s.compare(s.size() - 2, 2, "/.") == 0) {
      // Only the dot is dropped; the slash is left for the next pass. That way "/." shrinks to "/"
      // and not to an empty string.
      s.resize(s.size() - 1);
    } else {
      break;
    }
  }
  const std::string ultimo = fs::path(s).filename().native();
  // Paths with nothing usable at the end, such as "/", "." or "..", get a fixed name.
  if (ultimo.empty() || ultimo == "." || ultimo == ".." || s == "/") return "Escena";
  return escritura::texto_de_ruta(fs::path(ultimo));
}

std::string marca_temporal_actual() {
  const auto desde = std::chrono::system_clock::now().time_since_epoch();
  const auto segundos = std::chrono::duration_cast<std::chrono::seconds>(desde).count();
  // A clock set before the epoch gives a negative count, which is written as "unix:0".
  return "unix:" + std::to_string(segundos < 0 ? 0 : segundos);
}

// ---------------------------------------------------------------- Workspace

Result<SceneSummary, OpenError> Workspace::open_scene(const fs::path& folder) {
  // An exception reported as an error code is tied to the folder as a whole, because the file
  // involved is no longer known at this point.
  return sin_excepciones([&] { return abrir_escena(folder); },
                         [&](std::error_code ec) { return error_de_lectura(folder, ec); });
}

Result<SceneSummary, OpenError> Workspace::abrir_escena(const fs::path& folder) {
  // The manifest is looked for first, so a folder that has one is opened as a package even if it
  // also contains ROLAND/DATA.
  if (es_archivo(folder / paquete::kManifiesto)) return abrir_paquete(folder);

  const fs::path datos = folder / "ROLAND" / "DATA";
  if (!es_carpeta(datos)) return err(OpenError(OpenError::NotAPedalFolder{}));
  // Every listed file must exist, although only the memory and system pairs are read afterwards.
  // One missing file is enough to say this is not a pedal folder.
  for (std::string_view nombre : escritura::kArchivosRc0) {
    if (!es_archivo(datos / nombre)) return err(OpenError(OpenError::NotAPedalFolder{}));
  }
  // Sizes are checked up front because leer_par passes no limit to its reader, unlike leer_suelto.
  if (auto grande = rc0_demasiado_grande(folder)) {
    return err(error_de_lectura(*grande, motivo(Motivo::Rc0Grande)));
  }

  auto memoria = leer_par(folder, paquete::TargetPair::Memory, "MEMORY.RC0");
  if (!memoria) return err(std::move(memoria).error());
  auto sistema = leer_par(folder, paquete::TargetPair::System, "SYSTEM.RC0");
  if (!sistema) return err(std::move(sistema).error());
  auto memorias = memorias_desde_bloque(memoria->file.blocks, profile_);
  if (!memorias) return err(std::move(memorias).error());
  auto secciones = sistema_desde_bloque(sistema->file.blocks, profile_);
  if (!secciones) return err(std::move(secciones).error());

  // Validation and the audio references both read the memories, so they have to run before these
  // are moved into the scene.
  validacion::ValidationReport informe = validacion::cross_validate(*memorias, profile_, folder);
  const auto apartados = escritura::declared_set_asides(folder, carpetas_de_memoria(profile_));
  // These memories do have their loop, only under its set-aside name, so what validation noted
  // against them is withdrawn. Erasing a number with no issue does nothing.
  for (const auto& a : apartados) informe.issues.erase(a.first);
  auto audio = referencias_del_pedal(*memorias, profile_, folder, apartados);

  modelo::Scene escena;
  escena.name = nombre_de_la_ruta(folder);
  escena.captured_at = marca_temporal_actual();
  escena.device_profile = profile_.id;
  escena.system.sections = std::move(*secciones);
  escena.memories = std::move(*memorias);
  escena.audio = std::move(audio);
  // Copied, not moved, because the report itself still goes to instalar with its orphans in it.
  escena.orphans = informe.orphans;
  return instalar(std::move(escena), std::move(*memoria), std::move(*sistema), std::move(informe),
                  OrigenEscena{OrigenPedal{folder}});
}

// The manifest is read and checked in full before either RC0 file is opened. Schema and device
// come first, so a package meant for something else is refused for that reason and not for a later
// side effect.
Result<SceneSummary, OpenError> Workspace::abrir_paquete(const fs::path& folder) {
  const fs::path ruta_manifiesto = folder / paquete::kManifiesto;
  auto bytes = escritura::leer_archivo(ruta_manifiesto, kTopeManifiesto);
  // An oversized manifest is reported as a manifest problem with its limit, not as a read error.
  if (!bytes && bytes.error() == std::errc::file_too_large) {
    return err(OpenError(OpenError::Manifest{std::string(paquete::kManifiesto) + " ocupa más de " +
                                             std::to_string(kTopeManifiesto) +
                                             " bytes, más de lo que puede ocupar un manifiesto"}));
  }
  if (!bytes) return err(error_de_lectura(ruta_manifiesto, bytes.error()));
  auto manifiesto = paquete::leer_manifiesto(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!manifiesto) return err(OpenError(OpenError::Manifest{manifiesto.error().mensaje}));
  const paquete::Manifiesto& mf = *manifiesto;

  // Only versions above the supported maximum are refused; equal or lower ones go on.
  if (mf.schema_version > errores::kEsquemaMaximo) {
    return err(OpenError(OpenError::NewerSchema{mf.schema_version, errores::kEsquemaMaximo}));
  }
  if (mf.device_profile != profile_.id) {
    return err(OpenError(OpenError::OtherDevice{mf.device_profile, profile_.id}));
  }
  // The manifest is outside input: every audio path is checked before it is joined to anything.
  std::vector<fs::path> rutas;
  for (const auto& entrada : mf.audio) {
    auto ruta = paquete::ruta_relativa_segura(entrada.path);
    // Slots run from 1 to the profile's memory count, both included, so 0 is refused. A single bad
    // entry rejects the package.
    if (!ruta || entrada.slot < 1 || entrada.slot > profile_.memory_count) {
      return err(OpenError(OpenError::ManifestAudio{entrada.slot, entrada.path}));
    }
    // One path is added per entry, in manifest order, so that rutas[i] belongs to mf.audio[i] in
    // the later loop.
    rutas.push_back(std::move(*ruta));
  }

  const fs::path datos = folder / paquete::kCarpetaDatos;
  auto memoria = leer_suelto(datos, paquete::archivo_en_paquete(paquete::TargetPair::Memory));
  if (!memoria) return err(std::move(memoria).error());
  auto sistema = leer_suelto(datos, paquete::archivo_en_paquete(paquete::TargetPair::System));
  if (!sistema) return err(std::move(sistema).error());
  auto memorias = memorias_desde_bloque(memoria->file.blocks, profile_);
  if (!memorias) return err(std::move(memorias).error());
  auto secciones = sistema_desde_bloque(sistema->file.blocks, profile_);
  if (!secciones) return err(std::move(secciones).error());

  // The cleaned relative path is kept: it names the same file as the text it came from.
  std::map<std::uint16_t, modelo::AudioRef> audio;
  for (std::size_t i = 0; i < mf.audio.size(); ++i) {
    const auto& entrada = mf.audio[i];
    modelo::AudioRef ref;
    // The pedal's file was missing (or not one file) when the package was saved: it is recorded
    // where the pedal keeps it, with no bytes.
    if (entrada.origin == modelo::OrigenGuardado::Device && entrada.size_bytes == 0) {
      ref.state.v = modelo::AudioRefMissing{};
    } else {
      // Zero bytes alone do not mean missing: an entry of any other origin stays present with the
      // size the manifest gives.
      ref.state.v = modelo::AudioRefPresent{entrada.size_bytes, entrada.declared_frames};
    }
    ref.path = rutas[i];
    ref.file_name = entrada.file_name;
    ref.slot = entrada.slot;
    ref.origin = entrada.origin;
    // The map is keyed by slot, so if two entries name the same slot the later one replaces the
    // earlier.
    audio[entrada.slot] = std::move(ref);
  }

  // The first call creates the report and the next two add to it. The last one also needs the
  // memories, which are moved out further down.
  validacion::ValidationReport informe = validacion::validar_incrustado(audio, folder);
  validacion::add_pedal_issues(audio, folder, profile_, informe);
  validacion::marcar_declarados_sin_entrada(*memorias, audio, profile_, informe);

  modelo::Scene escena;
  // Name, capture time, firmware and device id come from the manifest, so a reopened package keeps
  // them. The pedal route instead takes the name from the folder and the time from the clock.
  escena.name = mf.name;
  escena.captured_at = mf.captured_at;
  escena.device_profile = mf.device_profile;
  escena.firmware = mf.firmware;
  escena.device_id = mf.device_id;
  escena.system.sections = std::move(*secciones);
  escena.memories = std::move(*memorias);
  escena.audio = std::move(audio);
  escena.songs = paquete::canciones_de_escena(mf.songs);
  return instalar(std::move(escena), std::move(*memoria), std::move(*sistema), std::move(informe),
                  OrigenEscena{OrigenPaquete{folder}});
}

}  // namespace vandrelico::frontera
