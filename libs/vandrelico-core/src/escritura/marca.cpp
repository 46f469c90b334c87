#include "vandrelico/escritura/marca.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "json_estricto.hpp"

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
  return j;
}

std::string marca_de_tiempo() {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count();
  return "unix:" + std::to_string(s < 0 ? 0 : s);
}

// ---- writing, putting back and closing ------------------------------------------------------

void devolver_ranura(const fs::path& marker_path, const std::optional<Bytes>& bytes) {
  if (!bytes) {
    (void)borrar(marker_path);
    return;
  }
  auto archivo = crear_desde_cero(marker_path);
  if (!archivo) return;
  if (!escribir_todo(*archivo, marker_path, *bytes)) (void)sincronizar(*archivo, marker_path);
}

Result<void, WriteError> crear_marca(const DatosDeMarca& datos, const Operacion& op) {
  WriteMarker m;
  m.pair = datos.pair;
  m.target_file = datos.target_file;
  m.counters = op.counters_before;
  m.plan = op.plan;
  m.written = op.written;
  m.audio = datos.audio;
  m.audio_touched = op.audio_touched;
  m.unverified = op.unverified;
  m.started_at = marca_de_tiempo();
  const std::string texto = serializar_marca(m);
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(texto.data()),
                                      texto.size());

  // What to put back if this call fails: the marker just before it, not the one at the start.
  auto antes = leer_bytes_de_marca(datos.marker_path);
  std::error_code fallo;
  {
    auto archivo = crear_desde_cero(datos.marker_path);
    if (!archivo) return err(std::move(archivo).error());
    fallo = escribir_todo(*archivo, datos.marker_path, bytes);
    if (!fallo) fallo = sincronizar(*archivo, datos.marker_path);
  }
  if (fallo) {
    devolver_ranura(datos.marker_path, antes);
    return err(WriteError(WriteError::Marker{fallo}));
  }
  return {};
}

void retirar_rastro(const fs::path& temporal, const fs::path& marker_path,
                    const Restauracion& restauracion) {
  (void)borrar(temporal);
  if (restauracion) devolver_ranura(marker_path, *restauracion);
}

bool cerrar_marca(const fs::path& marker_path, const Operacion& op, TargetPair pair) {
  auto it = std::find(op.plan.begin(), op.plan.end(), pair);
  if (it != op.plan.end() && std::next(it) != op.plan.end()) return false;
  if (!op.previous_marker) return !borrar(marker_path);
  auto anterior = leer_marca(*op.previous_marker);
  if (anterior && std::find(op.plan.begin(), op.plan.end(), anterior->pair) != op.plan.end()) {
    return !borrar(marker_path);
  }
  // The earlier marker tells of a write this one did not redo: keep it for its diagnosis.
  devolver_ranura(marker_path, op.previous_marker);
  struct stat st;
  return ::stat(marker_path.c_str(), &st) != 0;
}

// ---- reading and diagnosis ------------------------------------------------------------------

Ranura leer_ranura(const fs::path& volume) {
  const fs::path ruta = volume / kNombreMarca;
  auto bytes = leer_bytes_de_marca(ruta);
  if (!bytes) {
    struct stat st;
    if (::stat(ruta.c_str(), &st) != 0) return Ranura{Ranura::Ausente{}};
    return Ranura{Ranura::Ilegible{}};
  }
  auto m = leer_marca(*bytes);
  if (!m) return Ranura{Ranura::Ilegible{}};
  return Ranura{Ranura::Presente{std::move(*m)}};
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
  auto contiene = [](const std::vector<TargetPair>& v, TargetPair p) {
    return std::find(v.begin(), v.end(), p) != v.end();
  };
  std::vector<TargetPair> plan = m.plan.empty() ? std::vector<TargetPair>{m.pair} : m.plan;

  InterruptedWrite d;
  d.pair = m.pair;
  d.target_file = m.target_file;
  d.counters_before = m.counters;
  d.audio_touched = m.audio_touched;
  d.started_at = m.started_at;

  if (!ahora) {
    d.state = InterruptedWriteState::Undiagnosable;
    d.already_written = m.written;
    for (auto p : plan) {
      if (!contiene(m.written, p)) d.pending.push_back(p);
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
    bool escrito = contiene(m.written, p) || (p == m.pair && propia_escrita);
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
    bool explicado = duena != plan.end() && contiene(d.already_written, *duena) &&
                     rotacion_limpia(*duena, m.counters, *ahora);
    if (!explicado) {
      d.state = InterruptedWriteState::UsedSince;
      return d;
    }
  }

  if (d.already_written.empty()) {
    d.state = m.audio_touched.empty() ? InterruptedWriteState::NoChange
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

Result<std::uint64_t, WriteError> limpiar_restos_sin_cambio(const fs::path& volume) {
  auto contadores = check_pedal_volume(volume);
  if (!contadores) return std::uint64_t{0};
  auto ranura = leer_ranura(volume);
  auto* presente = std::get_if<Ranura::Presente>(&ranura.v);
  if (!presente) return std::uint64_t{0};
  if (diagnose_marker(presente->marca, *contadores).state != InterruptedWriteState::NoChange) {
    return std::uint64_t{0};
  }

  std::vector<fs::path> restos;
  bool incompleto = false;
  temporales_del_volumen::mirar(volume / kCarpetaDatos, restos, incompleto);
  const fs::path wave = volume / "ROLAND/WAVE";
  struct stat st;
  if (::lstat(wave.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      std::error_code ec;
      fs::directory_iterator it(wave, ec);
      if (ec) incompleto = true;
      for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code ec_tipo;
        auto estado = it->symlink_status(ec_tipo);
        if (ec_tipo) continue;
        if (fs::is_directory(estado)) temporales_del_volumen::mirar(it->path(), restos, incompleto);
      }
      if (ec) incompleto = true;
    } else {
      incompleto = true;
    }
  } else if (errno != ENOENT) {
    incompleto = true;
  }

  std::uint64_t quitados = 0;
  for (const auto& r : restos) {
    if (auto e = borrar(r)) return err(WriteError(WriteError::Io{r, e}));
    ++quitados;
  }

  const fs::path marca = volume / kNombreMarca;
  if (::lstat(marca.c_str(), &st) != 0) return quitados;
  if (!S_ISREG(st.st_mode) || incompleto) return quitados;
  if (auto e = borrar(marca)) return err(WriteError(WriteError::Io{marca, e}));
  return quitados;
}

}  // namespace vandrelico::escritura
