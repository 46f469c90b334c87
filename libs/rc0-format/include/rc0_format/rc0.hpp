// Reader and writer of the pedal's RC0 database files: ASCII text in a strict line grammar,
// then a 4-byte little-endian write counter. parse and serialize are exact inverses: a file
// that parse accepts is written back by serialize byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vandrelico/result.hpp"

namespace rc0_format {

// One (field name, raw value) pair, exactly as found between the tags.
using Field = std::pair<std::string, std::string>;

struct Section {
  std::string name;
  std::vector<Field> fields;  // file order; repeated names stay where they are

  bool operator==(const Section&) const = default;
};

struct Block {
  std::string name;               // "mem", "sys", ...
  std::optional<std::string> id;  // absent for `<mem>`, present (maybe empty) for `<mem id="">`
  std::vector<Section> sections;

  bool operator==(const Block&) const = default;
};

struct Rc0File {
  std::string name;      // name attribute of the database tag
  std::string revision;  // revision attribute of the database tag
  std::vector<Block> blocks;
  std::uint32_t write_counter = 0;  // the last 4 bytes of the file

  bool operator==(const Rc0File&) const = default;
};

// Equality of block lists (name, id, sections and pairs as exact text): how a rebuilt
// database is told apart from the pedal's.
inline bool same_blocks(const std::vector<Block>& a, const std::vector<Block>& b) { return a == b; }

// The nine texts that Rc0Error::Kind::Unexpected names as what the grammar expected.
namespace esperado {
inline constexpr std::string_view kCabecera = "la cabecera XML";
inline constexpr std::string_view kDatabase = "la etiqueta `<database …>`";
inline constexpr std::string_view kDatabaseBienFormada = "`<database name=\"…\" revision=\"…\">`";
inline constexpr std::string_view kBloqueOFin = "un bloque `<mem>`/`<sys>` o `</database>`";
inline constexpr std::string_view kBloqueBienFormado = "`<bloque id=\"…\">` o `<bloque>`";
inline constexpr std::string_view kSeccionOCierre = "una sección o el cierre del bloque";
inline constexpr std::string_view kSeccion = "una etiqueta de sección `<SECCION>`";
inline constexpr std::string_view kCampoOCierre = "un campo o el cierre de la sección";
inline constexpr std::string_view kCampo = "un campo `\\t<Campo>valor</Campo>`";
}  // namespace esperado

struct Rc0Error {
  enum class Kind {
    Truncated,      // fewer than 4 bytes: no counter
    NonAscii,       // a byte >= 128 before the counter, at `position`
    Unexpected,     // line `line`: expected `expected`, found `found`
    TrailingBytes,  // `count` bytes after the database end line
  };
  Kind kind = Kind::Truncated;
  std::size_t position = 0;
  std::size_t line = 0;
  std::string_view expected;  // one of the texts of `esperado`
  std::string found;          // the whole line, or the text left when no line feed is left
  std::size_t count = 0;

  static Rc0Error truncated();
  static Rc0Error non_ascii(std::size_t position);
  static Rc0Error unexpected(std::size_t line, std::string_view expected, std::string_view found);
  static Rc0Error trailing_bytes(std::size_t count);

  // The Spanish message shown to the user.
  std::string message() const;

  bool operator==(const Rc0Error&) const = default;
};

vandrelico::Result<Rc0File, Rc0Error> parse(std::span<const std::uint8_t> bytes);
vandrelico::Result<Rc0File, Rc0Error> parse(std::string_view bytes);

// Trusts its input to keep the rules that parse enforces (ASCII, no line feed anywhere, no
// "<" in a value, no double quote in name, revision or id); cannot fail.
std::vector<std::uint8_t> serialize(const Rc0File& file);

}  // namespace rc0_format
