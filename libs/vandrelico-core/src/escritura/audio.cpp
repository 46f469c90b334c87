#include "vandrelico/escritura/audio.hpp"
#include "vandrelico/escritura/trace.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "vandrelico/escritura/pruebas.hpp"
#include "vandrelico/escritura/tanda.hpp"
#include "vandrelico/escritura/temporal.hpp"
#include "vandrelico/validacion/validacion.hpp"

namespace vandrelico::escritura {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBloque = 1 << 20;

// Decodes one UTF-8 code point at s[i]; none for an invalid sequence.
std::optional<std::uint32_t> siguiente_punto(std::string_view s, std::size_t& i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  std::size_t len;
  std::uint32_t cp, min;
  if (c < 0x80) { ++i; return c; }
  if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F, min = 0x80;
  else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F, min = 0x800;
  else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07, min = 0x10000;
  else return std::nullopt;
  if (i + len > s.size()) return std::nullopt;
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  i += len;
  return cp;
}

bool caracter_prohibido(std::uint32_t cp) {
  if (cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F)) return true;
  return cp < 0x80 && std::strchr("\"*/:<>?\\|", static_cast<int>(cp)) != nullptr;
}

// Reads up to `n` bytes, stopping early only at the end of the file.
Result<std::size_t, std::error_code> leer_hasta(int fd, std::uint8_t* buf, std::size_t n) {
  std::size_t hecho = 0;
  while (hecho < n) {
    ssize_t r = ::read(fd, buf + hecho, n - hecho);
    if (r < 0) {
      if (errno == EINTR) continue;
      return err(de_errno(errno));
    }
    if (r == 0) break;
    hecho += static_cast<std::size_t>(r);
  }
  return hecho;
}

bool es_enlace(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A source that could not be opened: a pedal memory's file that the pedal rule refuses for a link
// is the write's link refusal; any other failure, an I/O error.
WriteError error_de_origen(const fs::path& source, const std::optional<validacion::PedalFile>& in_pedal,
                           const validacion::PedalFileError& e) {
  if (in_pedal && e.kind == validacion::PedalFileError::Kind::Link) return WriteError(WriteError::Symlink{source});
  return WriteError(WriteError::Io{source, e.error});
}

// A FIFO, a socket, a device or a folder at a name that a rename of the write is to take: the
// write would replace it, or fail half-way; it is refused before anything is written.
Result<void, WriteError> sin_especiales(const fs::path& p) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return {};
  return err(WriteError(WriteError::Io{p, no_es_un_archivo(S_ISDIR(st.st_mode))}));
}

// The name a WAV is set aside under: its own name followed by ".vandrelico-old"; when anything of
// any type has that name (a loop set aside by an earlier write that did not close, maybe the one
// the live database still names, or a file of the user's), the first free
// "<name>.<n>.vandrelico-old". Nothing there is ever replaced.
fs::path set_aside_path(const fs::path& existente) {
  fs::path ruta = existente;
  ruta += std::string(kSufijoViejo);
  struct stat st;
  for (unsigned n = 2; ::lstat(ruta.c_str(), &st) == 0; ++n) {
    ruta = existente;
    ruta += "." + std::to_string(n) + std::string(kSufijoViejo);
  }
  return ruta;
}

// Removes the temporaries an earlier interrupted write left in a track folder (never a loop: a
// temporary is declared by no database), so that a temporary found there later is this write's
// and shows that the folder's files have not moved yet.
void retirar_temporales_viejos(const fs::path& carpeta) {
  std::vector<fs::path> viejos;
  bool incompleto = false;  // what cannot be listed, or is no file of ours, stays
  temporales_del_volumen::mirar(carpeta, viejos, incompleto);
  bool quitado = false;
  for (const auto& v : viejos) quitado = borrar_si_es_archivo(v) || quitado;
  if (quitado) sincronizar_carpeta(carpeta);
}

}  // namespace

bool nombre_de_audio_valido(std::string_view nombre) {
  for (std::size_t i = 0; i < nombre.size();) {
    auto cp = siguiente_punto(nombre, i);
    if (!cp || caracter_prohibido(*cp)) return false;
  }
  // This also refuses "", "." and "..": none has a ".wav" extension after its first character.
  if (nombre.empty() || nombre.front() == '.') return false;
  auto punto = nombre.rfind('.');
  if (punto == std::string_view::npos || punto == 0) return false;
  auto ext = nombre.substr(punto + 1);
  if (ext.size() != 3) return false;
  auto minuscula = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  return minuscula(ext[0]) == 'w' && minuscula(ext[1]) == 'a' && minuscula(ext[2]) == 'v';
}

bool carpeta_de_audio_valida(const fs::path& carpeta) {
  if (carpeta.empty() || carpeta.has_root_path()) return false;
  for (const auto& c : carpeta) {
    const auto& s = c.native();
    if (s.empty() || s == "." || s == "..") return false;
  }
  return true;
}

Result<Descriptor, validacion::PedalFileError> open_source(const fs::path& source,
                                                           const std::optional<validacion::PedalFile>& in_pedal) {
  if (in_pedal) return validacion::open_pedal_file(*in_pedal);
  auto d = abrir_para_leer(source);
  if (!d) return err(validacion::PedalFileError{validacion::PedalFileError::Kind::Unreadable, d.error()});
  return std::move(*d);
}

Result<bool, std::error_code> son_identicos(const fs::path& a, const fs::path& b) {
  auto fa = abrir_para_leer(a);
  if (!fa) return err(fa.error());
  auto fb = abrir_para_leer(b);
  if (!fb) return err(fb.error());
  return son_identicos(*fa, *fb);
}

Result<bool, std::error_code> son_identicos(const Descriptor& fa, const Descriptor& fb) {
  if (::lseek(fa.get(), 0, SEEK_SET) != 0 || ::lseek(fb.get(), 0, SEEK_SET) != 0) {
    return err(de_errno(errno));
  }
  struct stat sa, sb;
  if (::fstat(fa.get(), &sa) != 0 || ::fstat(fb.get(), &sb) != 0) return err(de_errno(errno));
  if (sa.st_size != sb.st_size) return false;
  // Left uninitialised: only bytes just read are compared, and zeroing 2 MiB per file is waste.
  std::unique_ptr<std::uint8_t[]> ba(new std::uint8_t[kBloque]);
  std::unique_ptr<std::uint8_t[]> bb(new std::uint8_t[kBloque]);
  for (;;) {
    auto n = leer_hasta(fa.get(), ba.get(), kBloque);
    if (!n) return err(n.error());
    if (*n == 0) return true;
    auto m = leer_hasta(fb.get(), bb.get(), *n);
    if (!m) return err(m.error());
    if (*m != *n) return err(de_errno(EIO));  // the second file ended early
    if (std::memcmp(ba.get(), bb.get(), *n) != 0) return false;
  }
}

bool es_el_mismo_archivo(const fs::path& a, const fs::path& b) {
  std::error_code ea, eb;
  auto ca = fs::canonical(a, ea);
  auto cb = fs::canonical(b, eb);
  if (ea || eb) return false;
  return ca == cb;
}

Result<AudioListo, WriteError> preparar_audio(const fs::path& volume,
                                              const std::vector<TrabajoDeAudio>& jobs,
                                              const FuenteDeVolumen& fuente) {
  AudioListo listo;
  listo.plan.free_bytes = fuente.free_space(volume);
  for (const auto& job : jobs) {
    if (!nombre_de_audio_valido(job.file_name) || !carpeta_de_audio_valida(job.folder)) {
      return err(WriteError(WriteError::BadAudioName{job.memory, job.file_name}));
    }
    // The source is measured and compared on the descriptor it is opened with.
    auto fuente_abierta = open_source(job.source, job.source_in_pedal);
    if (!fuente_abierta) return err(error_de_origen(job.source, job.source_in_pedal, fuente_abierta.error()));
    struct stat st_fuente;
    if (::fstat(fuente_abierta->get(), &st_fuente) != 0) {
      return err(WriteError(WriteError::Io{job.source, de_errno(errno)}));
    }
    const auto size = static_cast<std::uint64_t>(st_fuente.st_size);
    if (es_enlace(volume / job.folder)) return err(WriteError(WriteError::Symlink{volume / job.folder}));

    if (auto r = sin_especiales(volume / job.folder / job.file_name); !r) {
      return err(std::move(r).error());
    }

    AudioPreparado copia{job.folder,   job.file_name, job.source,
                         job.memory,   std::nullopt,  size,
                         job.source_in_pedal};
    auto hallado = validacion::localizar_audio(volume, job.folder);
    if (std::holds_alternative<validacion::AudioEnCarpeta::Varios>(hallado.v)) {
      return err(WriteError(WriteError::AmbiguousAudio{job.memory}));
    }
    if (auto* uno = std::get_if<validacion::AudioEnCarpeta::Uno>(&hallado.v)) {
      const fs::path existente = volume / uno->ruta;
      if (es_el_mismo_archivo(job.source, existente)) {
        ++listo.plan.unchanged;
        continue;
      }
      const bool mismo_nombre = texto_de_ruta(existente.filename()) == job.file_name;
      bool identicos = false;
      if (uno->bytes == size) {
        // The pedal's file by the pedal rule too: what the scan found, never a link put there.
        auto en_el_pedal = validacion::open_pedal_file(validacion::PedalFile{volume, uno->ruta});
        if (!en_el_pedal) return err(WriteError(WriteError::Io{existente, en_el_pedal.error().error}));
        auto r = son_identicos(*fuente_abierta, *en_el_pedal);
        if (!r) return err(WriteError(WriteError::Io{existente, r.error()}));
        identicos = *r;
      }
      if (identicos && mismo_nombre) {
        ++listo.plan.unchanged;
        continue;
      }
      if (!identicos) listo.plan.replaces.push_back(job.memory);
      // Whatever is at the set-aside names (a folder, a FIFO, a stray loop) stays: the loop in
      // place is set aside under the first name that nothing has.
      copia.existing = existente;
    }
    ++listo.plan.files;
    listo.plan.total_bytes += size;
    listo.items.push_back(std::move(copia));
  }
  return listo;
}

void AudioEnCurso::retirar() const {
  for (const auto& t : temps) (void)borrar_si_es_archivo(t.temp);
  for (const auto& c : created_folders) (void)borrar(c);  // only when empty
}

Result<AudioEnCurso, WriteError> escribir_audio_temporal(const fs::path& volume,
                                                         const std::vector<AudioPreparado>& copias) {
  AudioEnCurso curso;
  auto fallar = [&](WriteError e) -> Result<AudioEnCurso, WriteError> {
    curso.retirar();
    return err(std::move(e));
  };
  // The track folders first, on this thread: each new folder's parent is flushed once, before
  // any copy (a track folder that a power loss could take back would leave the new database
  // declaring audio that is gone).
  std::vector<fs::path> padres;
  for (const auto& c : copias) {
    const fs::path carpeta = volume / c.folder;
    struct stat st;
    if (::lstat(carpeta.c_str(), &st) != 0) {
      std::vector<fs::path> creadas;
      if (auto ec = crear_carpetas(carpeta, &creadas, &padres)) {
        return fallar(WriteError::Io{carpeta, ec});
      }
      if (!creadas.empty() && creadas.back() == carpeta) curso.created_folders.push_back(carpeta);
    } else if (S_ISLNK(st.st_mode)) {
      // The plan refused a link here; one planted since must not carry the write elsewhere.
      return fallar(WriteError::Symlink{carpeta});
    } else {
      retirar_temporales_viejos(carpeta);
    }
  }
  for (const auto& p : padres) sincronizar_carpeta(p);

  // Then the copies, a few at once: each is written and synced on its own, and nothing is
  // renamed before all are synced and read back, so a crash in between leaves only temporaries.
  const std::size_t n = copias.size();
  std::vector<TemporalDeAudio> temporales;
  temporales.reserve(n);
  for (const auto& c : copias) {
    const fs::path carpeta = volume / c.folder;
    temporales.push_back(TemporalDeAudio{ruta_temporal(carpeta / c.file_name), carpeta / c.file_name,
                                         c.source, c.existing, c.size, c.memory, c.source_in_pedal});
  }
  std::vector<char> creado(n, 0);
  std::vector<std::optional<WriteError>> fallos(n);
  auto copiar = [&](std::size_t i) -> bool {
    const TemporalDeAudio& t = temporales[i];
    auto origen = open_source(t.source, t.source_in_pedal);
    if (!origen) {
      fallos[i] = error_de_origen(t.source, t.source_in_pedal, origen.error());
      return false;
    }
    auto destino = crear_desde_cero(t.temp);
    if (!destino) {
      fallos[i] = std::move(destino).error();
      return false;
    }
    creado[i] = 1;  // from here on a failure removes it
    reservar(*destino, t.size);
    if (auto e = copiar_contenido(*origen, *destino, t.temp)) {
      fallos[i] = WriteError(WriteError::Io{t.temp, e});
      return false;
    }
    if (auto e = sincronizar(*destino, t.temp)) {
      fallos[i] = WriteError(WriteError::Io{t.temp, e});
      return false;
    }
    puntos_de_prueba::pasar(puntos_de_prueba::Paso::TrasTemporalDeAudio);
    return true;
  };
  const std::size_t empezadas =
      en_paralelo(n, limites_de_escritura(), [&](std::size_t i) { return temporales[i].size; }, copiar,
                  [](std::size_t, bool) {});
  // The temporaries in plan order, each only once it was made.
  for (std::size_t i = 0; i < empezadas; ++i) {
    if (creado[i]) curso.temps.push_back(temporales[i]);
  }
  for (std::size_t i = 0; i < empezadas; ++i) {
    if (fallos[i]) return fallar(std::move(*fallos[i]));
  }
  return curso;
}

Result<void, WriteError> verificar_audio(const std::vector<TemporalDeAudio>& temporales) {
  // Read back from the device a few at once; the first failing temporary in order is reported.
  const std::size_t n = temporales.size();
  std::vector<std::optional<WriteError>> fallos(n);
  auto comparar = [&](std::size_t i) -> bool {
    const TemporalDeAudio& t = temporales[i];
    auto origen = open_source(t.source, t.source_in_pedal);
    if (!origen) {
      fallos[i] = error_de_origen(t.source, t.source_in_pedal, origen.error());
      return false;
    }
    auto r = comprobar_copia(*origen, t.temp);
    if (r) return true;
    if (const auto* ilegible = std::get_if<CopiaIlegible>(&r.error())) {
      fallos[i] = WriteError(WriteError::Io{t.temp, ilegible->error});
    } else {
      fallos[i] = WriteError(WriteError::Verification{
          texto_de_ruta(t.destination), "el WAV releído en el pedal no coincide con el original"});
    }
    return false;
  };
  const std::size_t empezadas =
      en_paralelo(n, limites_de_escritura(), [&](std::size_t i) { return temporales[i].size; },
                  comparar, [](std::size_t, bool) {});
  for (std::size_t i = 0; i < empezadas; ++i) {
    if (fallos[i]) return err(std::move(*fallos[i]));
  }
  return {};
}

Result<std::vector<std::uint16_t>, WriteError> confirmar_audio(
    const std::vector<TemporalDeAudio>& temporales, const DatosDeMarca& datos, Operacion& op) {
  using puntos_de_prueba::Paso;
  // The marker names each memory, on the device, before any of its files changes. In a memory's
  // folder the loop set aside is on the device (the folder flushed, and that flush awaited) before
  // the new loop takes its name: a power loss in between never keeps the new loop without the old
  // one's new name. The flush after the new loop's rename is not awaited: it runs while the next
  // memory is announced, and all are done before this returns (before the database that declares
  // the audio takes its place).
  hilos::Pool volcador = volcador_de_carpetas();
  auto volcar = [&volcador](const fs::path& carpeta) {
    volcador.spawn([carpeta] { sincronizar_carpeta(carpeta); });
  };
  std::vector<std::uint16_t> puestos;
  for (const auto& t : temporales) {
    op.audio_touched.push_back(t.memory);
    const fs::path carpeta = t.destination.parent_path();
    const fs::path volumen = datos.marker_path.parent_path();
    auto relativa = [&](const fs::path& p) { return p.lexically_relative(volumen); };
    // A loop the earlier write set aside here, named in its marker and still as it was, is the one
    // the live entry still declares (its database never landed for this memory); the WAV in its
    // place is that write's copy, as its marker names it, declared by nothing: it is replaced, not
    // set aside beside it. Anything else in place is set aside, whatever else the folder holds.
    const bool apartado_antes = std::any_of(
        op.earlier.set_aside_files.begin(), op.earlier.set_aside_files.end(),
        [&](const ArchivoMovido& a) { return a.memory == t.memory && en_carpeta(a, relativa(carpeta)); });
    const auto copia_de_antes =
        !t.existing ? op.earlier.placed_files.end()
                    : std::find_if(op.earlier.placed_files.begin(), op.earlier.placed_files.end(),
                                   [&](const ArchivoMovido& a) {
                                     return a.path == relativa(*t.existing) && sigue_como_se_nombro(volumen, a);
                                   });
    const bool ya_apartado = contains(op.earlier.audio, t.memory) && !contains(op.earlier.placed, t.memory) &&
                             apartado_antes && copia_de_antes != op.earlier.placed_files.end();
    std::optional<fs::path> apartado;
    if (t.existing && !ya_apartado) {
      struct stat st;
      if (::lstat(t.existing->c_str(), &st) != 0) {
        return err(WriteError(WriteError::AudioInterrupted{t.memory, de_errno(errno)}));
      }
      apartado = set_aside_path(*t.existing);
      const auto visto = entrada_de(t.existing->filename().native(), st);
      op.set_aside_files.push_back(ArchivoMovido{t.memory, relativa(*apartado), visto.size, visto.modified});
    }
    // Named with the time its temporary has, which its rename keeps.
    struct stat st_copia;
    if (::lstat(t.temp.c_str(), &st_copia) != 0) {
      return err(WriteError(WriteError::AudioInterrupted{t.memory, de_errno(errno)}));
    }
    op.placed_files.push_back(ArchivoMovido{t.memory, relativa(t.destination), t.size, entrada_de({}, st_copia).modified});
    if (auto r = crear_marca(datos, op); !r) return err(std::move(r).error());
    puntos_de_prueba::pasar(Paso::TrasMarcaDeAudio);

    if (ya_apartado && *t.existing != t.destination) {
      if (auto e = quitar_nombrado(volumen, *copia_de_antes)) {
        return err(WriteError(WriteError::AudioInterrupted{t.memory, e}));
      }
      op.audio_on_volume = true;
      volcar(carpeta);
    } else if (apartado) {
      if (auto e = renombrar(*t.existing, *apartado)) {
        return err(WriteError(WriteError::AudioInterrupted{t.memory, e}));
      }
      op.audio_on_volume = true;
      sincronizar_carpeta(carpeta);
      puntos_de_prueba::pasar(Paso::TrasRenombrarAudio);
    }
    if (auto e = renombrar(t.temp, t.destination)) {
      return err(WriteError(WriteError::AudioInterrupted{t.memory, e}));
    }
    op.audio_on_volume = true;
    volcar(carpeta);
    puntos_de_prueba::pasar(Paso::TrasRenombrarAudio);

    std::error_code ec;
    const std::uint64_t medido = fs::file_size(t.destination, ec);
    if (ec) return err(WriteError(WriteError::AudioInterrupted{t.memory, ec}));
    if (medido != t.size) {
      return err(WriteError(WriteError::Verification{
          texto_de_ruta(t.destination), "tras el renombrado mide " + std::to_string(medido) +
                                            " B y debía medir " + std::to_string(t.size) + " B"}));
    }
    // The loop set aside stays until the memory database that declares the new one is in place:
    // the write's close removes it (cerrar_escritura).
    puestos.push_back(t.memory);
  }
  volcador.wait_idle();
  return puestos;
}

}  // namespace vandrelico::escritura
