// What a request's Range header asks of a reply of a known length. This judgement is the only one:
// the web engine then carries out a range decided here or answers with no range at all
// (esquema.cpp hands it the device that makes it so).
// A range is answered only in the plain form that every reader of the header reads alike:
// "bytes=" (the unit in any letter case) and one first-last, first- or -suffix, each number 1 to
// 18 decimal digits, nothing else (no space, sign or list). Qt WebEngine 6.4 reads the header with
// Chromium's own parser, whose corners are its own ("bytes=5--1" is 5 to the end there), so any other
// spelling, and any range whose bytes cannot be named, gets the whole reply, as a server may always
// send it in place of ranges.
#pragma once

#include <cstdint>
#include <string_view>

namespace vandrelico::shell {

struct RangeJudgement {
  enum class Kind {
    Whole,          // 200 with every byte, labelled with no range
    Partial,        // 206 with the bytes first..last, both included
    Unsatisfiable,  // a plain range that starts at or past the end: refused
  };
  Kind kind = Kind::Whole;
  std::uint64_t first = 0;
  std::uint64_t last = 0;

  friend bool operator==(const RangeJudgement&, const RangeJudgement&) = default;
};

// `value`: the Range header's value; `length`: the reply's length in bytes.
RangeJudgement juzgar_rango(std::string_view value, std::uint64_t length);

}  // namespace vandrelico::shell
