// Strict readers of decimal numbers: an optional sign, one or more ASCII digits, nothing
// else, no overflow. Anything else is "no number".
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace device_profiles::detail {

// Magnitude of a run of digits, empty when there are none, another character, or the
// magnitude exceeds `limit`.
inline std::optional<std::uint64_t> digits_up_to(std::string_view s, std::uint64_t limit) {
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (value > (limit - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

// Optional "+", then digits.
inline std::optional<std::uint64_t> read_unsigned(std::string_view s,
                                                  std::uint64_t limit = std::numeric_limits<std::uint64_t>::max()) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  return digits_up_to(s, limit);
}

// Optional "+" or "-", then digits, within the signed 64-bit range.
inline std::optional<std::int64_t> read_signed(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  auto magnitude = digits_up_to(s, negative ? kMaxPositive + 1 : kMaxPositive);
  if (!magnitude) return std::nullopt;
  // Two's complement negation in unsigned arithmetic: also right for the minimum value.
  std::uint64_t bits = negative ? (~*magnitude + 1) : *magnitude;
  return static_cast<std::int64_t>(bits);
}

inline std::int64_t wrapping_add(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
inline std::int64_t wrapping_sub(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
inline std::int64_t wrapping_mul(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

}  // namespace device_profiles::detail
