// WAV files built from scratch for the tests, benchmarks, fuzz targets and tools: plain PCM or
// float files of any format the import accepts, and the pedal's own float file as the core
// writes it.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vandrelico/audio/audio.hpp"

namespace vandrelico::testing {

using Bytes = std::vector<std::uint8_t>;

// Appends `v` in `ancho` little-endian bytes.
inline void le(Bytes& b, std::uint64_t v, int ancho) {
  for (int i = 0; i < ancho; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The 44 bytes that open a plain WAV file: "RIFF" and its size, "WAVE", a 16-byte "fmt " chunk
// (PCM, or IEEE float for 32 bits) and the header of a "data" chunk of `datos` bytes. `detras`
// bytes after the data (its pad byte, further chunks) count in the RIFF size.
inline Bytes cabecera_wav(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
                          std::uint64_t datos, std::uint64_t detras = 0) {
  const std::uint32_t ancho = bits / 8u;
  Bytes b;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  le(b, 36 + datos + detras, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  le(b, 16, 4);
  le(b, bits == 32 ? 3 : 1, 2);
  le(b, channels, 2);
  le(b, rate, 4);
  le(b, std::uint64_t{rate} * channels * ancho, 4);
  le(b, channels * ancho, 2);
  le(b, bits, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  le(b, datos, 4);
  return b;
}

// Appends the sample `v` (-1 to 1): `bits` 8, 16 or 24 is PCM, 32 is float.
inline void anadir_muestra(Bytes& b, double v, std::uint16_t bits) {
  if (bits == 32) {
    le(b, std::bit_cast<std::uint32_t>(static_cast<float>(v)), 4);
  } else if (bits == 8) {
    b.push_back(static_cast<std::uint8_t>(128 + std::lround(v * 127)));
  } else {
    const long s = std::lround(v * ((1L << (bits - 1)) - 1));
    le(b, static_cast<std::uint64_t>(s), bits / 8);
  }
}

// A WAV file of `frames` frames; `muestra(frame, channel)` gives each sample, called in the
// order of the file. `junk` bytes of a "JUNK" chunk follow the data.
template <class Muestra>
Bytes wav(std::uint64_t frames, std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
          Muestra&& muestra, std::uint32_t junk = 0) {
  const std::uint64_t datos = frames * channels * (bits / 8u);
  const std::uint64_t pad = datos % 2;
  Bytes b = cabecera_wav(rate, channels, bits, datos, pad + (junk ? 8 + std::uint64_t{junk} : 0));
  b.reserve(b.size() + datos + pad + (junk ? 8 + junk : 0));
  for (std::uint64_t i = 0; i < frames; ++i) {
    for (std::uint16_t c = 0; c < channels; ++c) anadir_muestra(b, muestra(i, c), bits);
  }
  if (pad) b.push_back(0);
  if (junk) {
    b.insert(b.end(), {'J', 'U', 'N', 'K'});
    le(b, junk, 4);
    b.insert(b.end(), junk, 0);
  }
  return b;
}

// `frames` stereo frames at 44.1 kHz, every sample `valor`, in the pedal's own file as the core
// writes it (32-bit float, padded to a multiple of 512 bytes).
inline Bytes wav_del_pedal(std::uint64_t frames, float valor = 0.25f) {
  audio::AudioBuffer a;
  a.sample_rate = 44100;
  a.channels = 2;
  a.samples.assign(frames * 2, valor);
  auto bytes = audio::codificar_float("x.wav", a, 512, 0);
  if (!bytes) std::abort();
  return std::move(bytes).value();
}

}  // namespace vandrelico::testing
