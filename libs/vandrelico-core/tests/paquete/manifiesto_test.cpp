/*
 * Checks the reader and writer of a package manifest against exact text. Valid manifests are read
 * into a struct, compared field by field and written back, where indentation, key order and the
 * missing final line feed all count. Invalid ones go through a parameterised table that pairs an
 * input with the message it must produce, and a separate test pins the line and column. Most
 * inputs are built from a minimal manifest with extra keys spliced in, so a case shows only the
 * part it is about. The last test converts songs between their scene and saved forms.
 */
#include "vandrelico/paquete/manifiesto.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vandrelico::paquete {
namespace {

// This text is both input and expected output, so its bytes matter: two-space indentation, this
// key order, explicit nulls and no line feed after the last brace. A change here needs the same
// change in ejemplo().
const char* const kEjemplo = R"({
  "schema_version": 2,
  "name": "Ensayo",
  "captured_at": "unix:1767225600",
  "device_profile": "rc-5",
  "firmware": null,
  "device_id": null,
  "trigger": null,
  "songs": [
    {
      "id": 1,
      "name": "Tema A",
      "first": 1,
      "last": 4
    }
  ],
  "audio": [
    {
      "slot": 1,
      "origin": "embedded",
      "path": "audio/001_1/001 Intro_120-0bpm.WAV",
      "size_bytes": 3528192,
      "file_name": "001_1.WAV",
      "declared_frames": 441000
    }
  ]
})";

// The same manifest as kEjemplo, built by hand. The optional fields that are null in the text are
// simply left unset.
Manifiesto ejemplo() {
  Manifiesto m;
  m.schema_version = 2;
  m.name = "Ensayo";
  m.captured_at = "unix:1767225600";
  m.device_profile = "rc-5";
  m.songs = {{1, "Tema A", 1, 4}};
  m.audio = {{1, OrigenGuardado::Embedded, "audio/001_1/001 Intro_120-0bpm.WAV", 3528192,
              std::string("001_1.WAV"), 441000}};
  return m;
}

// The four required keys, and whatever follows them before the closing brace.
std::string minimo(const std::string& resto = "") {
  // The raw string leaves the object open and the closing brace is added last. Therefore resto has
  // to be empty or begin with a comma, and passing a key that is already present makes a duplicate
  // on purpose.
  return R"({"schema_version": 2, "name": "E", "captured_at": "unix:0", "device_profile": "rc-5")" +
         resto + "}";
}

// The entry is placed in the list as given, so the caller supplies its braces.
std::string con_audio(const std::string& entrada) { return minimo(R"(, "audio": [)" + entrada + "]"); }

// Has neither braces nor "declared_frames", so one test can add the key and another can leave it
// out to provoke the missing field error.
const char* const kAudioBase = R"("slot": 1, "origin": "device", "path": "p", "size_bytes": 8)";

TEST(Manifiesto, TheSavedExampleReadsAndWritesBackByteForByte) {
  auto m = leer_manifiesto(kEjemplo);
  ASSERT_TRUE(m.ok()) << m.error().mensaje;
  EXPECT_EQ(*m, ejemplo());
  EXPECT_EQ(escribir_manifiesto(*m), kEjemplo);
}

TEST(Manifiesto, EmptyListsAndNullsAreAllWrittenAndNoLineFeedEndsTheFile) {
  // schema_version is not set here, yet 2 is expected in the output, so this also pins the default
  // of the struct.
  Manifiesto m;
  m.name = "x";
  m.captured_at = "unix:0";
  m.device_profile = "rc-5";
  EXPECT_EQ(escribir_manifiesto(m),
            "{\n  \"schema_version\": 2,\n  \"name\": \"x\",\n  \"captured_at\": \"unix:0\",\n"
            "  \"device_profile\": \"rc-5\",\n  \"firmware\": null,\n  \"device_id\": null,\n"
            "  \"trigger\": null,\n  \"songs\": [],\n  \"audio\": []\n}");
}

TEST(Manifiesto, OnlyTheRequiredKeysGiveTheDefaults) {
  auto m = leer_manifiesto(minimo());
  ASSERT_TRUE(m.ok()) << m.error().mensaje;
  EXPECT_EQ(m->schema_version, 2u);
  EXPECT_EQ(m->name, "E");
  EXPECT_FALSE(m->firmware);
  EXPECT_FALSE(m->device_id);
  EXPECT_FALSE(m->trigger);
  EXPECT_TRUE(m->songs.empty());
  EXPECT_TRUE(m->audio.empty());
}

TEST(Manifiesto, NullOptionalsReadAsNoneAndTextsAsThemselves) {
  auto m = leer_manifiesto(minimo(R"(, "firmware": null, "device_id": "ABC", "trigger": null)"));
  ASSERT_TRUE(m.ok()) << m.error().mensaje;
  EXPECT_FALSE(m->firmware);
  EXPECT_EQ(m->device_id, "ABC");
  EXPECT_FALSE(m->trigger);
}

TEST(Manifiesto, AnAudioEntryWithoutFileNameReadsAndWritesWithoutTheKey) {
  auto m = leer_manifiesto(con_audio(std::string("{") + kAudioBase + R"(, "declared_frames": 1})"));
  ASSERT_TRUE(m.ok()) << m.error().mensaje;
  ASSERT_EQ(m->audio.size(), 1u);
  EXPECT_FALSE(m->audio[0].file_name);
  std::string escrito = escribir_manifiesto(*m);
  EXPECT_EQ(escrito.find("file_name"), std::string::npos);
  // The fragment shows "declared_frames" directly after "size_bytes", and a line feed instead of a
  // comma after its value because it is the last key of the entry.
  EXPECT_NE(escrito.find("\"size_bytes\": 8,\n      \"declared_frames\": 1\n"), std::string::npos);
  auto otra = leer_manifiesto(escrito);
  ASSERT_TRUE(otra.ok());
  EXPECT_EQ(*otra, *m);
}

TEST(Manifiesto, UnknownKeysAreSkippedWhateverTheirValue) {
  // Skipping must cope with nested values, and the repeated "a" inside "extra" must not count as a
  // duplicate field. The input also puts "pairs" before "kind" in the trigger, so the reader
  // cannot depend on the tag coming first, and it gives a song whose first is after its last,
  // which is accepted.
  std::string texto = minimo(
      R"(, "extra": {"a": [1, {"b": null}], "a": 2}, "otra": [[], {}], "mas": -1.5e3,
      "songs": [{"id": 3, "color": "red", "name": "S", "first": 2, "last": 1}],
      "audio": [{)" + std::string(kAudioBase) + R"(, "declared_frames": 0, "x": {"y": true}}],
      "trigger": {"pairs": ["system"], "nota": [1], "kind": "pedalWrite"})");
  auto m = leer_manifiesto(texto);
  ASSERT_TRUE(m.ok()) << m.error().mensaje;
  ASSERT_EQ(m->songs.size(), 1u);
  EXPECT_EQ(m->songs[0], (CancionGuardada{3, "S", 2, 1}));
  ASSERT_EQ(m->audio.size(), 1u);
  EXPECT_EQ(m->audio[0].origin, OrigenGuardado::Device);
  ASSERT_TRUE(m->trigger);
  EXPECT_EQ(std::get<Disparador::PedalWrite>(m->trigger->v).pairs, std::vector<TargetPair>{TargetPair::System});
}

TEST(Manifiesto, ATriggerWritesKindFirstAndReadsBack) {
  Manifiesto m = ejemplo();
  m.trigger = Disparador{Disparador::PedalWrite{{TargetPair::Memory, TargetPair::System}}};
  m.firmware = "1.00";
  // In the output "kind" comes before "pairs", and a list with elements takes one line per
  // element, unlike the empty lists, which stay as [].
  std::string escrito = escribir_manifiesto(m);
  EXPECT_NE(escrito.find("\"trigger\": {\n    \"kind\": \"pedalWrite\",\n    \"pairs\": [\n"
                         "      \"memory\",\n      \"system\"\n    ]\n  },"),
            std::string::npos)
      << escrito;
  auto leido = leer_manifiesto(escrito);
  ASSERT_TRUE(leido.ok()) << leido.error().mensaje;
  EXPECT_EQ(*leido, m);
}

TEST(Manifiesto, TextsWithEscapesAndUnicodeSurviveTheRoundTrip) {
  Manifiesto m = ejemplo();
  // The NUL is appended separately because building a std::string from a literal stops at the
  // first one. The rest mixes characters that JSON must escape (quote, backslash, controls) with
  // two-byte and four-byte UTF-8 and 0x7F, which JSON allows unescaped.
  m.name = std::string("a\"b\\c\nd\te\x01 \xC3\xB1 \xF0\x9F\x8E\xB8 \x7F") + std::string(1, '\0');
  auto leido = leer_manifiesto(escribir_manifiesto(m));
  ASSERT_TRUE(leido.ok()) << leido.error().mensaje;
  EXPECT_EQ(leido->name, m.name);

  // The raw string hands the escapes to the reader undecoded. The surrogate pair d83c dfb8 must
  // join into the single code point U+1F3B8, which is the four bytes F0 9F 8E B8, and the escaped
  // slash becomes a plain one.
  auto escapado = leer_manifiesto(minimo(R"(, "firmware": "\u00f1\ud83c\udfb8\/")"));
  ASSERT_TRUE(escapado.ok()) << escapado.error().mensaje;
  EXPECT_EQ(escapado->firmware, "\xC3\xB1\xF0\x9F\x8E\xB8/");
}

TEST(Manifiesto, LargestValuesOfEachWidthRead) {
  // 65535 and 18446744073709551615 are the top of u16 and u64. The failure table holds the other
  // side of the limit, with 70000 for the slot and a size one higher than this.
  auto m = leer_manifiesto(con_audio(
      R"({"slot": 65535, "origin": "embedded", "path": "p", "size_bytes": 18446744073709551615,
          "declared_frames": 0})"));
  ASSERT_TRUE(m.ok()) << m.error().mensaje;
  EXPECT_EQ(m->audio[0].slot, 65535);
  EXPECT_EQ(m->audio[0].size_bytes, UINT64_MAX);
}

struct Fallo {
  const char* caso;
  std::string texto;
  std::string mensaje;  // the fault, before " at line"
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// Fallo. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const Fallo& f, std::ostream* os) { *os << f.caso; }

class ManifiestoInvalido : public ::testing::TestWithParam<Fallo> {};

TEST_P(ManifiestoInvalido, FailsNamingTheFault) {
  const Fallo& f = GetParam();
  auto m = leer_manifiesto(f.texto);
  ASSERT_FALSE(m.ok()) << f.caso;
  const std::string& msg = m.error().mensaje;
  // The position is cut off, so the table need not state it. If " at line " were absent, find
  // would give npos and substr the whole message, which could still match; the two checks below
  // close that gap.
  EXPECT_EQ(msg.substr(0, msg.find(" at line ")), f.mensaje) << f.caso << ": " << msg;
  EXPECT_NE(msg.find(" at line "), std::string::npos) << msg;
  EXPECT_NE(msg.find(" column "), std::string::npos) << msg;
}

// Has no leading comma, so the caller writes the ", " before it and can use it twice to repeat the
// key. It is defined above the table because objects in one source file are initialised in order
// of definition.
const std::string kCancion = R"("songs": [{"id": 1, "name": "S", "first": 1, "last": 2}])";

INSTANTIATE_TEST_SUITE_P(
    Casos, ManifiestoInvalido,
    ::testing::Values(
        Fallo{"sin device_profile", R"({"schema_version": 2, "name": "E", "captured_at": "x"})",
              "missing field `device_profile`"},
        Fallo{"name dos veces", minimo(R"(, "name": "F")"), "duplicate field `name`"},
        Fallo{"clave escapada repetida", minimo(R"(, "na\u006de": "F")"), "duplicate field `name`"},
        Fallo{"songs dos veces", minimo(", " + kCancion + ", " + kCancion), "duplicate field `songs`"},
        Fallo{"sin declared_frames", con_audio(std::string("{") + kAudioBase + "}"),
              "missing field `declared_frames`"},
        Fallo{"slot 70000", con_audio(R"({"slot": 70000, "origin": "device", "path": "p", "size_bytes": 1, "declared_frames": 0})"),
              "invalid value: integer `70000`, expected u16"},
        Fallo{"slot -1", con_audio(R"({"slot": -1, "origin": "device", "path": "p", "size_bytes": 1, "declared_frames": 0})"),
              "invalid value: integer `-1`, expected u16"},
        Fallo{"size mas de 64 bits", con_audio(R"({"slot": 1, "origin": "device", "path": "p", "size_bytes": 18446744073709551616, "declared_frames": 0})"),
              "invalid value: integer `18446744073709551616`, expected u64"},
        Fallo{"schema 2.0", R"({"schema_version": 2.0, "name": "E", "captured_at": "x", "device_profile": "rc-5"})",
              "invalid type: floating point `2.0`, expected u32"},
        Fallo{"schema 2e0", R"({"schema_version": 2e0, "name": "E", "captured_at": "x", "device_profile": "rc-5"})",
              "invalid type: floating point `2e0`, expected u32"},
        Fallo{"schema texto", R"({"schema_version": "2", "name": "E", "captured_at": "x", "device_profile": "rc-5"})",
              "invalid type: string \"2\", expected u32"},
        Fallo{"name null", R"({"schema_version": 2, "name": null, "captured_at": "x", "device_profile": "rc-5"})",
              "invalid type: null, expected a string"},
        Fallo{"firmware numero", minimo(R"(, "firmware": 5)"), "invalid type: integer `5`, expected a string"},
        Fallo{"songs null", minimo(R"(, "songs": null)"), "invalid type: null, expected a sequence"},
        Fallo{"audio null", minimo(R"(, "audio": null)"), "invalid type: null, expected a sequence"},
        Fallo{"audio objeto", minimo(R"(, "audio": {})"), "invalid type: map, expected a sequence"},
        Fallo{"cancion no objeto", minimo(R"(, "songs": [1])"), "invalid type: integer `1`, expected struct CancionGuardada"},
        Fallo{"audio no objeto", minimo(R"(, "audio": ["x"])"), "invalid type: string \"x\", expected struct AudioGuardado"},
        Fallo{"manifiesto lista", "[]", "invalid type: sequence, expected struct Manifiesto"},
        Fallo{"trigger lista", minimo(R"(, "trigger": [])"), "invalid type: sequence, expected internally tagged enum Disparador"},
        Fallo{"trigger sin pairs", minimo(R"(, "trigger": {"kind": "pedalWrite"})"), "missing field `pairs`"},
        Fallo{"trigger sin kind", minimo(R"(, "trigger": {"pairs": []})"), "missing field `kind`"},
        Fallo{"trigger otro kind", minimo(R"(, "trigger": {"kind": "manual", "pairs": []})"),
              "unknown variant `manual`, expected `pedalWrite`"},
        Fallo{"par desconocido", minimo(R"(, "trigger": {"kind": "pedalWrite", "pairs": ["Memory"]})"),
              "unknown variant `Memory`, expected `memory` or `system`"},
        Fallo{"par no texto", minimo(R"(, "trigger": {"kind": "pedalWrite", "pairs": [0]})"),
              "invalid type: integer `0`, expected variant identifier"},
        Fallo{"origen desconocido", con_audio(R"({"slot": 1, "origin": "pedal", "path": "p", "size_bytes": 1, "declared_frames": 0})"),
              "unknown variant `pedal`, expected `device` or `embedded`"},
        Fallo{"origen no texto", con_audio(R"({"slot": 1, "origin": null, "path": "p", "size_bytes": 1, "declared_frames": 0})"),
              "invalid type: null, expected variant identifier"},
        Fallo{"texto detras", minimo() + " x", "trailing characters"},
        Fallo{"dos valores", minimo() + minimo(), "trailing characters"},
        Fallo{"vacio", "", "EOF while parsing a value"},
        Fallo{"cortado", R"({"schema_version": 2, "name": "E)", "EOF while parsing a string"},
        Fallo{"coma final", minimo(R"(, "songs": [],)"), "trailing comma"},
        Fallo{"clave sin comillas", R"({schema_version: 2})", "key must be a string"},
        Fallo{"cero inicial", R"({"schema_version": 02})", "invalid number"},
        Fallo{"utf8 invalido", minimo(", \"firmware\": \"\xC3\x28\""), "invalid unicode code point"},
        Fallo{"surrogado suelto", minimo(R"(, "firmware": "\ud800x")"), "unexpected end of hex escape"},
        Fallo{"control en texto", minimo(", \"firmware\": \"a\tb\""),
              "control character (\\u0000-\\u001F) found while parsing a string"},
        Fallo{"anidado sin fin", minimo(", \"x\": " + std::string(1000, '[') + std::string(1000, ']')),
              "recursion limit exceeded"}),
    [](const auto& p) {
      // GoogleTest accepts only ASCII letters, digits and underscores in these names and needs
      // them to be unique. "slot -1" becomes "slot__1", so two case names that differ only in
      // punctuation would collide.
      std::string n = p.param.caso;
      for (char& c : n) {
        // The cast is needed because isalnum is undefined for negative values other than EOF,
        // which a signed char can hold.
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return n;
    });

TEST(Manifiesto, TheErrorGivesTheLineAndColumnOfTheFault) {
  auto m = leer_manifiesto("{\n  \"schema_version\": 2,\n  \"name\": \"a\",\n  \"name\": \"b\"\n}");
  ASSERT_FALSE(m.ok());
  // Both counts start at 1. The position is that of the opening quote of the second "name", after
  // two spaces on the fourth line.
  EXPECT_EQ(m.error().mensaje, "duplicate field `name` at line 4 column 3");

  auto falta = leer_manifiesto("{\n  \"schema_version\": 2\n}");
  ASSERT_FALSE(falta.ok());
  // A missing field is known only once the object ends, so the position is that of its closing
  // brace. Of the three absent keys, "name" is the one reported.
  EXPECT_EQ(falta.error().mensaje, "missing field `name` at line 3 column 1");
}

TEST(Canciones, SongsConvertBothWaysUnchangedEvenWhenFirstIsAfterLast) {
  // 9 to 3 must not be swapped or rejected, and id 7 must stay ahead of id 1, so neither direction
  // sorts or repairs the list.
  std::vector<modelo::Song> songs{{7, "B", 9, 3}, {1, "A", 1, 1}};
  auto guardadas = canciones_guardadas(songs);
  ASSERT_EQ(guardadas.size(), 2u);
  EXPECT_EQ(guardadas[0], (CancionGuardada{7, "B", 9, 3}));
  EXPECT_EQ(canciones_de_escena(guardadas), songs);
}

}  // namespace
}  // namespace vandrelico::paquete
