// The chunk walk and the sample decoder. The bytes come from outside (any file the user picks),
// so every offset is 64-bit and every read is checked against the length first.
#include <algorithm>
#include <cstring>
#include <string>

#include "vandrelico/audio/audio.hpp"

namespace vandrelico::audio {
namespace {

constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kFloat = 3;
constexpr std::uint16_t kExtensible = 65534;

std::uint16_t u16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool es_id(const std::uint8_t* p, const char (&id)[5]) { return std::memcmp(p, id, 4) == 0; }

}  // namespace

Result<WavInfo, AudioError> medir_bytes(const std::filesystem::path& ruta,
                                        std::span<const std::uint8_t> bytes) {
  const std::uint8_t* b = bytes.data();
  const std::uint64_t len = bytes.size();
  if (len < 12 || !es_id(b, "RIFF") || !es_id(b + 8, "WAVE")) {
    return err(AudioError::no_es_wav(ruta, "no empieza por RIFF…WAVE"));
  }
  if (len < 20) return err(AudioError::no_es_wav(ruta, "no tiene bloque fmt"));

  bool fmt_visto = false;
  bool data_visto = false;
  bool tras_data = false;
  std::uint64_t junk = 0;
  std::uint16_t tag = 0;
  WavInfo info;
  info.file_len = len;

  std::uint64_t cabecera = 12;
  while (len - cabecera >= 8) {
    const std::uint8_t* h = b + cabecera;
    const std::uint64_t tam = u32(h + 4);
    const std::uint64_t inicio = cabecera + 8;
    const std::uint64_t fin = std::min(inicio + tam, len);
    const std::uint64_t cortado = fin - inicio;
    if (es_id(h, "data")) {
      info.data_offset = inicio;
      info.data_len = cortado;
      data_visto = true;
    } else if (es_id(h, "fmt ")) {
      if (cortado < 16) return err(AudioError::no_es_wav(ruta, "el bloque fmt está truncado"));
      const std::uint8_t* p = b + inicio;
      tag = u16(p);
      info.channels = u16(p + 2);
      info.sample_rate = u32(p + 4);
      info.bits = u16(p + 14);
      if (cortado >= 26 && tag == kExtensible) tag = u16(p + 24);
      fmt_visto = true;
      if (data_visto) tras_data = true;
    } else if (es_id(h, "JUNK")) {
      if (data_visto) junk += 8 + cortado;
    } else if (data_visto) {
      tras_data = true;
    }
    // Chunks are word-aligned: an odd payload is followed by one pad byte. Neither term can
    // overflow: the offset is at most the length of a buffer in memory, the size below 2^32.
    const std::uint64_t siguiente = inicio + tam + (tam & 1);
    if (siguiente > len) break;
    cabecera = siguiente;
  }

  if (!fmt_visto) return err(AudioError::no_es_wav(ruta, "no tiene bloque fmt"));
  if (!data_visto) return err(AudioError::no_es_wav(ruta, "no tiene bloque data"));

  if (tag == kPcm || tag == kFloat) {
    if (info.channels == 0 || info.bits == 0) {
      return err(AudioError::no_es_wav(ruta, "declara cero canales o cero bits por muestra"));
    }
    if (info.bits != 8 && info.bits != 16 && info.bits != 24 && info.bits != 32) {
      return err(AudioError::no_soportado(ruta, std::to_string(info.bits) + " bits por muestra"));
    }
    if (tag == kFloat && info.bits != 32) {
      return err(AudioError::no_soportado(
          ruta, "coma flotante de " + std::to_string(info.bits) + " bits"));
    }
  } else {
    return err(AudioError::no_soportado(
        ruta, "compresión desconocida (formato " + std::to_string(tag) + ")"));
  }

  const std::uint64_t bytes_por_frame = std::uint64_t{info.bits} * info.channels / 8;
  info.frames = info.data_len / bytes_por_frame;
  info.is_float = tag == kFloat;
  info.trailing_junk = tras_data ? 0 : junk;
  return info;
}

Result<AudioBuffer, AudioError> decodificar(const std::filesystem::path& ruta,
                                            std::span<const std::uint8_t> bytes) {
  auto medido = medir_bytes(ruta, bytes);
  if (!medido) return err(std::move(medido).error());
  const WavInfo& info = *medido;

  const std::uint64_t ancho = info.bits / 8;
  // At most as many samples as payload bytes: the allocation is bounded by the input.
  const std::uint64_t n = info.data_len / ancho;
  const std::uint8_t* p = bytes.data() + info.data_offset;

  AudioBuffer out;
  out.sample_rate = info.sample_rate;
  out.channels = info.channels;
  out.samples.resize(n);
  float* s = out.samples.data();

  if (info.is_float) {
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint32_t v = u32(p + 4 * i);
      std::memcpy(&s[i], &v, 4);
    }
  } else if (ancho == 1) {
    for (std::uint64_t i = 0; i < n; ++i) {
      s[i] = static_cast<float>(static_cast<int>(p[i]) - 128) * 0x1p-7f;
    }
  } else if (ancho == 2) {
    for (std::uint64_t i = 0; i < n; ++i) {
      s[i] = static_cast<float>(static_cast<std::int16_t>(u16(p + 2 * i))) * 0x1p-15f;
    }
  } else if (ancho == 3) {
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint8_t* q = p + 3 * i;
      // The three bytes go into the top of a 32-bit word, so the sign comes along for free.
      const std::uint32_t v = (static_cast<std::uint32_t>(q[0]) << 8) |
                              (static_cast<std::uint32_t>(q[1]) << 16) |
                              (static_cast<std::uint32_t>(q[2]) << 24);
      s[i] = static_cast<float>(static_cast<std::int32_t>(v)) * 0x1p-31f;
    }
  } else {
    for (std::uint64_t i = 0; i < n; ++i) {
      s[i] = static_cast<float>(static_cast<std::int32_t>(u32(p + 4 * i))) * 0x1p-31f;
    }
  }
  return out;
}

}  // namespace vandrelico::audio
