// Saving the scene as a package: databases, manifest and a copy of every reachable audio file,
// each through a temporary file that is synced (and, for audio, re-read) before it is renamed.
#include "vandrelico/frontera/guardar.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "archivos_privados.hpp"
#include "limites.hpp"

#include "vandrelico/escritura/archivos.hpp"
#include "vandrelico/escritura/audio.hpp"
#include "vandrelico/escritura/errores.hpp"
#include "vandrelico/escritura/tanda.hpp"
#include "vandrelico/escritura/temporal.hpp"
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

SaveError error_io(const FalloDeRuta& f) { return error_io(f.path, f.error); }

// A written file as its volume knows it, whatever name it is listed under.
struct ArchivoEnDisco {
  dev_t dev = 0;
  ino_t ino = 0;
};

std::optional<ArchivoEnDisco> en_disco(const fs::path& p) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return ArchivoEnDisco{st.st_dev, st.st_ino};
}

bool extension_wav(const std::string& nombre) {
  const auto punto = nombre.rfind('.');
  if (punto == std::string::npos || punto == 0) return false;
  std::string ext = nombre.substr(punto + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == "wav";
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

// Component-by-component equality (repeated and trailing separators do not count).
bool mismos_componentes(const fs::path& a, const fs::path& b) {
  return componentes(a) == componentes(b);
}

bool en_la_lista(const fs::path& p, const std::vector<fs::path>& lista) {
  return std::any_of(lista.begin(), lista.end(),
                     [&](const fs::path& q) { return mismos_componentes(p, q); });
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

namespace {

// A package file's temporary: ".name.tmp" beside it.
fs::path temporal_del_paquete(const fs::path& destino) {
  return destino.parent_path() / ("." + destino.filename().string() + ".tmp");
}

// A copy's source opened for reading; a pedal file only by the pedal rule. Whatever keeps it from
// being read is the save's I/O failure.
Result<escritura::Descriptor, std::error_code> abrir_origen(const CopiaDeAudio& copy) {
  auto fuente = escritura::open_source(copy.source, copy.source_in_pedal);
  if (!fuente) return err(fuente.error().error);
  return std::move(*fuente);
}

// The size of a copy's source, measured on the file the copy would read.
Result<std::uint64_t, std::error_code> tamano_de_origen(const CopiaDeAudio& copy) {
  auto fuente = abrir_origen(copy);
  if (!fuente) return err(fuente.error());
  struct stat st;
  if (::fstat(fuente->get(), &st) != 0) return err(de_errno(errno));
  return static_cast<std::uint64_t>(st.st_size);
}

// Whether the copy's destination is its source itself. A pedal file is judged on the file the
// pedal rule opens, never through a link at its name.
bool es_su_destino(const CopiaDeAudio& copy) {
  if (!copy.source_in_pedal) return escritura::es_el_mismo_archivo(copy.source, copy.dest);
  auto fuente = abrir_origen(copy);
  struct stat a, b;
  return fuente && ::fstat(fuente->get(), &a) == 0 && ::stat(copy.dest.c_str(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the copy's destination already holds its source: the same file, or equal bytes.
bool no_hay_que_escribir(const CopiaDeAudio& copy) {
  if (es_su_destino(copy)) return true;
  if (!es_archivo(copy.dest)) return false;
  auto fuente = abrir_origen(copy);
  if (!fuente) return false;
  auto destino = escritura::abrir_para_leer(copy.dest);
  if (!destino) return false;
  auto iguales = escritura::son_identicos(*fuente, *destino);
  return iguales && *iguales;
}

// package/rel/name through ".name.tmp" beside it: the folder is checked for links right before,
// the file created without following links, synced and renamed.
Result<void, SaveError> escribir(const fs::path& package, const fs::path& rel, std::string_view name,
                                 std::span<const std::uint8_t> bytes) {
  if (auto r = carpeta_sin_enlaces(package, rel, false); !r) return err(error_io(r.error()));
  const fs::path folder = package / rel;
  const fs::path destino = folder / name;
  const fs::path temporal = temporal_del_paquete(destino);
  auto fallo = [&](std::error_code ec) { return error_io(destino, ec); };
  auto escribir_temporal = [&]() -> Result<void, SaveError> {
    auto archivo = crear_sin_enlaces(temporal, 0666);
    if (!archivo) return err(fallo(archivo.error()));
    if (auto ec = escritura::escribir_todo(*archivo, temporal, bytes)) return err(fallo(ec));
    if (auto ec = escritura::sincronizar(*archivo, temporal)) return err(fallo(ec));
    return {};
  };
  // Checked when the package is opened, not read back here.
  return escritura::poner_por_temporal<SaveError>(
      temporal, destino, escribir_temporal, []() -> Result<void, SaveError> { return {}; }, fallo);
}

// Removes the other WAV files beside a copy just written. Only regular files of a folder checked
// for links right before are removed. An entry that is the written file itself (`escrito`) listed
// under another spelling, as a volume that ignores letter case shows it, takes the written name
// instead: removing it would remove the copy. Without `quitar`, that renaming is all it does.
// Goes on past a failure; the first is returned.
Result<void, SaveError> retirar_otros_wav(const fs::path& package, const CopiaDeAudio& copy,
                                          const std::optional<ArchivoEnDisco>& escrito,
                                          const std::vector<fs::path>& keep, bool quitar) {
  if (auto r = carpeta_sin_enlaces(package, copy.rel.parent_path(), false); !r) {
    return err(error_io(r.error()));
  }
  const fs::path carpeta = copy.dest.parent_path();
  auto entradas = listar(carpeta);
  if (!entradas) return err(error_io(carpeta, entradas.error()));
  const std::string nombre = copy.dest.filename().native();
  const bool a_la_vista = std::any_of(entradas->begin(), entradas->end(),
                                      [&](const Entrada& e) { return e.name == nombre; });
  std::optional<SaveError> primero;
  for (const Entrada& e : *entradas) {
    const fs::path ruta = carpeta / e.name;
    if (e.name == nombre || en_la_lista(ruta, keep)) continue;
    if (!S_ISREG(e.st.st_mode) || !extension_wav(e.name)) continue;
    const bool el_mismo = escrito && e.st.st_dev == escrito->dev && e.st.st_ino == escrito->ino;
    // Under its own name as well, the same file is only a second name of the copy: its data
    // stays under the written name.
    const bool renombrar = el_mismo && !a_la_vista;
    if (!renombrar && !quitar) continue;
    const std::error_code fallo = renombrar ? escritura::renombrar(ruta, copy.dest) : escritura::borrar(ruta);
    if (fallo && !primero) primero = error_io(ruta, fallo);
  }
  if (primero) return err(std::move(*primero));
  return {};
}

// What a package of ours holds in a folder of "audio": WAV files and the temporary files of
// their copies (".name.tmp").
bool archivo_de_paquete(const std::string& nombre) {
  return extension_wav(nombre) || (nombre.size() > 5 && nombre.front() == '.' && nombre.ends_with(".tmp"));
}

// Empties every real sub-folder of the package's "audio" folder that is not in `keep` of the files
// that a package holds, and removes it once nothing else is left in it: a file that the program
// did not write there (notes, nested folders) stays, with its folder. Links are never followed
// nor removed. Goes on past a failure; the first is returned.
Result<void, SaveError> limpiar_huerfanas(const fs::path& package, const std::vector<fs::path>& keep) {
  const fs::path audio = package / paquete::kCarpetaAudio;
  // No "audio" folder of the package's own: nothing to remove.
  if (!carpeta_sin_enlaces(package, paquete::kCarpetaAudio, false)) return {};
  auto entradas = listar(audio);
  if (!entradas) return err(error_io(audio, entradas.error()));
  std::optional<SaveError> primero;
  for (const Entrada& e : *entradas) {
    const fs::path ruta = audio / e.name;
    if (!S_ISDIR(e.st.st_mode) || en_la_lista(ruta, keep)) continue;
    auto dentro = listar(ruta);
    if (!dentro) {
      if (!primero) primero = error_io(ruta, dentro.error());
      continue;
    }
    bool queda = false;
    for (const Entrada& f : *dentro) {
      if (!S_ISREG(f.st.st_mode) || !archivo_de_paquete(f.name)) {
        queda = true;
        continue;
      }
      if (auto fallo = escritura::borrar(ruta / f.name)) {
        queda = true;
        if (!primero) primero = error_io(ruta / f.name, fallo);
      }
    }
    if (!queda && ::rmdir(ruta.c_str()) != 0 && !primero) {
      primero = error_io(ruta, de_errno(errno));
    }
  }
  if (primero) return err(std::move(*primero));
  return {};
}

}  // namespace

// ---------------------------------------------------------------- Workspace

Result<std::vector<CopiaDeAudio>, SaveError> Workspace::audio_a_copiar(const fs::path& package) const {
  if (!scene_) return err(SaveError(SaveError::NoScene{}));
  std::map<std::uint16_t, MemoryRow> filas;
  for (auto& f : list_memories()) filas.emplace(f.index, std::move(f));

  std::vector<CopiaDeAudio> copias;
  for (const auto& [numero, ref] : scene_->audio) {
    std::optional<fs::path> fuente;
    std::optional<validacion::PedalFile> en_el_pedal;
    if (ref.origin == OrigenGuardado::Embedded) {
      if (ref.pending) {
        fuente = *ref.pending;
      } else if (origin_ && !origin_->es_pedal()) {
        // A file that leads out of the package is not the package's audio: never copied.
        fuente = validacion::ruta_en_el_paquete(origin_->path(), ref.path);
        if (!fuente) return err(SaveError(SaveError::AudioGone{numero}));
      } else {
        return err(SaveError(SaveError::AudioGone{numero}));
      }
    } else {
      if (!std::holds_alternative<modelo::AudioRefPresent>(ref.state.v)) continue;
      if (ref.pending) {
        fuente = *ref.pending;
      } else if (auto archivo = pedal_file_of(ref)) {
        // What the pedal rule refuses now (a link put there since the pedal was read, something
        // that is no file) is no audio of the memory: not copied, and saved as missing.
        if (auto abierto = validacion::open_pedal_file(*archivo);
            !abierto && (abierto.error().kind == validacion::PedalFileError::Kind::Link ||
                         abierto.error().kind == validacion::PedalFileError::Kind::NotAFile)) {
          continue;
        }
        fuente = archivo->path();
        en_el_pedal = std::move(archivo);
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
    copias.push_back(CopiaDeAudio{std::move(*fuente), rel, package / rel, numero, std::move(en_el_pedal)});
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

namespace {

// The progress of a save's audio, reported on the calling thread: (0, total) first, then one
// report for each copy in place.
class AvanceDeAudio {
 public:
  AvanceDeAudio(std::uint32_t total, const Workspace::Progreso& progress)
      : total_(total), progress_(progress) {
    if (progress_) progress_(0, total_);
  }
  void avanzar(std::size_t copias) {
    for (; copias > 0; --copias) {
      ++hechos_;
      if (progress_) progress_(hechos_, total_);
    }
  }

 private:
  std::uint32_t total_;
  std::uint32_t hechos_ = 0;
  const Workspace::Progreso& progress_;
};

// One entry of the scene's audio map, with the copy that carries it.
struct PorGuardar {
  std::uint16_t numero;
  std::uint64_t declarados;
  std::optional<std::string> nombre;
  const AudioRef* ref;
  std::optional<std::size_t> copia;
  bool sin_archivo = false;  // a pedal file the pedal rule refused: saved as missing
};

// The copies of one folder, and the bytes of their sources.
struct GrupoDeCopias {
  std::vector<std::size_t> copias;
  std::uint64_t peso = 0;
};

// 1. Each entry of the audio map, with the copy that carries it.
std::vector<PorGuardar> entradas_del_mapa(const modelo::Scene& scene,
                                          const device_profiles::DeviceProfile& profile,
                                          const std::vector<CopiaDeAudio>& copies) {
  std::vector<PorGuardar> entradas;
  for (const auto& [numero, ref] : scene.audio) {
    PorGuardar e{numero, frames_de(scene, profile, numero),
                 ref.file_name ? ref.file_name : ultimo_componente(ref.path), &ref, std::nullopt};
    std::size_t i = 0;
    while (i < copies.size() && copies[i].index != numero) ++i;
    if (i < copies.size()) e.copia = i;
    entradas.push_back(std::move(e));
  }
  return entradas;
}

// 2. The copies' folders, real ones from the package down, and the sizes of the copies that need
// no writing (a copy that is its own destination counts as done). Returns the copies to write.
Result<std::vector<std::size_t>, SaveError> preparar_carpetas(
    const fs::path& package, const std::vector<CopiaDeAudio>& copies,
    const std::vector<PorGuardar>& entradas, const std::vector<bool>& no_write,
    std::vector<std::uint64_t>& tamanos, AvanceDeAudio& avance) {
  std::vector<std::size_t> por_copiar;
  for (const auto& e : entradas) {
    if (!e.copia) continue;
    const std::size_t i = *e.copia;
    const CopiaDeAudio& c = copies[i];
    if (auto r = carpeta_sin_enlaces(package, c.rel.parent_path(), true); !r) {
      return err(error_io(r.error()));
    }
    const bool sin_escribir = i < no_write.size() && no_write[i];
    if (sin_escribir || es_su_destino(c)) {
      std::error_code ec;
      tamanos[i] = fs::file_size(c.dest, ec);
      if (ec) return err(error_io(c.dest, ec));
      if (!sin_escribir) avance.avanzar(1);
    } else {
      por_copiar.push_back(i);
    }
  }
  return por_copiar;
}

// 3. The copies of one folder go together, so that the folder is flushed once, after the last of
// them took its place; different folders are worked on at once.
std::vector<GrupoDeCopias> agrupar_por_carpeta(const std::vector<CopiaDeAudio>& copies,
                                               const std::vector<std::size_t>& por_copiar) {
  std::vector<GrupoDeCopias> grupos;
  for (std::size_t i : por_copiar) {
    auto g = std::find_if(grupos.begin(), grupos.end(), [&](const GrupoDeCopias& gr) {
      return mismos_componentes(copies[gr.copias.front()].rel.parent_path(), copies[i].rel.parent_path());
    });
    if (g == grupos.end()) {
      grupos.push_back({{i}});
    } else {
      g->copias.push_back(i);
    }
  }
  for (auto& g : grupos) {
    for (std::size_t i : g.copias) {
      if (auto t = tamano_de_origen(copies[i])) g.peso += *t;
    }
  }
  return grupos;
}

// One copy put in place through its temporary, checked against its source as the device holds
// it. Returns the bytes copied.
Result<std::uint64_t, SaveError> copiar_a_su_sitio(const CopiaDeAudio& c) {
  const fs::path temporal = temporal_del_paquete(c.dest);
  std::uint64_t copiados = 0;
  // The source is opened once: the copy and its check read the same file.
  auto fuente = abrir_origen(c);
  if (!fuente) return err(error_io(c.source, fuente.error()));
  auto copiar = [&]() -> Result<void, SaveError> {
    auto copia = copiar_sin_enlaces(*fuente, c.source, temporal, 0666, true);
    if (!copia) return err(error_io(temporal, copia.error().error));
    copiados = *copia;
    return {};
  };
  auto comprobar = [&]() -> Result<void, SaveError> {
    auto r = escritura::comprobar_copia(*fuente, temporal);
    if (r) return {};
    if (const auto* ilegible = std::get_if<escritura::CopiaIlegible>(&r.error())) {
      return err(error_io(temporal, ilegible->error));
    }
    return err(SaveError(SaveError::AudioMismatch{c.index}));
  };
  auto r = escritura::poner_por_temporal<SaveError>(temporal, c.dest, copiar, comprobar,
                                                    [&](std::error_code e) { return error_io(c.dest, e); });
  if (!r) return err(std::move(r).error());
  return copiados;
}

// 4. The groups, several at once; each folder flushed after its last copy. The first failure in
// the order of `por_copiar` is returned.
Result<void, SaveError> copiar_grupos(const std::vector<CopiaDeAudio>& copies,
                                      const std::vector<std::size_t>& por_copiar,
                                      const std::vector<GrupoDeCopias>& grupos,
                                      std::vector<std::uint64_t>& tamanos, AvanceDeAudio& avance) {
  std::vector<std::optional<SaveError>> fallos(copies.size());
  std::vector<std::size_t> hechos_del_grupo(grupos.size(), 0);
  auto grupo = [&](std::size_t g) -> bool {
    for (std::size_t i : grupos[g].copias) {
      auto r = copiar_a_su_sitio(copies[i]);
      if (!r) {
        fallos[i] = std::move(r).error();
        return false;
      }
      tamanos[i] = *r;
      ++hechos_del_grupo[g];
    }
    escritura::sincronizar_carpeta(copies[grupos[g].copias.front()].dest.parent_path());
    return true;
  };
  (void)escritura::en_paralelo(grupos.size(), escritura::limites_de_escritura(),
                               [&](std::size_t g) { return grupos[g].peso; }, grupo,
                               [&](std::size_t g, bool) { avance.avanzar(hechos_del_grupo[g]); });
  for (std::size_t i : por_copiar) {
    if (fallos[i]) return err(std::move(*fallos[i]));
  }
  return {};
}

// 5. The manifest's audio entries: each copy under its package path and copied size, every other
// entry as the scene has it.
std::vector<paquete::AudioGuardado> audio_guardado(const std::vector<PorGuardar>& entradas,
                                                   const std::vector<CopiaDeAudio>& copies,
                                                   const std::vector<std::uint64_t>& tamanos) {
  std::vector<paquete::AudioGuardado> guardados;
  for (const auto& e : entradas) {
    if (!e.copia) {
      const auto* presente = std::get_if<modelo::AudioRefPresent>(&e.ref->state.v);
      // Size 0 is how a package records a pedal memory whose file was not there.
      const std::uint64_t bytes = presente && !e.sin_archivo ? presente->size_bytes : 0;
      guardados.push_back(paquete::AudioGuardado{e.numero, e.ref->origin, ruta_como_texto(e.ref->path),
                                                 bytes, e.nombre, e.declarados});
      continue;
    }
    const CopiaDeAudio& c = copies[*e.copia];
    guardados.push_back(paquete::AudioGuardado{e.numero, OrigenGuardado::Embedded,
                                               ruta_como_texto(c.rel), tamanos[*e.copia], e.nombre,
                                               e.declarados});
  }
  return guardados;
}

}  // namespace

Result<std::vector<paquete::AudioGuardado>, SaveError> Workspace::escribir_audio(
    const fs::path& package, const std::vector<CopiaDeAudio>& copies,
    const std::vector<bool>& no_write, const Progreso& progress) {
  if (!scene_) return err(SaveError(SaveError::NoScene{}));
  AvanceDeAudio avance(static_cast<std::uint32_t>(std::count(no_write.begin(), no_write.end(), false)),
                       progress);
  auto entradas = entradas_del_mapa(*scene_, profile_, copies);
  // A pedal file read in place always gets a copy unless the pedal rule refused it.
  for (auto& e : entradas) e.sin_archivo = !e.copia && pedal_file_of(*e.ref).has_value();
  std::vector<std::uint64_t> tamanos(copies.size(), 0);
  auto por_copiar = preparar_carpetas(package, copies, entradas, no_write, tamanos, avance);
  if (!por_copiar) return err(std::move(por_copiar).error());
  const auto grupos = agrupar_por_carpeta(copies, *por_copiar);
  if (auto r = copiar_grupos(copies, *por_copiar, grupos, tamanos, avance); !r) {
    return err(std::move(r).error());
  }
  return audio_guardado(entradas, copies, tamanos);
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
  return sin_excepciones([&] { return guardar_paquete(target, progress); },
                         [&](std::error_code ec) { return SaveError::Io{texto_de_ruta(target), ec}; });
}

namespace {

// A link anywhere in the package refuses the save before anything is read from, written into or
// removed from it: the clean-up would otherwise reach files outside the package.
Result<void, SaveError> sin_enlaces(const fs::path& package) {
  if (auto enlace = primer_enlace(package)) return err(error_io(*enlace, motivo(Motivo::Enlace)));
  return {};
}

bool es_temporal(const std::string& nombre) {
  return nombre.size() > 5 && nombre.front() == '.' && nombre.ends_with(".tmp");
}

bool es_base_de_datos(const std::string& nombre) {
  if (es_temporal(nombre) || nombre.size() < 4) return es_temporal(nombre);
  std::string ext = nombre.substr(nombre.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
  return ext == ".RC0";
}

// Whether the folder holds nothing but regular files that `vale` accepts.
bool solo_archivos(const fs::path& carpeta, bool (*vale)(const std::string&)) {
  auto entradas = listar(carpeta);
  if (!entradas) return false;
  return std::all_of(entradas->begin(), entradas->end(),
                     [&](const Entrada& e) { return S_ISREG(e.st.st_mode) && vale(e.name); });
}

// Whether everything in the folder is what a save of ours writes: the manifest, the databases in
// "data", WAV files in the folders of "audio", and the temporary files of each. An empty folder
// and a package whose save was cut short pass; a folder holding anything of the user's does not.
bool solo_lo_de_un_paquete(const fs::path& package) {
  auto entradas = listar(package);
  if (!entradas) return false;
  for (const Entrada& e : *entradas) {
    const fs::path ruta = package / e.name;
    if (S_ISREG(e.st.st_mode) && (e.name == paquete::kManifiesto || es_temporal(e.name))) continue;
    if (S_ISDIR(e.st.st_mode) && e.name == paquete::kCarpetaDatos && solo_archivos(ruta, es_base_de_datos)) {
      continue;
    }
    if (S_ISDIR(e.st.st_mode) && e.name == paquete::kCarpetaAudio) {
      auto carpetas = listar(ruta);
      if (!carpetas) return false;
      for (const Entrada& c : *carpetas) {
        if (!S_ISDIR(c.st.st_mode) || !solo_archivos(ruta / c.name, archivo_de_paquete)) return false;
      }
      continue;
    }
    return false;
  }
  return true;
}

// A save goes into a package of ours (it has its manifest, or holds only what a save writes) or
// into a folder that it creates. Anything else at the package's name is the user's: written
// into, its clean-up would remove the user's files.
Result<void, SaveError> destino_propio(const fs::path& package) {
  struct stat st;
  if (::lstat(package.c_str(), &st) != 0) return {};  // not there yet; the writes report the rest
  if (S_ISDIR(st.st_mode) && (es_archivo(package / paquete::kManifiesto) || solo_lo_de_un_paquete(package))) {
    return {};
  }
  return err(error_io(package, motivo(Motivo::NoEsPaquete)));
}

}  // namespace

Result<fs::path, SaveError> Workspace::guardar_paquete(const fs::path& target,
                                                       const Progreso& progress) {
  if (!scene_ || !memory_pair_ || !system_pair_) return err(SaveError(SaveError::NoScene{}));
  Instantanea nueva = Instantanea::de(*scene_);
  const fs::path package = paquete::destino(target, scene_->name);
  if (auto r = sin_enlaces(package); !r) return err(std::move(r).error());
  if (auto r = destino_propio(package); !r) return err(std::move(r).error());

  auto copias = audio_a_copiar(package);
  if (!copias) return err(std::move(copias).error());
  std::vector<bool> sin_escribir;
  for (const auto& c : *copias) sin_escribir.push_back(no_hay_que_escribir(c));

  std::uint64_t necesarios = 0;
  std::optional<fs::path> demasiado_grande;
  for (std::size_t i = 0; i < copias->size(); ++i) {
    if (sin_escribir[i]) continue;
    const CopiaDeAudio& c = (*copias)[i];
    auto medido = tamano_de_origen(c);
    if (!medido) return err(SaveError(SaveError::AudioGone{c.index}));
    const std::uint64_t tam = *medido;
    necesarios = tam > UINT64_MAX - necesarios ? UINT64_MAX : necesarios + tam;
    if (tam > kTopeWav && !demasiado_grande) demasiado_grande = c.source;
  }
  if (auto libre = espacio_libre(package); libre && *libre < necesarios) {
    return err(SaveError(SaveError::NoSpace{necesarios, *libre}));
  }
  // A source larger than a WAV can be is no audio of the scene: it is not copied.
  if (demasiado_grande) return err(error_io(*demasiado_grande, motivo(Motivo::WavGrande)));

  // The folders above the package are the user's own path; from the package down every folder is
  // a real one, never reached through a link.
  struct stat st_paquete;
  const bool paquete_nuevo = ::lstat(package.c_str(), &st_paquete) != 0;
  // Only a package that a save completed (its manifest is there) holds nothing but what saves
  // wrote. In a folder without one, the files already there may be the user's: the clean-up
  // leaves them all, at the cost of a stray file from a save that was cut short.
  const bool con_manifiesto = !paquete_nuevo && es_archivo(package / paquete::kManifiesto);
  if (package.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(package.parent_path(), ec);
    if (ec) return err(error_io(package.parent_path(), ec));
  }
  if (auto r = carpeta_sin_enlaces(package, paquete::kCarpetaDatos, true); !r) {
    return err(error_io(r.error()));
  }

  Apartados apartados;
  if (origin_ && !origin_->es_pedal() && es_la_misma_ruta(origin_->path(), package)) {
    auto r = apartar_lo_que_el_historial_necesita(package, *copias);
    if (!r) return err(std::move(r).error());
    apartados = std::move(*r);
  }

  auto audio = escribir_audio(package, *copias, sin_escribir, progress);
  if (!audio) return err(std::move(audio).error());
  // The manifest is what makes the package this scene: everything it names is on the device,
  // folder entries included, before it takes its place. Each audio folder was flushed after its
  // copies; here the folders that hold new folders.
  if (!copias->empty()) escritura::sincronizar_carpeta(package / paquete::kCarpetaAudio);
  std::vector<std::optional<ArchivoEnDisco>> escritos;
  for (const auto& c : *copias) escritos.push_back(en_disco(c.dest));

  rc0_format::Rc0File memoria = memory_pair_->file;
  memoria.blocks.clear();
  for (const auto& m : scene_->memories) memoria.blocks.push_back(bloque_de_memoria(*m));
  if (auto r = escribir(package, paquete::kCarpetaDatos, memory_pair_->label,
                        rc0_format::serialize(memoria));
      !r) {
    return err(std::move(r).error());
  }
  rc0_format::Rc0File sistema = system_pair_->file;
  sistema.blocks = {bloque_de_sistema(scene_->system.sections)};
  if (auto r = escribir(package, paquete::kCarpetaDatos, system_pair_->label,
                        rc0_format::serialize(sistema));
      !r) {
    return err(std::move(r).error());
  }

  escritura::sincronizar_carpeta(package / paquete::kCarpetaDatos);
  escritura::sincronizar_carpeta(package);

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
  if (auto r = escribir(package, fs::path(), paquete::kManifiesto,
                        std::span(reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()));
      !r) {
    return err(std::move(r).error());
  }
  escritura::sincronizar_carpeta(package);
  if (paquete_nuevo && package.has_parent_path()) escritura::sincronizar_carpeta(package.parent_path());

  // Clean-up failures leave stray files, never a broken package: they are ignored.
  std::vector<fs::path> destinos, carpetas;
  for (const auto& c : *copias) destinos.push_back(c.dest);
  for (std::size_t i = 0; i < copias->size(); ++i) {
    // Another copy's file in the same folder is never a stray.
    (void)retirar_otros_wav(package, (*copias)[i], escritos[i], destinos, con_manifiesto);
    carpetas.push_back((*copias)[i].dest.parent_path());
  }
  if (con_manifiesto) (void)limpiar_huerfanas(package, carpetas);

  repuntar_tras_guardar_en_el_origen(package, *copias, apartados);
  snapshot_ = std::move(nueva);
  saved_as_package_ = true;
  return package;
}

Result<AudioSavePlan, SaveError> Workspace::plan_audio_save(const fs::path& target) const {
  return sin_excepciones([&]() -> Result<AudioSavePlan, SaveError> {
    if (!scene_) return err(SaveError(SaveError::NoScene{}));
    const fs::path package = paquete::destino(target, scene_->name);
    if (auto r = sin_enlaces(package); !r) return err(std::move(r).error());
    if (auto r = destino_propio(package); !r) return err(std::move(r).error());
    auto copias = audio_a_copiar(package);
    if (!copias) return err(std::move(copias).error());
    AudioSavePlan plan;
    for (const auto& c : *copias) {
      if (no_hay_que_escribir(c)) continue;
      auto tam = tamano_de_origen(c);
      if (!tam) return err(error_io(c.source, tam.error()));
      plan.files += 1;
      plan.total_bytes += *tam;
    }
    plan.free_bytes = espacio_libre(package);
    return plan;
  }, [&](std::error_code ec) { return SaveError::Io{texto_de_ruta(target), ec}; });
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
