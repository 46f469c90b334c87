// What an interrupted write left on the volume, read from its marker and from the track folders:
// which announced memories really moved, the loops set aside and which of them is the one the live
// memory database still declares, and what the next write carries of it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "vandrelico/escritura/marca.hpp"
#include "vandrelico/escritura/operacion.hpp"

namespace vandrelico::escritura {

// diagnose_marker, read against what the volume holds. "audioChanged" names only the announced
// memories whose files moved (of those an earlier write had moved, `audio_earlier`, the ones that
// still hold a loop it set aside); when none did, the write changed nothing: "noChange", not
// "audioChanged", whose notice sends the user to a set-aside loop that does not exist. Without
// `carpetas`, as diagnose_marker.
InterruptedWrite diagnosticar_en_el_volumen(const std::filesystem::path& volume, const WriteMarker& marker,
                                            const std::optional<Contadores>& counters_now,
                                            const CarpetasDeMemoria& carpetas);

// What the marker `bytes` (found when a write began, the counters then `counters`) left of the
// audio: the memories whose audio it had moved, by `carpetas` (without it, every memory it
// announced; of those it carried, the ones that still hold a loop set aside), and among its own
// those its memory database, in place, now declares. Bytes that are no marker may have named any
// loop set aside: those in the folders of memories 1 to `memorias` are taken as a marker without
// its record takes those of its memories.
RastroAnterior rastro_anterior(const std::filesystem::path& volume, const std::optional<Bytes>& bytes,
                               const Contadores& counters, const CarpetasDeMemoria& carpetas,
                               std::uint16_t memorias = 0);

// The track folders below ROLAND/WAVE (links and files there are not followed); `incompleto` is
// set when that folder or its listing cannot be read.
std::vector<std::filesystem::path> carpetas_de_pista(const std::filesystem::path& volume, bool& incompleto);

// One entry of a track folder as one look found it (its name byte for byte; a link is not
// followed): a regular file's size and modification time (nanoseconds since 1970).
struct EntradaDeCarpeta {
  std::string name;
  bool regular = false;
  std::uint64_t size = 0;
  std::int64_t modified = 0;
};
EntradaDeCarpeta entrada_de(std::string name, const struct stat& st);

// Whether the file a marker names is in the track folder `carpeta` (relative to the volume).
bool en_carpeta(const ArchivoMovido& a, const std::filesystem::path& carpeta);

// Whether `visto` is still the file a marker names: a regular file of its name, size and
// modification time. A move keeps the time; a file copied or written there since has its own, so
// a loop of the same length put there by hand is not taken. An entry that tells no time (a marker
// of an older version) matches nothing.
bool es_el_nombrado(const ArchivoMovido& a, const EntradaDeCarpeta& visto);

// A file a marker names, looked at from the volume, each folder opened without following links;
// none when it cannot be reached so.
std::optional<EntradaDeCarpeta> mirar_nombrado(const std::filesystem::path& volume, const std::filesystem::path& rel);

// Whether a file a marker names is there as it named it (es_el_nombrado). Only then is it the file
// the write moved, and only then may a later step move or remove it.
bool sigue_como_se_nombro(const std::filesystem::path& volume, const ArchivoMovido& a);

// The two acts on a file a marker names, reached as mirar_nombrado reaches it and done on that very
// folder: removing it, or renaming it to `nombre` in its own folder. Either fails (ENOENT) when
// the file there is no longer the one named.
std::error_code quitar_nombrado(const std::filesystem::path& volume, const ArchivoMovido& a);
std::error_code renombrar_nombrado(const std::filesystem::path& volume, const ArchivoMovido& a,
                                   const std::string& nombre);

// A file's name (or path) for the user: as it is where it is UTF-8, each byte that is not, and each
// control character, as "\\xNN", so that the name shown is the real one.
std::string nombre_visible(const std::string& nombre);

// Every loop set aside below the volume's track folders, as paths relative to the volume in
// generic form, sorted.
std::vector<std::string> set_aside_files(const std::filesystem::path& volume);

// The WAV name a set-aside loop was set aside from ("001_1.WAV" for "001_1.WAV.vandrelico-old" and
// "001_1.WAV.2.vandrelico-old"); none when the name is not a set-aside loop's.
std::optional<std::string> set_aside_wav_name(const std::string& nombre);

// The memories whose live entry still declares the loop that an interrupted write set aside: the
// marker on the volume names them as moved, and its memory database never took its place. For
// each, the set-aside loop (relative to the volume). The pedal's own scene takes it as the
// memory's audio, so that writing that scene puts it back.
std::map<std::uint16_t, std::filesystem::path> declared_set_asides(const std::filesystem::path& volume,
                                                                   const CarpetasDeMemoria& carpetas);

// The entries of the track folder `carpeta` (relative to the volume), reached from the volume
// without following links; none when it cannot be.
std::vector<EntradaDeCarpeta> listar_carpeta(const std::filesystem::path& volume, const std::filesystem::path& carpeta);

// What the settle step does in one track folder: the names to remove (in order), the set-aside
// loop to put back under its WAV name, and the set-aside loops that stay, still named.
struct Asentamiento {
  std::vector<std::string> remove;
  std::optional<std::pair<std::string, std::string>> put_back;
  std::vector<std::string> keep;

  bool operator==(const Asentamiento&) const = default;
};

// The settle step's decision for one folder of a memory the earlier write's database settled, from
// one listing of it and what that write's marker names there (`apartados`, `puestos`) alone:
// `sin_audio`, the live entry declares no audio; `declarado`, it declares the loop in place, frames
// checked (the one rule by which a set-aside loop may go). A file no marker names is never touched.
Asentamiento decidir_asentamiento(const std::vector<EntradaDeCarpeta>& listado,
                                  const std::vector<ArchivoMovido>& apartados,
                                  const std::vector<ArchivoMovido>& puestos, bool sin_audio, bool declarado);

// Whether the live memory database declares the loop now in a memory's folder, frames checked.
using LoopDeclarado = std::function<bool(const std::filesystem::path& volume, std::uint16_t memory)>;

// Settles what the earlier write left in the folders of the memories its landed database settled
// (decidir_asentamiento, then the acts). Those memories whose folders hold nothing it set aside
// any more leave `earlier.audio`: there is nothing of them left to tell. Those whose folders it
// changed join `earlier.settled`, which the next marker tells.
void remove_superseded_set_asides(const std::filesystem::path& volume, RastroAnterior& earlier,
                                  const CarpetasDeMemoria& carpetas, const std::vector<std::uint16_t>& sin_audio,
                                  const LoopDeclarado& declarado);

}  // namespace vandrelico::escritura
