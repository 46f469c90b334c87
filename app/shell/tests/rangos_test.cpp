// The Range header judged against a reply's length, as the engine then answers it: every range the
// engine would label must come out here with the same bytes, and every range past the end (which
// the engine cannot survive) must come out refused.
#include <gtest/gtest.h>

#include <string>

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
      {"bytes=0-0", 1, part(0, 0)},
      {"bytes=90-150", 100, part(90, 99)},
      // Suffixes: the last bytes, all of them when the suffix is longer.
      {"bytes=-16", 100, part(84, 99)},
      {"bytes=-100", 100, part(0, 99)},
      {"bytes=-101", 100, part(0, 99)},
      {"bytes=-1", 1, part(0, 0)},
      // At and past the end.
      {"bytes=100-", 100, kRefused},
      {"bytes=100-100", 100, kRefused},
      {"bytes=101-", 100, kRefused},
      {"bytes=5000-6000", 100, kRefused},
      {"bytes=-0", 100, kWhole},
      // Space and tab around the parts, a unit in any letter case, empty list items, a "+".
      {" bytes = 8 - 11 ", 100, part(8, 11)},
      {"bytes=\t-16\t", 100, part(84, 99)},
      {"Bytes=1-2", 100, part(1, 2)},
      {"BYTES=1-2", 100, part(1, 2)},
      {"bytes=, 1-2 ,", 100, part(1, 2)},
      {"bytes=+100-", 100, kRefused},
      {"bytes=+4-+5", 100, part(4, 5)},
      // Not a range the engine understands: the whole reply.
      {"bytes=5-2", 100, kWhole},
      {"bytes=1-2,5-6", 100, kWhole},
      {"bytes=200-300,400-", 100, kWhole},
      {"bytes=0-1,", 100, part(0, 1)},
      {"", 100, kWhole},
      {"bytes", 100, kWhole},
      {"bytes=", 100, kWhole},
      {"bytes=-", 100, kWhole},
      {"bytes=5", 100, kWhole},
      {"bytes=x-", 100, kWhole},
      {"bytes=1x-3", 100, kWhole},
      {"bytes=1 2-3", 100, kWhole},
      {"bytes=0--5", 100, kWhole},
      {"bytes=--5", 100, kWhole},
      {"bytes=+-", 100, kWhole},
      {"bytes=1-2-", 100, kWhole},
      {"items=0-3", 100, kWhole},
      {"bytes 0-3", 100, kWhole},
      {"bytes=\"0-3\"", 100, kWhole},
      // Numbers at the edge of 64 bits, and past it.
      {"bytes=9223372036854775807-", 100, kRefused},
      {"bytes=0-9223372036854775807", 100, part(0, 99)},
      {"bytes=-9223372036854775807", 100, part(0, 99)},
      {"bytes=9223372036854775808-", 100, kWhole},
      {"bytes=99999999999999999999-", 100, kWhole},
      {"bytes=0-99999999999999999999", 100, kWhole},
      {"bytes=-99999999999999999999", 100, kWhole},
      {"bytes=0-3", 0xFFFF'FFFF'FFFF'FFFF, part(0, 3)},
      {"bytes=-2", 0xFFFF'FFFF'FFFF'FFFF, part(0xFFFF'FFFF'FFFF'FFFD, 0xFFFF'FFFF'FFFF'FFFE)},
      // An empty reply has no byte to start at, and sends its nothing whole.
      {"bytes=0-", 0, kRefused},
      {"bytes=0-0", 0, kRefused},
      {"bytes=-16", 0, kWhole},
      {"bytes=5-2", 0, kWhole},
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

}  // namespace
}  // namespace vandrelico::shell
