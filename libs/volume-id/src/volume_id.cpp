/*
 * Finds which volume a path lies on and how many bytes are free there. For the identity, volume_id
 * passes the system's source to volume_id_from, which screens the path, asks the source and hands
 * the raw reply to decode_attr_reply. uuid_bytes_from_name serves the Linux source, which packs
 * its bytes into such a reply. No state is kept between calls, and problems come back as none.
 */
#include "volume_id/volume_id.hpp"

#include <sys/statvfs.h>

#include <cstring>

#include "volume_id/attr_reply.hpp"

namespace volume_id {

namespace {

// The system calls take a NUL-terminated path; one with a NUL inside would name another file.
bool has_nul(const std::filesystem::path& p) {
  return p.native().find('\0') != std::string::npos;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> decode_attr_reply(std::span<const std::uint8_t> reply) {
  constexpr std::size_t kUuidEnd = 4 + 16;
  // The declared length is checked, and so is what was really handed over: a source that
  // claims more than it gave must not make us read past its buffer.
  if (reply.size() < kUuidEnd) return std::nullopt;
  std::uint32_t length = 0;
  // Copied rather than cast, since a byte buffer need not be aligned for a 32-bit read.
  std::memcpy(&length, reply.data(), sizeof length);
  if (length < kUuidEnd) return std::nullopt;
  auto uuid = reply.subspan(4, 16);
  bool all_zero = true;
  for (auto b : uuid) all_zero = all_zero && b == 0;
  if (all_zero) return std::nullopt;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(32);
  for (auto b : uuid) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  }
  return text;
}

std::optional<std::array<std::uint8_t, 16>> uuid_bytes_from_name(std::string_view name) {
  std::string digits;
  for (char c : name) {
    if (c == '-') continue;
    if (hex_value(c) < 0) return std::nullopt;
    digits.push_back(c);
  }
  // Digits are read in pairs, so an odd count is refused; 34 digits would make the start index
  // below 16 - 17 and wrap.
  if (digits.empty() || digits.size() > 32 || digits.size() % 2 != 0) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  // "2F1C-0A3B" has 8 digits, so its 4 bytes go to 12..15 and the first 12 stay zero.
  std::size_t at = 16 - digits.size() / 2;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    bytes[at++] = static_cast<std::uint8_t>(hex_value(digits[i]) * 16 + hex_value(digits[i + 1]));
  }
  return bytes;
}

std::optional<std::string> volume_id_from(const std::filesystem::path& p, const AttrSource& source) {
  if (has_nul(p)) return std::nullopt;
  auto reply = source(p.c_str());
  if (!reply) return std::nullopt;
  return decode_attr_reply(*reply);
}

std::optional<std::string> volume_id(const std::filesystem::path& p) {
  return volume_id_from(p, system_attr_reply);
}

std::optional<std::uint64_t> available_bytes(std::uint64_t blocks, std::uint64_t fragment_size) {
  std::uint64_t product = 0;
  if (__builtin_mul_overflow(blocks, fragment_size, &product)) return std::nullopt;
  return product;
}

std::optional<std::uint64_t> free_space(const std::filesystem::path& p) {
  if (has_nul(p)) return std::nullopt;
  struct statvfs st {};
  if (::statvfs(p.c_str(), &st) != 0) return std::nullopt;
  // POSIX counts f_bavail in units of f_frsize, not f_bsize.
  return available_bytes(st.f_bavail, st.f_frsize);
}

}  // namespace volume_id
