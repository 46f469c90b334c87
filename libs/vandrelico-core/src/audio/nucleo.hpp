// The sample loops and size rules shared by the whole-buffer functions and the streamed ones, so
// that both give the same bytes by construction. Internal to the audio module.
//
// The loops are written for the compiler's vectoriser: no calls, no bounds checks, no branches
// that depend on the data inside them.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vandrelico/audio/audio.hpp"

namespace vandrelico::audio::nucleo {

constexpr std::uint64_t kMax32 = 0xFFFFFFFF;

// Decodes `n` samples of `bits` bits (integer PCM, or IEEE float when `is_float`) from `p`.
void decodificar_muestras(const std::uint8_t* p, std::uint64_t n, std::uint16_t bits, bool is_float,
                          float* s);

// The 16-bit preview value of each sample, stored little-endian at `out`.
void a_pcm16(const float* s, std::uint64_t n, std::uint8_t* out);

// Size fields of the pedal file for `muestras` samples: the refusals of codificar_float and the
// length and padding chunk it writes. `frames` of the result is left to the caller.
Result<PlanDelPedal, AudioError> disponer_float(const std::filesystem::path& ruta, std::uint64_t muestras,
                                                std::uint16_t channels, std::uint32_t sample_rate,
                                                std::uint32_t padding, std::uint64_t junk_a_conservar);
// The 56-byte header of the pedal file described by `plan`.
void cabecera_float(std::uint8_t* b, const PlanDelPedal& plan);
// The "JUNK" chunk header that starts the padding (only when plan.junk is not 0).
void cabecera_junk(std::uint8_t* b, const PlanDelPedal& plan);

// The refusals of codificar_pcm16 for `muestras` samples in `channels` channels at `sample_rate`.
Result<void, AudioError> cabe_pcm16(const std::filesystem::path& ruta, std::uint64_t muestras,
                                    std::uint16_t channels, std::uint32_t sample_rate);
// The 44-byte header of the preview file.
void cabecera_pcm16(std::uint8_t* b, std::uint64_t muestras, std::uint16_t channels,
                    std::uint32_t sample_rate);

// The peaks of medir_silencio, gathered over the whole frames of a source as they come.
class Silencio {
 public:
  Silencio(std::uint16_t channels, std::uint64_t frames, std::uint32_t sample_rate);
  // Frames [desde, desde + frames) of the source, `channels` samples each.
  void mirar(const float* s, std::uint64_t desde, std::uint64_t frames);
  SilenceReport informe() const;

 private:
  bool medible_ = false;
  std::uint64_t c_ = 0;
  std::uint64_t ventana_ = 0;
  std::uint64_t inicio_final_ = 0;  // first frame of the trailing window
  float pico_inicial_ = 0.0f;
  float pico_final_ = 0.0f;
};

// Channel mapping and linear resampling of adaptar, fed with consecutive blocks of whole input
// frames and giving its output in pieces of bounded size. It keeps one block of mapped input
// plus the last frame of the block before (the interpolation's left neighbour).
class Adaptador {
 public:
  // `frames` input frames in all, `frames_salida` the count frames_adaptados gave for them;
  // blocks hold at most `frames_por_bloque` frames, pieces of output at most `frames_por_pieza`.
  Adaptador(std::uint16_t channels_in, std::uint32_t rate_in, std::uint64_t frames,
            std::uint16_t channels, std::uint32_t sample_rate, std::uint64_t frames_salida,
            std::uint64_t frames_por_bloque, std::uint64_t frames_por_pieza);

  // The next `frames` input frames. `emitir(const float* muestras, std::uint64_t frames)` receives
  // every piece of output that they complete, in order; it answers false to stop, and so does
  // alimentar then.
  template <class Emitir>
  bool alimentar(const float* in, std::uint64_t frames, Emitir&& emitir);

  std::uint64_t frames_emitidos() const { return m_; }

 private:
  void mapear(const float* in, std::uint64_t frames, float* out) const;
  // Output frames [m0, m0 + cuantos) from the window, into salida_.
  void interpolar(std::uint64_t m0, std::uint64_t cuantos);
  // Source frame on the left of output frame m.
  std::uint64_t izquierda(std::uint64_t m) const;

  std::uint64_t c_;
  std::uint64_t C_;
  std::uint64_t n_;
  std::uint64_t m_total_;
  bool remuestrea_;
  double q_ = 1.0;
  std::uint64_t por_pieza_;
  std::vector<float> ventana_;  // mapped input frames [w0_, w1_)
  std::vector<float> salida_;
  std::uint64_t w0_ = 0;
  std::uint64_t w1_ = 0;
  std::uint64_t m_ = 0;  // next output frame
};

template <class Emitir>
bool Adaptador::alimentar(const float* in, std::uint64_t frames, Emitir&& emitir) {
  if (frames == 0) return true;
  if (!remuestrea_) {
    // Only the channels change: map straight into pieces of output.
    for (std::uint64_t hecho = 0; hecho < frames;) {
      const std::uint64_t f = std::min(por_pieza_, frames - hecho);
      mapear(in + hecho * c_, f, salida_.data());
      m_ += f;
      if (!emitir(static_cast<const float*>(salida_.data()), f)) return false;
      hecho += f;
    }
    return true;
  }

  // The window becomes: the last frame of the previous block, then this block.
  std::uint64_t guardados = 0;
  if (w1_ > 0) {
    std::memmove(ventana_.data(), ventana_.data() + (w1_ - 1 - w0_) * C_, C_ * sizeof(float));
    w0_ = w1_ - 1;
    guardados = 1;
  }
  assert((guardados + frames) * C_ <= ventana_.size());
  mapear(in, frames, ventana_.data() + guardados * C_);
  w1_ = w0_ + guardados + frames;

  // Output frame m needs source frames k and k + 1 (k + 1 is clamped to the last frame only at
  // the very end): outside the last block, it waits for k + 1 to arrive.
  std::uint64_t fin = m_total_;
  if (w1_ < n_) {
    const std::uint64_t k_max = w1_ - 1;  // first left neighbour that is not yet complete
    double estimado = static_cast<double>(k_max) * q_;
    fin = estimado >= static_cast<double>(m_total_) ? m_total_ : static_cast<std::uint64_t>(estimado);
    fin = std::max(fin, m_);
    while (fin > m_ && izquierda(fin - 1) >= k_max) --fin;
    while (fin < m_total_ && izquierda(fin) < k_max) ++fin;
  }
  while (m_ < fin) {
    const std::uint64_t f = std::min(por_pieza_, fin - m_);
    interpolar(m_, f);
    m_ += f;
    if (!emitir(static_cast<const float*>(salida_.data()), f)) return false;
  }
  return true;
}

}  // namespace vandrelico::audio::nucleo
