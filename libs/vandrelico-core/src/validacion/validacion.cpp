// Declared audio against the files found: the track folder search and the two reports.
#include "vandrelico/validacion/validacion.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "vandrelico/paquete/nombres.hpp"

namespace vandrelico::validacion {

namespace fs = std::filesystem;
using device_profiles::DeviceProfile;
using device_profiles::FieldRole;

namespace {

using Kind = PedalFileError::Kind;

PedalFileError rechazo(Kind kind, int e) { return PedalFileError{kind, de_errno(e)}; }

// What a failed open found, by its error: the open's flags (O_NOFOLLOW, O_DIRECTORY) and
// open_regular_file's own check give these errors for what the rule refuses.
PedalFileError segun_el_error(std::error_code ec) {
  if (ec == std::errc::too_many_symbolic_link_levels) return {Kind::Link, ec};
  if (ec == std::errc::is_a_directory || ec == std::errc::invalid_argument || ec == std::errc::not_a_directory) {
    return {Kind::NotAFile, ec};
  }
  if (ec == std::errc::no_such_file_or_directory) return {Kind::Missing, ec};
  return {Kind::Unreadable, ec};
}

// After an open of `nombre` in `carpeta` without following links failed: a link there is named as
// such (an O_DIRECTORY open of one says ENOTDIR); otherwise the error says what was found.
PedalFileError fallo_de_apertura(int carpeta, const char* nombre, std::error_code ec) {
  struct stat st;
  if (::fstatat(carpeta, nombre, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    return rechazo(Kind::Link, ELOOP);
  }
  return segun_el_error(ec);
}

// The size of a pedal file, read on the descriptor the rule opened; none when it is refused.
std::optional<std::uint64_t> tamano_en_el_pedal(const fs::path& raiz, const fs::path& rel) {
  auto d = open_pedal_file(PedalFile{raiz, rel});
  struct stat st {};
  if (!d || ::fstat(d->get(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::uint64_t por_saturado(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return a * b;
}

}  // namespace

bool es_nombre_de_wav(const std::string& nombre) {
  if (nombre.empty() || nombre.front() == '.') return false;
  std::size_t punto = nombre.rfind('.');
  if (punto == std::string::npos) return false;
  std::string_view ext = std::string_view(nombre).substr(punto + 1);
  if (ext.size() != 3) return false;
  return std::tolower(static_cast<unsigned char>(ext[0])) == 'w' &&
         std::tolower(static_cast<unsigned char>(ext[1])) == 'a' &&
         std::tolower(static_cast<unsigned char>(ext[2])) == 'v';
}

void to_json(nlohmann::ordered_json& j, const AudioIssue& issue) {
  j = nlohmann::ordered_json::object();
  if (std::holds_alternative<AudioIssue::Missing>(issue.v)) {
    j["kind"] = "missing";
  } else if (const auto* t = std::get_if<AudioIssue::Truncated>(&issue.v)) {
    j["kind"] = "truncated";
    j["declared_bytes"] = t->declared_bytes;
    j["actual_bytes"] = t->actual_bytes;
  } else {
    j["kind"] = "ambiguous";
    j["candidates"] = std::get<AudioIssue::Ambiguous>(issue.v).candidates;
  }
}

nlohmann::ordered_json issue_json(const std::optional<AudioIssue>& issue) {
  if (!issue) return nullptr;
  return *issue;
}

void to_json(nlohmann::ordered_json& j, const ValidationReport& report) {
  nlohmann::ordered_json issues = nlohmann::ordered_json::object();
  // The map is in ascending number, so "9" comes before "10" as the text keys are added.
  for (const auto& [numero, issue] : report.issues) issues[std::to_string(numero)] = issue;
  nlohmann::ordered_json orphans = nlohmann::ordered_json::array();
  for (const modelo::OrphanAudio& o : report.orphans) orphans.push_back(o);
  j = nlohmann::ordered_json::object();
  j["issues"] = std::move(issues);
  j["orphans"] = std::move(orphans);
}

Result<Descriptor, PedalFileError> open_pedal_folder(const fs::path& pedal, const fs::path& rel) {
  if (rel.has_root_path()) return err(rechazo(Kind::NotAFile, EINVAL));
  // The pedal folder itself is where the user put it, links on its path included.
  auto raiz = open_at(AT_FDCWD, pedal.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!raiz) return err(segun_el_error(raiz.error()));
  Descriptor carpeta = std::move(*raiz);
  for (const auto& c : rel) {
    const std::string& nombre = c.native();
    if (nombre.empty()) continue;  // a trailing separator
    if (nombre == "." || nombre == "..") return err(rechazo(Kind::NotAFile, EINVAL));
    auto siguiente = open_at(carpeta.get(), nombre.c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (!siguiente) return err(fallo_de_apertura(carpeta.get(), nombre.c_str(), siguiente.error()));
    carpeta = std::move(*siguiente);
  }
  return carpeta;
}

Result<Descriptor, PedalFileError> open_pedal_file(const PedalFile& file) {
  const std::string nombre = file.rel.filename().native();
  if (nombre.empty() || nombre == "." || nombre == "..") return err(rechazo(Kind::NotAFile, EINVAL));
  auto carpeta = open_pedal_folder(file.folder, file.rel.parent_path());
  if (!carpeta) return err(carpeta.error());
  auto archivo = open_regular_file(carpeta->get(), nombre.c_str(), O_NOFOLLOW);
  if (!archivo) return err(fallo_de_apertura(carpeta->get(), nombre.c_str(), archivo.error()));
  return std::move(*archivo);
}

AudioEnCarpeta localizar_audio(const fs::path& raiz, const fs::path& carpeta) {
  auto abierta = open_pedal_folder(raiz, carpeta);
  if (!abierta) return {AudioEnCarpeta::Ninguno{}};
  // The listing reads the folder just opened, whatever its name leads to by now.
  const int fd = ::dup(abierta->get());
  if (fd < 0) return {AudioEnCarpeta::Ninguno{}};
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return {AudioEnCarpeta::Ninguno{}};
  }
  std::vector<std::pair<fs::path, std::uint64_t>> encontrados;
  while (const dirent* e = ::readdir(dir)) {
    const std::string nombre = e->d_name;
    if (!es_nombre_de_wav(nombre)) continue;
    // The entry's own metadata: a link never counts, whatever it points to.
    struct stat st {};
    if (::fstatat(abierta->get(), nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    encontrados.emplace_back(carpeta / nombre, static_cast<std::uint64_t>(st.st_size));
  }
  ::closedir(dir);
  std::sort(encontrados.begin(), encontrados.end());
  if (encontrados.empty()) return {AudioEnCarpeta::Ninguno{}};
  if (encontrados.size() == 1) {
    return {AudioEnCarpeta::Uno{std::move(encontrados[0].first), encontrados[0].second}};
  }
  AudioEnCarpeta::Varios varios;
  for (auto& e : encontrados) varios.rutas.push_back(std::move(e.first));
  return {std::move(varios)};
}

fs::path carpeta_de_audio(const DeviceProfile& perfil, std::uint16_t memoria, std::uint8_t pista) {
  return perfil.audio_path(memoria, pista).parent_path();
}

ValidationReport cross_validate(const std::vector<modelo::MemoryPtr>& memorias,
                                const DeviceProfile& perfil, const fs::path& raiz) {
  ValidationReport informe;
  const std::uint64_t bytes_por_frame =
      static_cast<std::uint64_t>(perfil.audio.channels) * perfil.audio.bit_depth / 8;
  const auto pistas = secciones_de_pista(perfil);
  for (const modelo::MemoryPtr& m : memorias) {
    if (!m) continue;
    for (const auto& [seccion, numero] : pistas) {
      AudioEnCarpeta hallado = localizar_audio(raiz, carpeta_de_audio(perfil, m->number, numero));
      if (declara_audio(*m, *seccion)) {
        if (std::holds_alternative<AudioEnCarpeta::Ninguno>(hallado.v)) {
          informe.issues[m->number] = {AudioIssue::Missing{}};
        } else if (const auto* varios = std::get_if<AudioEnCarpeta::Varios>(&hallado.v)) {
          auto n = std::min<std::size_t>(varios->rutas.size(), std::numeric_limits<std::uint32_t>::max());
          informe.issues[m->number] = {AudioIssue::Ambiguous{static_cast<std::uint32_t>(n)}};
        } else {
          const auto& uno = std::get<AudioEnCarpeta::Uno>(hallado.v);
          // The file's size includes its headers, so only a file smaller than its declared
          // sample data alone is reported.
          std::uint64_t declarado = por_saturado(frames_declarados(*m, *seccion).value_or(0), bytes_por_frame);
          if (uno.bytes < declarado) {
            informe.issues[m->number] = {AudioIssue::Truncated{declarado, uno.bytes}};
          }
        }
      } else if (auto* uno = std::get_if<AudioEnCarpeta::Uno>(&hallado.v)) {
        informe.orphans.push_back({m->number, uno->ruta, uno->bytes});
      } else if (auto* varios = std::get_if<AudioEnCarpeta::Varios>(&hallado.v)) {
        for (const fs::path& ruta : varios->rutas) {
          informe.orphans.push_back({m->number, ruta, tamano_en_el_pedal(raiz, ruta).value_or(0)});
        }
      }
    }
  }
  return informe;
}

std::optional<fs::path> ruta_en_el_paquete(const fs::path& raiz, const fs::path& rel) {
  auto relativa = paquete::ruta_relativa_segura(rel.generic_string());
  if (!relativa) return std::nullopt;
  const fs::path unida = raiz / *relativa;
  std::error_code ec_raiz, ec;
  const fs::path base = fs::canonical(raiz, ec_raiz);
  const fs::path real = fs::canonical(unida, ec);
  if (ec_raiz || ec) return unida;
  // Inside means below the package folder itself, component by component.
  auto b = base.begin();
  auto r = real.begin();
  for (; b != base.end(); ++b, ++r) {
    if (r == real.end() || *b != *r) return std::nullopt;
  }
  if (r == real.end()) return std::nullopt;  // the package folder itself is no audio file
  return real;
}

ValidationReport validar_incrustado(const std::map<std::uint16_t, modelo::AudioRef>& audio,
                                    const fs::path& raiz) {
  ValidationReport informe;
  for (const auto& [numero, ref] : audio) {
    if (ref.origin != modelo::OrigenGuardado::Embedded) continue;
    std::uint64_t esperado = 0;
    if (const auto* p = std::get_if<modelo::AudioRefState::Present>(&ref.state.v)) esperado = p->size_bytes;
    // The path came from a manifest: one that climbs or links out of the package counts as a
    // file that cannot be examined, and so does anything but a regular file.
    std::optional<std::uint64_t> bytes;
    if (auto ruta = ruta_en_el_paquete(raiz, ref.path)) {
      struct stat st {};
      if (::stat(ruta->c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        bytes = static_cast<std::uint64_t>(st.st_size);
      }
    }
    if (!bytes) {
      informe.issues[numero] = {AudioIssue::Missing{}};
    } else if (*bytes < esperado) {
      informe.issues[numero] = {AudioIssue::Truncated{esperado, *bytes}};
    }
  }
  return informe;
}

void add_pedal_issues(const std::map<std::uint16_t, modelo::AudioRef>& audio, const fs::path& raiz,
                      const DeviceProfile& perfil, ValidationReport& informe) {
  const std::uint64_t bytes_por_frame =
      static_cast<std::uint64_t>(perfil.audio.channels) * perfil.audio.bit_depth / 8;
  for (const auto& [numero, ref] : audio) {
    if (informe.issues.count(numero)) continue;
    const auto* presente = std::get_if<modelo::AudioRefState::Present>(&ref.state.v);
    if (ref.origin == modelo::OrigenGuardado::Device) {
      if (!presente) informe.issues[numero] = {AudioIssue::Missing{}};
      continue;
    }
    if (!presente) continue;
    auto ruta = ruta_en_el_paquete(raiz, ref.path);
    struct stat st {};
    if (!ruta || ::stat(ruta->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // The same measure as a pedal folder's: the file's size against its declared sample data.
    const std::uint64_t declarado = por_saturado(presente->declared_frames, bytes_por_frame);
    const auto bytes = static_cast<std::uint64_t>(st.st_size);
    if (bytes < declarado) informe.issues[numero] = {AudioIssue::Truncated{declarado, bytes}};
  }
}

void marcar_declarados_sin_entrada(const std::vector<modelo::MemoryPtr>& memorias,
                                   const std::map<std::uint16_t, modelo::AudioRef>& audio,
                                   const DeviceProfile& perfil, ValidationReport& informe) {
  const auto pistas = secciones_de_pista(perfil);
  for (const modelo::MemoryPtr& m : memorias) {
    if (!m || audio.count(m->number)) continue;
    for (const auto& [seccion, numero] : pistas) {
      if (declara_audio(*m, *seccion)) {
        informe.issues.try_emplace(m->number, AudioIssue{AudioIssue::Missing{}});
        break;
      }
    }
  }
}

}  // namespace vandrelico::validacion
