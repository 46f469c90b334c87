// WAV bytes in, decoded audio, WAV bytes out. Nothing here touches the file system: callers read
// and write the files and hand over or take back the bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "vandrelico/result.hpp"

namespace vandrelico::audio {

// Decoded audio: 32-bit float samples interleaved frame by frame, full scale -1..1 (not clamped).
struct AudioBuffer {
  std::vector<float> samples;
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;

  // Whole frames; a last incomplete frame is not counted, and a buffer without channels has none.
  std::uint64_t frames() const { return channels == 0 ? 0 : samples.size() / channels; }

  friend bool operator==(const AudioBuffer&, const AudioBuffer&) = default;
};

// What the chunk walk found in the bytes of a WAV file. Offsets and lengths are 64-bit: the bytes
// handed in may be longer than anything a 32-bit chunk size can describe.
struct WavInfo {
  std::uint64_t frames = 0;
  std::uint64_t file_len = 0;
  std::uint64_t data_offset = 0;
  std::uint64_t data_len = 0;
  std::uint64_t trailing_junk = 0;
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  std::uint16_t bits = 0;
  bool is_float = false;

  friend bool operator==(const WavInfo&, const WavInfo&) = default;
};

// Whether the first and the last 200 ms are silent (peak below 0.001).
struct SilenceReport {
  bool leading = false;
  bool trailing = false;

  friend bool operator==(const SilenceReport&, const SilenceReport&) = default;
};

// {"leading": bool, "trailing": bool}, in this order.
void to_json(nlohmann::ordered_json& j, const SilenceReport& s);

// The failure to read (or, for a result too large for a WAV file, to write) audio. Every variant
// names the file by its path.
struct AudioError {
  enum Variante {
    Lectura,      // detalle: the system's error text; built by callers whose file read failed
    NoEsWav,      // detalle: why the bytes are not a WAV file
    NoSoportado,  // detalle: which format or size cannot be handled
  };

  Variante variante = Lectura;
  std::string ruta;
  std::string detalle;

  static AudioError lectura(const std::filesystem::path& ruta, std::string error_del_sistema);
  static AudioError no_es_wav(const std::filesystem::path& ruta, std::string detalle);
  static AudioError no_soportado(const std::filesystem::path& ruta, std::string detalle);

  // The Spanish sentence shown to the user.
  std::string mensaje() const;

  friend bool operator==(const AudioError&, const AudioError&) = default;
};

using Bytes = std::vector<std::uint8_t>;

// Walks the RIFF chunks of `bytes`. `ruta` only names the file in errors.
Result<WavInfo, AudioError> medir_bytes(const std::filesystem::path& ruta,
                                        std::span<const std::uint8_t> bytes);

// medir_bytes, then every whole sample of the data payload as a 32-bit float.
Result<AudioBuffer, AudioError> decodificar(const std::filesystem::path& ruta,
                                            std::span<const std::uint8_t> bytes);

// The buffer in `channels` channels (no mixing: extra input channels are dropped, a mono source
// feeds every channel) at `sample_rate` (linear interpolation). Refused with
// AudioError::NoSoportado when the result could not be stored in a WAV file of 32-bit float
// samples: that also bounds the memory that a source declaring a tiny sample rate can claim.
Result<AudioBuffer, AudioError> adaptar(const std::filesystem::path& ruta, const AudioBuffer& audio,
                                        std::uint16_t channels, std::uint32_t sample_rate);

// Exactly `frames` frames: cut at the end or extended with zeros.
AudioBuffer ajustar_frames(const AudioBuffer& audio, std::uint64_t frames);

SilenceReport medir_silencio(const AudioBuffer& audio);

// The pedal's file: 32-bit float samples, padded with a "JUNK" chunk so that the file length is
// a multiple of `padding` and holds at least `junk_a_conservar` bytes of junk chunk. Refused with
// AudioError::NoSoportado when the file would not fit the format's 32-bit size fields.
Result<Bytes, AudioError> codificar_float(const std::filesystem::path& ruta, const AudioBuffer& audio,
                                          std::uint32_t padding, std::uint64_t junk_a_conservar);

// A 16-bit PCM file (previews). Refused like codificar_float when it would not fit.
Result<Bytes, AudioError> codificar_pcm16(const std::filesystem::path& ruta, const AudioBuffer& audio);

// The details of the refusals of adaptar, codificar_float and codificar_pcm16: a result larger
// than the 32-bit size fields can describe, and a byte rate or frame size beyond its field.
inline constexpr const char* kDetalleDemasiadoGrande =
    "el audio resultante no cabe en un archivo WAV (más de 4 GiB)";
inline constexpr const char* kDetalleCabecera =
    "la frecuencia de muestreo o el número de canales no caben en la cabecera del WAV";

}  // namespace vandrelico::audio
