/*
 * Checks the conversion between a field's stored text and the text shown to a person, in both
 * directions and for each field kind. Small builders make a field with just the properties under
 * test, and two table checkers run inputs through display_value or parse_display. An empty
 * optional stands for input that is refused. Showing a value does not apply the field's bounds,
 * while reading one back does, and many of the cases turn on that difference.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "device_profiles/profile.hpp"

namespace device_profiles {
namespace {

// The other members stay at their defaults, so a test sees no bounds, offset or unit unless it
// sets them.
FieldDef make(FieldKind kind) {
  FieldDef f;
  f.name = "F";
  f.kind = kind;
  return f;
}

FieldDef enum_field(std::vector<std::string> values) {
  FieldDef f = make(FieldKind::Enum);
  f.values = std::move(values);
  return f;
}

// The bounds apply to the stored value, not the shown one; an empty optional leaves that side
// open.
FieldDef int_field(std::optional<std::int64_t> min, std::optional<std::int64_t> max, std::optional<std::int64_t> offset,
                   std::optional<std::string> unit = std::nullopt) {
  FieldDef f = make(FieldKind::Int);
  f.min = min;
  f.max = max;
  f.display_offset = offset;
  f.unit = std::move(unit);
  return f;
}

using Opt = std::optional<std::string>;
const Opt kNone = std::nullopt;

// The input is a C string, so it ends at the first zero byte and cannot carry one.
struct Case {
  const char* input;
  Opt expected;
};

void check_display(const FieldDef& f, const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(f.display_value(c.input), c.expected) << "display of \"" << c.input << "\"";
}

void check_parse(const FieldDef& f, const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(f.parse_display(c.input), c.expected) << "parse of \"" << c.input << "\"";
}

// The stored text is an index that may have a plus sign or leading zeros, but no minus sign or
// spaces. 18446744073709551615 still reads as a number and fails on the list size, while the next
// value up fails to read at all.
TEST(FieldDisplay, Enum) {
  FieldDef f = enum_field({"OFF", "ON", "OFF"});
  check_display(f, {{"0", "OFF"}, {"1", "ON"}, {"+1", "ON"}, {"01", "ON"}, {"2", "OFF"}, {"", kNone}, {"-0", kNone},
                    {" 1", kNone}, {"1 ", kNone}, {"3", kNone}, {"18446744073709551615", kNone},
                    {"18446744073709551616", kNone}, {"1.0", kNone}, {"++1", kNone}, {"+", kNone}});
  // The first equal entry wins; matching is byte for byte.
  check_parse(f, {{"OFF", "0"}, {"ON", "1"}, {"on", kNone}, {"ON ", kNone}, {"", kNone}, {"1", kNone}});
  check_parse(enum_field({}), {{"", kNone}, {"0", kNone}});
  check_display(enum_field({}), {{"0", kNone}});
}

TEST(FieldDisplay, IntWithOffsetAndBounds) {
  // With offset -10, stored 0 to 20 is shown as -10 to 10. Stored 25 is still shown as 15, but
  // typing 11 gives 21, which is over the maximum and refused.
  FieldDef tone = int_field(0, 20, -10);
  check_display(tone, {{"0", "-10"}, {"20", "10"}, {"25", "15"}, {"-3", "-13"}, {"+5", "-5"}, {"007", "-3"},
                       {"", kNone}, {"1.5", kNone}, {" 1", kNone}, {"9223372036854775808", kNone}});
  check_parse(tone, {{"0", "10"}, {"-10", "0"}, {"10", "20"}, {"11", kNone}, {"-11", kNone}, {"+3", "13"},
                     {"03", "13"}, {"3.0", kNone}, {" 3", kNone}, {"", kNone}, {"-", kNone}});

  // An offset of 1 shows a range starting at 0 as starting at 1: typed 99 is stored as 98, and
  // typed 0 would be -1, so it is refused.
  FieldDef extent = int_field(0, 98, 1);
  check_parse(extent, {{"99", "98"}, {"1", "0"}, {"0", kNone}, {"100", kNone}, {"+5", "4"}, {"5.0", kNone}});

  // Any other unit leaves the plain integer form in place. Going through a number also normalizes
  // the text, so "-0" becomes "0".
  FieldDef free = int_field(std::nullopt, std::nullopt, std::nullopt, std::string("dB"));
  check_display(free, {{"-9223372036854775808", "-9223372036854775808"}, {"9223372036854775807", "9223372036854775807"},
                       {"-0", "0"}});
  check_parse(free, {{"-9223372036854775808", "-9223372036854775808"}, {"9223372036854775808", kNone}, {"-0", "0"}});

  // The offset is added with wrap-around, and taken off the same way, so values still round-trip.
  FieldDef wrapping = int_field(std::nullopt, std::nullopt, 1);
  check_display(wrapping, {{"9223372036854775807", "-9223372036854775808"}});
  check_parse(wrapping, {{"-9223372036854775808", "9223372036854775807"}});
}

TEST(FieldDisplay, TenthsOfBpm) {
  FieldDef tempo = int_field(400, 3000, std::nullopt, std::string("tenths_bpm"));
  check_display(tempo, {{"1400", "140.0"}, {"983", "98.3"}, {"5", "0.5"}, {"0", "0.0"}, {"3001", "300.1"},
                        {"-5", "-0.5"}, {"-15", "-1.5"}, {"x", kNone}});
  // The point and exactly one digit are required. "300.1" is well formed but gives 3001, above the
  // maximum, and "39.9" gives 399, below the minimum. A plus sign before the fraction digit is
  // accepted and a minus sign is not.
  check_parse(tempo, {{"140.0", "1400"}, {"40.0", "400"}, {"300.0", "3000"}, {"140.5", "1405"}, {"+140.5", "1405"},
                      {"140.+5", "1405"}, {"300.1", kNone}, {"39.9", kNone}, {"140", kNone}, {" 140.0", kNone},
                      {"140.0 ", kNone}, {".5", kNone}, {"140.", kNone}, {"140.10", kNone}, {"140.05", kNone},
                      {"140.-5", kNone}, {"140.0.0", kNone}, {"1.4e2", kNone}, {"", kNone}});

  // Every value in display form reads back to the same raw value, negative ones included.
  FieldDef open = int_field(std::nullopt, std::nullopt, std::nullopt, std::string("tenths_bpm"));
  // Values from -9 to -1 matter because their whole part reads as 0, so the sign has to be taken
  // from the text. INT64_MIN has no positive counterpart in its own type, which is why its digits
  // are worked out unsigned.
  for (std::int64_t raw : {INT64_MIN, INT64_MIN + 1, std::int64_t{-1234}, std::int64_t{-10}, std::int64_t{-9},
                           std::int64_t{-1}, std::int64_t{0}, std::int64_t{1}, std::int64_t{9}, std::int64_t{10},
                           std::int64_t{1405}, INT64_MAX}) {
    auto shown = open.display_value(std::to_string(raw));
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(open.parse_display(*shown), std::to_string(raw)) << *shown;
  }
  // A negative whole part carries its sign to the fraction.
  check_parse(open, {{"-1.5", "-15"}, {"-0.5", "-5"}, {"0.5", "5"}, {"-0.0", "0"}});

  // Only the exact unit name switches the form.
  FieldDef other = int_field(std::nullopt, std::nullopt, std::nullopt, std::string("Tenths_bpm"));
  check_display(other, {{"1400", "1400"}});
  check_parse(other, {{"140.0", kNone}, {"1400", "1400"}});
}

TEST(FieldDisplay, Char) {
  FieldDef c = make(FieldKind::Char);
  // Code 0 is expected as a string of length one holding a zero byte, which a plain literal would
  // turn into an empty string. 128 reads but is not ASCII, and 4294967296 is already past the
  // limit given to the number reader.
  check_display(c, {{"65", "A"}, {"32", " "}, {"+97", "a"}, {"0", std::string(1, '\0')}, {"127", "\x7F"},
                    {"128", kNone}, {"200", kNone}, {"-1", kNone}, {"", kNone}, {"4294967296", kNone}, {"6 5", kNone}});
  // The two bytes C3 A9 fail on length. C3 alone has the right length but is 195, above 127.
  check_parse(c, {{"A", "65"}, {" ", "32"}, {"~", "126"}, {"\xC3\xA9", kNone}, {"\xC3", kNone}, {"AB", kNone},
                  {"", kNone}});
  // The temporary string lives until the call ends, so the pointer stays valid while the cases
  // run.
  check_parse(c, {{std::string(1, '\0').c_str(), kNone}});  // an empty C string: no character
}

TEST(FieldDisplay, RawNeverConverts) {
  FieldDef r = make(FieldKind::Raw);
  // A values list is set on purpose: the kind alone decides, so even "a" and the index "0" give
  // nothing.
  r.values = {"a"};
  for (const char* input : {"", "0", "1", "a", "140.0", "65"}) {
    EXPECT_EQ(r.display_value(input), kNone);
    EXPECT_EQ(r.parse_display(input), kNone);
  }
}

}  // namespace
}  // namespace device_profiles
