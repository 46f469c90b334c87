#include "rangos.hpp"

#include <algorithm>
#include <limits>
#include <optional>

namespace vandrelico::shell {

namespace {

std::string_view trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

bool is_bytes_unit(std::string_view s) {
  constexpr std::string_view kBytes = "bytes";
  return s.size() == kBytes.size() && std::equal(s.begin(), s.end(), kBytes.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

// A signed 64-bit decimal, an optional sign first; nothing when it is not one or does not fit.
std::optional<std::int64_t> number(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (n > (kMax - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return negative ? -static_cast<std::int64_t>(n) : static_cast<std::int64_t>(n);
}

// One byte-range-spec: first-last, first- or -suffix, with the positions as given.
struct Spec {
  std::optional<std::int64_t> first;
  std::optional<std::int64_t> last;  // the suffix length when there is no first
};

std::optional<Spec> spec(std::string_view s) {
  const auto dash = s.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view first = trim(s.substr(0, dash));
  const std::string_view last = trim(s.substr(dash + 1));
  Spec r;
  if (!first.empty() && !(r.first = number(first))) return std::nullopt;
  if (!last.empty() && !(r.last = number(last))) return std::nullopt;
  if (!r.first && !r.last) return std::nullopt;
  // A suffix of nothing, or a last byte before the first, is no range.
  if (!r.first) return *r.last > 0 ? std::optional(r) : std::nullopt;
  if (*r.first < 0 || (r.last && *r.last < *r.first)) return std::nullopt;
  return r;
}

}  // namespace

RangeJudgement juzgar_rango(std::string_view value, std::uint64_t length) {
  constexpr RangeJudgement kWhole{};
  const auto equals = value.find('=');
  if (equals == std::string_view::npos || !is_bytes_unit(trim(value.substr(0, equals)))) return kWhole;

  // The engine serves one range: a list of several gets the whole reply, which a server may always
  // send in place of ranges, so what it labels and what it reads stay the same.
  std::optional<Spec> only;
  int count = 0;
  for (std::string_view rest = value.substr(equals + 1);;) {
    const auto comma = rest.find(',');
    const std::string_view item = trim(rest.substr(0, comma));
    if (!item.empty()) {
      only = spec(item);
      if (!only) return kWhole;
      ++count;
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (count != 1) return kWhole;

  if (!only->first) {
    // An empty reply has no last bytes to cut: it is sent whole (and empty), as the engine does.
    if (length == 0) return kWhole;
    const auto suffix = static_cast<std::uint64_t>(*only->last);
    return {RangeJudgement::Kind::Partial, length - std::min(suffix, length), length - 1};
  }
  const auto first = static_cast<std::uint64_t>(*only->first);
  if (first >= length) return {RangeJudgement::Kind::Unsatisfiable};
  const std::uint64_t last = only->last ? std::min(static_cast<std::uint64_t>(*only->last), length - 1) : length - 1;
  return {RangeJudgement::Kind::Partial, first, last};
}

}  // namespace vandrelico::shell
