// The structural check of a pedal folder and the identity of its volume.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vandrelico/result.hpp"

namespace vandrelico::escritura {

// File name to write counter, ordered by the bytes of the name.
using Contadores = std::map<std::string, std::uint32_t>;

// The pedal's database files, in the order every operation lists them, below "ROLAND/DATA".
inline constexpr std::array<std::string_view, 4> kArchivosRc0 = {
    "MEMORY1.RC0", "MEMORY2.RC0", "SYSTEM1.RC0", "SYSTEM2.RC0"};
inline constexpr std::string_view kCarpetaDatos = "ROLAND/DATA";

// Why a folder is not accepted as a pedal volume.
struct RejectReason {
  enum class Kind { NotAFolder, NoDataFolder, MissingFiles, UnreadableFile, SymlinkInStructure };
  Kind kind = Kind::NotAFolder;
  std::vector<std::string> missing;  // MissingFiles
  std::string file;                  // UnreadableFile
  std::string detail;                // UnreadableFile
  std::string path;                  // SymlinkInStructure

  static RejectReason de(Kind k) {
    RejectReason r;
    r.kind = k;
    return r;
  }

  std::string mensaje() const;
  nlohmann::ordered_json to_json() const;  // {"kind": ..., data keys...}
  bool operator==(const RejectReason&) const = default;
};

// Where the volume's UUID and free space come from; tests swap in a known answer.
struct FuenteDeVolumen {
  std::function<std::optional<std::string>(const std::filesystem::path&)> volume_id;
  std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> free_space;
};
const FuenteDeVolumen& fuente_del_sistema();

Result<Contadores, RejectReason> check_pedal_volume(const std::filesystem::path& volume);

// How a volume differs from the identity taken at connection.
enum class CambioDeUnidad { OtraUnidad, SeUso };
const char* nombre(CambioDeUnidad cambio);

struct PedalIdentity {
  std::optional<std::string> volume_id;
  Contadores counters;

  static Result<PedalIdentity, RejectReason> read(
      const std::filesystem::path& volume, const FuenteDeVolumen& fuente = fuente_del_sistema());

  nlohmann::ordered_json to_json() const;  // {"volume_id": text|null, "counters": {...}}
  // The identity as the front end sends it back: an object with "counters" required and
  // "volume_id" optional or null, or the array [volume_id, counters]. A key given twice, a
  // wrong type or anything after the value but white space is refused.
  static Result<PedalIdentity, std::string> from_json_text(std::string_view text);
  // The same rules on an already parsed value (duplicate keys can no longer be seen there).
  static Result<PedalIdentity, std::string> from_json(const nlohmann::json& value);

  bool operator==(const PedalIdentity&) const = default;
};

// Absent when the volume is the one identified and no counter moved.
std::optional<CambioDeUnidad> cambio_de_unidad(const PedalIdentity& tomada,
                                               const PedalIdentity& actual);

}  // namespace vandrelico::escritura
