#include "vandrelico/escritura/trace.hpp"

#include <sys/stat.h>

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
    out.push_back(texto_de_ruta(it->path().filename()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Whether no file of a track folder has been moved by the write that made a temporary in it:
// nothing is set aside there and a temporary is still there. The write clears a folder's older
// temporaries before it copies into it, so the temporary is its own, and its rename (or the set-aside
// before it) is the folder's first move. Anything unreadable counts as moved.
bool carpeta_sin_mover(const fs::path& carpeta) {
  auto nombres = nombres_en(carpeta);
  if (!nombres) return false;
  bool temporal = false;
  for (const auto& n : *nombres) {
    if (es_apartado(n)) return false;
    if (termina_en(n, kSufijoTemporal)) temporal = true;
  }
  return temporal;
}

// Whether a memory that an earlier write had moved still holds a loop it set aside: only then is
// there something of it left to tell.
bool con_apartado(const fs::path& volume, std::uint16_t memoria, const CarpetasDeMemoria& carpetas) {
  const auto suyas = carpetas(memoria);
  return std::any_of(suyas.begin(), suyas.end(), [&](const fs::path& rel) { return has_set_aside(volume / rel); });
}

bool memoria_sin_mover(const fs::path& volume, std::uint16_t memoria, const CarpetasDeMemoria& carpetas) {
  const auto suyas = carpetas(memoria);
  if (suyas.empty()) return false;
  return std::all_of(suyas.begin(), suyas.end(),
                     [&](const fs::path& rel) { return carpeta_sin_mover(volume / rel); });
}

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

bool has_set_aside(const fs::path& folder) {
  auto nombres = nombres_en(folder);
  return nombres && std::any_of(nombres->begin(), nombres->end(), es_apartado);
}

InterruptedWrite diagnosticar_en_el_volumen(const fs::path& volume, const WriteMarker& m,
                                            const std::optional<Contadores>& ahora,
                                            const CarpetasDeMemoria& carpetas) {
  InterruptedWrite d = diagnose_marker(m, ahora);
  if (d.state != InterruptedWriteState::AudioChanged || !carpetas) return d;
  // Only the memories whose files moved are told: those an earlier write moved, and of this
  // write's own those whose folder shows a move.
  std::erase_if(d.audio_touched, [&](std::uint16_t n) {
    return !contains(m.audio_earlier, n) && memoria_sin_mover(volume, n, carpetas);
  });
  if (d.audio_touched.empty()) d.state = InterruptedWriteState::NoChange;
  return d;
}

RastroAnterior rastro_anterior(const fs::path& volume, const std::optional<Bytes>& bytes,
                               const Contadores& contadores, const CarpetasDeMemoria& carpetas) {
  RastroAnterior r;
  if (!bytes) return r;
  auto m = leer_marca(*bytes);
  if (!m) return r;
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
                                          ? !base_puesta || con_apartado(volume, n, carpetas)
                                          : !memoria_sin_mover(volume, n, carpetas));
    if (cuenta) r.audio.push_back(n);
  }
  // Under its database every memory it still tells of is settled: the loops it put in place, and
  // those it found in place as its scene has them (a loop set aside there is no entry's any more).
  if (base_puesta) r.placed = r.audio;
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
      if (es_apartado(n)) out.push_back((carpeta / n).lexically_relative(volume).generic_string());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<fs::path> set_aside_in(const fs::path& volume, const fs::path& folder) {
  auto nombres = nombres_en(volume / folder);
  if (!nombres) return std::nullopt;
  std::optional<fs::path> numerado;
  for (const auto& n : *nombres) {
    if (!es_apartado(n)) continue;
    struct stat st;
    if (::lstat((volume / folder / n).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::string base = n.substr(0, n.size() - kSufijoViejo.size());
    if (validacion::es_nombre_de_wav(base)) return folder / n;
    if (!numerado) numerado = folder / n;
  }
  return numerado;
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
  for (auto n : vigente.marca->audio_touched) {
    const auto suyas = carpetas(n);
    if (suyas.size() != 1) continue;
    if (auto apartado = set_aside_in(volume, suyas.front())) out.emplace(n, *apartado);
  }
  return out;
}

void remove_superseded_set_asides(const fs::path& volume, RastroAnterior& earlier,
                                  const CarpetasDeMemoria& carpetas, const std::vector<std::uint16_t>& sin_audio) {
  if (!carpetas) return;
  const auto colocadas = earlier.placed;
  for (auto n : colocadas) {
    bool queda = false;
    for (const auto& rel : carpetas(n)) {
      const fs::path carpeta = volume / rel;
      const auto nombres = nombres_en(carpeta).value_or(std::vector<std::string>{});
      const bool con_temporal = std::any_of(nombres.begin(), nombres.end(),
                                            [](const std::string& x) { return termina_en(x, kSufijoTemporal); });
      const bool con_apartado_aqui = std::any_of(nombres.begin(), nombres.end(), es_apartado);
      if (contains(sin_audio, n) && con_apartado_aqui && !con_temporal) {
        const auto en_su_sitio = validacion::localizar_audio(volume, rel);
        if (const auto* uno = std::get_if<validacion::AudioEnCarpeta::Uno>(&en_su_sitio.v)) {
          (void)borrar_si_es_archivo(volume / uno->ruta);
        }
      }
      // Where its database put nothing in place, what was set aside is what the folder held: it
      // goes back under its own name, as that write's close would have done.
      // A loop that could not go back stays set aside, as does every other one there: it may be
      // that memory's only copy.
      bool sin_devolver = false;
      if (auto apartado = set_aside_in(volume, rel);
          apartado && std::holds_alternative<validacion::AudioEnCarpeta::Ninguno>(validacion::localizar_audio(volume, rel).v)) {
        const auto nombre = set_aside_wav_name(texto_de_ruta(apartado->filename()));
        if (nombre && !renombrar(volume / *apartado, carpeta / *nombre)) sincronizar_carpeta(carpeta);
        else sin_devolver = true;
      }
      if (!sin_devolver) {
        bool quitado = false;
        for (const auto& nombre : nombres_en(carpeta).value_or(std::vector<std::string>{})) {
          if (es_apartado(nombre) && borrar_si_es_archivo(carpeta / nombre)) quitado = true;
        }
        if (quitado) sincronizar_carpeta(carpeta);
      }
      queda = queda || has_set_aside(carpeta);
    }
    if (!queda) {
      std::erase(earlier.audio, n);
      std::erase(earlier.placed, n);
    }
  }
}

}  // namespace vandrelico::escritura
