// The two WAV files this program writes: the pedal's 32-bit float file and the 16-bit preview.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "nucleo.hpp"
#include "vandrelico/audio/audio.hpp"

namespace vandrelico::audio {
namespace nucleo {
namespace {

// Byte rate and block alignment must fit their fields too; a source declaring an absurd rate or
// channel count is passed through unchanged by the preview.
bool cabecera_cabe(std::uint32_t sample_rate, std::uint64_t c, std::uint64_t ancho) {
  return c * ancho <= 0xFFFF && std::uint64_t{sample_rate} * c * ancho <= kMax32;
}

void poner_id(std::uint8_t* p, const char (&id)[5]) { std::memcpy(p, id, 4); }

void poner_u16(std::uint8_t* p, std::uint64_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void poner_u32(std::uint8_t* p, std::uint64_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// "RIFF" with its size, "WAVE", and a "fmt " chunk of `fmt_size` bytes up to its bits per sample;
// what follows (an extension, "data") is the caller's.
void poner_cabecera(std::uint8_t* b, std::uint64_t riff_size, std::uint32_t fmt_size,
                    std::uint16_t formato, std::uint64_t canales, std::uint32_t frecuencia,
                    std::uint16_t bits) {
  const std::uint64_t bytes_por_muestra = bits / 8;
  poner_id(b, "RIFF");
  poner_u32(b + 4, riff_size);
  poner_id(b + 8, "WAVE");
  poner_id(b + 12, "fmt ");
  poner_u32(b + 16, fmt_size);
  poner_u16(b + 20, formato);
  poner_u16(b + 22, canales);
  poner_u32(b + 24, frecuencia);
  poner_u32(b + 28, std::uint64_t{frecuencia} * canales * bytes_por_muestra);
  poner_u16(b + 32, canales * bytes_por_muestra);
  poner_u16(b + 34, bits);
}

}  // namespace

Result<PlanDelPedal, AudioError> disponer_float(const std::filesystem::path& ruta, std::uint64_t muestras,
                                                std::uint16_t channels, std::uint32_t sample_rate,
                                                std::uint32_t padding, std::uint64_t junk_a_conservar) {
  const std::uint64_t c = std::max<std::uint16_t>(channels, 1);
  const std::uint64_t n = muestras;
  const std::uint64_t k = junk_a_conservar;
  // Every size below must fit its 32-bit field; checking the inputs first also keeps the
  // arithmetic that follows far from 64-bit overflow.
  if (n > kMax32 || k > kMax32) return err(AudioError::no_soportado(ruta, kDetalleDemasiadoGrande));
  const std::uint64_t d = 4 * n;
  std::uint64_t j = (k >= 1 && k <= 7) ? 8 : k;
  const std::uint64_t p = padding;
  if (p > 1 && (56 + d + j) % p != 0) {
    std::uint64_t h = p - (56 + d + j) % p;
    if (k == 0) {
      while (h < 8) h += p;
    }
    j += h;
  }
  if (48 + d + j > kMax32) return err(AudioError::no_soportado(ruta, kDetalleDemasiadoGrande));
  if (!cabecera_cabe(sample_rate, c, 4)) return err(AudioError::no_soportado(ruta, kDetalleCabecera));
  PlanDelPedal plan;
  plan.longitud = 56 + d + j;
  plan.junk = j;
  plan.channels = channels;
  plan.sample_rate = sample_rate;
  return plan;
}

void cabecera_float(std::uint8_t* b, const PlanDelPedal& plan) {
  const std::uint64_t d = plan.longitud - 56 - plan.junk;
  std::memset(b, 0, 56);
  poner_cabecera(b, plan.longitud - 8, 28, 3, std::max<std::uint16_t>(plan.channels, 1), plan.sample_rate, 32);
  poner_u16(b + 36, 10);
  poner_id(b + 48, "data");
  poner_u32(b + 52, d);
}

void cabecera_junk(std::uint8_t* b, const PlanDelPedal& plan) {
  poner_id(b, "JUNK");
  poner_u32(b + 4, plan.junk - 8);
}

Result<void, AudioError> cabe_pcm16(const std::filesystem::path& ruta, std::uint64_t muestras,
                                    std::uint16_t channels, std::uint32_t sample_rate) {
  if (muestras > (kMax32 - 36) / 2) return err(AudioError::no_soportado(ruta, kDetalleDemasiadoGrande));
  if (!cabecera_cabe(sample_rate, std::max<std::uint16_t>(channels, 1), 2)) {
    return err(AudioError::no_soportado(ruta, kDetalleCabecera));
  }
  return {};
}

void cabecera_pcm16(std::uint8_t* b, std::uint64_t muestras, std::uint16_t channels,
                    std::uint32_t sample_rate) {
  poner_cabecera(b, 36 + 2 * muestras, 16, 1, std::max<std::uint16_t>(channels, 1), sample_rate, 16);
  poner_id(b + 36, "data");
  poner_u32(b + 40, 2 * muestras);
}

void a_pcm16(const float* s, std::uint64_t n, std::uint8_t* out) {
  for (std::uint64_t i = 0; i < n; ++i) {
    const float x = s[i];
    std::int16_t v = 0;
    if (!std::isnan(x)) {
      // Clamped to -1..1 first, so the product lies within -32767..32767 and the cast is safe.
      const float y = std::round(std::clamp(x, -1.0f, 1.0f) * 32767.0f);
      v = static_cast<std::int16_t>(y);
    }
    poner_u16(out + 2 * i, static_cast<std::uint16_t>(v));
  }
}

}  // namespace nucleo

Result<Bytes, AudioError> codificar_float(const std::filesystem::path& ruta, const AudioBuffer& audio,
                                          std::uint32_t padding, std::uint64_t junk_a_conservar) {
  auto plan = nucleo::disponer_float(ruta, audio.samples.size(), audio.channels, audio.sample_rate,
                                     padding, junk_a_conservar);
  if (!plan) return err(std::move(plan).error());
  const std::uint64_t d = 4 * audio.samples.size();

  // Header, samples and padding are appended in one pass: the file can be tens of megabytes and
  // zero-filling it first would touch every page twice.
  Bytes out;
  out.reserve(plan->longitud);
  out.resize(56);
  nucleo::cabecera_float(out.data(), *plan);
  if constexpr (std::endian::native == std::endian::little) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(audio.samples.data());
    out.insert(out.end(), s, s + d);
  } else {
    out.resize(56 + d);
    for (std::uint64_t i = 0; i < audio.samples.size(); ++i) {
      const auto v = std::bit_cast<std::uint32_t>(audio.samples[i]);
      for (int b = 0; b < 4; ++b) out[56 + 4 * i + b] = static_cast<std::uint8_t>(v >> (8 * b));
    }
  }
  if (plan->junk != 0) {
    out.resize(plan->longitud, 0);
    nucleo::cabecera_junk(out.data() + 56 + d, *plan);
  }
  return out;
}

Result<Bytes, AudioError> codificar_pcm16(const std::filesystem::path& ruta, const AudioBuffer& audio) {
  const std::uint64_t n = audio.samples.size();
  if (auto cabe = nucleo::cabe_pcm16(ruta, n, audio.channels, audio.sample_rate); !cabe) {
    return err(std::move(cabe).error());
  }
  Bytes out(44 + 2 * n, 0);
  nucleo::cabecera_pcm16(out.data(), n, audio.channels, audio.sample_rate);
  nucleo::a_pcm16(audio.samples.data(), n, out.data() + 44);
  return out;
}

}  // namespace vandrelico::audio
