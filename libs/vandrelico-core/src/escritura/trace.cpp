#include "vandrelico/escritura/trace.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "vandrelico/validacion/validacion.hpp"

namespace vandrelico::escritura {

namespace fs = std::filesystem;

namespace {

bool termina_en(const std::string& nombre, std::string_view sufijo) {
  return nombre.size() >= sufijo.size() && nombre.ends_with(sufijo);
}

bool es_apartado(const std::string& nombre) { return set_aside_wav_name(nombre).has_value(); }

// The names in a real folder (not through a link); none when it cannot be read.
std::optional<std::vector<std::string>> nombres_en(const fs::path& carpeta) {
  struct stat st;
  if (::lstat(carpeta.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  std::error_code ec;
  fs::directory_iterator it(carpeta, ec);
  if (ec) return std::nullopt;
  std::vector<std::string> out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;
    out.push_back(it->path().filename().native());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Whether no file of a track folder has been moved by the write that made a temporary in it: no
// loop its marker names as set aside there is there, and a temporary is still there. The write
// clears a folder's older temporaries before it copies into it, so the temporary is its own, and
// its rename (or the set-aside before it, named first, under a name that was free) is the folder's
// first move. Anything unreadable counts as moved.
bool carpeta_sin_mover(const fs::path& volume, const fs::path& rel, const std::vector<ArchivoMovido>& apartados) {
  for (const auto& a : apartados) {
    if (en_carpeta(a, rel) && sigue_como_se_nombro(volume, a)) return false;
  }
  auto nombres = nombres_en(volume / rel);
  if (!nombres) return false;
  return std::any_of(nombres->begin(), nombres->end(), [](const std::string& n) { return termina_en(n, kSufijoTemporal); });
}

// Whether a memory that an earlier write had moved still holds a loop its marker names as set
// aside: only then is there something of it left to tell.
bool con_apartado(const fs::path& volume, std::uint16_t memoria, const std::vector<ArchivoMovido>& apartados) {
  return std::any_of(apartados.begin(), apartados.end(),
                     [&](const ArchivoMovido& a) { return a.memory == memoria && sigue_como_se_nombro(volume, a); });
}

bool memoria_sin_mover(const fs::path& volume, std::uint16_t memoria, const CarpetasDeMemoria& carpetas,
                       const std::vector<ArchivoMovido>& apartados) {
  const auto suyas = carpetas(memoria);
  if (suyas.empty()) return false;
  return std::all_of(suyas.begin(), suyas.end(),
                     [&](const fs::path& rel) { return carpeta_sin_mover(volume, rel, apartados); });
}

std::vector<ArchivoMovido> los_que_siguen(const fs::path& volume, const std::vector<ArchivoMovido>& v) {
  std::vector<ArchivoMovido> out;
  for (const auto& a : v) {
    if (sigue_como_se_nombro(volume, a)) out.push_back(a);
  }
  return out;
}

// The loops set aside (regular files) in the track folders of `memorias`, each with its memory.
std::vector<ArchivoMovido> apartados_en(const fs::path& volume, const std::vector<std::uint16_t>& memorias,
                                        const CarpetasDeMemoria& carpetas) {
  std::vector<ArchivoMovido> out;
  if (!carpetas) return out;
  for (auto n : memorias) {
    for (const auto& rel : carpetas(n)) {
      for (const auto& e : listar_carpeta(volume, rel)) {
        if (e.regular && es_apartado(e.name)) out.push_back(ArchivoMovido{n, rel / e.name, e.size, e.modified});
      }
    }
  }
  return out;
}

// The loops set aside in the folders of the memories a marker that keeps no record announced:
// nothing tells which of them its write moved.
std::vector<ArchivoMovido> apartados_sin_registro(const fs::path& volume, const WriteMarker& m,
                                                  const CarpetasDeMemoria& carpetas) {
  if (m.with_record) return {};
  std::vector<std::uint16_t> memorias = m.audio;
  add_missing(memorias, m.audio_touched);
  return apartados_en(volume, memorias, carpetas);
}

}  // namespace

EntradaDeCarpeta entrada_de(std::string name, const struct stat& st) {
  EntradaDeCarpeta e{std::move(name)};
  if (S_ISREG(st.st_mode)) {
    e.regular = true;
    e.size = static_cast<std::uint64_t>(st.st_size);
    e.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  }
  return e;
}

bool en_carpeta(const ArchivoMovido& a, const fs::path& carpeta) { return a.path.parent_path() == carpeta; }

bool es_el_nombrado(const ArchivoMovido& a, const EntradaDeCarpeta& visto) {
  return visto.regular && visto.name == a.path.filename().native() && visto.size == a.size &&
         a.modified == visto.modified;
}

namespace {

// The folder of a file a marker names, opened from the volume without following links.
std::optional<Descriptor> carpeta_del_nombrado(const fs::path& volume, const fs::path& rel) {
  auto carpeta = validacion::open_pedal_folder(volume, rel.parent_path());
  if (!carpeta) return std::nullopt;
  return std::move(*carpeta);
}

std::optional<EntradaDeCarpeta> mirar_en(int carpeta, const std::string& nombre) {
  struct stat st;
  if (::fstatat(carpeta, nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return entrada_de(nombre, st);
}

}  // namespace

std::optional<EntradaDeCarpeta> mirar_nombrado(const fs::path& volume, const fs::path& rel) {
  const std::string nombre = rel.filename().native();
  if (nombre.empty() || nombre == "." || nombre == "..") return std::nullopt;
  auto carpeta = carpeta_del_nombrado(volume, rel);
  if (!carpeta) return std::nullopt;
  return mirar_en(carpeta->get(), nombre);
}

bool sigue_como_se_nombro(const fs::path& volume, const ArchivoMovido& a) {
  const auto visto = mirar_nombrado(volume, a.path);
  return visto && es_el_nombrado(a, *visto);
}

std::error_code quitar_nombrado(const fs::path& volume, const ArchivoMovido& a) {
  const std::string nombre = a.path.filename().native();
  auto carpeta = carpeta_del_nombrado(volume, a.path);
  const auto visto = carpeta ? mirar_en(carpeta->get(), nombre) : std::nullopt;
  if (!visto || !es_el_nombrado(a, *visto)) return std::make_error_code(std::errc::no_such_file_or_directory);
  return borrar_en(carpeta->get(), nombre, volume / a.path);
}

std::error_code renombrar_nombrado(const fs::path& volume, const ArchivoMovido& a, const std::string& nombre) {
  const std::string desde = a.path.filename().native();
  auto carpeta = carpeta_del_nombrado(volume, a.path);
  const auto visto = carpeta ? mirar_en(carpeta->get(), desde) : std::nullopt;
  if (!visto || !es_el_nombrado(a, *visto)) return std::make_error_code(std::errc::no_such_file_or_directory);
  return renombrar_en(carpeta->get(), desde, nombre, volume / a.path, volume / a.path.parent_path() / nombre);
}

std::string nombre_visible(const std::string& nombre) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  auto escapar = [&](unsigned char c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  };
  for (std::size_t i = 0; i < nombre.size();) {
    const auto c = static_cast<unsigned char>(nombre[i]);
    std::size_t largo = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    bool valido = largo > 0 && i + largo <= nombre.size();
    for (std::size_t k = 1; valido && k < largo; ++k) {
      valido = (static_cast<unsigned char>(nombre[i + k]) & 0xC0) == 0x80;
    }
    if (valido && largo == 3) {  // no overlong forms, no surrogates
      const auto d = static_cast<unsigned char>(nombre[i + 1]);
      valido = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0);
    }
    if (valido && largo == 4) {
      const auto d = static_cast<unsigned char>(nombre[i + 1]);
      valido = !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90);
    }
    if (!valido || (largo == 1 && (c < 0x20 || c == 0x7F))) {
      escapar(c);
      ++i;
      continue;
    }
    out.append(nombre, i, largo);
    i += largo;
  }
  return out;
}

namespace {

}  // namespace

std::optional<std::string> set_aside_wav_name(const std::string& nombre) {
  if (!termina_en(nombre, kSufijoViejo)) return std::nullopt;
  std::string base = nombre.substr(0, nombre.size() - kSufijoViejo.size());
  if (validacion::es_nombre_de_wav(base)) return base;
  // A numbered one: "<wav>.<n>".
  const auto punto = base.rfind('.');
  if (punto == std::string::npos || punto + 1 == base.size()) return std::nullopt;
  if (!std::all_of(base.begin() + static_cast<std::ptrdiff_t>(punto) + 1, base.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  base.resize(punto);
  if (!validacion::es_nombre_de_wav(base)) return std::nullopt;
  return base;
}

InterruptedWrite diagnosticar_en_el_volumen(const fs::path& volume, const WriteMarker& m,
                                            const std::optional<Contadores>& ahora,
                                            const CarpetasDeMemoria& carpetas) {
  InterruptedWrite d = diagnose_marker(m, ahora);
  if (!carpetas) return d;
  if (d.state == InterruptedWriteState::AudioChanged) {
    // Only the memories whose files moved are told: those an earlier write moved, and of this
    // write's own those whose folder shows a move.
    std::erase_if(d.audio_touched, [&](std::uint16_t n) {
      return !contains(m.audio_earlier, n) && !contains(m.settled, n) &&
             memoria_sin_mover(volume, n, carpetas, m.set_aside);
    });
    if (d.audio_touched.empty()) d.state = InterruptedWriteState::NoChange;
  }
  // A marker without its record cannot tell a loop its write set aside from any other: a memory
  // with one in its folder is told as changed, and the write as neither harmless nor clean.
  if (d.state != InterruptedWriteState::NoChange && d.state != InterruptedWriteState::Completed) return d;
  const auto apartados = apartados_sin_registro(volume, m, carpetas);
  if (apartados.empty()) return d;
  for (const auto& a : apartados) add_missing(d.audio_touched, {a.memory});
  d.state = d.state == InterruptedWriteState::NoChange ? InterruptedWriteState::AudioChanged
                                                       : InterruptedWriteState::WrittenUnverified;
  return d;
}

RastroAnterior rastro_anterior(const fs::path& volume, const std::optional<Bytes>& bytes,
                               const Contadores& contadores, const CarpetasDeMemoria& carpetas,
                               std::uint16_t memorias) {
  RastroAnterior r;
  if (!bytes) return r;
  auto m = leer_marca(*bytes);
  if (!m) {
    // A marker that does not read tells nothing of what its write moved: any loop set aside in a
    // memory's folder may be one it moved, and is handled as under a marker without its record.
    std::vector<std::uint16_t> todas;
    for (std::uint32_t n = 1; n <= memorias; ++n) todas.push_back(static_cast<std::uint16_t>(n));
    r.unrecorded_set_asides = apartados_en(volume, todas, carpetas);
    for (const auto& a : r.unrecorded_set_asides) add_missing(r.audio, {a.memory});
    return r;
  }
  // Its memory database in place (counted as written, and the memory pair rotated since it began)
  // declares the loops it put in place, and what its close settled.
  const InterruptedWrite d = diagnose_marker(*m, contadores);
  const bool base_puesta = contains(d.already_written, TargetPair::Memory) &&
                           d.state != InterruptedWriteState::UsedSince &&
                           rotacion_limpia(TargetPair::Memory, m->counters, contadores);
  // The memories it had moved: of its own those whose folder shows a move; those it carried from a
  // write before it, unless its database is in place and nothing is set aside there any more.
  for (auto n : m->audio_touched) {
    const bool cuenta = !carpetas || (contains(m->audio_earlier, n)
                                          ? !base_puesta || con_apartado(volume, n, m->set_aside)
                                          : !memoria_sin_mover(volume, n, carpetas, m->set_aside));
    if (cuenta) r.audio.push_back(n);
  }
  // Under its database every memory it still tells of is settled: the loops it put in place, and
  // those it found in place as its scene has them (a loop set aside there is no entry's any more).
  if (base_puesta) r.placed = r.audio;
  // Without its record, a loop set aside in a folder of its memories may be one it moved: its
  // memory stays told, and the loop named, never removed on this marker's word.
  r.unrecorded_set_asides = apartados_sin_registro(volume, *m, carpetas);
  for (const auto& a : r.unrecorded_set_asides) add_missing(r.audio, {a.memory});
  // What a settle changed is told until a database lands over it.
  if (!base_puesta) r.settled = m->settled;
  r.set_aside_files = los_que_siguen(volume, m->set_aside);
  r.placed_files = los_que_siguen(volume, m->placed);
  return r;
}

std::vector<fs::path> carpetas_de_pista(const fs::path& volume, bool& incompleto) {
  std::vector<fs::path> out;
  const fs::path wave = volume / "ROLAND/WAVE";
  struct stat st;
  if (::lstat(wave.c_str(), &st) != 0) {
    if (errno != ENOENT) incompleto = true;
    return out;
  }
  if (!S_ISDIR(st.st_mode)) {
    incompleto = true;
    return out;
  }
  std::error_code ec;
  fs::directory_iterator it(wave, ec);
  if (ec) incompleto = true;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code ec_tipo;
    auto estado = it->symlink_status(ec_tipo);
    if (!ec_tipo && fs::is_directory(estado)) out.push_back(it->path());
  }
  if (ec) incompleto = true;
  return out;
}

std::vector<std::string> set_aside_files(const fs::path& volume) {
  std::vector<std::string> out;
  bool incompleto = false;
  for (const auto& carpeta : carpetas_de_pista(volume, incompleto)) {
    for (const auto& n : nombres_en(carpeta).value_or(std::vector<std::string>{})) {
      if (!es_apartado(n)) continue;
      const auto rel = carpeta.lexically_relative(volume).generic_string();
      out.push_back(rel + "/" + nombre_visible(n));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::map<std::uint16_t, fs::path> declared_set_asides(const fs::path& volume, const CarpetasDeMemoria& carpetas) {
  std::map<std::uint16_t, fs::path> out;
  if (!carpetas) return out;
  auto vigente = marca_vigente(volume);
  if (!vigente.marca) return out;
  auto contadores = check_pedal_volume(volume);
  if (!contadores) return out;
  const InterruptedWrite d = diagnose_marker(*vigente.marca, *contadores);
  // Its memory database in place declares what it put in place; after a save on the pedal
  // nothing is known of which loop the entry declares.
  if (contains(d.already_written, TargetPair::Memory) || d.state == InterruptedWriteState::UsedSince) return out;
  // The first loop its marker names as set aside there, still as it was: the one the live entry
  // declared when the first of the writes it carries began. Any other file there is the user's.
  for (auto n : vigente.marca->audio_touched) {
    const auto suyas = carpetas(n);
    if (suyas.size() != 1) continue;
    for (const auto& a : vigente.marca->set_aside) {
      if (a.memory != n || !en_carpeta(a, suyas.front()) || !sigue_como_se_nombro(volume, a)) continue;
      if (!set_aside_wav_name(a.path.filename().native())) continue;
      out.emplace(n, a.path);
      break;
    }
  }
  return out;
}

Asentamiento decidir_asentamiento(const std::vector<EntradaDeCarpeta>& listado,
                                  const std::vector<ArchivoMovido>& apartados,
                                  const std::vector<ArchivoMovido>& puestos, bool sin_audio, bool declarado) {
  Asentamiento d;
  auto hallada = [&](const ArchivoMovido& a) {
    return std::any_of(listado.begin(), listado.end(), [&](const EntradaDeCarpeta& e) {
      return es_el_nombrado(a, e);
    });
  };
  std::vector<std::string> nombrados;
  for (const auto& a : apartados) {
    if (hallada(a) && !contains(nombrados, a.path.filename().native())) nombrados.push_back(a.path.filename().native());
  }
  if (nombrados.empty()) return d;
  const bool con_temporal = std::any_of(listado.begin(), listado.end(),
                                        [](const EntradaDeCarpeta& e) { return termina_en(e.name, kSufijoTemporal); });
  std::vector<const EntradaDeCarpeta*> wavs;
  for (const auto& e : listado) {
    if (validacion::es_nombre_de_wav(e.name) && e.regular) wavs.push_back(&e);
  }
  // Under an entry that declares no audio, a WAV in place is the earlier write's copy only when
  // its marker names it so; one put there since is the user's, and it stays.
  if (sin_audio && !con_temporal) {
    std::erase_if(wavs, [&](const EntradaDeCarpeta* w) {
      const bool copia = std::any_of(puestos.begin(), puestos.end(),
                                     [&](const ArchivoMovido& p) { return es_el_nombrado(p, *w); });
      if (copia) d.remove.push_back(w->name);
      return copia;
    });
  }
  if (wavs.empty() || sin_audio) {
    // Nothing in place, or nothing any entry plays (a WAV the user put there plays nothing either):
    // what was set aside first is what the folder held, and it goes back under its own name when
    // that name is free, as that write's close would have done. What else it set aside stays named.
    const auto nombre = set_aside_wav_name(nombrados.front());
    const bool libre = nombre && std::none_of(listado.begin(), listado.end(), [&](const EntradaDeCarpeta& e) {
                         return e.name == *nombre && !contains(d.remove, e.name);
                       });
    if (libre) {
      d.put_back = std::pair{nombrados.front(), *nombre};
      d.keep.assign(nombrados.begin() + 1, nombrados.end());
    } else {
      d.keep = nombrados;
    }
    return d;
  }
  if (declarado && wavs.size() == 1) {
    d.remove.insert(d.remove.end(), nombrados.begin(), nombrados.end());
    return d;
  }
  d.keep = nombrados;
  return d;
}

namespace {

// The entries of an open folder, in name order, each looked at without following links.
std::vector<EntradaDeCarpeta> listar_en(int carpeta) {
  std::vector<EntradaDeCarpeta> out;
  const int copia = ::dup(carpeta);
  if (copia < 0) return out;
  DIR* dir = ::fdopendir(copia);
  if (!dir) {
    ::close(copia);
    return out;
  }
  ::rewinddir(dir);
  while (const dirent* e = ::readdir(dir)) {
    const std::string nombre = e->d_name;
    if (nombre == "." || nombre == "..") continue;
    out.push_back(mirar_en(carpeta, nombre).value_or(EntradaDeCarpeta{nombre}));
  }
  ::closedir(dir);
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

}  // namespace

std::vector<EntradaDeCarpeta> listar_carpeta(const fs::path& volume, const fs::path& carpeta) {
  auto abierta = validacion::open_pedal_folder(volume, carpeta);
  if (!abierta) return {};
  return listar_en(abierta->get());
}

void remove_superseded_set_asides(const fs::path& volume, RastroAnterior& earlier, const CarpetasDeMemoria& carpetas,
                                  const std::vector<std::uint16_t>& sin_audio, const LoopDeclarado& declarado) {
  if (!carpetas) return;
  const auto colocadas = earlier.placed;
  for (auto n : colocadas) {
    bool queda = false;
    for (const auto& rel : carpetas(n)) {
      const fs::path carpeta = volume / rel;
      auto de_aqui = [&](const std::vector<ArchivoMovido>& v) {
        std::vector<ArchivoMovido> out;
        for (const auto& a : v) {
          if (en_carpeta(a, rel)) out.push_back(a);
        }
        return out;
      };
      // Listed, judged and acted on through one descriptor of the folder, reached without links.
      auto abierta = validacion::open_pedal_folder(volume, rel);
      const int fd = abierta ? abierta->get() : -1;
      const Asentamiento d = decidir_asentamiento(abierta ? listar_en(fd) : std::vector<EntradaDeCarpeta>{},
                                                  de_aqui(earlier.set_aside_files),
                                                  de_aqui(earlier.placed_files), contains(sin_audio, n),
                                                  declarado && declarado(volume, n));
      bool cambio = false;
      auto ya_no_esta = [&](const std::string& nombre) {
        std::erase_if(earlier.set_aside_files, [&](const ArchivoMovido& a) {
          return en_carpeta(a, rel) && a.path.filename().native() == nombre;
        });
      };
      for (const auto& nombre : d.remove) {
        if (!borrar_en(fd, nombre, carpeta / nombre)) {
          cambio = true;
          ya_no_esta(nombre);
        } else {
          queda = true;
          for (const auto& a : earlier.set_aside_files) {
            if (en_carpeta(a, rel) && a.path.filename().native() == nombre) {
              add_missing(earlier.unremoved_set_asides, {a});
            }
          }
        }
      }
      if (d.put_back) {
        if (!renombrar_en(fd, d.put_back->first, d.put_back->second, carpeta / d.put_back->first,
                          carpeta / d.put_back->second)) {
          cambio = true;
          ya_no_esta(d.put_back->first);
        } else {
          queda = true;
        }
      }
      if (cambio) {
        (void)sincronizar(*abierta, carpeta);
        add_missing(earlier.settled, {n});
      }
      queda = queda || !d.keep.empty();
    }
    // A loop set aside there under a marker without its record stays, and stays told.
    queda = queda || std::any_of(earlier.unrecorded_set_asides.begin(), earlier.unrecorded_set_asides.end(),
                                 [n](const ArchivoMovido& a) { return a.memory == n; });
    if (!queda) {
      std::erase(earlier.audio, n);
      std::erase(earlier.placed, n);
    }
  }
}

}  // namespace vandrelico::escritura
