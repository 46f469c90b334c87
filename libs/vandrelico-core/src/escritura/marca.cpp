#include "vandrelico/escritura/marca.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "json_estricto.hpp"
#include "vandrelico/escritura/audio.hpp"
#include "vandrelico/escritura/trace.hpp"
#include "vandrelico/validacion/validacion.hpp"

namespace vandrelico::escritura {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

// ---- the marker's form ----------------------------------------------------------------------

namespace {

ordered_json pares_json(const std::vector<TargetPair>& pares) {
  ordered_json a = ordered_json::array();
  for (auto p : pares) a.push_back(texto_de_par(p));
  return a;
}

ordered_json contadores_json(const Contadores& c) {
  ordered_json o = ordered_json::object();
  for (const auto& [k, v] : c) o[k] = v;
  return o;
}

const char* const kClaves[] = {"schema_version", "pair",    "target_file",   "counters",
                               "plan",           "written", "audio",         "audio_touched",
                               "unverified",     "started_at"};

using Error = std::string;

Result<std::uint32_t, Error> leer_u32(const json& v) {
  auto n = detalle::entero_sin_signo(v, UINT32_MAX);
  if (!n) return err("invalid value: " + detalle::tipo_de(v) + ", expected u32");
  return static_cast<std::uint32_t>(*n);
}

Result<TargetPair, Error> leer_par(const json& v) {
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (s == "memory") return TargetPair::Memory;
    if (s == "system") return TargetPair::System;
    return err("unknown variant `" + s + "`, expected `memory` or `system`");
  }
  return err("invalid type: " + detalle::tipo_de(v) + ", expected variant identifier");
}

Result<std::string, Error> leer_texto(const json& v) {
  if (!v.is_string()) return err("invalid type: " + detalle::tipo_de(v) + ", expected a string");
  return v.get<std::string>();
}

Result<Contadores, Error> leer_contadores(const json& v) {
  if (!v.is_object()) return err("invalid type: " + detalle::tipo_de(v) + ", expected a map");
  Contadores c;
  for (const auto& [k, n] : v.items()) {
    auto x = leer_u32(n);
    if (!x) return err(x.error());
    c.emplace(k, *x);
  }
  return c;
}

Result<std::vector<TargetPair>, Error> leer_pares(const json& v) {
  if (!v.is_array()) return err("invalid type: " + detalle::tipo_de(v) + ", expected a sequence");
  std::vector<TargetPair> out;
  for (const auto& e : v) {
    auto p = leer_par(e);
    if (!p) return err(p.error());
    out.push_back(*p);
  }
  return out;
}

Result<std::vector<std::uint16_t>, Error> leer_memorias(const json& v) {
  if (!v.is_array()) return err("invalid type: " + detalle::tipo_de(v) + ", expected a sequence");
  std::vector<std::uint16_t> out;
  for (const auto& e : v) {
    auto n = detalle::entero_sin_signo(e, UINT16_MAX);
    if (!n) return err("invalid value: " + detalle::tipo_de(e) + ", expected u16");
    out.push_back(static_cast<std::uint16_t>(*n));
  }
  return out;
}

// Whether a moved file's path (as the marker's bytes give it) is a file of a track folder,
// "ROLAND/WAVE/<folder>/<name>" with plain names, whose name is a set-aside loop's (`apartado`) or
// a WAV's: the only files a write moves. Anything else names a file the write never touched.
bool ruta_de_movido(const std::string& ruta, bool apartado) {
  std::vector<std::string> partes;
  for (std::size_t desde = 0;;) {
    const std::size_t barra = ruta.find('/', desde);
    partes.push_back(ruta.substr(desde, barra == std::string::npos ? std::string::npos : barra - desde));
    if (barra == std::string::npos) break;
    desde = barra + 1;
  }
  if (partes.size() != 4 || partes[0] != "ROLAND" || partes[1] != "WAVE") return false;
  for (std::size_t i = 2; i < 4; ++i) {
    if (partes[i].empty() || partes[i] == "." || partes[i] == ".." || partes[i].find('\0') != std::string::npos) {
      return false;
    }
  }
  return apartado ? set_aside_wav_name(partes[3]).has_value() : validacion::es_nombre_de_wav(partes[3]);
}

Result<std::vector<ArchivoMovido>, Error> leer_movidos(const json& v, bool apartados) {
  if (!v.is_array()) return err("invalid type: " + detalle::tipo_de(v) + ", expected a sequence");
  std::vector<ArchivoMovido> out;
  for (const auto& e : v) {
    if (!e.is_object() || e.size() != 3 || !e.contains("memory") || !e.contains("path") || !e.contains("size")) {
      return err("invalid moved file: expected memory, path and size");
    }
    auto n = detalle::entero_sin_signo(e["memory"], UINT16_MAX);
    auto t = leer_texto(e["path"]);
    auto b = detalle::entero_sin_signo(e["size"], UINT64_MAX);
    if (!n || !t || !b) return err("invalid moved file: expected u16, a string and u64");
    auto ruta = ruta_de_la_marca(*t);
    if (!ruta || !ruta_de_movido(ruta->native(), apartados)) return err("invalid moved file path");
    out.push_back(ArchivoMovido{static_cast<std::uint16_t>(*n), std::move(*ruta), *b, std::nullopt});
  }
  return out;
}

ordered_json movidos_json(const std::vector<ArchivoMovido>& v) {
  ordered_json a = ordered_json::array();
  for (const auto& x : v) {
    a.push_back(ordered_json{{"memory", x.memory}, {"path", ruta_para_la_marca(x.path)}, {"size", x.size}});
  }
  return a;
}

// The moved files' modification times, one per entry and in its order, under a key of their own:
// a reader that knows only "memory", "path" and "size" in an entry still reads the marker. An entry
// carried from an older version's marker has none (null).
ordered_json horas_json(const std::vector<ArchivoMovido>& v) {
  ordered_json a = ordered_json::array();
  for (const auto& x : v) a.push_back(x.modified ? ordered_json(*x.modified) : ordered_json(nullptr));
  return a;
}

Result<void, Error> leer_horas(const json& v, std::vector<ArchivoMovido>& movidos) {
  if (!v.is_array() || v.size() != movidos.size()) return err("invalid modification times: one per moved file");
  for (std::size_t i = 0; i < movidos.size(); ++i) {
    if (v[i].is_null()) continue;
    if (!v[i].is_number_integer()) return err("invalid modification time: expected i64");
    movidos[i].modified = v[i].get<std::int64_t>();
  }
  return {};
}

// Reads field `i` (in key order) into the marker.
Result<void, Error> leer_campo(WriteMarker& m, int i, const json& v) {
  auto asignar = [](auto& destino, auto r) -> Result<void, Error> {
    if (!r) return err(r.error());
    destino = std::move(*r);
    return {};
  };
  switch (i) {
    case 0: return asignar(m.schema_version, leer_u32(v));
    case 1: return asignar(m.pair, leer_par(v));
    case 2: return asignar(m.target_file, leer_texto(v));
    case 3: return asignar(m.counters, leer_contadores(v));
    case 4: return asignar(m.plan, leer_pares(v));
    case 5: return asignar(m.written, leer_pares(v));
    case 6: return asignar(m.audio, leer_memorias(v));
    case 7: return asignar(m.audio_touched, leer_memorias(v));
    case 8: return asignar(m.unverified, leer_pares(v));
    default: return asignar(m.started_at, leer_texto(v));
  }
}

bool opcional(int i) { return i >= 4 && i <= 8; }

}  // namespace

std::string ruta_para_la_marca(const fs::path& ruta) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : ruta.generic_string()) {
    if (c == '%' || c < 0x20 || c >= 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::optional<fs::path> ruta_de_la_marca(std::string_view texto) {
  auto cifra = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    if (texto[i] != '%') {
      out += texto[i];
      continue;
    }
    if (i + 2 >= texto.size()) return std::nullopt;
    const int a = cifra(texto[i + 1]), b = cifra(texto[i + 2]);
    if (a < 0 || b < 0) return std::nullopt;
    out += static_cast<char>(a * 16 + b);
    i += 2;
  }
  return fs::path(out);
}

std::vector<TargetPair> plan_of(const WriteMarker& m) {
  return m.plan.empty() ? std::vector<TargetPair>{m.pair} : m.plan;
}

std::string serializar_marca(const WriteMarker& m) {
  ordered_json j;
  j["schema_version"] = m.schema_version;
  j["pair"] = texto_de_par(m.pair);
  j["target_file"] = m.target_file;
  j["counters"] = contadores_json(m.counters);
  j["plan"] = pares_json(m.plan);
  j["written"] = pares_json(m.written);
  j["audio"] = m.audio;
  j["audio_touched"] = m.audio_touched;
  if (!m.audio_earlier.empty()) j["audio_earlier"] = m.audio_earlier;
  // Written even when empty: a marker without them is told apart as one that keeps no record. A
  // marker read without a record is written back without one: empty keys would claim it.
  if (m.with_record || !m.set_aside.empty() || !m.placed.empty()) {
    j["set_aside"] = movidos_json(m.set_aside);
    j["placed"] = movidos_json(m.placed);
  }
  if (!m.set_aside.empty()) j["set_aside_modified"] = horas_json(m.set_aside);
  if (!m.placed.empty()) j["placed_modified"] = horas_json(m.placed);
  if (!m.settled.empty()) j["settled"] = m.settled;
  j["unverified"] = pares_json(m.unverified);
  j["started_at"] = m.started_at;
  return j.dump(2);
}

Result<WriteMarker, std::string> leer_marca(std::span<const std::uint8_t> bytes) {
  std::string_view texto(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto j = detalle::parse_estricto(texto);
  if (!j) return err(j.error());
  WriteMarker m;
  if (j->is_object()) {
    for (int i = 0; i < 10; ++i) {
      auto it = j->find(kClaves[i]);
      if (it == j->end()) {
        if (opcional(i)) continue;
        return err(std::string("missing field `") + kClaves[i] + "`");
      }
      if (auto r = leer_campo(m, i, *it); !r) return err(r.error());
    }
    if (auto it = j->find("audio_earlier"); it != j->end()) {
      auto r = leer_memorias(*it);
      if (!r) return err(r.error());
      m.audio_earlier = std::move(*r);
    }
    m.with_record = j->contains("set_aside") || j->contains("placed");
    for (auto [clave, destino] : {std::pair{"set_aside", &m.set_aside}, std::pair{"placed", &m.placed}}) {
      auto it = j->find(clave);
      if (it == j->end()) continue;
      auto r = leer_movidos(*it, destino == &m.set_aside);
      if (!r) return err(r.error());
      *destino = std::move(*r);
    }
    for (auto [clave, destino] :
         {std::pair{"set_aside_modified", &m.set_aside}, std::pair{"placed_modified", &m.placed}}) {
      auto it = j->find(clave);
      if (it == j->end()) continue;
      if (auto r = leer_horas(*it, *destino); !r) return err(r.error());
    }
    // A file named without its time cannot be told from one put there by hand: such a record says
    // no more of what its write moved than none.
    const auto sin_hora = [](const std::vector<ArchivoMovido>& v) {
      return std::any_of(v.begin(), v.end(), [](const ArchivoMovido& a) { return !a.modified; });
    };
    if (sin_hora(m.set_aside) || sin_hora(m.placed)) m.with_record = false;
    if (auto it = j->find("settled"); it != j->end()) {
      auto r = leer_memorias(*it);
      if (!r) return err(r.error());
      m.settled = std::move(*r);
    }
    return m;
  }
  if (j->is_array()) {
    if (j->size() != 10) {
      return err("invalid length " + std::to_string(j->size()) +
                 ", expected struct WriteMarker with 10 elements");
    }
    for (int i = 0; i < 10; ++i) {
      if (auto r = leer_campo(m, i, (*j)[static_cast<std::size_t>(i)]); !r) return err(r.error());
    }
    m.with_record = false;
    return m;
  }
  return err("invalid type: " + detalle::tipo_de(*j) + ", expected struct WriteMarker");
}

const char* texto_de_estado(InterruptedWriteState e) {
  switch (e) {
    case InterruptedWriteState::NoChange: return "noChange";
    case InterruptedWriteState::AudioChanged: return "audioChanged";
    case InterruptedWriteState::Completed: return "completed";
    case InterruptedWriteState::WrittenUnverified: return "writtenUnverified";
    case InterruptedWriteState::Partial: return "partial";
    case InterruptedWriteState::UsedSince: return "usedSince";
    case InterruptedWriteState::Undiagnosable: return "undiagnosable";
    case InterruptedWriteState::Unreadable: return "unreadable";
  }
  return "";
}

ordered_json InterruptedWrite::to_json() const {
  ordered_json j;
  j["pair"] = pair ? ordered_json(texto_de_par(*pair)) : ordered_json();
  j["target_file"] = target_file ? ordered_json(*target_file) : ordered_json();
  j["counters_before"] = contadores_json(counters_before);
  j["counters_now"] = contadores_json(counters_now);
  j["pending"] = pares_json(pending);
  j["already_written"] = pares_json(already_written);
  j["audio_touched"] = audio_touched;
  j["state"] = ordered_json{{"outcome", texto_de_estado(state)}};
  j["started_at"] = started_at;
  j["set_aside"] = set_aside;
  return j;
}

std::string marca_de_tiempo() {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count();
  return "unix:" + std::to_string(s < 0 ? 0 : s);
}

// ---- writing, putting back and closing ------------------------------------------------------

namespace {

bool termina_en(const std::string& nombre, std::string_view sufijo) {
  return nombre.size() >= sufijo.size() && nombre.ends_with(sufijo);
}

// The marker is never rewritten in place: the new one is written under its temporary name,
// synced, renamed over the old one, and the root flushed, so a kill at any moment leaves the old
// marker or the new one, whole, and the new one is durable before anything it announces starts.
Result<void, WriteError> reemplazar_marca(const fs::path& marker_path,
                                          std::span<const std::uint8_t> bytes) {
  if (auto r = sitio_para_archivo(marker_path); !r) return r;
  const fs::path temporal = ruta_temporal(marker_path);
  std::error_code fallo;
  {
    auto archivo = crear_desde_cero(temporal);
    if (!archivo) return err(std::move(archivo).error());
    fallo = escribir_todo(*archivo, temporal, bytes);
    if (!fallo) fallo = sincronizar(*archivo, temporal);
  }
  if (!fallo) fallo = renombrar(temporal, marker_path);
  if (fallo) {
    (void)borrar_si_es_archivo(temporal);
    return err(WriteError(WriteError::Marker{fallo}));
  }
  sincronizar_carpeta(marker_path.parent_path());
  return {};
}

void quitar_marca(const fs::path& marker_path) {
  if (borrar_si_es_archivo(marker_path)) sincronizar_carpeta(marker_path.parent_path());
}

// Whether the job's source is a loop set aside in its own track folder: the pedal's own scene
// takes one as the memory's audio only when the live entry still declares it.
bool restaura_apartado(const fs::path& volume, const TrabajoDeAudio& j) {
  return set_aside_wav_name(texto_de_ruta(j.source.filename())) &&
         es_el_mismo_archivo(j.source.parent_path(), volume / j.folder);
}

// The memories whose WAV on the pedal is now the audio the write's scene declares, under a memory
// database that is the scene's (written by this write or found equal): once the memory pair's
// audio step is done, or when nothing was to be copied, each job's memory whose WAV this write
// put in place or found identical to its source, and which the scene's entry declares as it is.
// A job whose source is the WAV in that very folder (a scene opened from this pedal) proves
// nothing: an interrupted write may have put there a loop the database does not declare. Nor does
// a source outside it alone: a package saved from such a pedal holds that loop under the old entry.
std::vector<std::uint16_t> memorias_al_dia(const fs::path& volume, const Operacion& op) {
  std::vector<std::uint16_t> out;
  if (!contains(op.plan, TargetPair::Memory) && !contains(op.up_to_date, TargetPair::Memory)) return out;
  if (!op.audio_done && !(op.audio && op.audio->items.empty())) return out;
  if (!op.declared_audio_found) return out;
  for (const auto& j : op.jobs) {
    const bool puesta = contains(op.audio_touched, j.memory);
    if ((puesta || restaura_apartado(volume, j) || !es_el_mismo_archivo(j.source.parent_path(), volume / j.folder)) &&
        op.declared_audio_found(volume, j.memory)) {
      out.push_back(j.memory);
    }
  }
  return out;
}

// The track folders this write leaves without audio among those of the memories whose audio the
// earlier write had begun to replace, once the memory database is the scene's (written by this
// write or found equal to it).
std::vector<fs::path> pistas_calladas(const Operacion& op, const WriteMarker& anterior) {
  std::vector<fs::path> out;
  if (!contains(op.plan, TargetPair::Memory) && !contains(op.up_to_date, TargetPair::Memory)) return out;
  for (const auto& s : op.silent) {
    if (contains(anterior.audio_touched, s.memory)) {
      out.push_back(s.folder);
    }
  }
  return out;
}

// Whether the earlier marker is done with. When this write rewrote the pair that marker was
// writing, its counters no longer describe the pedal (kept, it would be diagnosed as a write that
// completed, for ever): it goes, whatever its audio; the loops it set aside stay. Otherwise it
// goes when this write found everything it may have touched as the scene has it: the pairs it had
// written or was writing, and the memories whose audio it had begun to replace (now the audio
// this write's scene declares, or no audio at all).
bool anterior_resuelto(const fs::path& volume, const Operacion& op, const WriteMarker& anterior) {
  if (contains(op.plan, anterior.pair)) return true;
  auto al_dia = [&](TargetPair p) { return contains(op.plan, p) || contains(op.up_to_date, p); };
  if (!al_dia(anterior.pair)) return false;
  for (auto p : anterior.written) {
    if (!al_dia(p)) return false;
  }
  const auto memorias = memorias_al_dia(volume, op);
  const bool memoria_al_dia = al_dia(TargetPair::Memory);
  for (auto m : anterior.audio_touched) {
    if (contains(memorias, m)) continue;
    const bool callada = std::any_of(op.silent.begin(), op.silent.end(),
                                     [m](const SilentTrack& s) { return s.memory == m; });
    if (!memoria_al_dia || !callada) return false;
  }
  return true;
}

// The entries of a folder whose names end in the temporary suffix, regular files or not.
std::vector<fs::path> temporales_en(const fs::path& carpeta, bool& incompleto) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(carpeta, ec);
  if (ec) {
    incompleto = true;
    return out;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string nombre = texto_de_ruta(it->path().filename());
    if (termina_en(nombre, kSufijoTemporal)) {
      out.push_back(it->path());
    }
  }
  if (ec) incompleto = true;
  return out;
}

// Removes the regular files among `rutas`, then flushes each folder that lost one; false when one
// of them could not be removed.
bool quitar_y_sincronizar(const std::vector<fs::path>& rutas) {
  bool todos = true;
  std::vector<fs::path> carpetas;
  for (const auto& r : rutas) {
    if (!borrar_si_es_archivo(r)) {
      struct stat st;
      if (::lstat(r.c_str(), &st) == 0 && S_ISREG(st.st_mode)) todos = false;
      continue;
    }
    add_missing(carpetas, {r.parent_path()});
  }
  for (const auto& c : carpetas) sincronizar_carpeta(c);
  return todos;
}

// Among the memories up to date, those this write itself changed on the pedal: it put their loop
// in place, or it put in place a memory database whose entry for them differs from the one the
// pedal held before (and their loop is not the pedal's own file, which proves nothing of the loop
// the entry's author meant); or the interrupted write it began over had done so (RastroAnterior::
// placed). Only theirs is a set-aside loop that this write may remove: a write that changed
// nothing of a memory removes nothing of it, whatever the loops' lengths.
std::vector<std::uint16_t> memorias_cambiadas(const fs::path& volume, const Operacion& op) {
  std::vector<std::uint16_t> out;
  const bool par_escrito = contains(op.written, TargetPair::Memory);
  for (auto m : memorias_al_dia(volume, op)) {
    for (const auto& j : op.jobs) {
      if (j.memory != m) continue;
      const bool puesta = contains(op.audio_touched, m);
      const bool entrada = par_escrito && contains(op.changed_entries, m) &&
                           !es_el_mismo_archivo(j.source.parent_path(), volume / j.folder);
      // The interrupted write before this one changed it, database and loop, and stopped short of
      // its close: this write, finding it as its scene has it, closes it.
      const bool suya_antes = contains(op.earlier.placed, m);
      // Its set-aside loop is the one put back in place: the copy set aside is no longer needed.
      const bool restaurada = restaura_apartado(volume, j);
      // The earlier write moved it and never put its database in place; this one, finding the
      // loop in place as its scene has it, puts in place the database that declares it.
      const bool movida_antes = par_escrito && contains(op.earlier.audio, m);
      if ((puesta || entrada || suya_antes || restaurada || movida_antes) && !contains(out, m)) out.push_back(m);
    }
  }
  return out;
}

// What a completed write leaves no more of: every temporary of the write protocol (of the
// databases, of the audio, of the marker), and the loops set aside in a track folder whose WAV
// is now the one the memory database declares, of a memory this write changed
// (memorias_cambiadas); anywhere else a set-aside loop may be the one the database still
// declares, and it stays where the diagnosis said it is. In
// the `calladas` folders (relative to the volume), which an earlier write had begun to fill and
// this one leaves without audio, the one WAV there goes when no temporary shows that the earlier
// write stopped before putting its own in place: that WAV is the earlier write's loop.
// The set-aside loops a marker names, this write's and those it carried, still as they were.
std::vector<ArchivoMovido> apartados_nombrados(const Operacion& op) {
  std::vector<ArchivoMovido> v = op.earlier.set_aside_files;
  add_missing(v, op.set_aside_files);
  return v;
}

// What the close could not remove: the set-aside loops that were to go (relative to the volume),
// and whether a temporary is left.
struct Restos {
  std::vector<fs::path> apartados;
  bool temporales = false;
};

Restos retirar_restos_de_escritura(const fs::path& volume, const Operacion& op,
                                   const std::vector<fs::path>& calladas) {
  bool incompleto = false;
  std::vector<fs::path> al_dia;
  for (auto m : memorias_cambiadas(volume, op)) {
    for (const auto& j : op.jobs) {
      if (j.memory == m) al_dia.push_back((volume / j.folder).lexically_normal());
    }
  }
  std::vector<fs::path> sin_audio;
  for (const auto& c : calladas) sin_audio.push_back((volume / c).lexically_normal());
  auto esta = [](const std::vector<fs::path>& v, const fs::path& p) { return contains(v, p.lexically_normal()); };
  // Only what a marker names as set aside goes: any other file there is the user's.
  const auto nombrados = apartados_nombrados(op);
  std::vector<ArchivoMovido> apartados_que_van, copias_que_van;
  std::vector<std::pair<ArchivoMovido, std::string>> devueltos;
  std::vector<fs::path> restos = temporales_en(volume / kCarpetaDatos, incompleto);
  for (const auto& carpeta : carpetas_de_pista(volume, incompleto)) {
    const bool callada = esta(sin_audio, carpeta);
    auto aqui = temporales_en(carpeta, incompleto);
    if (esta(al_dia, carpeta)) {
      for (const auto& a : nombrados) {
        if (en_carpeta(a, carpeta.lexically_relative(volume)) && sigue_como_se_nombro(volume, a)) {
          apartados_que_van.push_back(a);
        }
      }
    }
    // In a folder this write leaves without audio, which the earlier write had begun to fill: each
    // WAV its marker names as the copy it put there goes when no temporary shows it stopped short
    // of that (a WAV put there since is the user's, and stays); and the first loop it set aside
    // there goes back under its own name, when that name is free once those copies are gone.
    if (callada) {
      const fs::path rel = carpeta.lexically_relative(volume);
      const auto listado = listar_carpeta(volume, rel);
      std::vector<std::string> van;
      for (const auto& e : listado) {
        if (!aqui.empty() || !e.regular || !validacion::es_nombre_de_wav(e.name)) continue;
        for (const auto& p : op.earlier.placed_files) {
          if (en_carpeta(p, rel) && es_el_nombrado(p, e)) {
            copias_que_van.push_back(p);
            van.push_back(e.name);
            break;
          }
        }
      }
      for (const auto& a : op.earlier.set_aside_files) {
        if (!en_carpeta(a, rel) || !sigue_como_se_nombro(volume, a)) continue;
        const auto nombre = set_aside_wav_name(a.path.filename().native());
        const bool libre = nombre && std::none_of(listado.begin(), listado.end(), [&](const EntradaDeCarpeta& e) {
                             return e.name == *nombre && !contains(van, e.name);
                           });
        if (libre) devueltos.emplace_back(a, *nombre);
        break;
      }
    }
    restos.insert(restos.end(), aqui.begin(), aqui.end());
  }
  restos.push_back(ruta_temporal(volume / kNombreMarca));
  Restos quedan;
  quedan.temporales = !quitar_y_sincronizar(restos);
  for (const auto& a : copias_que_van) {
    if (quitar_nombrado(volume, a)) {
      quedan.temporales = true;
    } else {
      sincronizar_carpeta(volume / a.path.parent_path());
    }
  }
  std::vector<fs::path>& sin_quitar = quedan.apartados;
  std::vector<fs::path> tocadas;
  for (const auto& a : apartados_que_van) {
    if (auto e = quitar_nombrado(volume, a)) {
      sin_quitar.push_back(a.path);
    } else {
      add_missing(tocadas, {volume / a.path.parent_path()});
    }
  }
  for (const auto& c : tocadas) sincronizar_carpeta(c);
  // A loop the earlier write set aside in a folder this write leaves without audio, named in its
  // marker, was no loop of a memory database's, and nothing replaces it: it goes back under its
  // own name, unless something took that name since.
  for (const auto& [a, nombre] : devueltos) {
    if (mirar_nombrado(volume, a.path.parent_path() / nombre)) continue;
    if (!renombrar_nombrado(volume, a, nombre)) sincronizar_carpeta(volume / a.path.parent_path());
  }
  return quedan;
}

}  // namespace

void devolver_ranura(const fs::path& marker_path, const std::optional<Bytes>& bytes) {
  if (!bytes) {
    quitar_marca(marker_path);
    return;
  }
  (void)reemplazar_marca(marker_path, *bytes);
}

Result<void, WriteError> crear_marca(const DatosDeMarca& datos, const Operacion& op) {
  WriteMarker m;
  m.pair = datos.pair;
  m.target_file = datos.target_file;
  m.counters = op.counters_before;
  // The pairs are this write's own: its diagnosis judges this write alone. Of the earlier write's
  // trace the marker carries the memories whose audio it had moved, until this write closes.
  m.plan = op.plan;
  m.written = op.written;
  m.unverified = op.unverified;
  m.audio = datos.audio;
  for (auto n : op.earlier.audio) {
    if (!contains(op.audio_touched, n)) m.audio_earlier.push_back(n);
  }
  m.audio_touched = op.earlier.audio;
  m.set_aside = apartados_nombrados(op);
  // A loop set aside that no record vouches for is named without its time: the marker then says,
  // as the one it came from, nothing of who moved it, and no later write acts on it on its word.
  for (auto a : op.earlier.unrecorded_set_asides) {
    const bool ya = std::any_of(m.set_aside.begin(), m.set_aside.end(),
                                [&](const ArchivoMovido& b) { return b.path == a.path; });
    a.modified.reset();
    if (!ya) m.set_aside.push_back(std::move(a));
  }
  m.placed = op.earlier.placed_files;
  add_missing(m.placed, op.placed_files);
  add_missing(m.audio_touched, op.audio_touched);
  m.settled = op.earlier.settled;
  m.started_at = marca_de_tiempo();
  const std::string texto = serializar_marca(m);
  // On failure the marker is as it was: the replacement changes it only by its last rename.
  return reemplazar_marca(datos.marker_path,
                          std::span<const std::uint8_t>(
                              reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()));
}

void retirar_rastro(const fs::path& temporal, const fs::path& marker_path,
                    const Restauracion& restauracion) {
  (void)borrar_si_es_archivo(temporal);
  if (restauracion) devolver_ranura(marker_path, *restauracion);
}

bool cerrar_escritura(const fs::path& volume, const Operacion& op, std::vector<fs::path>* sin_quitar,
                      std::vector<fs::path>* quedan_nombrados) {
  std::optional<WriteMarker> anterior;
  if (op.previous_marker) {
    if (auto m = leer_marca(*op.previous_marker)) anterior = std::move(*m);
  }
  const bool resuelto = !op.previous_marker || (anterior && anterior_resuelto(volume, op, *anterior));
  auto quedan = retirar_restos_de_escritura(
      volume, op, resuelto && anterior ? pistas_calladas(op, *anterior) : std::vector<fs::path>{});
  // With the marker gone, a loop a marker named as set aside and still there would be named by
  // nothing: the marker stays, and the reply names it, apart from those whose removal failed
  // (here, or in the settle step before this write's own moves).
  std::vector<fs::path> nombrados;
  if (resuelto) {
    auto apartados = apartados_nombrados(op);
    add_missing(apartados, op.earlier.unrecorded_set_asides);
    for (const auto& a : apartados) {
      const fs::path ruta = a.path.lexically_normal();
      if (!sigue_como_se_nombro(volume, a) || contains(quedan.apartados, ruta) || contains(nombrados, ruta)) continue;
      (contains(op.earlier.unremoved_set_asides, a) ? quedan.apartados : nombrados).push_back(ruta);
    }
  }
  if (sin_quitar) *sin_quitar = quedan.apartados;
  if (quedan_nombrados) *quedan_nombrados = nombrados;
  const fs::path marca = volume / kNombreMarca;
  // What was to go and could not, and what stays named, stays named by this write's marker, which
  // the next Connect tells.
  if (quedan.apartados.empty() && nombrados.empty() && !quedan.temporales) {
    if (resuelto) {
      quitar_marca(marca);
    } else if (leer_bytes_de_marca(marca) != op.previous_marker) {
      // The earlier marker tells of a write this one did not redo: keep it for its diagnosis.
      devolver_ranura(marca, op.previous_marker);
    }
  }
  struct stat st;
  return ::lstat(marca.c_str(), &st) != 0;
}

bool cerrar_marca(const fs::path& marker_path, const Operacion& op, TargetPair pair,
                  std::vector<fs::path>* sin_quitar, std::vector<fs::path>* quedan_nombrados) {
  auto it = std::find(op.plan.begin(), op.plan.end(), pair);
  if (it != op.plan.end() && std::next(it) != op.plan.end()) return false;
  return cerrar_escritura(marker_path.parent_path(), op, sin_quitar, quedan_nombrados);
}

// ---- reading and diagnosis ------------------------------------------------------------------

MarcaVigente marca_vigente(const fs::path& volume) {
  const fs::path ruta = volume / kNombreMarca;
  MarcaVigente v;
  v.bytes = leer_bytes_de_marca(ruta);
  if (v.bytes) {
    v.existe = true;
    if (auto m = leer_marca(*v.bytes)) {
      v.marca = std::move(*m);
      return v;
    }
  } else {
    struct stat st;
    v.existe = ::stat(ruta.c_str(), &st) == 0;
  }
  if (!v.existe) return v;
  // A marker that does not parse beside a replacement that does (one that stopped before its
  // rename, or a marker torn by an older version): the replacement tells the story.
  if (auto otra = leer_bytes_de_marca(ruta_temporal(ruta))) {
    if (auto m = leer_marca(*otra)) {
      v.bytes = std::move(otra);
      v.marca = std::move(*m);
    }
  }
  return v;
}

Ranura leer_ranura(const fs::path& volume) {
  auto v = marca_vigente(volume);
  if (v.marca) return Ranura{Ranura::Presente{std::move(*v.marca)}};
  if (v.existe) return Ranura{Ranura::Ilegible{}};
  return Ranura{Ranura::Ausente{}};
}

bool rotacion_limpia(TargetPair pair, const Contadores& antes, const Contadores& ahora) {
  int subieron = 0;
  for (auto nombre : archivos_del_par(pair)) {
    auto a = antes.find(std::string(nombre));
    auto b = ahora.find(std::string(nombre));
    if (a == antes.end() || b == ahora.end()) return false;
    if (b->second < a->second) return false;
    if (b->second > a->second) ++subieron;
  }
  return subieron == 1;
}

InterruptedWrite diagnose_marker(const WriteMarker& m, const std::optional<Contadores>& ahora) {
  const std::vector<TargetPair> plan = plan_of(m);

  InterruptedWrite d;
  d.pair = m.pair;
  d.target_file = m.target_file;
  d.counters_before = m.counters;
  d.audio_touched = m.audio_touched;
  add_missing(d.audio_touched, m.settled);
  d.started_at = m.started_at;

  if (!ahora) {
    d.state = InterruptedWriteState::Undiagnosable;
    d.already_written = m.written;
    for (auto p : plan) {
      if (!contains(m.written, p)) d.pending.push_back(p);
    }
    return d;
  }
  d.counters_now = *ahora;

  const bool propia_subio = [&] {
    auto a = m.counters.find(m.target_file);
    auto b = ahora->find(m.target_file);
    return a != m.counters.end() && b != ahora->end() && b->second > a->second;
  }();
  const bool propia_escrita = propia_subio && rotacion_limpia(m.pair, m.counters, *ahora);

  for (auto p : plan) {
    bool escrito = contains(m.written, p) || (p == m.pair && propia_escrita);
    (escrito ? d.already_written : d.pending).push_back(p);
  }

  for (const auto& entrada : *ahora) {
    const std::string& nombre = entrada.first;
    auto antes = m.counters.find(nombre);
    if (antes != m.counters.end() && antes->second == entrada.second) continue;
    auto duena = std::find_if(plan.begin(), plan.end(), [&](TargetPair p) {
      auto a = archivos_del_par(p);
      return a[0] == nombre || a[1] == nombre;
    });
    bool explicado = duena != plan.end() && contains(d.already_written, *duena) &&
                     rotacion_limpia(*duena, m.counters, *ahora);
    if (!explicado) {
      d.state = InterruptedWriteState::UsedSince;
      return d;
    }
  }

  if (d.already_written.empty()) {
    d.state = d.audio_touched.empty() ? InterruptedWriteState::NoChange
                                      : InterruptedWriteState::AudioChanged;
  } else if (d.already_written.size() == plan.size()) {
    d.state = m.unverified.empty() ? InterruptedWriteState::Completed
                                   : InterruptedWriteState::WrittenUnverified;
  } else {
    d.state = InterruptedWriteState::Partial;
  }
  return d;
}

// ---- clearing leftovers ---------------------------------------------------------------------

namespace temporales_del_volumen {

void mirar(const fs::path& carpeta, std::vector<fs::path>& encontrados, bool& incompleto) {
  std::error_code ec;
  fs::directory_iterator it(carpeta, ec);
  if (ec) {
    incompleto = true;
    return;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path ruta = it->path();
    std::string nombre = texto_de_ruta(ruta.filename());
    if (nombre.size() < kSufijoTemporal.size() || !nombre.ends_with(kSufijoTemporal)) continue;
    struct stat st;
    if (::lstat(ruta.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      incompleto = true;  // a link or a folder under our suffix is not ours to remove
      continue;
    }
    encontrados.push_back(ruta);
  }
  if (ec) incompleto = true;
}

}  // namespace temporales_del_volumen

Result<std::uint64_t, WriteError> limpiar_restos_sin_cambio(const fs::path& volume,
                                                            const AudioDeclaradoEntero& audio_entero,
                                                            const CarpetasDeMemoria& carpetas_de) {
  auto contadores = check_pedal_volume(volume);
  if (!contadores) return std::uint64_t{0};
  auto vigente = marca_vigente(volume);
  if (vigente.marca) {
    if (diagnosticar_en_el_volumen(volume, *vigente.marca, *contadores, carpetas_de).state !=
        InterruptedWriteState::NoChange) {
      return std::uint64_t{0};
    }
  } else if (vigente.existe) {
    // A marker nobody can read (left torn by an older version) tells nothing; the volume itself
    // can: when both live databases parse and every WAV they declare is there and whole, the
    // pedal is sound as it stands and the marker only hides that.
    if (!read_active(volume, TargetPair::Memory) || !read_active(volume, TargetPair::System) ||
        !(audio_entero && audio_entero(volume))) {
      return std::uint64_t{0};
    }
  } else {
    return std::uint64_t{0};
  }

  // Temporaries only: a loop set aside is removed by nothing but the close of a write that put
  // the memory database declaring its replacement in place.
  std::vector<fs::path> restos;
  bool incompleto = false;
  temporales_del_volumen::mirar(volume / kCarpetaDatos, restos, incompleto);
  for (const auto& carpeta : carpetas_de_pista(volume, incompleto)) {
    temporales_del_volumen::mirar(carpeta, restos, incompleto);
  }
  const fs::path temporal_de_marca = ruta_temporal(volume / kNombreMarca);
  struct stat st;
  if (::lstat(temporal_de_marca.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) restos.push_back(temporal_de_marca);
    else incompleto = true;
  }

  std::uint64_t quitados = 0;
  std::vector<fs::path> carpetas;
  for (const auto& r : restos) {
    if (auto e = borrar(r)) {
      for (const auto& c : carpetas) sincronizar_carpeta(c);
      return err(WriteError(WriteError::Io{r, e}));
    }
    ++quitados;
    add_missing(carpetas, {r.parent_path()});
  }
  for (const auto& c : carpetas) sincronizar_carpeta(c);

  const fs::path marca = volume / kNombreMarca;
  if (::lstat(marca.c_str(), &st) != 0) return quitados;
  if (!S_ISREG(st.st_mode) || incompleto) return quitados;
  if (auto e = borrar(marca)) return err(WriteError(WriteError::Io{marca, e}));
  sincronizar_carpeta(volume);
  return quitados;
}

}  // namespace vandrelico::escritura
