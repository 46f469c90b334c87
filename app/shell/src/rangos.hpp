// What a request's Range header asks of a reply of a known length, judged before the web engine
// sees the reply. Qt WebEngine 6.4 answers ranges itself from the device it is handed, and reads
// the header the same way Chromium does (`net::HttpUtil::ParseRangeHeader`: a "bytes" unit in any
// letter case, space and tab around the parts, 64-bit signed numbers with an optional "+", one
// range or none). The judgement reads it that way too, so that what the shell hands over and what
// the engine labels it agree, and departs only where the engine fails: a range past the end.
#pragma once

#include <cstdint>
#include <string_view>

namespace vandrelico::shell {

struct RangeJudgement {
  enum class Kind {
    Whole,          // 200 with every byte: no range, or one the engine does not understand, or several
    Partial,        // 206 with the bytes first..last, both included
    Unsatisfiable,  // no byte of the reply is in the range: refused
  };
  Kind kind = Kind::Whole;
  std::uint64_t first = 0;
  std::uint64_t last = 0;

  friend bool operator==(const RangeJudgement&, const RangeJudgement&) = default;
};

// `value`: the Range header's value; `length`: the reply's length in bytes.
RangeJudgement juzgar_rango(std::string_view value, std::uint64_t length);

}  // namespace vandrelico::shell
