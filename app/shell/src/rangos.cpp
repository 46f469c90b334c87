#include "rangos.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace vandrelico::shell {

namespace {

constexpr RangeJudgement kWhole{};
// Numbers of at most this many significant digits fit any reader's 64 bits with room to spare.
constexpr std::size_t kMaxDigits = 18;

bool starts_with_bytes_unit(std::string_view s) {
  constexpr std::string_view kUnit = "bytes=";
  return s.size() >= kUnit.size() && std::equal(kUnit.begin(), kUnit.end(), s.begin(), [](char u, char c) {
           return u == (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
         });
}

// A run of decimal digits, by its significant digits (no leading zeros), so that numbers of any
// size compare exactly; nothing when `s` holds anything but digits.
std::optional<std::string_view> digits(std::string_view s) {
  if (!std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  s.remove_prefix(std::min(s.find_first_not_of('0'), s.size()));
  return s;
}

bool less(std::string_view a, std::string_view b) { return a.size() != b.size() ? a.size() < b.size() : a < b; }

std::uint64_t value(std::string_view significant) {
  std::uint64_t n = 0;
  for (char c : significant) n = n * 10 + static_cast<std::uint64_t>(c - '0');
  return n;
}

}  // namespace

RangeJudgement juzgar_rango(std::string_view value_text, std::uint64_t length) {
  if (!starts_with_bytes_unit(value_text)) return kWhole;
  const std::string_view spec = value_text.substr(6);
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return kWhole;
  const std::string_view first_text = spec.substr(0, dash);
  const std::string_view last_text = spec.substr(dash + 1);
  const auto first = digits(first_text);
  const auto last = digits(last_text);
  if (!first || !last || (first_text.empty() && last_text.empty())) return kWhole;

  if (first_text.empty()) {
    // The last `suffix` bytes. A suffix of nothing names no byte, and an empty reply has none to
    // name: both get the whole reply.
    if (last->empty() || last->size() > kMaxDigits || length == 0) return kWhole;
    return {RangeJudgement::Kind::Partial, length - std::min(value(*last), length), length - 1};
  }
  // A last byte before the first makes no range at all.
  if (!last_text.empty() && less(*last, *first)) return kWhole;
  const std::string length_text = std::to_string(length);
  if (!less(*first, *digits(length_text))) return {RangeJudgement::Kind::Unsatisfiable};
  if (first->size() > kMaxDigits || last->size() > kMaxDigits) return kWhole;
  const std::uint64_t end = last_text.empty() ? length - 1 : std::min(value(*last), length - 1);
  return {RangeJudgement::Kind::Partial, value(*first), end};
}

}  // namespace vandrelico::shell
