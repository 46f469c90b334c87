// WAV bytes in, decoded audio, WAV bytes out: whole buffers, or streamed block by block with
// memory bounded by the block size. Nothing here opens, names or creates a file: callers hand
// over bytes or an open descriptor to read from (Lector) and a function to write to (Escritor).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>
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

// What a window needs to draw a 16-bit PCM file's waveform without decoding it: per channel, for
// each of up to `points` equal spans of frames (one per frame when there are fewer frames), the
// sample that reaches furthest from zero (the highest on a tie), as stored.
struct Outline {
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::uint64_t frames = 0;
  std::vector<std::vector<std::int16_t>> peaks;  // one list per channel, all of the same length

  friend bool operator==(const Outline&, const Outline&) = default;
};

// The outline of the bytes of a 16-bit PCM WAV file (what codificar_pcm16 writes), read in one
// pass over its samples; nullopt for bytes that are no such file, or for no points.
std::optional<Outline> outline_pcm16(std::span<const std::uint8_t> wav, std::size_t points);

// {"channels", "sample_rate", "frames", "peaks": [[...] per channel]}, in this order.
void to_json(nlohmann::ordered_json& j, const Outline& o);

// The details of the refusals of adaptar, codificar_float and codificar_pcm16: a result larger
// than the 32-bit size fields can describe, and a byte rate or frame size beyond its field.
inline constexpr const char* kDetalleDemasiadoGrande =
    "el audio resultante no cabe en un archivo WAV (más de 4 GiB)";
inline constexpr const char* kDetalleCabecera =
    "la frecuencia de muestreo o el número de canales no caben en la cabecera del WAV";

// ---- Streaming -------------------------------------------------------------------------------
//
// The functions below give the same bytes as the whole-buffer ones above, reading the source
// and writing the result in blocks of a fixed number of samples, so that their memory does not
// grow with the length of the audio.

// The bytes of a WAV file by position: a buffer in memory and a file are the same to the reader.
class Lector {
 public:
  virtual ~Lector() = default;
  // The length of the bytes, fixed when the reader was made.
  virtual std::uint64_t longitud() const = 0;
  // Reads up to destino.size() bytes at `offset`; fewer only at the end of the bytes.
  virtual Result<std::size_t, std::error_code> leer(std::uint64_t offset,
                                                    std::span<std::uint8_t> destino) = 0;
};

class LectorDeBytes final : public Lector {
 public:
  explicit LectorDeBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t longitud() const override { return bytes_.size(); }
  Result<std::size_t, std::error_code> leer(std::uint64_t offset, std::span<std::uint8_t> destino) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// Reads an open file descriptor by position (the descriptor stays the caller's); its length is
// the file's size when the reader is made.
class LectorDeDescriptor final : public Lector {
 public:
  static Result<LectorDeDescriptor, std::error_code> de(int fd);
  std::uint64_t longitud() const override { return longitud_; }
  Result<std::size_t, std::error_code> leer(std::uint64_t offset, std::span<std::uint8_t> destino) override;

 private:
  LectorDeDescriptor(int fd, std::uint64_t longitud) : fd_(fd), longitud_(longitud) {}
  int fd_;
  std::uint64_t longitud_;
};

// Takes the next bytes of an output in order; an error stops the stream.
using Escritor = std::function<std::error_code(std::span<const std::uint8_t>)>;

// Samples per block of the streaming functions: small enough to stay in the cache, large enough
// that a block costs few system calls.
inline constexpr std::size_t kMuestrasPorBloque = 32768;

// A WAV source whose chunks have been walked (the same walk and errors as medir_bytes) and whose
// samples are then decoded in order, a block at a time. Keeps a pointer to the Lector.
class FuenteWav {
 public:
  static Result<FuenteWav, AudioError> abrir(const std::filesystem::path& ruta, Lector& lector);

  const WavInfo& info() const { return info_; }
  const std::filesystem::path& ruta() const { return ruta_; }
  // Whole samples in the data payload (as many as decodificar gives).
  std::uint64_t muestras() const { return info_.data_len / (info_.bits / 8); }
  // Decodes the next samples into `destino`, as many as fit or remain; 0 at the end. A source
  // that reads short of what its walk found (it shrank) is AudioError::Lectura.
  Result<std::size_t, AudioError> leer(std::span<float> destino);

 private:
  FuenteWav(std::filesystem::path ruta, Lector& lector, WavInfo info)
      : ruta_(std::move(ruta)), lector_(&lector), info_(info) {}

  std::filesystem::path ruta_;
  Lector* lector_;
  WavInfo info_;
  std::uint64_t siguiente_ = 0;
  std::vector<std::uint8_t> crudo_;
};

// medir_bytes over a Lector.
Result<WavInfo, AudioError> medir(const std::filesystem::path& ruta, Lector& lector);

// The frame count that adaptar gives for `frames` frames at `de_rate`, and its refusal.
Result<std::uint64_t, AudioError> frames_adaptados(const std::filesystem::path& ruta,
                                                   std::uint64_t frames, std::uint32_t de_rate,
                                                   std::uint16_t channels, std::uint32_t sample_rate);

// The pedal file of a source, worked out from its header before a sample is read: the length and
// layout that codificar_float(adaptar(decodificar(...))) would give, with the same refusals.
struct PlanDelPedal {
  std::uint64_t frames = 0;    // frames after the conversion
  std::uint64_t longitud = 0;  // bytes of the whole file
  std::uint64_t junk = 0;      // bytes of the padding chunk at its end, header included
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
};
Result<PlanDelPedal, AudioError> planear_pedal(const std::filesystem::path& ruta, const WavInfo& fuente,
                                               std::uint16_t channels, std::uint32_t sample_rate,
                                               std::uint32_t padding, std::uint64_t junk_a_conservar);

// Why a stream stopped: the source could not be read (audio), or the output could not be
// written (escritura set).
struct FalloDeFlujo {
  AudioError audio;
  std::error_code escritura;
};

// Decodes, adapts and encodes the source as planned, writing the pedal file as the blocks come:
// the header first (its sizes are known from the plan), the padding last. The bytes written are
// exactly those of codificar_float(adaptar(decodificar(...))). Also gives medir_silencio of the
// decoded source, measured on the way.
Result<SilenceReport, FalloDeFlujo> convertir_al_pedal(FuenteWav& fuente, const PlanDelPedal& plan,
                                                       const Escritor& escribir,
                                                       std::size_t muestras_por_bloque = kMuestrasPorBloque);

// codificar_pcm16 of the decoded source, or of ajustar_frames of it to `frames` when given,
// decoded block by block straight into the result.
Result<Bytes, AudioError> previsualizar(FuenteWav& fuente, std::optional<std::uint64_t> frames,
                                        std::size_t muestras_por_bloque = kMuestrasPorBloque);

}  // namespace vandrelico::audio
