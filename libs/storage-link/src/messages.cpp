/*
 * Builds the byte messages that ask for or set the pedal's mode, reads the mode out of its
 * replies, and words link errors in Spanish. Both builders hand sysex a body that starts with the
 * mode address, and sysex frames it. parse_mode checks a reply against the same header function,
 * so sending and reading share one layout.
 */
#include <algorithm>

#include "storage_link/link.hpp"

namespace storage_link {

namespace {

// Roland's checksum: the low 7 bits of the negated sum of the body (the header is not summed).
std::uint8_t checksum(std::span<const std::uint8_t> body) {
  unsigned sum = 0;
  for (auto b : body) sum += b;
  // The outer modulo turns 128 into 0 when the sum is a multiple of 128, so the result stays a
  // 7-bit data byte; a sum of 17 gives 111.
  return static_cast<std::uint8_t>((128 - sum % 128) % 128);
}

}  // namespace

std::string LinkError::message() const {
  switch (kind) {
    case NoPort: return "no hay ningún puerto MIDI " + detail;
    case NoResponse: return "el aparato no contesta por MIDI";
    case Busy: return "el aparato está ocupado y no entra en modo edición";
    case VolumeMissing:
      return "el aparato entró en modo edición pero el volumen " + detail + " no apareció";
    case Eject: return "no se pudo expulsar el volumen: " + detail;
    case Midi: return "fallo del sistema MIDI: " + detail;
  }
  return detail;
}

std::array<std::uint8_t, 8> header(const LinkConfig& config, std::uint8_t command) {
  const auto& m = config.model_id;
  return {0xF0, 0x41, config.device_id, m[0], m[1], m[2], m[3], command};
}

Bytes sysex(const LinkConfig& config, std::uint8_t command, std::span<const std::uint8_t> body) {
  auto head = header(config, command);
  Bytes out;
  out.reserve(head.size() + body.size() + 2);
  // Byte by byte: g++ 12 at -O2 warns falsely (array-bounds) on a range insert here.
  for (auto b : head) out.push_back(b);
  for (auto b : body) out.push_back(b);
  out.push_back(checksum(body));
  out.push_back(0xF7);
  return out;
}

Bytes ask_message(const LinkConfig& config) {
  const auto& a = config.edit_mode_address;
  // The address is followed by a four-byte size, here 1.
  const std::uint8_t body[] = {a[0], a[1], a[2], a[3], 0x00, 0x00, 0x00, 0x01};
  return sysex(config, kRq1, body);
}

Bytes set_message(const LinkConfig& config, std::uint8_t mode) {
  const auto& a = config.edit_mode_address;
  const std::uint8_t body[] = {a[0], a[1], a[2], a[3], mode};
  return sysex(config, kDt1, body);
}

std::optional<std::uint8_t> parse_mode(const LinkConfig& config,
                                       std::span<const std::uint8_t> message) {
  constexpr std::size_t kReplySize = 15;
  // Checking the size first keeps back() off an empty message and the fixed offsets below in
  // range.
  if (message.size() != kReplySize || message.back() != 0xF7) return std::nullopt;
  auto head = header(config, kDt1);
  if (!std::equal(head.begin(), head.end(), message.begin())) return std::nullopt;
  const auto& a = config.edit_mode_address;
  if (!std::equal(a.begin(), a.end(), message.begin() + head.size())) return std::nullopt;
  // Index 12 follows 8 header and 4 address bytes; the value is returned even if it is no known
  // mode.
  return message[12];
}

}  // namespace storage_link
