/*
 * Defines the non-inline functions declared in both headers with bodies that ignore their
 * arguments and return a default value or a default error. These are the same functions that
 * rc0.cpp defines, so a program can link one of the two sources but not both.
 */
#include "rc0_format/lineas.hpp"
#include "rc0_format/rc0.hpp"

namespace rc0_format {
Rc0Error Rc0Error::truncated() { return {}; }
Rc0Error Rc0Error::non_ascii(std::size_t) { return {}; }
Rc0Error Rc0Error::unexpected(std::size_t, std::string_view, std::string_view) { return {}; }
Rc0Error Rc0Error::trailing_bytes(std::size_t) { return {}; }
std::string Rc0Error::message() const { return {}; }
// Refuses every input alike: a default Rc0Error has the kind Truncated.
vandrelico::Result<Rc0File, Rc0Error> parse(std::span<const std::uint8_t>) { return vandrelico::err(Rc0Error{}); }
vandrelico::Result<Rc0File, Rc0Error> parse(std::string_view) { return vandrelico::err(Rc0Error{}); }
std::vector<std::uint8_t> serialize(const Rc0File&) { return {}; }
vandrelico::Result<std::string_view, Rc0Error> Lines::next_line(std::string_view) { return vandrelico::err(Rc0Error{}); }
vandrelico::Result<DatabaseTag, Rc0Error> parse_database_tag(std::string_view, std::size_t) { return vandrelico::err(Rc0Error{}); }
vandrelico::Result<BlockOpen, Rc0Error> parse_block_open(std::string_view, std::size_t) { return vandrelico::err(Rc0Error{}); }
vandrelico::Result<std::string, Rc0Error> parse_section_open(std::string_view, std::size_t) { return vandrelico::err(Rc0Error{}); }
}  // namespace rc0_format
