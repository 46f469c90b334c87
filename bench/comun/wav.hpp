// The benchmarks' WAV files: 32-bit float stereo at 44100 Hz, of about a given size, whose
// samples differ per memory.
#pragma once

#include <cstdint>
#include <vector>

#include "vandrelico/testing/wav_sintetico.hpp"

namespace banco {

// Its frame count is (size - 44) / 8.
inline std::vector<std::uint8_t> wav(std::size_t bytes, int memoria) {
  const std::uint64_t frames = (bytes - 44) / 8;
  std::uint32_t x = 2463534242u + static_cast<std::uint32_t>(memoria);
  const auto ruido = [&x](std::uint64_t, std::uint16_t) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    return static_cast<double>(static_cast<float>(static_cast<std::int32_t>(x)) / 2147483648.0f * 0.5f);
  };
  return vandrelico::testing::wav(frames, 44100, 2, 32, ruido);
}

}  // namespace banco
