// The write marker "VANDRELICO-WRITE.json": written before a write touches any file, kept up to
// date while it runs, and diagnosed on the next connection when a write did not end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "vandrelico/escritura/operacion.hpp"

namespace vandrelico::escritura {

struct WriteMarker {
  std::uint32_t schema_version = 3;
  TargetPair pair = TargetPair::Memory;
  std::string target_file;
  Contadores counters;
  std::vector<TargetPair> plan;
  std::vector<TargetPair> written;
  std::vector<std::uint16_t> audio;
  std::vector<std::uint16_t> audio_touched;
  std::vector<TargetPair> unverified;
  std::string started_at;
  // Among `audio_touched`, the memories whose audio an earlier interrupted write had moved (the
  // write that this marker's write began over) and this write has not begun to put in place.
  // Written, after "audio_touched", only when not empty; a reader that ignores it still reads them
  // in "audio_touched".
  std::vector<std::uint16_t> audio_earlier;
  // The loops set aside and the copies put in place, by this write and by the earlier interrupted
  // writes whose trace it carries ("set_aside", "placed"; always written, empty or not).
  std::vector<ArchivoMovido> set_aside;
  std::vector<ArchivoMovido> placed;
  // Whether the marker keeps that record: false when it has neither key (written by an older
  // version, or by a tool that does not know them), or names a file without its modification time. Such a marker says nothing of what its write
  // moved: a loop set aside in one of its memories' folders may be one it moved.
  bool with_record = true;
  // The memories whose folders a settle step changed before or during this write
  // (RastroAnterior::settled; "settled", written only when not empty). The diagnosis tells them
  // with "audio_touched": their audio had begun to change.
  std::vector<std::uint16_t> settled;

  bool operator==(const WriteMarker&) const = default;
};

// The pairs the marker's write was to write: its plan, or its own pair when it names no plan.
std::vector<TargetPair> plan_of(const WriteMarker& marca);

// A path as the marker stores it: "%", controls and every byte above ASCII as "%XX", so a name
// that is no UTF-8 is kept byte for byte; and back (none for a malformed escape).
std::string ruta_para_la_marca(const std::filesystem::path& ruta);
std::optional<std::filesystem::path> ruta_de_la_marca(std::string_view texto);

// The marker's bytes: pretty-printed with two spaces, keys in field order, nothing after "}".
std::string serializar_marca(const WriteMarker& marca);
// The strict reader of a marker file's content.
Result<WriteMarker, std::string> leer_marca(std::span<const std::uint8_t> bytes);

struct DatosDeMarca {
  std::filesystem::path marker_path;
  std::string target_file;
  std::vector<std::uint16_t> audio;
  TargetPair pair = TargetPair::Memory;
};

// What is at the marker's place.
struct Ranura {
  struct Ausente {};
  struct Presente { WriteMarker marca; };
  struct Ilegible {};
  std::variant<Ausente, Presente, Ilegible> v;
};

enum class InterruptedWriteState {
  NoChange,
  AudioChanged,
  Completed,
  WrittenUnverified,
  Partial,
  UsedSince,
  Undiagnosable,
  Unreadable,
};
const char* texto_de_estado(InterruptedWriteState estado);  // "noChange", ...

struct InterruptedWrite {
  std::optional<TargetPair> pair;
  std::optional<std::string> target_file;
  Contadores counters_before;
  Contadores counters_now;
  std::vector<TargetPair> pending;
  std::vector<TargetPair> already_written;
  std::vector<std::uint16_t> audio_touched;
  InterruptedWriteState state = InterruptedWriteState::Unreadable;
  std::string started_at;
  // Every loop set aside on the volume (".vandrelico-old", numbered or not), as paths relative to
  // it: whatever the verdict, the notice names them. Filled from the volume, not the marker.
  std::vector<std::string> set_aside;

  nlohmann::ordered_json to_json() const;
};

// "unix:" and the whole seconds since 1970 ("unix:0" for a clock set before).
std::string marca_de_tiempo();

// The marker is replaced, never rewritten in place: the new bytes go to the marker's temporary
// name, are synced, renamed over it, and the volume root is flushed.
Result<void, WriteError> crear_marca(const DatosDeMarca& datos, const Operacion& operacion);

// The marker a reader goes by: the file at the marker's name when it parses; when a file is
// there that does not parse, its temporary (a replacement that stopped short) when that parses.
struct MarcaVigente {
  std::optional<Bytes> bytes;         // of the marker gone by, or of the file as it is
  std::optional<WriteMarker> marca;   // parsed
  bool existe = false;                // something is at the marker's name
};
MarcaVigente marca_vigente(const std::filesystem::path& volume);

Ranura leer_ranura(const std::filesystem::path& volume);
void devolver_ranura(const std::filesystem::path& marker_path, const std::optional<Bytes>& bytes);
void retirar_rastro(const std::filesystem::path& temporal, const std::filesystem::path& marker_path,
                    const Restauracion& restauracion);
// After a pair: keeps the marker while pairs of the plan follow, else closes the write.
bool cerrar_marca(const std::filesystem::path& marker_path, const Operacion& operacion,
                  TargetPair pair, std::vector<std::filesystem::path>* sin_quitar = nullptr,
                  std::vector<std::filesystem::path>* quedan_nombrados = nullptr);
// Closes a write that reached the scene's content: removes every temporary of the protocol and
// the loops set aside beside WAV files that the memory database in place now declares, then
// removes the marker, or puts the earlier one back when it tells of a pair this write did not
// rewrite and of something it did not find as the scene has it. True when no marker is left.
// Only the loops a marker names as set aside go; those that could not be removed (relative to the
// volume) go to `sin_quitar`, those named that no step was to remove to `quedan_nombrados`, and
// the marker stays to name them.
bool cerrar_escritura(const std::filesystem::path& volume, const Operacion& operacion,
                      std::vector<std::filesystem::path>* sin_quitar = nullptr,
                      std::vector<std::filesystem::path>* quedan_nombrados = nullptr);

bool rotacion_limpia(TargetPair pair, const Contadores& antes, const Contadores& ahora);
InterruptedWrite diagnose_marker(const WriteMarker& marker,
                                 const std::optional<Contadores>& counters_now);

// Whether every WAV that the volume's live memory database declares is there and whole.
using AudioDeclaradoEntero = std::function<bool(const std::filesystem::path& volume)>;

// Clears the temporaries and the marker of a write that changed nothing; the number of files
// removed. With `audio_entero`, also a marker that cannot be read when the volume is sound as it
// stands (both live databases parse and their audio is whole). Loops set aside stay.
// The marker is diagnosed by diagnosticar_en_el_volumen (trace.hpp) with `carpetas_de`.
Result<std::uint64_t, WriteError> limpiar_restos_sin_cambio(
    const std::filesystem::path& volume, const AudioDeclaradoEntero& audio_entero = {},
    const CarpetasDeMemoria& carpetas_de = {});

namespace temporales_del_volumen {
void mirar(const std::filesystem::path& carpeta, std::vector<std::filesystem::path>& encontrados,
           bool& incompleto);
}

}  // namespace vandrelico::escritura
