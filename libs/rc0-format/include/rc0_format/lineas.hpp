// The parser's line-level pieces, exposed for tests. Each tag reader gets the line being
// examined and its 1-based number, which goes into the error it may return.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "rc0_format/rc0.hpp"

namespace rc0_format {

// Cursor over the text part: the text not yet taken and how many lines were taken.
class Lines {
 public:
  explicit Lines(std::string_view text) : rest_(text) {}

  // The next line without its line feed; when no line feed is left, Unexpected with the
  // number the line would have had, `expected`, and all the text left.
  vandrelico::Result<std::string_view, Rc0Error> next_line(std::string_view expected);

  std::size_t taken() const { return taken_; }
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
  std::size_t taken_ = 0;
};

struct DatabaseTag {
  std::string name;
  std::string revision;
};

struct BlockOpen {
  std::string name;
  std::optional<std::string> id;
};

vandrelico::Result<DatabaseTag, Rc0Error> parse_database_tag(std::string_view line, std::size_t number);
vandrelico::Result<BlockOpen, Rc0Error> parse_block_open(std::string_view line, std::size_t number);
vandrelico::Result<std::string, Rc0Error> parse_section_open(std::string_view line, std::size_t number);

}  // namespace rc0_format
