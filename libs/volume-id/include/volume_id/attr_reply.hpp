// The seam between the platform query and the decoding of its answer, so that the decoding rules
// can be exercised with a fake source on any system.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace volume_id {

// The raw volume-attribute reply for a NUL-terminated path: a native-endian unsigned 32-bit
// length (of the whole reply, itself included) followed by the 16 UUID bytes. None when the
// system call failed.
using AttrSource = std::function<std::optional<std::vector<std::uint8_t>>(const char* path)>;

// The system's own source (getattrlist on macOS, a Linux equivalent elsewhere).
std::optional<std::vector<std::uint8_t>> system_attr_reply(const char* path);

// Decodes a reply into the 32-digit text, or none (short length, all-zero UUID).
std::optional<std::string> decode_attr_reply(std::span<const std::uint8_t> reply);

// The 16 UUID bytes spelled by a filesystem UUID as the system names it ("2F1C-0A3B" for FAT,
// dashed 32 digits for ext4): its hex digits right-aligned, or none when it is not such a name.
std::optional<std::array<std::uint8_t, 16>> uuid_bytes_from_name(std::string_view name);

// volume_id() with the source given: a path holding a NUL byte never reaches the source.
std::optional<std::string> volume_id_from(const std::filesystem::path& p, const AttrSource& source);

// free_space()'s product of available blocks and fragment size, none when it overflows 64 bits.
std::optional<std::uint64_t> available_bytes(std::uint64_t blocks, std::uint64_t fragment_size);

}  // namespace volume_id
