// The records that one write to the pedal carries across its database pairs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "rc0_format/rc0.hpp"
#include "vandrelico/escritura/archivos.hpp"
#include "vandrelico/escritura/errores.hpp"
#include "vandrelico/escritura/volumen.hpp"
#include "vandrelico/paquete/target_pair.hpp"
#include "vandrelico/result.hpp"
#include "vandrelico/validacion/validacion.hpp"

namespace vandrelico::escritura {

using paquete::TargetPair;

inline constexpr std::string_view kNombreMarca = "VANDRELICO-WRITE.json";

// "MEMORY1.RC0" / "MEMORY2.RC0", "SYSTEM1.RC0" / "SYSTEM2.RC0".
std::array<std::string_view, 2> archivos_del_par(TargetPair par);
std::string_view texto_de_par(TargetPair par);  // "memory" / "system"

// One memory's audio to carry to the pedal.
struct TrabajoDeAudio {
  std::filesystem::path folder;  // relative to the volume: the memory's track folder
  std::string file_name;         // the name the WAV must have there
  std::filesystem::path source;  // the WAV to copy, anywhere on the computer
  std::uint16_t memory = 0;
  // Set when the source is a pedal memory's file (`source` is its path): then it is read only by
  // the pedal rule (validacion::open_pedal_file).
  std::optional<validacion::PedalFile> source_in_pedal = std::nullopt;
};

struct AudioPlan {
  std::uint32_t files = 0;
  std::uint64_t total_bytes = 0;
  std::vector<std::uint16_t> replaces;
  std::uint32_t unchanged = 0;
  std::optional<std::uint64_t> free_bytes;

  nlohmann::ordered_json to_json() const;
  bool operator==(const AudioPlan&) const = default;
};

// One planned copy.
struct AudioPreparado {
  std::filesystem::path folder;
  std::string file_name;
  std::filesystem::path source;
  std::uint16_t memory = 0;
  std::optional<std::filesystem::path> existing;  // the one WAV already in the track folder
  std::uint64_t size = 0;                         // of the source when planned
  std::optional<validacion::PedalFile> source_in_pedal = std::nullopt;  // as the job's
};

struct AudioListo {
  std::vector<AudioPreparado> items;
  AudioPlan plan;
};

struct WriteOutcome {
  TargetPair pair = TargetPair::Memory;
  std::string written_file;
  std::uint32_t new_counter = 0;
  bool marker_removed = false;
  std::vector<std::uint16_t> audio_written;
  // Loops set aside that were to go and could not be removed, relative to the volume ("set_aside_left",
  // only when there are some); the marker stays and names them.
  std::vector<std::string> set_aside_left;
  // Loops set aside that the marker names and no step was to remove, so they stay ("set_aside_kept",
  // only when there are some); the marker stays and names them.
  std::vector<std::string> set_aside_kept;

  nlohmann::ordered_json to_json() const;
};

// A memory whose content, as this write leaves it, declares no audio on a track: whatever WAV an
// earlier interrupted write put in that track folder is an orphan once this write is done.
struct SilentTrack {
  std::uint16_t memory = 0;
  std::filesystem::path folder;  // relative to the volume
};

// What becomes of the marker when a pair write fails: absent, leave it; present, put back these
// bytes (or remove the marker when there are none).
using Restauracion = std::optional<std::optional<Bytes>>;

// The track folders of a memory, relative to the volume.
using CarpetasDeMemoria = std::function<std::vector<std::filesystem::path>(std::uint16_t memory)>;

// Whether `v` holds `x`.
template <class T>
bool contains(const std::vector<T>& v, const T& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

// Appends to `v` each element of `more` that it does not hold yet, in order.
template <class T>
void add_missing(std::vector<T>& v, const std::vector<T>& more) {
  for (const auto& x : more) {
    if (!contains(v, x)) v.push_back(x);
  }
}

// A file a write moves, named in its marker before the move: a loop it sets aside (under the
// exact name it takes), or a copy it puts in place. A file that no marker names is the user's:
// nothing is moved, deleted or taken as a memory's audio on the strength of its name alone.
struct ArchivoMovido {
  std::uint16_t memory = 0;
  std::filesystem::path path;  // relative to the volume
  std::uint64_t size = 0;      // what it held when the write moved it
  // Its modification time then, in nanoseconds since 1970: a move keeps it, a file copied or
  // written there since has its own. None in a marker of an older version, which names nothing
  // this write may take for its own.
  std::optional<std::int64_t> modified;

  bool operator==(const ArchivoMovido&) const = default;
};

// What an earlier interrupted write, whose marker was on the volume when this write began, left
// of the audio: the memories whose audio files it had moved. Its pairs are its own: this write's
// marker tells only this write's, so that its diagnosis never counts them as this write's progress.
struct RastroAnterior {
  std::vector<std::uint16_t> audio;
  // With its memory database in place, all of `audio`: that database declares the loops it put
  // in place and those it found in place as its scene has them; the loops set aside there are
  // superseded, and the next write removes them before anything else (its close did not).
  std::vector<std::uint16_t> placed;
  // What its marker names that is still there as it named it: the loops it set aside and the
  // copies it put in place (and those of the writes before it that it carried).
  std::vector<ArchivoMovido> set_aside_files;
  std::vector<ArchivoMovido> placed_files;
  // The memories whose folders a settle step changed (a superseded loop removed, or one put back)
  // since the pedal was last left whole: what it carried, and what this write's own settle did.
  // The marker tells them until a write closes, so that a stop after the settle is never told as
  // a write that changed nothing.
  std::vector<std::uint16_t> settled;
  // Of an earlier marker that keeps no record of what it moved (WriteMarker::with_record): the
  // loops set aside in its memories' folders, any of which may be the one an entry declares; of an
  // earlier marker that cannot be read, those in every memory's folder. This write's marker names
  // them without their times (so it keeps no record of them either), and its close removes none
  // of them and keeps that marker.
  std::vector<ArchivoMovido> unrecorded_set_asides;
  // The superseded loops this write's settle step was to remove and could not: the close tells
  // them as left, not as kept.
  std::vector<ArchivoMovido> unremoved_set_asides;

  bool empty() const { return audio.empty(); }
};

struct Operacion {
  std::vector<TargetPair> plan;
  std::vector<TargetPair> written;
  std::vector<std::uint16_t> audio_touched;
  std::vector<TargetPair> unverified;
  // Pairs found equal to the scene's content when the write began (not written, already right).
  std::vector<TargetPair> up_to_date;
  Contadores counters_before;
  std::optional<Bytes> previous_marker;
  // What the write behind `previous_marker` had left done; the marker carries it.
  RastroAnterior earlier;
  std::vector<TrabajoDeAudio> jobs;
  // Among the memories whose audio the earlier marker says it had begun to replace, the tracks
  // this write leaves without audio (filled by the caller, which knows the scene).
  std::vector<SilentTrack> silent;
  // Whether the scene declares the WAV now in a memory's track folder, by the validation's rule
  // (filled by the caller, which knows the scene). Unset, none is judged declared, and no loop a
  // write set aside is removed.
  std::function<bool(const std::filesystem::path& volume, std::uint16_t memory)> declared_audio_found;
  // The memories whose entry in the memory database this write puts in place differs from the
  // one the pedal's live database held when the write began (filled by the caller).
  std::vector<std::uint16_t> changed_entries;
  std::optional<AudioListo> audio;
  // The files this write moved, each named in its marker before the move.
  std::vector<ArchivoMovido> set_aside_files;
  std::vector<ArchivoMovido> placed_files;
  // Set-aside loops that the close was to remove and could not: the reply names them.
  std::vector<std::filesystem::path> left_set_aside;
  bool audio_on_volume = false;
  bool audio_done = false;

  // `carpetas` tells which of the earlier write's announced memories it had really moved; without
  // it every announced memory counts as moved. `memorias`, the device's memory count, bounds the
  // folders looked at under an earlier marker that cannot be read (rastro_anterior).
  static Operacion nueva(const std::filesystem::path& volume, std::vector<TargetPair> plan,
                         const CarpetasDeMemoria& carpetas = {}, std::uint16_t memorias = 0);
  Operacion con_audio_listo(std::vector<TrabajoDeAudio> trabajos, AudioListo listo) &&;
  void anotar_escrito(TargetPair par);
  Restauracion al_fallar() const;
};

struct ActiveFile {
  std::string file_name;
  Bytes bytes;
  rc0_format::Rc0File parsed;
};

// The live copy of a pair: the file with the higher write counter, file 1 on a tie.
Result<ActiveFile, WriteError> read_active(const std::filesystem::path& volume, TargetPair pair);

// Whether file 2 of a pair is the live one, given the two counters.
inline bool vive_el_segundo(std::uint32_t contador1, std::uint32_t contador2) {
  return contador1 < contador2;
}

// Reads the marker file's bytes as they are, or none. Only a regular file of bounded size is
// read, so a FIFO or a device at that name cannot hang or flood the connection.
std::optional<Bytes> leer_bytes_de_marca(const std::filesystem::path& marker_path);

}  // namespace vandrelico::escritura
