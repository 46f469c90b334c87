// The audio half of a pedal write: plan the WAV copies, write them beside their destinations,
// re-read them, and put each in place of its memory's WAV file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "vandrelico/escritura/marca.hpp"
#include "vandrelico/escritura/operacion.hpp"

namespace vandrelico::escritura {

// One copy in flight.
struct TemporalDeAudio {
  std::filesystem::path temp;         // track folder / (file_name + ".vandrelico-tmp")
  std::filesystem::path destination;  // volume / folder / file_name
  std::filesystem::path source;
  std::optional<std::filesystem::path> existing;
  std::uint64_t size = 0;
  std::uint16_t memory = 0;
  std::optional<validacion::PedalFile> source_in_pedal = std::nullopt;  // as the job's
};

// What an audio write has put on the volume so far.
struct AudioEnCurso {
  std::vector<TemporalDeAudio> temps;
  std::vector<std::filesystem::path> created_folders;

  // Deletes the temporaries, then the folders it created when they are empty; never fails.
  void retirar() const;
};

// Whether a file name may be written as a memory's WAV: a ".wav" name (any case) that does not
// begin with "." and holds no separator, control character or " * / : < > ? \ |.
bool nombre_de_audio_valido(std::string_view nombre);
// Whether a track folder is a relative path of plain folder names, at least one.
bool carpeta_de_audio_valida(const std::filesystem::path& carpeta);

Result<AudioListo, WriteError> preparar_audio(const std::filesystem::path& volume,
                                              const std::vector<TrabajoDeAudio>& jobs,
                                              const FuenteDeVolumen& fuente = fuente_del_sistema());
Result<AudioEnCurso, WriteError> escribir_audio_temporal(const std::filesystem::path& volume,
                                                         const std::vector<AudioPreparado>& copias);
Result<void, WriteError> verificar_audio(const std::vector<TemporalDeAudio>& temporales);
// Puts each copy in place: the marker names its memory, the WAV there is set aside (never over an
// earlier set-aside loop), the copy takes its name. The loops set aside stay: the write's close
// removes them once the memory database that declares the new ones is in place.
Result<std::vector<std::uint16_t>, WriteError> confirmar_audio(
    const std::vector<TemporalDeAudio>& temporales, const DatosDeMarca& datos,
    Operacion& operacion);

// Opens a WAV to copy: a pedal memory's file (`in_pedal`) only by the pedal rule, with the rule's
// outcome; any other where `source` names it, its failure Unreadable with the system's error.
Result<Descriptor, validacion::PedalFileError> open_source(const std::filesystem::path& source,
                                                           const std::optional<validacion::PedalFile>& in_pedal);

Result<bool, std::error_code> son_identicos(const std::filesystem::path& a,
                                            const std::filesystem::path& b);
// The same, for two files already open: both are read from their start.
Result<bool, std::error_code> son_identicos(const Descriptor& a, const Descriptor& b);
bool es_el_mismo_archivo(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace vandrelico::escritura
