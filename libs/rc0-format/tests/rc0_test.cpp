/*
 * Checks the reader and writer mainly through whole files held in strings. file_of joins lines
 * into a file, roundtrip sends bytes through parse and serialize, and the tests compare the result
 * with the input, the parsed model or an exact Rc0Error. The remaining tests cover the Spanish
 * messages, the line cursor and block equality on their own. Error cases compare whole Rc0Error
 * values, so a wrong line number or found text fails as surely as a wrong kind.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "rc0_format/lineas.hpp"
#include "rc0_format/rc0.hpp"

namespace rc0_format {

// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison. It must
// stay in rc0_format and outside the unnamed namespace, which that lookup does not search.
void PrintTo(const Rc0Error& e, std::ostream* os) { *os << e.message(); }

namespace {

// Unlike the constant of the same name in rc0.cpp, this text includes the line feed. Both have
// internal linkage, so they do not clash.
const std::string kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
const std::string kDb = "<database name=\"RC-5\" revision=\"0\">\n";
// The explicit length keeps the three zero bytes; without it the string would end after the first
// byte.
const std::string kCounter("\x01\x00\x00\x00", 4);

// A text part made of the given lines (each gets its line feed), then a counter of 1.
std::string file_of(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s + kCounter;
}

// Two memories and a system-like block, with the shapes the pedal writes.
std::string sample_file() {
  // file_of adds a line feed to each entry, so the ones already in kHeader and kDb are cut off
  // first.
  return file_of({kHeader.substr(0, kHeader.size() - 1), kDb.substr(0, kDb.size() - 1),
                  "<mem id=\"0\">", "<NAME>", "\t<C01>65</C01>", "\t<C02>32</C02>", "</NAME>", "<TRACK1>",
                  "\t<Rev>0</Rev>", "\t<WavLen>123456</WavLen>", "</TRACK1>", "</mem>", "<mem id=\"1\">", "<NAME>",
                  "\t<C01>66</C01>", "</NAME>", "</mem>", "<sys>", "<SETUP>", "\t<MemoryNumber>95</MemoryNumber>",
                  "</SETUP>", "</sys>", "</database>"});
}

// Uses EXPECT_TRUE and an early return because the ASSERT macros can return only from void
// functions. The empty string given back on refusal also makes the caller's comparison fail.
std::string roundtrip(const std::string& bytes) {
  auto parsed = parse(bytes);
  EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error().message());
  if (!parsed.ok()) return {};
  auto out = serialize(*parsed);
  return std::string(out.begin(), out.end());
}

TEST(Rc0Parse, ReadsStructureInOrder) {
  auto f = parse(sample_file());
  // Must stop the test on failure, since the lines below read the parsed value.
  ASSERT_TRUE(f.ok()) << f.error().message();
  EXPECT_EQ(f->name, "RC-5");
  EXPECT_EQ(f->revision, "0");
  EXPECT_EQ(f->write_counter, 1u);
  ASSERT_EQ(f->blocks.size(), 3u);
  EXPECT_EQ(f->blocks[0].name, "mem");
  // Comparing with an optional checks that the attribute was present as well as its text.
  EXPECT_EQ(f->blocks[0].id, std::optional<std::string>("0"));
  ASSERT_EQ(f->blocks[0].sections.size(), 2u);
  EXPECT_EQ(f->blocks[0].sections[1].name, "TRACK1");
  // The second field of TRACK1, so this also checks that fields keep their file order.
  EXPECT_EQ(f->blocks[0].sections[1].fields[1], (Field{"WavLen", "123456"}));
  EXPECT_EQ(f->blocks[2].name, "sys");
  EXPECT_FALSE(f->blocks[2].id.has_value());
  EXPECT_EQ(roundtrip(sample_file()), sample_file());
}

TEST(Rc0Parse, EdgeFilesComeBackUnchanged) {
  // Has no line feed, as file_of adds it.
  const std::string h = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
  const std::vector<std::string> files = {
      file_of({h, "<database name=\"\" revision=\"\">", "</database>"}),  // no blocks, empty attributes
      file_of({h, "<database name=\"a\" revision=\"b\">", "<mem>", "</mem>", "</database>"}),  // no sections
      file_of({h, "<database name=\"a\" revision=\"b\">", "<mem id=\"\">", "<S>", "</S>", "</mem>", "</database>"}),
      file_of({h, "<database name=\"a\" revision=\"b\">", "<m1>", "<S>", "\t<F></F>", "</S>", "</m1>", "</database>"}),
      // Values keep ">", quotes, tabs, carriage returns and spaces; repeated names stay in place.
      file_of({h, "<database name=\"a b\" revision=\" r \">", "<mem id=\"x y\">", "<S>", "\t<F>a>b\"c\td\re </F>",
               "\t<F>2</F>", "\t<G>&amp;</G>", "</S>", "</mem>", "</database>"}),
      // Attributes may hold "<", ">" and tabs; only values are barred from "<".
      file_of({h, "<database name=\"<a>\" revision=\"\t<\">", "<mem id=\"<1>\">", "</mem>", "</database>"}),
      // Revision separator appears twice: the split is at the first one.
      file_of({h, "<database name=\"a\" revision=\"b revision=c\">", "</database>"}),
  };
  for (const auto& bytes : files) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(roundtrip(bytes), bytes);
  }
  // The round trip above sees only bytes, so the model is checked here: index 2 is the file with
  // `<mem id="">` and index 1 the one with plain `<mem>`. Adding files before them would shift
  // these indexes.
  auto empty_id = parse(files[2]);
  ASSERT_TRUE(empty_id.ok());
  EXPECT_EQ(empty_id->blocks[0].id, std::optional<std::string>(""));
  auto plain = parse(files[1]);
  ASSERT_TRUE(plain.ok());
  EXPECT_FALSE(plain->blocks[0].id.has_value());
}

TEST(Rc0Parse, CounterIsLittleEndianLastFourBytes) {
  struct Case {
    std::string bytes;
    std::uint32_t value;
  };
  const std::string text = kHeader + kDb + "</database>\n";
  // 0x12345678 has four different bytes, so any swap in their order shows. The two values with the
  // top bit set would reveal a sign error in the shift by 24. Each literal carries its length
  // because some contain zero bytes.
  const std::vector<Case> cases = {
      {std::string("\x01\x00\x00\x00", 4), 1u},
      {std::string("\xFF\xFF\xFF\xFF", 4), 4294967295u},
      {std::string("\x78\x56\x34\x12", 4), 0x12345678u},
      {std::string("\x00\x00\x00\x80", 4), 0x80000000u},
  };
  for (const auto& c : cases) {
    auto f = parse(text + c.bytes);
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(f->write_counter, c.value);
    auto out = serialize(*f);
    EXPECT_EQ(std::string(out.begin(), out.end()), text + c.bytes);
  }
}

// what labels the case in a failure trace, and expected is the complete error, including members
// that its kind leaves at zero or empty.
struct ErrorCase {
  const char* what;
  std::string bytes;
  Rc0Error expected;
};

TEST(Rc0Parse, RefusesWithTheRightError) {
  const std::string h = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
  const std::string d = "<database name=\"a\" revision=\"b\">";
  // Ends before the counter, so that cases can put extra bytes or lines between the end tag and
  // the last four bytes.
  const std::string good = kHeader + kDb + "</database>\n";
  using E = Rc0Error;
  const std::vector<ErrorCase> cases = {
      {"three bytes", "abc", E::truncated()},
      {"empty", "", E::truncated()},
      {"only a counter", kCounter, E::unexpected(1, esperado::kCabecera, "")},
      {"non-ASCII in text", "<?x\x80" + kCounter, E::non_ascii(3)},
      {"non-ASCII late", good.substr(0, 50) + "\xC3" + good.substr(50) + kCounter, E::non_ascii(50)},
      {"CR LF line ends", h + "\r\n" + d + "\r\n</database>\r\n" + kCounter,
       E::unexpected(1, esperado::kCabecera, h + "\r")},
      {"header without line feed", h + kCounter, E::unexpected(1, esperado::kCabecera, h)},
      {"wrong header", file_of({"<?xml version=\"1.0\"?>", d, "</database>"}),
       E::unexpected(1, esperado::kCabecera, "<?xml version=\"1.0\"?>")},
      {"missing database line", h + "\n" + kCounter, E::unexpected(2, esperado::kDatabase, "")},
      {"database without revision", file_of({h, "<database name=\"a\">", "</database>"}),
       E::unexpected(2, esperado::kDatabaseBienFormada, "<database name=\"a\">")},
      {"database shortest", file_of({h, "<database name=\"\">", "</database>"}),
       E::unexpected(2, esperado::kDatabaseBienFormada, "<database name=\"\">")},
      {"database quote in name", file_of({h, "<database name=\"a\"b\" revision=\"c\">", "</database>"}),
       E::unexpected(2, esperado::kDatabaseBienFormada, "<database name=\"a\"b\" revision=\"c\">")},
      {"database quote in revision", file_of({h, "<database name=\"a\" revision=\"c\" x=\"\">", "</database>"}),
       E::unexpected(2, esperado::kDatabaseBienFormada, "<database name=\"a\" revision=\"c\" x=\"\">")},
      {"database end without line feed", kHeader + kDb + "</database>" + kCounter,
       E::unexpected(3, esperado::kBloqueOFin, "</database>")},
      {"trailing bytes", good + kCounter + "xy", E::trailing_bytes(2)},
      {"trailing line", good + "extra\n" + kCounter, E::trailing_bytes(6)},
      {"unquoted id", file_of({h, d, "<mem id=1>", "</mem>", "</database>"}),
       E::unexpected(3, esperado::kBloqueBienFormado, "<mem id=1>")},
      {"empty block tag", file_of({h, d, "<>", "</database>"}), E::unexpected(3, esperado::kBloqueBienFormado, "<>")},
      {"lone bracket", file_of({h, d, "<", "</database>"}), E::unexpected(3, esperado::kBloqueBienFormado, "<")},
      {"block without name", file_of({h, d, "< id=\"1\">", "</database>"}),
       E::unexpected(3, esperado::kBloqueBienFormado, "< id=\"1\">")},
      {"block id with quote", file_of({h, d, "<mem id=\"1\"2\">", "</mem>", "</database>"}),
       E::unexpected(3, esperado::kBloqueBienFormado, "<mem id=\"1\"2\">")},
      {"block name with dash", file_of({h, d, "<m-m>", "</m-m>", "</database>"}),
       E::unexpected(3, esperado::kBloqueBienFormado, "<m-m>")},
      {"blank line at block level", file_of({h, d, "", "</database>"}),
       E::unexpected(3, esperado::kBloqueBienFormado, "")},
      {"block never closed", kHeader + kDb + "<mem>\n" + kCounter, E::unexpected(4, esperado::kSeccionOCierre, "")},
      {"database end inside block", file_of({h, d, "<mem>", "</database>"}),
       E::unexpected(4, esperado::kSeccion, "</database>")},
      {"wrong block end", file_of({h, d, "<mem>", "</sys>", "</database>"}),
       E::unexpected(4, esperado::kSeccion, "</sys>")},
      {"section too short", file_of({h, d, "<mem>", "<>", "</mem>", "</database>"}),
       E::unexpected(4, esperado::kSeccion, "<>")},
      {"indented section", file_of({h, d, "<mem>", " <S>", "</S>", "</mem>", "</database>"}),
       E::unexpected(4, esperado::kSeccion, " <S>")},
      {"section never closed", kHeader + kDb + "<mem>\n<S>\n\t<F>1</F>" + kCounter,
       E::unexpected(5, esperado::kCampoOCierre, "\t<F>1</F>")},
      {"database end inside section", file_of({h, d, "<mem>", "<S>", "</database>"}),
       E::unexpected(5, esperado::kCampo, "</database>")},
      {"value with <", file_of({h, d, "<mem>", "<S>", "\t<F>a<b</F>", "</S>", "</mem>", "</database>"}),
       E::unexpected(5, esperado::kCampo, "\t<F>a<b</F>")},
      {"closing name differs", file_of({h, d, "<mem>", "<S>", "\t<F>1</G>", "</S>", "</mem>", "</database>"}),
       E::unexpected(5, esperado::kCampo, "\t<F>1</G>")},
      {"field without tab", file_of({h, d, "<mem>", "<S>", "<F>1</F>", "</S>", "</mem>", "</database>"}),
       E::unexpected(5, esperado::kCampo, "<F>1</F>")},
      {"field with empty name", file_of({h, d, "<mem>", "<S>", "\t<>1</>", "</S>", "</mem>", "</database>"}),
       E::unexpected(5, esperado::kCampo, "\t<>1</>")},
      {"field opening only", file_of({h, d, "<mem>", "<S>", "\t<F>", "</S>", "</mem>", "</database>"}),
       E::unexpected(5, esperado::kCampo, "\t<F>")},
      {"field with space in name", file_of({h, d, "<mem>", "<S>", "\t<F G>1</F G>", "</S>", "</mem>", "</database>"}),
       E::unexpected(5, esperado::kCampo, "\t<F G>1</F G>")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = parse(c.bytes);
    // An accepted input ends the whole test here, because error() below needs a failed result. A
    // mere mismatch lets the later cases run.
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.expected) << r.error().message();
  }
}

TEST(Rc0Parse, CounterBytesAreNotCheckedForAscii) {
  // Every counter byte is 128 or more and would be refused inside the text. Read low byte first,
  // 80 90 A0 FF becomes 0xFFA09080.
  auto f = parse(kHeader + kDb + "</database>\n" + std::string("\x80\x90\xA0\xFF", 4));
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f->write_counter, 0xFFA09080u);
}

TEST(Rc0Error, MessagesAreTheFixedSpanishTexts) {
  EXPECT_EQ(Rc0Error::truncated().message(),
            "archivo .RC0 vacío o truncado: faltan los 4 bytes del contador tras `</database>`");
  EXPECT_EQ(Rc0Error::non_ascii(12).message(), "el archivo contiene bytes que no son ASCII (posición 12)");
  EXPECT_EQ(Rc0Error::unexpected(3, esperado::kBloqueOFin, "</database>").message(),
            "línea 3: se esperaba un bloque `<mem>`/`<sys>` o `</database>`, se encontró `</database>`");
  EXPECT_EQ(Rc0Error::trailing_bytes(2).message(), "sobran 2 bytes después del contador de escritura");
  // The constant spells the tab as a backslash and a t, two characters, so that the user can see
  // it. A real tab would make the size 32.
  EXPECT_EQ(esperado::kCampo.size(), 33u);
  EXPECT_EQ(esperado::kCampo, "un campo `\\t<Campo>valor</Campo>`");
  // The hex bytes are the UTF-8 form of the ellipsis in the header, so this fails if that source
  // text is compiled in another encoding.
  EXPECT_EQ(esperado::kDatabaseBienFormada, "`<database name=\"\xE2\x80\xA6\" revision=\"\xE2\x80\xA6\">`");
}

TEST(Rc0Lines, NextLineCountsAndReportsWhatIsLeft) {
  // Two complete lines and a tail without a line feed, so the third call must fail.
  Lines lines("a\nb\nrest");
  auto a = lines.next_line("x");
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(*a, "a");
  EXPECT_EQ(lines.taken(), 1u);
  ASSERT_TRUE(lines.next_line("x").ok());
  auto missing = lines.next_line(esperado::kCampo);
  ASSERT_FALSE(missing.ok());
  // Two lines were taken, so the missing one is number 3, and the error carries the tail as the
  // found text.
  EXPECT_EQ(missing.error(), Rc0Error::unexpected(3, esperado::kCampo, "rest"));
}

TEST(Rc0Serialize, WritesBuiltFiles) {
  Rc0File f;
  f.name = "RC-5";
  f.revision = "1";
  // 258 is 0x0102, which gives the bytes 02 01 00 00; two different low bytes make a wrong order
  // visible.
  f.write_counter = 258;
  // The second field has an empty value and must still get both of its tags. The sys block below
  // has neither id nor sections, so it becomes just an opening and a closing line.
  f.blocks.push_back(Block{"mem", std::string("0"), {Section{"NAME", {{"C01", "65"}, {"C02", ""}}}}});
  f.blocks.push_back(Block{"sys", std::nullopt, {}});
  auto out = serialize(f);
  const std::string expected = kHeader + "<database name=\"RC-5\" revision=\"1\">\n<mem id=\"0\">\n<NAME>\n" +
                               "\t<C01>65</C01>\n\t<C02></C02>\n</NAME>\n</mem>\n<sys>\n</sys>\n</database>\n" +
                               std::string("\x02\x01\x00\x00", 4);
  EXPECT_EQ(std::string(out.begin(), out.end()), expected);
  // The vector of bytes selects the span overload of parse, while the tests that pass strings use
  // the string_view one.
  auto back = parse(out);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, f);
}

TEST(Rc0Blocks, EqualityTellsIdPresenceApart) {
  // These two lists differ only in a missing id against an empty one.
  std::vector<Block> a{Block{"mem", std::nullopt, {}}};
  std::vector<Block> b{Block{"mem", std::string(""), {}}};
  EXPECT_FALSE(same_blocks(a, b));
  std::vector<Block> c{Block{"mem", std::nullopt, {Section{"S", {{"F", "1"}}}}}};
  // The value ends in a space that the list above lacks: values are compared as exact text,
  // without trimming.
  std::vector<Block> d{Block{"mem", std::nullopt, {Section{"S", {{"F", "1 "}}}}}};
  EXPECT_FALSE(same_blocks(c, d));
  // Shows that the lists with contents can compare equal, so the refusal above comes from the
  // space.
  EXPECT_TRUE(same_blocks(c, c));
}

}  // namespace
}  // namespace rc0_format
