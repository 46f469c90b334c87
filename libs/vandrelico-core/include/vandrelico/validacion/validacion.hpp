// Audio validation: what a memory's sections declare about its audio, what its track folder
// holds, and the report of where the two disagree. Nothing here fails or changes anything: what
// cannot be read counts as absent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "device_profiles/profile.hpp"
#include "vandrelico/descriptor.hpp"
#include "vandrelico/result.hpp"
#include "vandrelico/modelo/scene.hpp"

namespace vandrelico::validacion {

// The kinds of AudioIssue, declared outside it so that their member initialisers are usable
// inside the variant.
struct IssueMissing {
  friend bool operator==(const IssueMissing&, const IssueMissing&) = default;
};
struct IssueTruncated {
  std::uint64_t declared_bytes = 0;
  std::uint64_t actual_bytes = 0;
  friend bool operator==(const IssueTruncated&, const IssueTruncated&) = default;
};
struct IssueAmbiguous {
  std::uint32_t candidates = 0;
  friend bool operator==(const IssueAmbiguous&, const IssueAmbiguous&) = default;
};

struct AudioIssue {
  using Missing = IssueMissing;      // audio declared, no WAV file found
  using Truncated = IssueTruncated;  // the file is smaller than the declaration allows
  using Ambiguous = IssueAmbiguous;  // two or more WAV files in the track folder

  std::variant<Missing, Truncated, Ambiguous> v;

  friend bool operator==(const AudioIssue&, const AudioIssue&) = default;
};

struct ValidationReport {
  std::map<std::uint16_t, AudioIssue> issues;
  std::vector<modelo::OrphanAudio> orphans;

  friend bool operator==(const ValidationReport&, const ValidationReport&) = default;
};

// {"kind":"missing"} / {"kind":"truncated","declared_bytes":…,"actual_bytes":…} /
// {"kind":"ambiguous","candidates":…}.
void to_json(nlohmann::ordered_json& j, const AudioIssue& issue);
// An optional issue: null when none.
nlohmann::ordered_json issue_json(const std::optional<AudioIssue>& issue);
// {"issues":{"9":…,"10":…},"orphans":[…]}, issues in ascending memory number.
void to_json(nlohmann::ordered_json& j, const ValidationReport& report);

struct CarpetaNinguno {
  friend bool operator==(const CarpetaNinguno&, const CarpetaNinguno&) = default;
};
struct CarpetaUno {
  std::filesystem::path ruta;  // the relative folder joined with the file name
  std::uint64_t bytes = 0;
  friend bool operator==(const CarpetaUno&, const CarpetaUno&) = default;
};
struct CarpetaVarios {
  std::vector<std::filesystem::path> rutas;  // ascending path order
  friend bool operator==(const CarpetaVarios&, const CarpetaVarios&) = default;
};

// What one track folder holds.
struct AudioEnCarpeta {
  using Ninguno = CarpetaNinguno;
  using Uno = CarpetaUno;
  using Varios = CarpetaVarios;

  std::variant<Ninguno, Uno, Varios> v;

  friend bool operator==(const AudioEnCarpeta&, const AudioEnCarpeta&) = default;
};

// A pedal memory's file: the pedal folder, and the file's path inside it.
struct PedalFile {
  std::filesystem::path folder;
  std::filesystem::path rel;

  std::filesystem::path path() const { return folder / rel; }
  friend bool operator==(const PedalFile&, const PedalFile&) = default;
};

// Why the pedal rule opened nothing. Each caller decides what an outcome means to it.
struct PedalFileError {
  enum class Kind {
    Link,        // a symbolic link on the way or at the name: refused
    NotAFile,    // a folder, a FIFO, a device… where a file or folder is due, or a path that is
                 // not plain names inside the pedal folder: refused
    Missing,     // nothing at a name on the way
    Unreadable,  // it is there but could not be opened: `error` says why
  };
  Kind kind = Kind::Unreadable;
  std::error_code error;  // the system's own error, for messages
};

// The one rule for every read of what a pedal memory holds (its validation, preview, export,
// package save and write to a pedal): `rel` is walked down from the pedal folder one name at a
// time, each folder and the file opened without following a symbolic link, so what is opened lies
// inside the pedal folder; the file must be a regular file, judged on the open descriptor. Read
// from the descriptor returned: a link put at the name later is never followed. A link on the way
// fails with a Link whose error is std::errc::too_many_symbolic_link_levels; a `rel` that is not
// plain names, with a NotAFile whose error is EINVAL; anything but a regular file with a NotAFile
// carrying the error `open_regular_file` gives it.
Result<Descriptor, PedalFileError> open_pedal_folder(const std::filesystem::path& pedal,
                                                     const std::filesystem::path& rel);
Result<Descriptor, PedalFileError> open_pedal_file(const PedalFile& file);

// Whether a file name is a loop's: it does not begin with "." and its extension is "wav" in
// any case.
bool es_nombre_de_wav(const std::string& nombre);

// The WAV files of `raiz`/`carpeta`, the folder opened by the pedal rule (reached through a link,
// it holds none): regular files (links never count) whose name does not begin with "." and whose
// extension is "wav" in any case. A folder that cannot be listed holds none.
AudioEnCarpeta localizar_audio(const std::filesystem::path& raiz,
                               const std::filesystem::path& carpeta);

// The track folder of a memory's track: the parent of the profile's audio path (empty when the
// audio path has none).
std::filesystem::path carpeta_de_audio(const device_profiles::DeviceProfile& perfil,
                                       std::uint16_t memoria, std::uint8_t pista);

// The track sections (sections holding an "audio_declared" field) with their track numbers
// 1, 2, … in profile order (above 255 taken as 255).
std::vector<std::pair<const device_profiles::SectionDef*, std::uint8_t>> secciones_de_pista(
    const device_profiles::DeviceProfile& perfil);

// The raw text of a profile field in a memory: the first pair of the field's name in the first
// raw section of the section's name. Null when absent.
const std::string* valor_en(const modelo::Memory& memoria, const device_profiles::SectionDef& seccion,
                            const device_profiles::FieldDef& campo);

// Strict readers of raw numbers: decimal digits with at most one leading "+" (and "-" for the
// signed one); anything else, or a value out of range, is none.
std::optional<std::uint64_t> leer_u64(std::string_view texto);
std::optional<std::uint32_t> leer_u32(std::string_view texto);
std::optional<std::int64_t> leer_i64(std::string_view texto);

bool declara_audio(const modelo::Memory& memoria, const device_profiles::SectionDef& pista);
std::optional<std::uint64_t> frames_declarados(const modelo::Memory& memoria,
                                               const device_profiles::SectionDef& pista);
// Tenths of BPM: the track section's tempo when the memory holds one, else the first memory-scope
// section with a tempo field whose value the memory holds.
std::optional<std::uint32_t> tempo_decimas(const modelo::Memory& memoria,
                                           const device_profiles::DeviceProfile& perfil,
                                           const device_profiles::SectionDef& pista);
// Quarter notes per measure from the time signature's display text ("6/8" gives 3).
std::optional<double> negras_por_compas(const modelo::Memory& memoria,
                                        const device_profiles::DeviceProfile& perfil);
// Seconds the loop should last: quarters × measures × 60 ÷ BPM.
std::optional<double> duracion_prevista(const modelo::Memory& memoria,
                                        const device_profiles::DeviceProfile& perfil,
                                        const device_profiles::SectionDef& pista);

// Declared audio against the WAV files of a pedal folder.
ValidationReport cross_validate(const std::vector<modelo::MemoryPtr>& memorias,
                                const device_profiles::DeviceProfile& perfil,
                                const std::filesystem::path& raiz);

// Where an embedded audio file of a package may be read: `raiz`/`rel` with every link resolved,
// when that lies inside the package folder (a link that stays inside may be followed). None when
// it leads out of the package or `rel` is not a plain relative path. A path that cannot be
// resolved (most often: the file is missing) is given as joined, so that reading it fails as a
// missing file does.
std::optional<std::filesystem::path> ruta_en_el_paquete(const std::filesystem::path& raiz,
                                                        const std::filesystem::path& rel);

// Sizes of a package's embedded audio against the sizes recorded for it; a file that is not a
// regular file inside the package counts as missing. No orphans.
ValidationReport validar_incrustado(const std::map<std::uint16_t, modelo::AudioRef>& audio,
                                    const std::filesystem::path& raiz);

// Completes a package's report so that its audio reads as the pedal folder it was saved from
// showed it: a "device" entry whose file was not there (a state other than present) is missing,
// and an embedded file smaller than its declared frames' sample data is truncated, as
// cross_validate measures it. An issue already in the report is kept.
void add_pedal_issues(const std::map<std::uint16_t, modelo::AudioRef>& audio,
                      const std::filesystem::path& raiz, const device_profiles::DeviceProfile& perfil,
                      ValidationReport& informe);

// Adds "missing" for memories that declare audio but have no entry in the audio map, keeping any
// issue already in the report.
void marcar_declarados_sin_entrada(const std::vector<modelo::MemoryPtr>& memorias,
                                   const std::map<std::uint16_t, modelo::AudioRef>& audio,
                                   const device_profiles::DeviceProfile& perfil,
                                   ValidationReport& informe);

}  // namespace vandrelico::validacion
