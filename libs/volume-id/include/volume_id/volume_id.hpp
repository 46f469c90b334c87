// The identity and free space of the volume that holds a path, as the operating system reports
// them. Neither ever fails: every problem gives none, which callers treat as "unknown".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace volume_id {

// The volume's UUID as 32 uppercase hexadecimal digits without separators; none when the system
// gives none or the UUID is all zero.
std::optional<std::string> volume_id(const std::filesystem::path& p);

// The bytes available to this (unprivileged) program on the volume that holds the path.
std::optional<std::uint64_t> free_space(const std::filesystem::path& p);

}  // namespace volume_id
