// The Range header judged against a reply's length. The engine carries out a Partial judgement by
// reading the same header, so a range comes out only in the plain form that every reader reads
// alike; every other spelling, whatever the engine would make of it, comes out whole (the engine
// then applies no range), and a plain range past the end (which the engine cannot survive) refused.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "rangos.hpp"

namespace vandrelico::shell {
namespace {

using Kind = RangeJudgement::Kind;

struct Case {
  const char* value;
  std::uint64_t length;
  RangeJudgement expected;
};

constexpr RangeJudgement kWhole{Kind::Whole};
constexpr RangeJudgement kRefused{Kind::Unsatisfiable};
constexpr RangeJudgement part(std::uint64_t first, std::uint64_t last) { return {Kind::Partial, first, last}; }

TEST(Rangos, EachRangeIsJudgedAgainstTheLength) {
  const Case cases[] = {
      // Within the reply.
      {"bytes=0-3", 100, part(0, 3)},
      {"bytes=10-", 100, part(10, 99)},
      {"bytes=99-", 100, part(99, 99)},
      {"bytes=99-99", 100, part(99, 99)},
      {"bytes=98-100", 100, part(98, 99)},
      {"bytes=0-0", 1, part(0, 0)},
      {"bytes=0-", 1, part(0, 0)},
      {"bytes=90-150", 100, part(90, 99)},
      {"bytes=0-99", 100, part(0, 99)},
      {"bytes=007-010", 100, part(7, 10)},
      {"Bytes=1-2", 100, part(1, 2)},
      {"BYTES=1-2", 100, part(1, 2)},
      // Long ranges: exactly the bytes named, whatever chunks the engine reads in.
      {"bytes=100-99999", 882044, part(100, 99999)},
      {"bytes=0-65536", 882044, part(0, 65536)},
      {"bytes=300000-400000", 882044, part(300000, 400000)},
      // Suffixes: the last bytes, all of them when the suffix is longer.
      {"bytes=-16", 100, part(84, 99)},
      {"bytes=-99", 100, part(1, 99)},
      {"bytes=-100", 100, part(0, 99)},
      {"bytes=-101", 100, part(0, 99)},
      {"bytes=-1", 1, part(0, 0)},
      {"bytes=-0", 100, kWhole},
      {"bytes=-000", 100, kWhole},
      // At and past the end, in plain form: refused, however large the number.
      {"bytes=100-", 100, kRefused},
      {"bytes=100-100", 100, kRefused},
      {"bytes=101-", 100, kRefused},
      {"bytes=5000-6000", 100, kRefused},
      {"bytes=9223372036854775807-", 100, kRefused},
      {"bytes=9223372036854775808-", 100, kRefused},
      {"bytes=18446744073709551615-", 100, kRefused},
      {"bytes=18446744073709551616-", 100, kRefused},
      {"bytes=99999999999999999999-", 100, kRefused},
      {"bytes=18446744073709551616-18446744073709551617", 100, kRefused},
      // A last position of -1, which the engine reads as "to the end": not a plain range, so the whole
      // reply, at every first position (at the end the engine used to end the program).
      {"bytes=100--1", 100, kWhole},
      {"bytes=99--1", 100, kWhole},
      {"bytes=5--1", 100, kWhole},
      {"bytes=0--1", 100, kWhole},
      {"bytes=9223372036854775807--1", 100, kWhole},
      {"bytes=0--5", 100, kWhole},
      {"bytes=--5", 100, kWhole},
      // Signs, spaces and tabs: the whole reply.
      {"bytes=+100-", 100, kWhole},
      {"bytes=+4-+5", 100, kWhole},
      {"bytes=-+5", 100, kWhole},
      {"bytes=+-", 100, kWhole},
      {"bytes=-5-", 100, kWhole},
      {" bytes=8-11", 100, kWhole},
      {"bytes = 8 - 11 ", 100, kWhole},
      {"bytes=100 -", 100, kWhole},
      {"bytes=\t-16", 100, kWhole},
      {"bytes=1 2-3", 100, kWhole},
      // Several ranges, empty list items: the whole reply.
      {"bytes=0-1,10-20", 100, kWhole},
      {"bytes=200-300,400-", 100, kWhole},
      {"bytes=0-1,", 100, kWhole},
      {"bytes=,100-", 100, kWhole},
      // No range at all.
      {"bytes=5-2", 100, kWhole},
      {"bytes=500-2", 100, kWhole},
      {"bytes=99999999999999999999-5", 100, kWhole},
      {"", 100, kWhole},
      {"bytes", 100, kWhole},
      {"bytes=", 100, kWhole},
      {"bytes=-", 100, kWhole},
      {"bytes=5", 100, kWhole},
      {"bytes=x-", 100, kWhole},
      {"bytes=1x-3", 100, kWhole},
      {"bytes=1-2-", 100, kWhole},
      {"bytes=0x10-", 100, kWhole},
      {"bytes=1e2-", 100, kWhole},
      {"items=0-3", 100, kWhole},
      {"bytes 0-3", 100, kWhole},
      {"bytes:0-3", 100, kWhole},
      {"bytes=\"0-3\"", 100, kWhole},
      {"bytes=\xd9\xa1-", 100, kWhole},
      // Numbers of more than 18 significant digits inside the reply cannot be named alike by every
      // reader: the whole reply. Leading zeros do not count.
      {"bytes=0-999999999999999999", 100, part(0, 99)},
      {"bytes=0-1000000000000000000", 100, kWhole},
      {"bytes=0-9223372036854775807", 100, kWhole},
      {"bytes=0-9223372036854775808", 100, kWhole},
      {"bytes=0-18446744073709551616", 100, kWhole},
      {"bytes=-999999999999999999", 100, part(0, 99)},
      {"bytes=-9223372036854775807", 100, kWhole},
      {"bytes=-18446744073709551616", 100, kWhole},
      {"bytes=00000000000000000000000000000005-0000000000000000000000000000009", 100, part(5, 9)},
      {"bytes=0-3", 0xFFFF'FFFF'FFFF'FFFF, part(0, 3)},
      {"bytes=-2", 0xFFFF'FFFF'FFFF'FFFF, part(0xFFFF'FFFF'FFFF'FFFD, 0xFFFF'FFFF'FFFF'FFFE)},
      {"bytes=1000000000000000000-", 0xFFFF'FFFF'FFFF'FFFF, kWhole},
      // An empty reply has no byte to start at, and sends its nothing whole.
      {"bytes=0-", 0, kRefused},
      {"bytes=0-0", 0, kRefused},
      {"bytes=-16", 0, kWhole},
      {"bytes=5-2", 0, kWhole},
      {"bytes=0--1", 0, kWhole},
  };
  for (const Case& c : cases) {
    const RangeJudgement got = juzgar_rango(c.value, c.length);
    EXPECT_EQ(got, c.expected) << '"' << c.value << "\" of " << c.length << ": kind " << static_cast<int>(got.kind)
                               << ", " << got.first << '-' << got.last;
  }
}

TEST(Rangos, APartialRangeNeverLeavesTheReply) {
  // Every first and last position around a short reply's edges, as a bounded, open or suffix range.
  for (std::uint64_t length = 0; length <= 4; ++length) {
    for (std::uint64_t a = 0; a <= 6; ++a) {
      for (const std::string& value : {"bytes=" + std::to_string(a) + "-", "bytes=-" + std::to_string(a),
                                      "bytes=" + std::to_string(a) + "-" + std::to_string(a + 1)}) {
        const RangeJudgement r = juzgar_rango(value, length);
        if (r.kind != Kind::Partial) continue;
        EXPECT_LE(r.first, r.last) << value << " of " << length;
        EXPECT_LT(r.last, length) << value << " of " << length;
      }
    }
  }
}

TEST(Rangos, OnlyThePlainFormNamesARange) {
  // Every spelling of up to six characters after the unit, over digits, signs, space, tab and comma,
  // against replies around those numbers: a range or a refusal only for one plain range, and a range
  // only inside the reply.
  const std::regex plain(R"(bytes=(\d+)-(\d*)|bytes=-(\d+))");
  constexpr std::string_view kAlphabet = "019-+ \t,";
  std::vector<std::string> specs = {""};
  for (std::size_t from = 0, size = 0; size < 6; ++size) {
    const std::size_t to = specs.size();
    for (std::size_t i = from; i < to; ++i) {
      for (char c : kAlphabet) specs.push_back(specs[i] + c);
    }
    from = to;
  }
  for (const std::uint64_t length : {0u, 1u, 10u, 91u}) {
    for (const std::string& spec : specs) {
      const std::string value = "bytes=" + spec;
      const RangeJudgement r = juzgar_rango(value, length);
      if (r.kind == Kind::Whole) continue;
      std::smatch m;
      ASSERT_TRUE(std::regex_match(value, m, plain)) << '"' << value << "\" of " << length;
      if (r.kind == Kind::Unsatisfiable) {
        EXPECT_TRUE(m[1].matched && std::stoull(m[1]) >= length) << value << " of " << length;
        continue;
      }
      EXPECT_LE(r.first, r.last) << value << " of " << length;
      EXPECT_LT(r.last, length) << value << " of " << length;
      if (m[1].matched) {
        EXPECT_EQ(r.first, std::stoull(m[1])) << value << " of " << length;
      }
    }
  }
}

}  // namespace
}  // namespace vandrelico::shell
