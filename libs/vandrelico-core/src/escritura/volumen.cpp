/*
 * Decides whether a folder is a pedal volume and gives it an identity that can be compared later.
 * The folder check returns one write counter per .RC0 file, or the first reason it found to
 * refuse. PedalIdentity pairs those counters with the volume id, travels as JSON, and is rebuilt
 * from JSON with errors as text. Two identities taken at different moments are then compared to
 * tell a swapped unit from one whose files were written in between.
 */
#include "vandrelico/escritura/volumen.hpp"

#include <sys/stat.h>

#include "json_estricto.hpp"
#include "rc0_format/rc0.hpp"
#include "vandrelico/escritura/archivos.hpp"
#include "vandrelico/escritura/errores.hpp"
#include "volume_id/volume_id.hpp"

namespace vandrelico::escritura {

namespace fs = std::filesystem;

// Each kind reads just the fields that the check filled in for it; the others are left out of the
// text.
std::string RejectReason::mensaje() const {
  switch (kind) {
    case Kind::NotAFolder: return "la ruta no existe o no es una carpeta";
    case Kind::NoDataFolder: return "la carpeta no tiene ROLAND/DATA/ dentro";
    case Kind::MissingFiles: {
      std::string lista;
      // The separator goes in front of each name but the first, so two missing names A and B read
      // "A, B".
      for (const auto& m : missing) lista += (lista.empty() ? "" : ", ") + m;
      return "faltan archivos .RC0 en ROLAND/DATA/: " + lista;
    }
    case Kind::UnreadableFile: return file + " está pero no se puede leer como .RC0: " + detail;
    case Kind::SymlinkInStructure:
      return path +
             " es un enlace simbólico, y la estructura del pedal no puede serlo: esta carpeta no "
             "es lo que dice ser";
  }
  return {};
}

// The ordered type keeps insertion order, so "kind" comes first and the fields that belong to that
// kind follow it.
nlohmann::ordered_json RejectReason::to_json() const {
  nlohmann::ordered_json j;
  switch (kind) {
    case Kind::NotAFolder: j["kind"] = "notAFolder"; break;
    case Kind::NoDataFolder: j["kind"] = "noDataFolder"; break;
    case Kind::MissingFiles:
      j["kind"] = "missingFiles";
      j["missing"] = missing;
      break;
    case Kind::UnreadableFile:
      j["kind"] = "unreadableFile";
      j["file"] = file;
      j["detail"] = detail;
      break;
    case Kind::SymlinkInStructure:
      j["kind"] = "symlinkInStructure";
      j["path"] = path;
      break;
  }
  return j;
}

const FuenteDeVolumen& fuente_del_sistema() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. Callers of PedalIdentity::read can pass another source instead.
  static const FuenteDeVolumen fuente{
      [](const fs::path& p) { return volume_id::volume_id(p); },
      [](const fs::path& p) { return volume_id::free_space(p); }};
  return fuente;
}

Result<Contadores, RejectReason> check_pedal_volume(const fs::path& volume) {
  using K = RejectReason::Kind;
  // With an error code the filesystem queries do not throw: a path that cannot be examined simply
  // counts as not being a folder or file.
  std::error_code ec;
  if (!fs::is_directory(volume, ec)) return err(RejectReason::de(K::NotAFolder));

  // This has to come before the is_directory call on the data folder, which follows links and
  // would accept a linked ROLAND or DATA as a real one.
  for (const char* rel : {"ROLAND", "ROLAND/DATA", "ROLAND/WAVE"}) {
    fs::path p = volume / rel;
    struct stat st;
    // An entry that cannot be inspected (most often: absent) passes; a missing WAVE is fine.
    if (::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      RejectReason r = RejectReason::de(K::SymlinkInStructure);
      r.path = texto_de_ruta(p);
      return err(std::move(r));
    }
  }

  const fs::path datos = volume / kCarpetaDatos;
  if (!fs::is_directory(datos, ec)) return err(RejectReason::de(K::NoDataFolder));

  // Missing names are gathered over the whole list before refusing, so the user sees all of them
  // at once.
  RejectReason faltan = RejectReason::de(K::MissingFiles);
  for (auto nombre : kArchivosRc0) {
    if (!fs::is_regular_file(datos / nombre, ec)) faltan.missing.emplace_back(nombre);
  }
  if (!faltan.missing.empty()) return err(std::move(faltan));

  Contadores contadores;
  // Here the first bad file ends the check. A failed read and a failed parse give the same kind
  // and differ only in the detail text.
  for (auto nombre : kArchivosRc0) {
    auto bytes = leer_archivo(datos / nombre);
    if (!bytes) {
      RejectReason r = RejectReason::de(K::UnreadableFile);
      r.file = nombre;
      r.detail = bytes.error().message();
      return err(std::move(r));
    }
    auto rc0 = rc0_format::parse(std::span<const std::uint8_t>(*bytes));
    if (!rc0) {
      RejectReason r = RejectReason::de(K::UnreadableFile);
      r.file = nombre;
      r.detail = rc0.error().message();
      return err(std::move(r));
    }
    contadores.emplace(std::string(nombre), rc0->write_counter);
  }
  return contadores;
}

const char* nombre(CambioDeUnidad cambio) {
  return cambio == CambioDeUnidad::OtraUnidad ? "OtraUnidad" : "SeUso";
}

Result<PedalIdentity, RejectReason> PedalIdentity::read(const fs::path& volume,
                                                        const FuenteDeVolumen& fuente) {
  auto contadores = check_pedal_volume(volume);
  if (!contadores) return err(std::move(contadores).error());
  PedalIdentity id;
  // The source is asked for an id only once the folder has passed. An absent id is no error: the
  // identity then rests on its counters.
  id.volume_id = fuente.volume_id(volume);
  id.counters = std::move(*contadores);
  return id;
}

nlohmann::ordered_json PedalIdentity::to_json() const {
  nlohmann::ordered_json j;
  // An absent id is written as an explicit null, so the key is present either way.
  j["volume_id"] = volume_id ? nlohmann::ordered_json(*volume_id) : nlohmann::ordered_json();
  // Starting from an empty object makes an identity without counters serialise as {} and not as
  // null.
  j["counters"] = nlohmann::ordered_json::object();
  for (const auto& [k, v] : counters) j["counters"][k] = v;
  return j;
}

namespace {

const std::string kEsperado = "expected struct PedalIdentity";

Result<std::optional<std::string>, std::string> leer_id(const nlohmann::json& v) {
  if (v.is_null()) return std::optional<std::string>{};
  if (v.is_string()) return std::optional<std::string>(v.get<std::string>());
  return err("invalid type: " + detalle::tipo_de(v) + ", expected a string or null");
}

Result<Contadores, std::string> leer_contadores(const nlohmann::json& v) {
  if (!v.is_object()) return err("invalid type: " + detalle::tipo_de(v) + ", expected a map");
  Contadores c;
  for (const auto& [k, n] : v.items()) {
    // UINT32_MAX is passed as the limit because the value is narrowed to 32 bits below.
    auto x = detalle::entero_sin_signo(n, UINT32_MAX);
    if (!x) return err("invalid value: " + detalle::tipo_de(n) + ", expected u32");
    c.emplace(k, static_cast<std::uint32_t>(*x));
  }
  return c;
}

}  // namespace

// Two shapes are accepted: an object with named fields, or an array holding the volume id and then
// the counters. In an object the counters are required, a missing volume_id means the same as
// null, and other keys are ignored.
Result<PedalIdentity, std::string> PedalIdentity::from_json(const nlohmann::json& value) {
  PedalIdentity id;
  if (value.is_object()) {
    auto c = value.find("counters");
    if (c == value.end()) return err(std::string("missing field `counters`"));
    auto contadores = leer_contadores(*c);
    if (!contadores) return err(contadores.error());
    id.counters = std::move(*contadores);
    auto v = value.find("volume_id");
    if (v != value.end()) {
      auto vid = leer_id(*v);
      if (!vid) return err(vid.error());
      id.volume_id = std::move(*vid);
    }
    return id;
  }
  if (value.is_array()) {
    // The array has no names to go by, so its length must match exactly: three elements give
    // "invalid length 3, expected struct PedalIdentity with 2 elements".
    if (value.size() != 2) {
      return err("invalid length " + std::to_string(value.size()) + ", " + kEsperado +
                 " with 2 elements");
    }
    auto vid = leer_id(value[0]);
    if (!vid) return err(vid.error());
    auto contadores = leer_contadores(value[1]);
    if (!contadores) return err(contadores.error());
    id.volume_id = std::move(*vid);
    id.counters = std::move(*contadores);
    return id;
  }
  return err("invalid type: " + detalle::tipo_de(value) + ", " + kEsperado);
}

Result<PedalIdentity, std::string> PedalIdentity::from_json_text(std::string_view text) {
  auto j = detalle::parse_estricto(text);
  if (!j) return err(j.error());
  return from_json(*j);
}

std::optional<CambioDeUnidad> cambio_de_unidad(const PedalIdentity& tomada,
                                               const PedalIdentity& actual) {
  // The id goes first because another unit will usually have other counters too, and would
  // otherwise be reported as SeUso. Two absent ids compare equal, which leaves the decision to the
  // counters. With the same id, a counter going from 7 to 8 gives SeUso.
  if (tomada.volume_id != actual.volume_id) return CambioDeUnidad::OtraUnidad;
  if (tomada.counters != actual.counters) return CambioDeUnidad::SeUso;
  return std::nullopt;
}

}  // namespace vandrelico::escritura
