/*
 * Turns the bytes of a database file into an Rc0File and back. parse splits off the last four
 * bytes as the counter, checks the text before them for ASCII, then pulls lines from a single
 * Lines cursor through three nested loops for blocks, sections and fields. Each loop compares a
 * line with the expected closing tag before handing it to a tag reader, and the first failure ends
 * the parse with its error. serialize walks the same tree in the same order and writes the one
 * spelling the grammar accepts, so no layout has to be remembered in the model.
 */
#include "rc0_format/rc0.hpp"

#include <cassert>

#include "rc0_format/lineas.hpp"

namespace rc0_format {
namespace {

constexpr std::string_view kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
constexpr std::string_view kDatabaseEnd = "</database>";
constexpr std::string_view kDatabasePrefix = "<database name=\"";
constexpr std::string_view kDatabaseSuffix = "\">";
// Starts with the quote that closes the name, so splitting here leaves both attribute texts free
// of their delimiters. parse_database_tag and serialize share it, which keeps the two spellings
// equal.
constexpr std::string_view kRevisionSep = "\" revision=\"";
constexpr std::string_view kIdSep = " id=\"";

bool is_alnum_ascii(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A slash is not alphanumeric, so a closing tag such as `</sys>` can never pass as an opening one.
bool is_tag_name(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!is_alnum_ascii(c)) return false;
  }
  return true;
}

std::string end_line(std::string_view name) {
  std::string s = "</";
  s += name;
  s += '>';
  return s;
}

// A field line: tab, "<NAME>", VALUE without "<", "</NAME>".
std::optional<Field> parse_field_line(std::string_view line) {
  if (line.size() < 2 || line[0] != '\t' || line[1] != '<') return std::nullopt;
  // The first ">" ends the name and later ones stay in the value: in a tab followed by
  // `<F>a>b</F>` the name is F and the value is a>b.
  std::size_t close = line.find('>', 2);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view name = line.substr(2, close - 2);
  if (!is_tag_name(name)) return std::nullopt;
  std::string closing = end_line(name);
  std::size_t value_start = close + 1;
  // Keeps the opening and closing tags from overlapping and the subtractions below from wrapping.
  // A tab and `<F>` have 4 characters, but the name F needs at least 4 + 4 = 8.
  if (line.size() < value_start + closing.size()) return std::nullopt;
  if (line.substr(line.size() - closing.size()) != closing) return std::nullopt;
  std::string_view value = line.substr(value_start, line.size() - closing.size() - value_start);
  // Without this test `<F>1</F></F>` would pass with the value `1</F>`, because the closing tag is
  // matched at the end of the line.
  if (value.find('<') != std::string_view::npos) return std::nullopt;
  return Field{std::string(name), std::string(value)};
}

void append(std::vector<std::uint8_t>& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

#ifndef NDEBUG
// What parse guarantees and serialize relies on to give a file that reads back: ASCII and no
// line feed anywhere, no double quote in an attribute, no "<" in a value.
bool safe_attribute(std::string_view s) {
  for (char c : s) {
    if (c == '\n' || c == '"' || static_cast<unsigned char>(c) >= 128) return false;
  }
  return true;
}
bool safe_value(std::string_view s) {
  for (char c : s) {
    if (c == '\n' || c == '<' || static_cast<unsigned char>(c) >= 128) return false;
  }
  return true;
}
#endif

}  // namespace

// The default kind is already Truncated. Each factory sets just the members its kind uses and
// leaves the rest at their defaults, which matters because operator== compares them all.
Rc0Error Rc0Error::truncated() { return Rc0Error{}; }

Rc0Error Rc0Error::non_ascii(std::size_t position) {
  Rc0Error e;
  e.kind = Kind::NonAscii;
  e.position = position;
  return e;
}

Rc0Error Rc0Error::unexpected(std::size_t line, std::string_view expected, std::string_view found) {
  Rc0Error e;
  e.kind = Kind::Unexpected;
  e.line = line;
  // Stored as a view, so the text must outlive the error, as the constants of `esperado` do. The
  // found text is copied below because it usually points into the caller's input.
  e.expected = expected;
  e.found = std::string(found);
  return e;
}

Rc0Error Rc0Error::trailing_bytes(std::size_t count) {
  Rc0Error e;
  e.kind = Kind::TrailingBytes;
  e.count = count;
  return e;
}

std::string Rc0Error::message() const {
  switch (kind) {
    case Kind::Truncated:
      return "archivo .RC0 vacío o truncado: faltan los 4 bytes del contador tras `</database>`";
    case Kind::NonAscii:
      return "el archivo contiene bytes que no son ASCII (posición " + std::to_string(position) + ")";
    case Kind::Unexpected: {
      std::string s = "línea " + std::to_string(line) + ": se esperaba ";
      s += expected;
      s += ", se encontró `";
      s += found;
      s += '`';
      return s;
    }
    case Kind::TrailingBytes:
      return "sobran " + std::to_string(count) + " bytes después del contador de escritura";
  }
  // Reached only if kind holds a value outside the enumeration.
  return {};
}

// A failed call leaves the cursor where it was, hence taken_ + 1 for the line that could not be
// taken. The returned view points into the text given to the constructor and is valid only as long
// as that buffer.
vandrelico::Result<std::string_view, Rc0Error> Lines::next_line(std::string_view expected) {
  std::size_t lf = rest_.find('\n');
  if (lf == std::string_view::npos) return vandrelico::err(Rc0Error::unexpected(taken_ + 1, expected, rest_));
  std::string_view line = rest_.substr(0, lf);
  rest_.remove_prefix(lf + 1);
  // After this, taken() equals the 1-based number of the line just returned, which is what parse
  // passes to the tag readers.
  ++taken_;
  return line;
}

vandrelico::Result<DatabaseTag, Rc0Error> parse_database_tag(std::string_view line, std::size_t number) {
  auto malformed = [&] { return vandrelico::err(Rc0Error::unexpected(number, esperado::kDatabaseBienFormada, line)); };
  // The length test must come before the subtraction below. In `<database name=">` prefix and
  // suffix share one quote: 17 characters against the 16 + 2 required, so the inner length would
  // wrap around.
  if (line.size() < kDatabasePrefix.size() + kDatabaseSuffix.size() || !line.starts_with(kDatabasePrefix) ||
      !line.ends_with(kDatabaseSuffix)) {
    return malformed();
  }
  std::string_view inner =
      line.substr(kDatabasePrefix.size(), line.size() - kDatabasePrefix.size() - kDatabaseSuffix.size());
  std::size_t sep = inner.find(kRevisionSep);
  if (sep == std::string_view::npos) return malformed();
  std::string_view name = inner.substr(0, sep);
  std::string_view revision = inner.substr(sep + kRevisionSep.size());
  // Refusing inner quotes makes the split unambiguous and rejects further attributes, whose quotes
  // would end up in the revision.
  if (name.find('"') != std::string_view::npos || revision.find('"') != std::string_view::npos) return malformed();
  return DatabaseTag{std::string(name), std::string(revision)};
}

vandrelico::Result<BlockOpen, Rc0Error> parse_block_open(std::string_view line, std::size_t number) {
  auto malformed = [&] { return vandrelico::err(Rc0Error::unexpected(number, esperado::kBloqueBienFormado, line)); };
  // The size test runs first because front() and back() need a character to read.
  if (line.size() < 2 || line.front() != '<' || line.back() != '>') return malformed();
  std::string_view inner = line.substr(1, line.size() - 2);
  std::size_t sep = inner.find(kIdSep);
  if (sep == std::string_view::npos) {
    if (!is_tag_name(inner)) return malformed();
    // nullopt records that there was no id attribute, while `<mem id="">` reaches the last return
    // with an empty string. serialize needs the difference to write the same tag again.
    return BlockOpen{std::string(inner), std::nullopt};
  }
  std::string_view name = inner.substr(0, sep);
  std::string_view quoted = inner.substr(sep + kIdSep.size());
  // For `<mem id="0">` the name is mem and quoted is `0"`, with its final quote still to be
  // removed. The empty test protects back() when nothing follows the opening quote.
  if (!is_tag_name(name) || quoted.empty() || quoted.back() != '"') return malformed();
  std::string_view id = quoted.substr(0, quoted.size() - 1);
  if (id.find('"') != std::string_view::npos) return malformed();
  return BlockOpen{std::string(name), std::string(id)};
}

vandrelico::Result<std::string, Rc0Error> parse_section_open(std::string_view line, std::size_t number) {
  if (line.size() < 3 || line.front() != '<' || line.back() != '>' ||
      !is_tag_name(line.substr(1, line.size() - 2))) {
    return vandrelico::err(Rc0Error::unexpected(number, esperado::kSeccion, line));
  }
  return std::string(line.substr(1, line.size() - 2));
}

vandrelico::Result<Rc0File, Rc0Error> parse(std::string_view bytes) {
  // Must precede the subtraction, which would wrap for shorter input.
  if (bytes.size() < 4) return vandrelico::err(Rc0Error::truncated());
  std::string_view text = bytes.substr(0, bytes.size() - 4);
  // The whole text is scanned before any line is read, so a byte outside ASCII is reported even
  // when an earlier line also breaks the grammar. The cast is needed because char may be signed
  // and such bytes would then compare as negative.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 128) return vandrelico::err(Rc0Error::non_ascii(i));
  }

  Rc0File file;
  const auto* c = reinterpret_cast<const unsigned char*>(bytes.data() + text.size());
  // Each byte is widened before its shift, so a top byte of 0x80 or more does not shift into the
  // sign bit of an int. Bytes 78 56 34 12 give 0x12345678.
  file.write_counter = static_cast<std::uint32_t>(c[0]) | static_cast<std::uint32_t>(c[1]) << 8 |
                       static_cast<std::uint32_t>(c[2]) << 16 | static_cast<std::uint32_t>(c[3]) << 24;

  Lines lines(text);
  auto header = lines.next_line(esperado::kCabecera);
  if (!header) return vandrelico::err(std::move(header).error());
  if (*header != kHeader) return vandrelico::err(Rc0Error::unexpected(lines.taken(), esperado::kCabecera, *header));

  auto db_line = lines.next_line(esperado::kDatabase);
  if (!db_line) return vandrelico::err(std::move(db_line).error());
  auto db = parse_database_tag(*db_line, lines.taken());
  if (!db) return vandrelico::err(std::move(db).error());
  file.name = std::move(db->name);
  file.revision = std::move(db->revision);

  for (;;) {
    auto line = lines.next_line(esperado::kBloqueOFin);
    if (!line) return vandrelico::err(std::move(line).error());
    // Has to be tested before parse_block_open, which would refuse this line as a malformed block.
    if (*line == kDatabaseEnd) {
      if (!lines.rest().empty()) return vandrelico::err(Rc0Error::trailing_bytes(lines.rest().size()));
      return file;
    }
    auto open = parse_block_open(*line, lines.taken());
    if (!open) return vandrelico::err(std::move(open).error());
    Block block{std::move(open->name), std::move(open->id), {}};
    // Closing tags must repeat the opening name exactly. A different one fails the comparison,
    // goes on to parse_section_open and is refused there.
    const std::string block_end = end_line(block.name);

    for (;;) {
      auto sline = lines.next_line(esperado::kSeccionOCierre);
      if (!sline) return vandrelico::err(std::move(sline).error());
      if (*sline == block_end) break;
      auto sname = parse_section_open(*sline, lines.taken());
      if (!sname) return vandrelico::err(std::move(sname).error());
      Section section{std::move(*sname), {}};
      const std::string section_end = end_line(section.name);

      for (;;) {
        auto fline = lines.next_line(esperado::kCampoOCierre);
        if (!fline) return vandrelico::err(std::move(fline).error());
        if (*fline == section_end) break;
        auto field = parse_field_line(*fline);
        // parse_field_line reports failure without a reason, so the error is built here, where the
        // line number is known.
        if (!field) return vandrelico::err(Rc0Error::unexpected(lines.taken(), esperado::kCampo, *fline));
        section.fields.push_back(std::move(*field));
      }
      block.sections.push_back(std::move(section));
    }
    file.blocks.push_back(std::move(block));
  }
}

vandrelico::Result<Rc0File, Rc0Error> parse(std::span<const std::uint8_t> bytes) {
  return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::uint8_t> serialize(const Rc0File& file) {
  // The safe_ helpers exist only while NDEBUG is undefined. assert drops its argument under the
  // same macro, so these calls must stay inside it.
  assert(safe_attribute(file.name) && safe_attribute(file.revision));
  std::vector<std::uint8_t> out;
  append(out, kHeader);
  append(out, "\n<database name=\"");
  append(out, file.name);
  append(out, kRevisionSep);
  append(out, file.revision);
  append(out, "\">\n");
  for (const Block& block : file.blocks) {
    assert(is_tag_name(block.name) && (!block.id || safe_attribute(*block.id)));
    out.push_back('<');
    append(out, block.name);
    // Tests presence, not emptiness: an empty id is still written as ` id=""`.
    if (block.id) {
      append(out, kIdSep);
      append(out, *block.id);
      out.push_back('"');
    }
    append(out, ">\n");
    for (const Section& section : block.sections) {
      assert(is_tag_name(section.name));
      out.push_back('<');
      append(out, section.name);
      append(out, ">\n");
      for (const auto& [name, value] : section.fields) {
        // A "<" or a line feed in a value would make a file that no longer reads back.
        assert(is_tag_name(name) && safe_value(value));
        append(out, "\t<");
        append(out, name);
        out.push_back('>');
        append(out, value);
        append(out, "</");
        append(out, name);
        append(out, ">\n");
      }
      append(out, "</");
      append(out, section.name);
      append(out, ">\n");
    }
    append(out, "</");
    append(out, block.name);
    append(out, ">\n");
  }
  append(out, kDatabaseEnd);
  // This line feed is required: next_line refuses a last line without one.
  out.push_back('\n');
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(file.write_counter >> shift));
  return out;
}

}  // namespace rc0_format
