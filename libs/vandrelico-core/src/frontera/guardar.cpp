// Saving the scene as a package: databases, manifest and a copy of every reachable audio file,
// each through a temporary file that is synced (and, for audio, re-read) before it is renamed.
#include "vandrelico/frontera/guardar.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "vandrelico/escritura/archivos.hpp"
#include "vandrelico/escritura/audio.hpp"
#include "vandrelico/escritura/errores.hpp"
#include "vandrelico/frontera/importar.hpp"
#include "vandrelico/frontera/workspace.hpp"
#include "vandrelico/paquete/manifiesto.hpp"
#include "vandrelico/paquete/nombres.hpp"
#include "volume_id/volume_id.hpp"

namespace vandrelico::frontera {

namespace fs = std::filesystem;
using escritura::texto_de_ruta;
using modelo::AudioRef;
using modelo::OrigenGuardado;

namespace {

SaveError error_io(const fs::path& ruta, std::error_code ec) {
  return SaveError(SaveError::Io{texto_de_ruta(ruta), ec});
}

// The names of a path, without empty elements (repeated or trailing separators) and without "."
// after the first.
std::vector<fs::path> componentes(const fs::path& p) {
  std::vector<fs::path> out;
  for (const auto& c : p) {
    if (c.empty()) continue;
    if (c == "." && !out.empty()) continue;
    out.push_back(c);
  }
  return out;
}

bool es_archivo(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The free space of the first existing folder from `package` upward; none when unknown.
std::optional<std::uint64_t> espacio_libre(const fs::path& package) {
  fs::path p = package;
  for (;;) {
    struct stat st;
    if (::stat(p.c_str(), &st) == 0) return volume_id::free_space(p);
    if (!p.has_parent_path() || p.parent_path() == p) return std::nullopt;
    p = p.parent_path();
  }
}

std::optional<std::string> ultimo_componente(const fs::path& p) {
  auto c = componentes(p);
  if (c.empty()) return std::nullopt;
  return texto_de_ruta(c.back());
}

rc0_format::Section seccion(const modelo::RawSection& s) {
  return rc0_format::Section{s.name, s.fields};
}

// The memory's declared frame count: the first track section that gives one.
std::uint64_t frames_de(const modelo::Scene& scene, const device_profiles::DeviceProfile& profile,
                        std::uint16_t number) {
  for (const auto& m : scene.memories) {
    if (!m || m->number != number) continue;
    for (const auto* pista : profile.track_sections()) {
      if (auto f = validacion::frames_declarados(*m, *pista)) return *f;
    }
    return 0;
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- shared pieces

bool mismos_componentes(const fs::path& a, const fs::path& b) {
  return componentes(a) == componentes(b);
}

bool es_la_misma_ruta(const fs::path& a, const fs::path& b) {
  std::error_code ea, eb;
  const fs::path ca = fs::canonical(a, ea);
  const fs::path cb = fs::canonical(b, eb);
  if (!ea && !eb) return mismos_componentes(ca, cb);
  return mismos_componentes(a, b);
}

std::string ruta_como_texto(const fs::path& path) {
  std::string out;
  bool primero = true;
  for (const auto& c : componentes(path)) {
    if (c == "/") {
      out = "/";
      primero = true;
      continue;
    }
    if (!primero) out += "/";
    out += texto_de_ruta(c);
    primero = false;
  }
  return out;
}

rc0_format::Block bloque_de_memoria(const modelo::Memory& memory) {
  rc0_format::Block b;
  b.name = "mem";
  b.id = std::to_string(static_cast<int>(memory.number) - 1);
  for (const auto& s : memory.sections) b.sections.push_back(seccion(s));
  return b;
}

rc0_format::Block bloque_de_sistema(const std::vector<modelo::RawSection>& sections) {
  rc0_format::Block b;
  b.name = "sys";
  for (const auto& s : sections) b.sections.push_back(seccion(s));
  return b;
}

bool no_hay_que_escribir(const CopiaDeAudio& copy) {
  if (escritura::es_el_mismo_archivo(copy.source, copy.dest)) return true;
  if (!es_archivo(copy.dest)) return false;
  auto iguales = escritura::son_identicos(copy.source, copy.dest);
  return iguales && *iguales;
}

Result<void, SaveError> escribir(const fs::path& folder, std::string_view name,
                                 std::span<const std::uint8_t> bytes) {
  const fs::path destino = folder / name;
  const fs::path temporal = folder / ("." + std::string(name) + ".tmp");
  auto fallar = [&](std::error_code ec) -> Result<void, SaveError> {
    (void)::unlink(temporal.c_str());
    return err(error_io(destino, ec));
  };
  {
    auto archivo = crear_sin_enlaces(temporal, 0666);
    if (!archivo) return fallar(archivo.error());
    if (auto ec = escritura::escribir_todo(*archivo, temporal, bytes)) return fallar(ec);
    if (auto ec = escritura::sincronizar(*archivo, temporal)) return fallar(ec);
  }
  if (auto ec = escritura::renombrar(temporal, destino)) return fallar(ec);
  return {};
}

Result<void, SaveError> retirar_otros_wav(const fs::path& written, const std::vector<fs::path>& keep) {
  const fs::path carpeta = written.parent_path();
  if (carpeta.empty()) return {};
  std::error_code ec;
  fs::directory_iterator it(carpeta, ec);
  if (ec) return err(error_io(carpeta, ec));
  std::vector<fs::path> entradas;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entradas.push_back(it->path());
  }
  for (const fs::path& e : entradas) {
    if (mismos_componentes(e, written)) continue;
    if (std::any_of(keep.begin(), keep.end(), [&](const fs::path& k) { return mismos_componentes(e, k); })) {
      continue;
    }
    std::string ext = e.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext != ".wav" || !es_archivo(e)) continue;
    struct stat st;
    const bool enlace = ::lstat(e.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    // A link is removed itself: renaming it over the written file would replace the audio with
    // a link to its own name.
    std::error_code fallo;
    if (!enlace && escritura::es_el_mismo_archivo(e, written)) {
      fallo = escritura::renombrar(e, written);
    } else {
      fallo = escritura::borrar(e);
    }
    if (fallo) return err(error_io(e, fallo));
  }
  return {};
}

Result<void, SaveError> limpiar_huerfanas(const fs::path& audio_folder, const std::vector<fs::path>& keep) {
  struct stat st;
  // A linked "audio" folder lies outside the package: nothing in it is the package's to remove.
  if (::lstat(audio_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  std::error_code ec;
  fs::directory_iterator it(audio_folder, ec);
  if (ec) return err(error_io(audio_folder, ec));
  std::vector<fs::path> entradas;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entradas.push_back(it->path());
  }
  for (const fs::path& e : entradas) {
    std::error_code ec2;
    if (!fs::is_directory(e, ec2)) continue;
    if (std::any_of(keep.begin(), keep.end(), [&](const fs::path& k) { return mismos_componentes(e, k); })) {
      continue;
    }
    struct stat le;
    if (::lstat(e.c_str(), &le) == 0 && S_ISLNK(le.st_mode)) {
      if (auto fallo = escritura::borrar(e)) return err(error_io(e, fallo));
      continue;
    }
    fs::remove_all(e, ec2);
    if (ec2) return err(error_io(e, ec2));
  }
  return {};
}

// ---------------------------------------------------------------- Workspace

Result<std::vector<CopiaDeAudio>, SaveError> Workspace::audio_a_copiar(const fs::path& package) const {
  if (!scene_) return err(SaveError(SaveError::NoScene{}));
  std::map<std::uint16_t, MemoryRow> filas;
  for (auto& f : list_memories()) filas.emplace(f.index, std::move(f));

  std::vector<CopiaDeAudio> copias;
  for (const auto& [numero, ref] : scene_->audio) {
    std::optional<fs::path> fuente;
    if (ref.origin == OrigenGuardado::Embedded) {
      if (ref.pending) {
        fuente = *ref.pending;
      } else if (origin_ && !origin_->es_pedal()) {
        fuente = origin_->path() / ref.path;
      } else {
        return err(SaveError(SaveError::AudioGone{numero}));
      }
    } else {
      if (!std::holds_alternative<modelo::AudioRefPresent>(ref.state.v)) continue;
      if (ref.pending) {
        fuente = *ref.pending;
      } else if (origin_ && origin_->es_pedal()) {
        fuente = origin_->path() / ref.path;
      } else {
        continue;
      }
    }
    std::string carpeta;
    if (auto c = ultimo_componente(ref.path.parent_path())) carpeta = *c;
    if (carpeta.empty()) carpeta = nombre_de_carpeta(profile_, numero);
    std::optional<MemoryRow> fila;
    if (auto it = filas.find(numero); it != filas.end()) fila = it->second;
    const std::string nombre = nombre_de_exportacion(nombre_de_archivo(profile_, numero), fila);
    const fs::path rel = fs::path(paquete::kCarpetaAudio) / carpeta / nombre;
    copias.push_back(CopiaDeAudio{std::move(*fuente), rel, package / rel, numero});
  }
  return copias;
}

Result<Apartados, SaveError> Workspace::apartar_lo_que_el_historial_necesita(
    const fs::path& package, const std::vector<CopiaDeAudio>& copies) {
  // The embedded files that the scene and its undo and redo steps read from the package, with the
  // memory that first names each one.
  std::vector<std::pair<fs::path, std::uint16_t>> necesarios;
  auto reunir = [&](modelo::Scene& s) {
    for (const auto& [numero, ref] : s.audio) {
      if (ref.origin != OrigenGuardado::Embedded || ref.pending) continue;
      const fs::path& ruta = ref.path;
      const bool ya = std::any_of(necesarios.begin(), necesarios.end(),
                                  [&](const auto& n) { return mismos_componentes(n.first, ruta); });
      if (!ya) necesarios.emplace_back(ruta, numero);
    }
  };
  reunir(*scene_);
  history_.para_cada_escena(reunir);

  Apartados apartados;
  auto apartado = [&](const fs::path& p) {
    return std::any_of(apartados.begin(), apartados.end(),
                       [&](const auto& a) { return mismos_componentes(a.first, p); });
  };
  auto apartar = [&](const fs::path& necesario, std::uint16_t numero) -> Result<void, SaveError> {
    const fs::path temporal = ruta_temporal(numero);
    if (auto ec = preparar_carpeta_privada(temporal.parent_path())) {
      return err(error_io(temporal.parent_path(), ec));
    }
    auto copia = copiar_sin_enlaces(package / necesario, temporal, 0600, false);
    if (!copia) return err(error_io(temporal, copia.error().error));
    apartados.emplace_back(necesario, temporal);
    return {};
  };

  // Files in a copy's folder are replaced or removed by this save: keep what differs from the copy.
  for (const auto& c : copies) {
    for (const auto& [necesario, numero] : necesarios) {
      if (!mismos_componentes(necesario.parent_path(), c.rel.parent_path())) continue;
      if (apartado(necesario)) continue;
      const fs::path archivo = package / necesario;
      if (!es_archivo(archivo) || escritura::es_el_mismo_archivo(archivo, c.source)) continue;
      auto iguales = escritura::son_identicos(archivo, c.source);
      if (iguales && *iguales) continue;
      if (auto r = apartar(necesario, c.index); !r) return err(std::move(r).error());
    }
  }
  // Files in a sub-folder of "audio" that no copy uses go with that folder in the clean-up.
  for (const auto& [necesario, numero] : necesarios) {
    const auto partes = componentes(necesario);
    if (partes.size() < 3 || partes[0] != paquete::kCarpetaAudio) continue;
    const fs::path carpeta = partes[0] / partes[1];
    const bool se_queda = std::any_of(copies.begin(), copies.end(), [&](const CopiaDeAudio& c) {
      return mismos_componentes(c.rel.parent_path(), carpeta);
    });
    if (se_queda || apartado(necesario) || !es_archivo(package / necesario)) continue;
    if (auto r = apartar(necesario, numero); !r) return err(std::move(r).error());
  }
  return apartados;
}

Result<std::vector<paquete::AudioGuardado>, SaveError> Workspace::escribir_audio(
    const std::vector<CopiaDeAudio>& copies, const std::vector<bool>& no_write,
    const Progreso& progress) const {
  if (!scene_) return err(SaveError(SaveError::NoScene{}));
  const auto total = static_cast<std::uint32_t>(std::count(no_write.begin(), no_write.end(), false));
  std::uint32_t hechos = 0;
  if (progress) progress(0, total);

  std::vector<paquete::AudioGuardado> guardados;
  for (const auto& [numero, ref] : scene_->audio) {
    const std::uint64_t declarados = frames_de(*scene_, profile_, numero);
    std::optional<std::string> nombre = ref.file_name ? ref.file_name : ultimo_componente(ref.path);

    std::size_t i = 0;
    while (i < copies.size() && copies[i].index != numero) ++i;
    if (i == copies.size()) {
      const auto* presente = std::get_if<modelo::AudioRefPresent>(&ref.state.v);
      guardados.push_back(paquete::AudioGuardado{numero, ref.origin, ruta_como_texto(ref.path),
                                                 presente ? presente->size_bytes : 0, nombre,
                                                 declarados});
      continue;
    }
    const CopiaDeAudio& c = copies[i];
    std::error_code ec;
    fs::create_directories(c.dest.parent_path(), ec);
    if (ec) return err(error_io(c.dest.parent_path(), ec));

    std::uint64_t tam = 0;
    const bool sin_escribir = i < no_write.size() && no_write[i];
    if (sin_escribir || escritura::es_el_mismo_archivo(c.source, c.dest)) {
      tam = fs::file_size(c.dest, ec);
      if (ec) return err(error_io(c.dest, ec));
      if (!sin_escribir) {
        ++hechos;
        if (progress) progress(hechos, total);
      }
    } else {
      const fs::path temporal = c.dest.parent_path() / ("." + c.dest.filename().string() + ".tmp");
      auto fallar = [&](SaveError e) -> Result<std::vector<paquete::AudioGuardado>, SaveError> {
        (void)::unlink(temporal.c_str());
        return err(std::move(e));
      };
      // The next copy's source is read from the device while this one is synced and checked.
      if (i + 1 < copies.size() && !(i + 1 < no_write.size() && no_write[i + 1])) {
        anticipar_lectura(copies[i + 1].source);
      }
      auto copia = copiar_sin_enlaces(c.source, temporal, 0666, true);
      if (!copia) {
        const auto& f = copia.error();
        return fallar(error_io(f.al_abrir_el_origen ? c.source : temporal, f.error));
      }
      auto iguales = escritura::son_identicos(c.source, temporal);
      if (!iguales) return fallar(error_io(temporal, iguales.error()));
      if (!*iguales) return fallar(SaveError(SaveError::AudioMismatch{numero}));
      if (auto e = escritura::renombrar(temporal, c.dest)) return fallar(error_io(c.dest, e));
      tam = *copia;
      ++hechos;
      if (progress) progress(hechos, total);
    }
    guardados.push_back(paquete::AudioGuardado{numero, OrigenGuardado::Embedded,
                                               ruta_como_texto(c.rel), tam, nombre, declarados});
  }
  return guardados;
}

void Workspace::repuntar_tras_guardar_en_el_origen(const fs::path& package,
                                                   const std::vector<CopiaDeAudio>& copies,
                                                   const Apartados& set_aside) {
  if (!scene_ || !origin_ || origin_->es_pedal() || !es_la_misma_ruta(origin_->path(), package)) {
    return;
  }
  auto nombrar = [](AudioRef& ref) {
    if (!ref.file_name) ref.file_name = ultimo_componente(ref.path);
  };
  auto repuntar = [&](modelo::MapaDeAudio& audio) {
    // A reference whose file was set aside reads it from the copy from now on.
    for (auto& [numero, ref] : audio) {
      if (ref.origin != OrigenGuardado::Embedded || ref.pending) continue;
      for (const auto& [rel, temporal] : set_aside) {
        if (!mismos_componentes(ref.path, rel)) continue;
        nombrar(ref);
        ref.pending = temporal;
        break;
      }
    }
    // A reference whose file now lies under the copy's name follows it.
    for (const auto& c : copies) {
      auto it = audio.find(c.index);
      if (it == audio.end()) continue;
      AudioRef& ref = it->second;
      if (ref.origin != OrigenGuardado::Embedded || ref.pending) continue;
      if (!mismos_componentes(ref.path.parent_path(), c.rel.parent_path())) continue;
      if (mismos_componentes(ref.path, c.rel)) continue;
      nombrar(ref);
      ref.path = c.rel;
    }
  };
  // Snapshots that shared an audio map before share the re-pointed one after.
  modelo::UnaVezPorValor<modelo::MapaDeAudio> una_vez;
  auto aplicar = [&](modelo::Scene& s) { una_vez.aplicar(s.audio, repuntar); };
  aplicar(*scene_);
  history_.para_cada_escena(aplicar);
}

Result<fs::path, SaveError> Workspace::save_scene_con_progreso(const fs::path& target,
                                                               const Progreso& progress) {
  if (!scene_ || !memory_pair_ || !system_pair_) return err(SaveError(SaveError::NoScene{}));
  Instantanea nueva = Instantanea::de(*scene_);
  const fs::path package = paquete::destino(target, scene_->name);

  auto copias = audio_a_copiar(package);
  if (!copias) return err(std::move(copias).error());
  std::vector<bool> sin_escribir;
  for (const auto& c : *copias) sin_escribir.push_back(no_hay_que_escribir(c));

  std::uint64_t necesarios = 0;
  for (std::size_t i = 0; i < copias->size(); ++i) {
    if (sin_escribir[i]) continue;
    const CopiaDeAudio& c = (*copias)[i];
    auto fuente = escritura::abrir_para_leer(c.source);
    struct stat st;
    if (!fuente || ::fstat(fuente->get(), &st) != 0) return err(SaveError(SaveError::AudioGone{c.index}));
    necesarios += static_cast<std::uint64_t>(st.st_size);
  }
  if (auto libre = espacio_libre(package); libre && *libre < necesarios) {
    return err(SaveError(SaveError::NoSpace{necesarios, *libre}));
  }

  const fs::path datos = package / paquete::kCarpetaDatos;
  std::error_code ec;
  fs::create_directories(datos, ec);
  if (ec) return err(error_io(datos, ec));

  Apartados apartados;
  if (origin_ && !origin_->es_pedal() && es_la_misma_ruta(origin_->path(), package)) {
    auto r = apartar_lo_que_el_historial_necesita(package, *copias);
    if (!r) return err(std::move(r).error());
    apartados = std::move(*r);
  }

  auto audio = escribir_audio(*copias, sin_escribir, progress);
  if (!audio) return err(std::move(audio).error());

  rc0_format::Rc0File memoria = memory_pair_->file;
  memoria.blocks.clear();
  for (const auto& m : scene_->memories) memoria.blocks.push_back(bloque_de_memoria(*m));
  if (auto r = escribir(datos, memory_pair_->label, rc0_format::serialize(memoria)); !r) {
    return err(std::move(r).error());
  }
  rc0_format::Rc0File sistema = system_pair_->file;
  sistema.blocks = {bloque_de_sistema(scene_->system.sections)};
  if (auto r = escribir(datos, system_pair_->label, rc0_format::serialize(sistema)); !r) {
    return err(std::move(r).error());
  }

  paquete::Manifiesto mf;
  mf.schema_version = 2;
  mf.name = scene_->name;
  mf.captured_at = scene_->captured_at;
  mf.device_profile = scene_->device_profile;
  mf.firmware = scene_->firmware;
  mf.device_id = scene_->device_id;
  mf.trigger = std::nullopt;
  mf.songs = paquete::canciones_guardadas(scene_->songs);
  mf.audio = std::move(*audio);
  const std::string texto = paquete::escribir_manifiesto(mf);
  if (auto r = escribir(package, paquete::kManifiesto,
                        std::span(reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()));
      !r) {
    return err(std::move(r).error());
  }

  // Clean-up failures leave stray files, never a broken package: they are ignored.
  std::vector<fs::path> destinos, carpetas;
  for (const auto& c : *copias) destinos.push_back(c.dest);
  for (const auto& c : *copias) {
    // Another copy's file in the same folder is never a stray.
    (void)retirar_otros_wav(c.dest, destinos);
    carpetas.push_back(c.dest.parent_path());
  }
  (void)limpiar_huerfanas(package / paquete::kCarpetaAudio, carpetas);

  repuntar_tras_guardar_en_el_origen(package, *copias, apartados);
  snapshot_ = std::move(nueva);
  saved_as_package_ = true;
  return package;
}

Result<AudioSavePlan, SaveError> Workspace::plan_audio_save(const fs::path& target) const {
  if (!scene_) return err(SaveError(SaveError::NoScene{}));
  const fs::path package = paquete::destino(target, scene_->name);
  auto copias = audio_a_copiar(package);
  if (!copias) return err(std::move(copias).error());
  AudioSavePlan plan;
  for (const auto& c : *copias) {
    if (no_hay_que_escribir(c)) continue;
    std::error_code ec;
    const auto tam = fs::file_size(c.source, ec);
    if (ec) return err(error_io(c.source, ec));
    plan.files += 1;
    plan.total_bytes += tam;
  }
  plan.free_bytes = espacio_libre(package);
  return plan;
}

Result<Workspace, OpenError> Workspace::con_el_pedal_tal_como_esta(device_profiles::DeviceProfile profile,
                                                                   const fs::path& volume,
                                                                   std::string_view name) {
  Workspace w(std::move(profile));
  auto abierto = w.open_scene(volume);
  if (!abierto) return err(std::move(abierto).error());
  w.scene_->name = std::string(name);
  return w;
}

}  // namespace vandrelico::frontera
