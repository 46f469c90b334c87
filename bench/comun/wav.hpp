// The benchmarks' WAV files: 32-bit float stereo at 44100 Hz, of about a given size, whose
// samples differ per memory.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace banco {

inline void poner_u32(std::vector<char>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Its frame count is (size - 44) / 8.
inline std::vector<char> wav(std::size_t bytes, int memoria) {
  const std::uint32_t datos = static_cast<std::uint32_t>(bytes - 44) / 8 * 8;
  std::vector<char> b(44 + datos);
  std::memcpy(b.data(), "RIFF", 4);
  poner_u32(b, 4, 36 + datos);
  std::memcpy(b.data() + 8, "WAVEfmt ", 8);
  poner_u32(b, 16, 16);
  b[20] = 3, b[22] = 2;  // IEEE float, 2 channels
  poner_u32(b, 24, 44100);
  poner_u32(b, 28, 44100 * 8);
  b[32] = 8, b[34] = 32;
  std::memcpy(b.data() + 36, "data", 4);
  poner_u32(b, 40, datos);
  std::uint32_t x = 2463534242u + static_cast<std::uint32_t>(memoria);
  for (std::size_t i = 44; i + 4 <= b.size(); i += 4) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    float s = static_cast<float>(static_cast<std::int32_t>(x)) / 2147483648.0f * 0.5f;
    std::memcpy(b.data() + i, &s, 4);
  }
  return b;
}

}  // namespace banco
