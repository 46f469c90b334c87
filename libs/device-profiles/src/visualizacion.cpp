// Raw value text <-> displayed text, by field kind.
#include <limits>

#include "device_profiles/profile.hpp"
#include "numeros.hpp"

namespace device_profiles {
namespace {

constexpr std::string_view kTenthsBpm = "tenths_bpm";

bool is_tenths(const FieldDef& f) { return f.unit && *f.unit == kTenthsBpm; }

// Tenths as "140.0". Negative values (below every range the profile gives this unit) are
// written as a person reads them, "-0.5" for -5, and parse_display reads that form back.
std::string tenths_text(std::int64_t value) {
  bool negative = value < 0;
  std::uint64_t magnitude = negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
  std::string s = negative ? "-" : "";
  s += std::to_string(magnitude / 10);
  s += '.';
  s += std::to_string(magnitude % 10);
  return s;
}

std::optional<std::int64_t> parse_tenths(std::string_view text) {
  std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view whole_text = text.substr(0, dot);
  std::string_view fraction_text = text.substr(dot + 1);
  auto whole = detail::read_signed(whole_text);
  if (!whole) return std::nullopt;
  // One digit after the point (a sign may precede it): "140.05" is not 140.5 BPM, so more
  // digits are refused rather than misread.
  std::string_view fraction_digits = fraction_text;
  if (!fraction_digits.empty() && (fraction_digits.front() == '+' || fraction_digits.front() == '-')) {
    fraction_digits.remove_prefix(1);
  }
  if (fraction_digits.size() != 1) return std::nullopt;
  auto fraction = detail::read_signed(fraction_text);
  if (!fraction || *fraction < 0 || *fraction > 9) return std::nullopt;
  std::int64_t tens = detail::wrapping_mul(*whole, 10);
  // The sign of the whole part applies to the fraction too: "-1.5" is -15, "-0.5" is -5.
  return whole_text.front() == '-' ? detail::wrapping_sub(tens, *fraction) : detail::wrapping_add(tens, *fraction);
}

}  // namespace

std::optional<std::string> FieldDef::display_value(std::string_view raw) const {
  switch (kind) {
    case FieldKind::Enum: {
      auto index = detail::read_unsigned(raw);
      if (!index || *index >= values.size()) return std::nullopt;
      return values[static_cast<std::size_t>(*index)];
    }
    case FieldKind::Int: {
      auto number = detail::read_signed(raw);
      if (!number) return std::nullopt;
      std::int64_t shown = detail::wrapping_add(*number, display_offset.value_or(0));
      return is_tenths(*this) ? tenths_text(shown) : std::to_string(shown);
    }
    case FieldKind::Char: {
      auto code = detail::read_unsigned(raw, std::numeric_limits<std::uint32_t>::max());
      if (!code || *code > 127) return std::nullopt;
      return std::string(1, static_cast<char>(*code));
    }
    case FieldKind::Raw:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> FieldDef::parse_display(std::string_view text) const {
  switch (kind) {
    case FieldKind::Enum:
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == text) return std::to_string(i);
      }
      return std::nullopt;
    case FieldKind::Int: {
      auto shown = is_tenths(*this) ? parse_tenths(text) : detail::read_signed(text);
      if (!shown) return std::nullopt;
      std::int64_t raw = detail::wrapping_sub(*shown, display_offset.value_or(0));
      if ((min && raw < *min) || (max && raw > *max)) return std::nullopt;
      return std::to_string(raw);
    }
    case FieldKind::Char:
      if (text.size() != 1 || static_cast<unsigned char>(text[0]) > 127) return std::nullopt;
      return std::to_string(static_cast<unsigned>(static_cast<unsigned char>(text[0])));
    case FieldKind::Raw:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace device_profiles
