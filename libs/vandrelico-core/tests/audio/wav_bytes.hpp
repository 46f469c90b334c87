// Hand-built WAV bytes for the tests: chunk by chunk, with sizes that may lie.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vandrelico::audio::prueba {

using Bytes = std::vector<std::uint8_t>;

inline void le(Bytes& b, std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

class WavBytes {
 public:
  explicit WavBytes(const char* riff = "RIFF", const char* wave = "WAVE") {
    b_.insert(b_.end(), riff, riff + 4);
    le(b_, 0, 4);  // the RIFF size is never read
    b_.insert(b_.end(), wave, wave + 4);
  }

  // A chunk with `payload`; `declared` overrides the size field. An odd declared size that
  // matches the payload gets its pad byte.
  WavBytes& chunk(const char* id, const Bytes& payload, std::optional<std::uint32_t> declared = {}) {
    b_.insert(b_.end(), id, id + 4);
    const std::uint32_t size = declared.value_or(static_cast<std::uint32_t>(payload.size()));
    le(b_, size, 4);
    b_.insert(b_.end(), payload.begin(), payload.end());
    if (!declared && payload.size() % 2 == 1) b_.push_back(0);
    return *this;
  }

  // A plain 16-byte format chunk.
  WavBytes& fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    return chunk("fmt ", fmt_payload(tag, channels, rate, bits));
  }

  // A 40-byte extensible format chunk whose sub-format begins with `sub_tag`; `declared` may cut it.
  WavBytes& fmt_extensible(std::uint16_t sub_tag, std::uint16_t channels, std::uint32_t rate,
                           std::uint16_t bits, std::uint32_t declared = 40) {
    Bytes p = fmt_payload(65534, channels, rate, bits);
    le(p, 22, 2);          // extension size
    le(p, bits, 2);        // valid bits
    le(p, 3, 4);           // channel mask
    le(p, sub_tag, 2);     // first two bytes of the sub-format GUID
    const std::uint8_t guid_rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    p.insert(p.end(), guid_rest, guid_rest + 14);
    p.resize(declared);
    return chunk("fmt ", p);
  }

  WavBytes& raw(const Bytes& extra) {
    b_.insert(b_.end(), extra.begin(), extra.end());
    return *this;
  }

  const Bytes& bytes() const { return b_; }
  operator const Bytes&() const { return b_; }
  operator std::span<const std::uint8_t>() const { return b_; }

  static Bytes fmt_payload(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                           std::uint16_t bits) {
    Bytes p;
    le(p, tag, 2);
    le(p, channels, 2);
    le(p, rate, 4);
    le(p, std::uint64_t{rate} * channels * bits / 8, 4);
    le(p, channels * bits / 8, 2);
    le(p, bits, 2);
    return p;
  }

 private:
  Bytes b_;
};

inline Bytes zeros(std::size_t n) { return Bytes(n, 0); }

}  // namespace vandrelico::audio::prueba
