/*
 * Checks the device profile compiled into the program against tables written out by hand. The text
 * is parsed once and the resulting read-only profile is shared by the tests that need it, so they
 * can run in any order. Some tests walk the profile's sections and fields in step with an expected
 * list, which makes the order of the rows part of what is checked. Others look fields up by name
 * or role, and the last ones turn raw values into display text and back. A change to the TOML file
 * usually needs the matching row changed here too.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "device_profiles/json.hpp"
#include "device_profiles/profile.hpp"
#include "vandrelico_app/perfil_embebido.hpp"

namespace {

using device_profiles::DeviceProfile;
using device_profiles::FieldDef;
using device_profiles::FieldKind;
using device_profiles::FieldRole;
using device_profiles::SectionScope;

// Parses the embedded text on first use and keeps the result for the rest of the process.
// References and pointers into its sections and fields therefore stay valid across tests.
const DeviceProfile& rc5() {
  static const DeviceProfile profile = [] {
    auto r = DeviceProfile::from_toml(vandrelico_app::rc5_profile_text());
    // A failed parse is recorded against the test that asked first, and later callers in the same
    // process get the empty profile without parsing again. ADD_FAILURE is used because the fatal
    // ASSERT macros only work in functions that return void.
    if (!r.ok()) {
      ADD_FAILURE() << r.error().debug_text();
      return DeviceProfile{};
    }
    return *r;
  }();
  return profile;
}

TEST(EmbeddedProfile, HoldsTheBytesOfTheFile) {
  // Binary mode keeps line endings as they are on disk; a translated newline would make the
  // comparison with the embedded bytes fail on some platforms. The path is a macro that the build
  // has to define.
  std::ifstream in(RC5_TOML_PATH, std::ios::binary);
  // The extra parentheses around the first iterator keep the compiler from reading this line as
  // the declaration of a function.
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be opened also reads as empty, so this stops the test before a
  // comparison that would say nothing about the real file.
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(vandrelico_app::rc5_profile_text(), file);
}

TEST(EmbeddedProfile, DeviceLevel) {
  const DeviceProfile& p = rc5();
  EXPECT_EQ(p.id, "rc-5");
  EXPECT_EQ(p.display_name, "BOSS RC-5");
  EXPECT_EQ(p.memory_count, 99);
  EXPECT_EQ(p.track_count, 1);
  EXPECT_EQ(p.audio_filename_template, "{mem:03}_{track}.WAV");
  EXPECT_EQ(p.audio_folder_template, "ROLAND/WAVE/{mem:03}_{track}");
  // The outer parentheses are needed: the preprocessor does not treat braces as grouping and would
  // split the macro's arguments at the commas.
  EXPECT_EQ(p.audio, (device_profiles::AudioSpec{44100, 2, 32, 512}));
  // Fatal, because the next line dereferences the optional.
  ASSERT_TRUE(p.storage_link.has_value());
  const auto& l = *p.storage_link;
  EXPECT_EQ(l.midi_port, "BOSS_RC-5");
  EXPECT_EQ(l.model_id, (std::array<std::uint8_t, 4>{0x00, 0x00, 0x00, 0x76}));
  EXPECT_EQ(l.device_id, 0x10);
  EXPECT_EQ(l.edit_mode_address, (std::array<std::uint8_t, 4>{0x7F, 0x70, 0x00, 0x00}));
  EXPECT_EQ(l.volume_label, "BOSS RC-5");
  EXPECT_EQ(l.volume_marker, "ROLAND/DATA");
  EXPECT_EQ(l.timeout_ms, 10000u);
  ASSERT_EQ(p.firmware.size(), 1u);
  EXPECT_EQ(p.firmware[0].version, "1.10");
  EXPECT_EQ(p.firmware[0].notes, "Cambia el cálculo de tempo al grabar sin referencia de timing.");
  // The path is the folder template followed by the file name template, both filled with the
  // memory and the track. {mem:03} pads to three digits, so memory 42 gives 042_1 in both places.
  // generic_string writes forward slashes on any platform, which keeps the expected text the same
  // everywhere.
  EXPECT_EQ(p.audio_path(1, 1).generic_string(), "ROLAND/WAVE/001_1/001_1.WAV");
  EXPECT_EQ(p.audio_path(42, 1).generic_string(), "ROLAND/WAVE/042_1/042_1.WAV");
  EXPECT_EQ(p.audio_path(99, 1).generic_string(), "ROLAND/WAVE/099_1/099_1.WAV");
}

TEST(EmbeddedProfile, JsonOpensWithTheDevice) {
  std::string json = device_profiles::to_json(rc5());
  // rfind with position 0 can only match at the very start, so a result of 0 means that the text
  // begins with this prefix. Key order is checked here on the text itself, before any parsing.
  EXPECT_EQ(json.rfind(R"({"id":"rc-5","display_name":"BOSS RC-5","memory_count":99,"track_count":1,)", 0), 0u);
  EXPECT_NE(json.find(R"({"name":"C02","label":null,"kind":"char","role":"name_char",)"), std::string::npos);
  auto parsed = nlohmann::ordered_json::parse(json);
  EXPECT_EQ(parsed["sections"].size(), 7u);
  // The address bytes are written as decimal numbers, not as hex text: 0x76 appears as 118.
  EXPECT_EQ(parsed["storage_link"]["model_id"].dump(), "[0,0,0,118]");
}

// One row per field, in profile order: what the device's tables say.
struct Expected {
  const char* section;
  const char* name;
  const char* label;  // nullptr: none
  FieldKind kind;
  // Empty for fields that have no role.
  std::optional<FieldRole> role;
  // Raw limits, raw default and display offset. An empty value means that the profile must not
  // declare one, which is different from declaring 0.
  std::optional<std::int64_t> min, max, def, offset;
  // True stands for the unit "tenths_bpm", false for no unit at all.
  bool tenths;
  bool verified;
  // Only the number of display texts; the texts themselves are compared in
  // EveryEnumValueListInFull.
  std::size_t values;
  bool incomplete;
};

// One-letter names keep a table row on one line; they are used only for the kind column.
constexpr auto E = FieldKind::Enum;
constexpr auto I = FieldKind::Int;
constexpr auto C = FieldKind::Char;
constexpr auto R = FieldKind::Raw;
const std::nullopt_t no = std::nullopt;

// Builds the 82 rows in three parts: 12 name characters, 62 rows written out, and 8 control change
// fields. The rows must stay in profile order, since SectionsAndFieldsInOrder compares them by
// position and a misplaced row fails together with the ones after it.
std::vector<Expected> expected_fields() {
  std::vector<Expected> v;
  for (int i = 1; i <= 12; ++i) {
    // Expected stores bare pointers, so the names must outlive the returned vector. String
    // literals do; names put together at run time would dangle.
    static const char* names[] = {"C01", "C02", "C03", "C04", "C05", "C06", "C07", "C08", "C09", "C10", "C11", "C12"};
    v.push_back({"NAME", names[i - 1], nullptr, C, FieldRole::NameChar, no, no, no, no, false, true, 0, false});
  }
  // The columns follow the member order of Expected. In the ToneLow row, 0, 20, 10, -10 are
  // minimum, maximum, default and offset, so the default raw 10 is shown as 0. Limits are given
  // for Int fields only, and Raw fields leave all four empty.
  v.insert(v.end(), {
      {"TRACK1", "Rev", "REVERSE", E, no, no, no, 0, no, false, true, 2, false},
      {"TRACK1", "PlyLvl", "LEVEL", I, no, 0, 200, 100, no, false, true, 0, false},
      {"TRACK1", "Pan", "PAN", I, no, 0, 100, 50, no, false, true, 0, false},
      {"TRACK1", "One", "1SHOT", E, no, no, no, 0, no, false, true, 2, false},
      {"TRACK1", "StrtMod", "START", E, no, no, no, 0, no, false, true, 2, false},
      {"TRACK1", "StpMod", "STOP", E, no, no, no, 0, no, false, true, 3, false},
      {"TRACK1", "Measure", nullptr, R, no, no, no, no, no, false, false, 0, false},
      {"TRACK1", "MeasMod", nullptr, E, no, no, no, 1, no, false, true, 3, false},
      {"TRACK1", "MeasLen", nullptr, I, FieldRole::MeasureCount, 0, 64, no, no, false, false, 0, false},
      {"TRACK1", "MeasBtLp", nullptr, R, no, no, no, no, no, false, false, 0, false},
      {"TRACK1", "RecTmp", nullptr, I, no, 400, 3000, no, no, true, true, 0, false},
      {"TRACK1", "WavStat", nullptr, E, FieldRole::AudioDeclared, no, no, 0, no, false, false, 2, false},
      {"TRACK1", "WavLen", nullptr, R, FieldRole::AudioFrames, no, no, no, no, false, false, 0, false},
      {"MASTER", "Tempo", "TEMPO", I, FieldRole::PlaybackTempo, 400, 3000, no, no, true, true, 0, false},
      {"MASTER", "DubMode", "DUB MODE", E, no, no, no, 0, no, false, true, 2, false},
      {"MASTER", "RecAction", "REC ACTION", E, no, no, no, 1, no, false, true, 2, false},
      {"MASTER", "AutoRec", "AUTO REC", E, no, no, no, 0, no, false, true, 2, false},
      {"MASTER", "FadeTime", "FADE TIME", E, no, no, no, 5, no, false, true, 68, false},
      {"MASTER", "Level", nullptr, R, no, no, no, no, no, false, false, 0, false},
      {"MASTER", "LpMod", nullptr, R, no, no, no, no, no, false, false, 0, false},
      {"MASTER", "LpLen", nullptr, R, no, no, no, no, no, false, false, 0, false},
      {"MASTER", "TrkMod", nullptr, R, no, no, no, no, no, false, false, 0, false},
      {"MASTER", "Sync", nullptr, R, no, no, no, no, no, false, false, 0, false},
      {"RHYTHM", "Level", "LEVEL", I, no, 0, 200, 100, no, false, true, 0, false},
      {"RHYTHM", "Reverb", "REVERB", I, no, 0, 100, 30, no, false, true, 0, false},
      {"RHYTHM", "Pattern", "PATTERN", E, FieldRole::RhythmPattern, no, no, 0, no, false, true, 58, false},
      {"RHYTHM", "Variation", "VARIATION", E, no, no, no, 0, no, false, true, 2, false},
      {"RHYTHM", "VariationChange", "VAR.CHANGE", E, no, no, no, 0, no, false, true, 2, false},
      {"RHYTHM", "Kit", "KIT", E, no, no, no, 0, no, false, true, 7, false},
      {"RHYTHM", "Beat", "BEAT", E, FieldRole::TimeSignature, no, no, 2, no, false, true, 17, false},
      {"RHYTHM", "Fill", "FILL", E, no, no, no, 0, no, false, true, 2, false},
      {"RHYTHM", "Part1", "PART1", E, no, no, no, 1, no, false, true, 2, false},
      {"RHYTHM", "Part2", "PART2", E, no, no, no, 1, no, false, true, 2, false},
      {"RHYTHM", "Part3", "PART3", E, no, no, no, 1, no, false, true, 2, false},
      {"RHYTHM", "Part4", "PART4", E, no, no, no, 1, no, false, true, 2, false},
      {"RHYTHM", "RecCount", "REC COUNT", E, no, no, no, 0, no, false, true, 2, false},
      {"RHYTHM", "PlayCount", "PLAY COUNT", E, no, no, no, 0, no, false, true, 2, false},
      {"RHYTHM", "Start", "START", E, no, no, no, 0, no, false, true, 3, false},
      {"RHYTHM", "Stop", "STOP", E, no, no, no, 0, no, false, true, 3, false},
      {"RHYTHM", "ToneLow", "TONE LOW", I, no, 0, 20, 10, -10, false, true, 0, false},
      {"RHYTHM", "ToneHigh", "TONE HIGH", I, no, 0, 20, 10, -10, false, true, 0, false},
      {"RHYTHM", "State", nullptr, R, no, no, no, no, no, false, false, 0, false},
      {"SETUP", "MemoryNumber", nullptr, I, no, 0, 98, no, 1, false, true, 0, false},
      {"SETUP", "DisplayMode", "DISP MODE", E, no, no, no, 0, no, false, true, 7, false},
      {"SETUP", "Contrast", "DISP CONT", I, no, 1, 10, 5, no, false, false, 0, false},
      {"SETUP", "UndoRedo", "UNDO/REDO", E, no, no, no, 0, no, false, true, 2, false},
      {"SETUP", "Extent1Min", "M.EXT MIN", I, no, 0, 98, 0, 1, false, true, 0, false},
      {"SETUP", "Extent1Max", "M.EXT MAX", I, no, 0, 98, 98, 1, false, true, 0, false},
      {"MIDI", "RxCtlCh", "RX CTL CH", I, no, 0, 15, 0, 1, false, true, 0, false},
      {"MIDI", "Omni", "OMNI", E, no, no, no, 1, no, false, true, 2, false},
      {"MIDI", "RxNoteCh", "RX NOTE CH", I, no, 0, 15, 9, 1, false, true, 0, false},
      {"MIDI", "TxCh", "TX CH", E, no, no, no, 0, no, false, true, 17, false},
      {"MIDI", "Sync", "SYNC CLOCK", E, no, no, no, 0, no, false, true, 4, false},
      {"MIDI", "ClkOut", "CLOCK OUT", E, no, no, no, 1, no, false, true, 2, false},
      {"MIDI", "SyncStart", "SYNC START", E, no, no, no, 1, no, false, true, 3, false},
      {"MIDI", "PcOut", "PC OUT", E, no, no, no, 1, no, false, true, 2, false},
      {"MIDI", "MidiThru", "MIDI THRU", E, no, no, no, 0, no, false, true, 4, false},
      {"MIDI", "UsbThru", "USB THRU", E, no, no, no, 0, no, false, true, 4, false},
      {"CTL", "Pedal1", "PEDAL", E, no, no, no, 2, no, false, true, 19, false},
      {"CTL", "Ctl1", "CTL1", E, no, no, no, 8, no, false, true, 19, false},
      {"CTL", "Ctl2", "CTL2", E, no, no, no, 17, no, false, true, 19, false},
      {"CTL", "Exp", "EXP FUNC", E, no, no, no, 1, no, false, false, 8, false},
  });
  static const char* cc[] = {"Cc80", "Cc81", "Cc82", "Cc83", "Cc84", "Cc85", "Cc86", "Cc87"};
  static const char* cc_labels[] = {"CC#80 FUNC", "CC#81 FUNC", "CC#82 FUNC", "CC#83 FUNC",
                                    "CC#84 FUNC", "CC#85 FUNC", "CC#86 FUNC", "CC#87 FUNC"};
  // These eight are the only rows with the last column true: their 19 texts are marked as an
  // incomplete list, although the fields themselves count as verified.
  for (int i = 0; i < 8; ++i) v.push_back({"CTL", cc[i], cc_labels[i], E, no, no, no, 0, no, false, true, 19, true});
  return v;
}

TEST(EmbeddedProfile, SectionsAndFieldsInOrder) {
  const DeviceProfile& p = rc5();
  const std::vector<std::pair<std::string, SectionScope>> sections = {
      {"NAME", SectionScope::Memory},  {"TRACK1", SectionScope::Memory}, {"MASTER", SectionScope::Memory},
      {"RHYTHM", SectionScope::Memory}, {"SETUP", SectionScope::System}, {"MIDI", SectionScope::System},
      {"CTL", SectionScope::System}};
  // Fatal, because the loop indexes both lists with the same counter and a shorter profile would
  // be read past its end.
  ASSERT_EQ(p.sections.size(), sections.size());
  for (std::size_t i = 0; i < sections.size(); ++i) {
    EXPECT_EQ(p.sections[i].name, sections[i].first);
    EXPECT_EQ(p.sections[i].scope, sections[i].second);
  }
  EXPECT_EQ(p.sections[0].description, "Nombre de la memoria: 12 caracteres ASCII, uno por campo.");
  EXPECT_EQ(p.sections[1].description, "Parametros de la pista. El RC-5 tiene una; RC-500 y RC-600 anaden las suyas.");
  EXPECT_EQ(p.sections[2].description, "Ajustes generales de la memoria.");
  EXPECT_EQ(p.sections[3].description, "Ritmo de acompanamiento.");
  EXPECT_EQ(p.sections[4].description, "Ajustes de pantalla y rango de memorias.");
  EXPECT_EQ(p.sections[5].description, "El hueco competitivo: ningun editor consultado toca esto.");
  EXPECT_EQ(p.sections[6].description,
            "Asignaciones de pedal, footswitches, expresion y control change. El ASSIGN del RC-5 es esto "
            "(hipotesis E3 confirmada).");

  std::vector<Expected> expected = expected_fields();
  // Flattens sections and fields into one list that lines up with the expected rows. The pointers
  // refer to the shared static profile and not to copies, so they stay valid for the whole test.
  std::vector<std::pair<std::string, const FieldDef*>> actual;
  for (const auto& s : p.sections) {
    for (const auto& f : s.fields) actual.emplace_back(s.name, &f);
  }
  // Both sizes are checked against the literal as well, so a field dropped from the profile and
  // from the table at the same time is still noticed.
  ASSERT_EQ(actual.size(), 82u);
  ASSERT_EQ(expected.size(), 82u);
  std::size_t verified = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Expected& e = expected[i];
    const FieldDef& f = *actual[i].second;
    // Adds the section and field to the failures below, which would otherwise show only the two
    // differing values.
    SCOPED_TRACE(std::string(e.section) + "." + e.name);
    EXPECT_EQ(actual[i].first, e.section);
    EXPECT_EQ(f.name, e.name);
    // The null pointer has to be turned into an empty optional first, since building a std::string
    // from nullptr is undefined.
    EXPECT_EQ(f.label, e.label ? std::optional<std::string>(e.label) : std::nullopt);
    EXPECT_EQ(f.kind, e.kind);
    EXPECT_EQ(f.role, e.role);
    EXPECT_EQ(f.min, e.min);
    EXPECT_EQ(f.max, e.max);
    EXPECT_EQ(f.default_value, e.def);
    EXPECT_EQ(f.display_offset, e.offset);
    EXPECT_EQ(f.unit, e.tenths ? std::optional<std::string>("tenths_bpm") : std::nullopt);
    EXPECT_EQ(f.verified, e.verified);
    EXPECT_EQ(f.values.size(), e.values);
    EXPECT_EQ(f.values_incomplete, e.incomplete);
    // The flag adds 0 or 1 to the count.
    verified += f.verified;
  }
  // 82 fields less the 13 whose verified column is false: five in TRACK1, five in MASTER, and
  // State, Contrast and Exp.
  EXPECT_EQ(verified, 69u);
}

TEST(EmbeddedProfile, NotesAreTheHelpTexts) {
  // Holds only the fields that have a note. The key needs the section too, because a field name
  // such as Level occurs in both MASTER and RHYTHM.
  const std::map<std::pair<std::string, std::string>, std::string> notes = {
      {{"NAME", "C01"}, "Caracter 1 del nombre, en ASCII decimal. 12 en total."},
      {{"TRACK1", "Pan"}, "50 es el centro."},
      {{"TRACK1", "Measure"},
       "Índice interno del compás. El manual no da la lista completa, así que se conserva sin traducir."},
      {{"TRACK1", "MeasLen"}, "Siempre entero al escribir. Rango superior sin confirmar."},
      {{"TRACK1", "MeasBtLp"}, "Pendiente de identificar."},
      {{"TRACK1", "RecTmp"},
       "Décimas de BPM (1400 = 140.0). Parece el tempo con el que se grabó la memoria, pero no está confirmado. El "
       "pedal no lo usa para reproducir ni lo muestra en pantalla, así que Vandrelico lo conserva y no lo calcula."},
      {{"TRACK1", "WavStat"}, "Declaracion, no hecho: la validacion cruzada de la decision 60 compara esto con el disco."},
      {{"TRACK1", "WavLen"}, "Longitud declarada del audio en frames."},
      {{"MASTER", "Tempo"},
       "Décimas de BPM (1400 = 140.0). Rango del manual: 40.0–300.0. Es el tempo con el que el RC-5 reproduce el loop "
       "y el que muestra en pantalla."},
      {{"MASTER", "Level"}, "Nivel general de la memoria. Ningun editor lo expone; tabla pendiente del manual."},
      {{"MASTER", "LpMod"}, "Modo de loop. Sin traducir."},
      {{"MASTER", "LpLen"}, "Longitud de loop. Sin traducir."},
      {{"MASTER", "TrkMod"}, "Modo de pista. Sin traducir."},
      {{"MASTER", "Sync"}, "Sincronia. Sin traducir."},
      {{"RHYTHM", "Level"}, "0-100-200 segun el manual; el editor de la competencia se queda en 100."},
      {{"RHYTHM", "ToneLow"}, "Mostrado = indice - 10."},
      {{"RHYTHM", "ToneHigh"}, "Mostrado = indice - 10."},
      {{"RHYTHM", "State"}, "Estado del ritmo. Sin traducir."},
      {{"SETUP", "MemoryNumber"},
       "Base 0: 95 es la memoria 96. Se guarda al girar la perilla; explica las 190000 escrituras de SYSTEM."},
      {{"SETUP", "Contrast"},
       "AMBIGUO: base sin confirmar. Se resuelve mirando la pantalla del pedal (pendiente 1 de tablas-sistema)."},
      {{"MIDI", "RxCtlCh"}, "Canales 1-16, base 0."},
      {{"MIDI", "RxNoteCh"}, "Fabrica: canal 10."},
      {{"MIDI", "TxCh"}, "Indices 0-15 son canales 1-16; el 16 replica el canal de recepcion."},
      {{"MIDI", "SyncStart"}, "Tres valores, no dos. RHYTHM sincroniza el ritmo sin arrancar la pista."},
      {{"CTL", "Exp"}, "Numeracion deducida, sin valor de fabrica que la confirme (pendiente 3 de tablas-sistema)."},
      {{"CTL", "Cc80"}, "Verificado hasta el índice 18. Desde el 19 hay funciones deducidas y sin confirmar."},
  };
  for (const auto& s : rc5().sections) {
    for (const auto& f : s.fields) {
      auto it = notes.find({s.name, f.name});
      // A field missing from the map must have no note, so a note added to the profile without a
      // row here fails as well.
      EXPECT_EQ(f.notes, it == notes.end() ? std::nullopt : std::optional<std::string>(it->second)) << s.name << "." << f.name;
    }
  }
}

TEST(EmbeddedProfile, ValueLists) {
  const DeviceProfile& p = rc5();
  // Returns a copy of the field's list. The lookup result is dereferenced without a check, so a
  // misspelled name here would crash the test instead of failing it.
  auto values = [&](const char* s, const char* f) { return p.field(s, f)->values; };
  auto fade = values("MASTER", "FadeTime");
  EXPECT_EQ(std::vector<std::string>(fade.begin(), fade.begin() + 6),
            (std::vector<std::string>{"1/16", "1/8", "1/4", "1/2", "1MEAS", "2MEAS"}));
  // From index 4 on, the text is the index less 3 followed by MEAS: index 4 is 1MEAS and index 67,
  // the last one, is 64MEAS.
  for (std::size_t i = 4; i < fade.size(); ++i) EXPECT_EQ(fade[i], std::to_string(i - 3) + "MEAS");
  auto pattern = values("RHYTHM", "Pattern");
  EXPECT_EQ(pattern.front(), "SimpleBeat1");
  // Four SimpleBeat and seven GrooveBeat texts come first, at 0 to 10, which puts Rock1 at 11.
  EXPECT_EQ(pattern[11], "Rock1");
  EXPECT_EQ(pattern[34], "PercusBeat1");
  EXPECT_EQ(pattern[57], "Blank");
  EXPECT_EQ(values("RHYTHM", "Kit"),
            (std::vector<std::string>{"Studio", "Rock", "Jazz", "Brush", "Cajon", "R&B", "808+909"}));
  auto beat = values("RHYTHM", "Beat");
  EXPECT_EQ(beat[2], "4/4");
  // The six quarter-note signatures take 0 to 5, so the eighth-note ones start at 6.
  EXPECT_EQ(beat[6], "5/8");
  EXPECT_EQ(beat[16], "15/8");
  auto tx = values("MIDI", "TxCh");
  // The raw value is the channel less 1, up to 15 for channel 16; the entry after them is not a
  // channel number.
  EXPECT_EQ(tx[0], "1");
  EXPECT_EQ(tx[15], "16");
  EXPECT_EQ(tx[16], "RX CTL");
  // The position of a text is its raw value, so order matters as much as spelling. "RHYHTM P/S" is
  // what the profile holds, and parsing accepts only that form, as ParseExamples shows.
  const std::vector<std::string> list_a = {
      "TRK REC/PLY", "TRK R/P/S",    "TRK R/P/S(C",  "TRK MOM R/P", "TRK PLY/STP", "TRK P/S(CLR", "TRK STOP",
      "TRK STOP(TAP", "TRK STOP(CLR", "TRK STOP(T/C", "TRK CLEAR",   "TRK UND/RED", "TRK REVERSE", "TAP TEMPO",
      "RHYHTM P/S",  "RHYTHM PLAY",  "RHYTHM STOP",  "MEMORY INC",  "MEMORY DEC"};
  // This list is not list_a with additions: it opens with OFF and orders its functions
  // differently. TRK PLY/STP is raw 1 here and raw 4 in list_a, so the same number means different
  // things in the two groups of fields.
  const std::vector<std::string> list_b = {
      "OFF",        "TRK PLY/STP", "TRK CLEAR",   "TRK UND/RED", "TRK REVERSE", "TRK LEVEL1", "TRK LEVEL2",
      "TAP TEMPO",  "TEMPO UP",    "TEMPO DOWN",  "RHYHTM P/S",  "RHYTHM PLAY", "RHYTHM STOP", "RHYTHM LEV1",
      "RHYTHM LEV2", "MEMORY INC", "MEMORY DEC",  "MEMORY LEV1", "MEMORY LEV2"};
  for (const char* f : {"Pedal1", "Ctl1", "Ctl2"}) EXPECT_EQ(values("CTL", f), list_a) << f;
  for (const char* f : {"Cc80", "Cc81", "Cc82", "Cc83", "Cc84", "Cc85", "Cc86", "Cc87"}) EXPECT_EQ(values("CTL", f), list_b) << f;
  EXPECT_EQ(values("CTL", "Exp"), (std::vector<std::string>{"TRK LEVEL1", "TRK LEVEL2", "TEMPO UP", "TEMPO DOWN",
                                                           "RHYTHM LEV1", "RHYTHM LEV2", "MEMORY LEV1", "MEMORY LEV2"}));
  EXPECT_EQ(values("SETUP", "DisplayMode"), (std::vector<std::string>{"STATUS", "POSITION", "STATUS+POS", "NUMBER+POS",
                                                                     "NAME+POS", "BEAT+POS", "BEAT"}));
  EXPECT_EQ(values("MIDI", "SyncStart"), (std::vector<std::string>{"OFF", "ALL", "RHYTHM"}));
  EXPECT_EQ(values("MIDI", "UsbThru"), (std::vector<std::string>{"OFF", "MIDI OUT", "USB OUT", "USB/MIDI"}));
  EXPECT_EQ(values("MASTER", "RecAction"), (std::vector<std::string>{"REC->DUB", "REC->PLAY"}));
  EXPECT_EQ(values("TRACK1", "WavStat"), (std::vector<std::string>{"NO AUDIO", "AUDIO"}));
}

// Every enum field of the profile, in profile order, with the display text of each raw
// value from 0 up: the pedal's own wording, typos and cut-off texts included.
struct ExpectedValues {
  const char* section;
  const char* field;
  // The text at position n is the display form of raw value n.
  std::vector<std::string> values;
};

// Lists that are long or used by several fields are named first and copied into the rows. The rows
// keep profile order because they are matched by position with the enum fields found in the
// profile.
std::vector<ExpectedValues> expected_value_lists() {
  // 68 texts: four fractions of a measure, then 1 to 64 measures.
  const std::vector<std::string> fade_time = {"1/16", "1/8", "1/4", "1/2", "1MEAS", "2MEAS", "3MEAS", "4MEAS",
      "5MEAS", "6MEAS", "7MEAS", "8MEAS", "9MEAS", "10MEAS", "11MEAS", "12MEAS", "13MEAS", "14MEAS", "15MEAS",
      "16MEAS", "17MEAS", "18MEAS", "19MEAS", "20MEAS", "21MEAS", "22MEAS", "23MEAS", "24MEAS", "25MEAS", "26MEAS",
      "27MEAS", "28MEAS", "29MEAS", "30MEAS", "31MEAS", "32MEAS", "33MEAS", "34MEAS", "35MEAS", "36MEAS", "37MEAS",
      "38MEAS", "39MEAS", "40MEAS", "41MEAS", "42MEAS", "43MEAS", "44MEAS", "45MEAS", "46MEAS", "47MEAS", "48MEAS",
      "49MEAS", "50MEAS", "51MEAS", "52MEAS", "53MEAS", "54MEAS", "55MEAS", "56MEAS", "57MEAS", "58MEAS", "59MEAS",
      "60MEAS", "61MEAS", "62MEAS", "63MEAS", "64MEAS"};
  const std::vector<std::string> pattern = {"SimpleBeat1", "SimpleBeat2", "SimpleBeat3", "SimpleBeat4", "GrooveBeat1",
      "GrooveBeat2", "GrooveBeat3", "GrooveBeat4", "GrooveBeat5", "GrooveBeat6", "GrooveBeat7", "Rock1", "Rock2",
      "Rock3", "Rock4", "Funk1", "Funk2", "Funk3", "Funk4", "Shuffle1", "Shuffle2", "Shuffle3", "Shuffle4",
      "Shuffle5", "Swing1", "Swing2", "Swing3", "Swing4", "Swing5", "SideStick1", "SideStick2", "SideStick3",
      "SideStick4", "SideStick5", "PercusBeat1", "PercusBeat2", "PercusBeat3", "PercusBeat4", "LatinBeat1",
      "LatinBeat2", "LatinBeat3", "LatinBeat4", "Conga1", "Conga2", "Conga3", "Bossa1", "Bossa2", "Samba1", "Samba2",
      "DanceBeat1", "DanceBeat2", "DanceBeat3", "DanceBeat4", "Metronome1", "Metronome2", "Metronome3", "Metronome4",
      "Blank"};
  const std::vector<std::string> beat = {"2/4", "3/4", "4/4", "5/4", "6/4", "7/4", "5/8", "6/8", "7/8", "8/8", "9/8",
      "10/8", "11/8", "12/8", "13/8", "14/8", "15/8"};
  const std::vector<std::string> tx_channel = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13",
      "14", "15", "16", "RX CTL"};
  const std::vector<std::string> list_a = {"TRK REC/PLY", "TRK R/P/S", "TRK R/P/S(C", "TRK MOM R/P", "TRK PLY/STP",
      "TRK P/S(CLR", "TRK STOP", "TRK STOP(TAP", "TRK STOP(CLR", "TRK STOP(T/C", "TRK CLEAR", "TRK UND/RED",
      "TRK REVERSE", "TAP TEMPO", "RHYHTM P/S", "RHYTHM PLAY", "RHYTHM STOP", "MEMORY INC", "MEMORY DEC"};
  const std::vector<std::string> list_b = {"OFF", "TRK PLY/STP", "TRK CLEAR", "TRK UND/RED", "TRK REVERSE",
      "TRK LEVEL1", "TRK LEVEL2", "TAP TEMPO", "TEMPO UP", "TEMPO DOWN", "RHYHTM P/S", "RHYTHM PLAY", "RHYTHM STOP",
      "RHYTHM LEV1", "RHYTHM LEV2", "MEMORY INC", "MEMORY DEC", "MEMORY LEV1", "MEMORY LEV2"};
  // 46 rows: 6 for TRACK1, 4 for MASTER, 14 for RHYTHM, 2 for SETUP, 8 for MIDI and 12 for CTL. A
  // new enum field needs a row at its own place in this order, not at the end.
  return {
      {"TRACK1", "Rev", {"OFF", "ON"}},
      {"TRACK1", "One", {"OFF", "ON"}},
      {"TRACK1", "StrtMod", {"IMMEDIATE", "FADE IN"}},
      {"TRACK1", "StpMod", {"IMMEDIATE", "FADE OUT", "LOOP END"}},
      {"TRACK1", "MeasMod", {"AUTO", "FREE", "FIXED"}},
      {"TRACK1", "WavStat", {"NO AUDIO", "AUDIO"}},
      {"MASTER", "DubMode", {"OVERDUB", "REPLACE"}},
      {"MASTER", "RecAction", {"REC->DUB", "REC->PLAY"}},
      {"MASTER", "AutoRec", {"OFF", "ON"}},
      {"MASTER", "FadeTime", fade_time},
      {"RHYTHM", "Pattern", pattern},
      {"RHYTHM", "Variation", {"A", "B"}},
      {"RHYTHM", "VariationChange", {"MEASURE", "LOOP END"}},
      {"RHYTHM", "Kit", {"Studio", "Rock", "Jazz", "Brush", "Cajon", "R&B", "808+909"}},
      {"RHYTHM", "Beat", beat},
      {"RHYTHM", "Fill", {"OFF", "ON"}},
      {"RHYTHM", "Part1", {"OFF", "ON"}},
      {"RHYTHM", "Part2", {"OFF", "ON"}},
      {"RHYTHM", "Part3", {"OFF", "ON"}},
      {"RHYTHM", "Part4", {"OFF", "ON"}},
      {"RHYTHM", "RecCount", {"OFF", "1MEAS"}},
      {"RHYTHM", "PlayCount", {"OFF", "1MEAS"}},
      {"RHYTHM", "Start", {"LOOP START", "REC END", "BEFORE LOOP"}},
      {"RHYTHM", "Stop", {"OFF", "LOOP STOP", "REC END"}},
      {"SETUP", "DisplayMode", {"STATUS", "POSITION", "STATUS+POS", "NUMBER+POS", "NAME+POS", "BEAT+POS", "BEAT"}},
      {"SETUP", "UndoRedo", {"HOLD", "RELEASE"}},
      {"MIDI", "Omni", {"OFF", "ON"}},
      {"MIDI", "TxCh", tx_channel},
      {"MIDI", "Sync", {"AUTO", "INTERNAL", "USB", "MIDI"}},
      {"MIDI", "ClkOut", {"OFF", "ON"}},
      {"MIDI", "SyncStart", {"OFF", "ALL", "RHYTHM"}},
      {"MIDI", "PcOut", {"OFF", "ON"}},
      {"MIDI", "MidiThru", {"OFF", "MIDI OUT", "USB OUT", "USB/MIDI"}},
      {"MIDI", "UsbThru", {"OFF", "MIDI OUT", "USB OUT", "USB/MIDI"}},
      {"CTL", "Pedal1", list_a},
      {"CTL", "Ctl1", list_a},
      {"CTL", "Ctl2", list_a},
      {"CTL", "Exp", {"TRK LEVEL1", "TRK LEVEL2", "TEMPO UP", "TEMPO DOWN", "RHYTHM LEV1", "RHYTHM LEV2",
        "MEMORY LEV1", "MEMORY LEV2"}},
      {"CTL", "Cc80", list_b},
      {"CTL", "Cc81", list_b},
      {"CTL", "Cc82", list_b},
      {"CTL", "Cc83", list_b},
      {"CTL", "Cc84", list_b},
      {"CTL", "Cc85", list_b},
      {"CTL", "Cc86", list_b},
      {"CTL", "Cc87", list_b},
  };
}

TEST(EmbeddedProfile, EveryEnumValueListInFull) {
  std::vector<ExpectedValues> expected = expected_value_lists();
  std::vector<std::pair<std::string, const FieldDef*>> enums;
  for (const auto& s : rc5().sections) {
    for (const auto& f : s.fields) {
      // The other kinds carry no value list, so they are left out to make positions match the
      // expected rows.
      if (f.kind == FieldKind::Enum) enums.emplace_back(s.name, &f);
    }
  }
  // A fixed count on the expected side, so removing a row here together with its field in the
  // profile does not pass silently.
  ASSERT_EQ(expected.size(), 46u);
  ASSERT_EQ(enums.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ExpectedValues& e = expected[i];
    SCOPED_TRACE(std::string(e.section) + "." + e.field);
    EXPECT_EQ(enums[i].first, e.section);
    EXPECT_EQ(enums[i].second->name, e.field);
    // Compares the whole list, so a changed spelling, a swapped pair or an extra text at the end
    // fails.
    EXPECT_EQ(enums[i].second->values, e.values);
  }
}


TEST(EmbeddedProfile, Lookups) {
  const DeviceProfile& p = rc5();
  const FieldDef* rhythm_level = p.field("RHYTHM", "Level");
  ASSERT_NE(rhythm_level, nullptr);
  EXPECT_EQ(rhythm_level->kind, FieldKind::Int);
  EXPECT_EQ(rhythm_level->max, 200);
  // The same field name can mean different things by section: Level is a number in RHYTHM and an
  // untranslated raw value in MASTER, and Sync is an enum in MIDI but raw in MASTER.
  EXPECT_EQ(p.field("MASTER", "Level")->kind, FieldKind::Raw);
  EXPECT_EQ(p.field("MIDI", "Sync")->kind, FieldKind::Enum);
  EXPECT_EQ(p.field("MIDI", "Sync")->values.size(), 4u);
  // Section names are matched with their case, and a field is not looked for outside the named
  // section: Tempo belongs to MASTER, so asking TRACK1 for it gives nullptr.
  EXPECT_EQ(p.field("rhythm", "Level"), nullptr);
  EXPECT_EQ(p.field("TRACK1", "Tempo"), nullptr);

  // NameChar is held by twelve fields, and the lookup by role returns the first of them, C01. The
  // other roles listed here have one holder each.
  const std::vector<std::tuple<FieldRole, std::string, std::string>> roles = {
      {FieldRole::NameChar, "NAME", "C01"},          {FieldRole::PlaybackTempo, "MASTER", "Tempo"},
      {FieldRole::MeasureCount, "TRACK1", "MeasLen"}, {FieldRole::AudioDeclared, "TRACK1", "WavStat"},
      {FieldRole::AudioFrames, "TRACK1", "WavLen"},   {FieldRole::TimeSignature, "RHYTHM", "Beat"},
      {FieldRole::RhythmPattern, "RHYTHM", "Pattern"}};
  for (const auto& [role, section, field] : roles) {
    auto found = p.section_with_role(role);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->section->name, section);
    EXPECT_EQ(found->field->name, field);
  }
  EXPECT_EQ(p.sections[0].fields_with_role(FieldRole::NameChar).size(), 12u);
  // The track section does not hold the tempo: readers fall back to the other memory sections.
  EXPECT_EQ(p.track_sections().size(), 1u);
  EXPECT_EQ(p.track_sections()[0]->name, "TRACK1");
  EXPECT_EQ(p.track_sections()[0]->field_with_role(FieldRole::PlaybackTempo), nullptr);
  // The system sections come back in the order in which the profile declares them.
  auto system = p.sections_of(SectionScope::System);
  ASSERT_EQ(system.size(), 3u);
  EXPECT_EQ(system[0]->name, "SETUP");
  EXPECT_EQ(system[1]->name, "MIDI");
  EXPECT_EQ(system[2]->name, "CTL");

  // No role is held twice within a scope, apart from the name characters.
  std::set<std::pair<SectionScope, FieldRole>> seen;
  for (const auto& s : p.sections) {
    for (const auto& f : s.fields) {
      // Fields without a role cannot clash, and the name characters share theirs on purpose.
      if (!f.role || *f.role == FieldRole::NameChar) continue;
      // insert reports false when the pair is already in the set, which means a second field with
      // that role in the same scope. The lookup by role returns a single field, so a second holder
      // would make its answer depend on the order.
      EXPECT_TRUE(seen.insert({s.scope, *f.role}).second) << s.name << "." << f.name;
    }
  }
}

TEST(EmbeddedProfile, DisplayExamples) {
  const DeviceProfile& p = rc5();
  struct Case {
    const char* section;
    const char* field;
    const char* raw;
    // Empty when the raw value has no display form.
    std::optional<std::string> shown;
  };
  // Display does not enforce the range: ToneLow 25 is above its maximum of 20 and is still shown
  // as 25 - 10 = 15. An enum value needs a text, so Cc80 stops at 18, the last of its 19 entries.
  // Character 200 is not ASCII, and Raw fields show nothing even for plain numbers. Tempos divide
  // by ten and keep one decimal, so 983 becomes 98.3.
  const std::vector<Case> cases = {
      {"MASTER", "Tempo", "1400", "140.0"},     {"RHYTHM", "ToneLow", "0", "-10"},
      {"RHYTHM", "ToneLow", "10", "0"},         {"RHYTHM", "ToneLow", "20", "10"},
      {"RHYTHM", "ToneLow", "25", "15"},        {"SETUP", "MemoryNumber", "95", "96"},
      {"RHYTHM", "Beat", "2", "4/4"},           {"MASTER", "FadeTime", "4", "1MEAS"},
      {"MASTER", "FadeTime", "5", "2MEAS"},     {"MASTER", "FadeTime", "67", "64MEAS"},
      {"CTL", "Cc80", "18", "MEMORY LEV2"},     {"CTL", "Cc80", "19", std::nullopt},
      {"NAME", "C01", "65", "A"},               {"NAME", "C01", "200", std::nullopt},
      {"MASTER", "Level", "100", std::nullopt}, {"TRACK1", "WavLen", "352800", std::nullopt},
      {"MIDI", "TxCh", "16", "RX CTL"},         {"TRACK1", "RecTmp", "983", "98.3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(p.field(c.section, c.field)->display_value(c.raw), c.shown) << c.section << "." << c.field << " " << c.raw;
  }
}

TEST(EmbeddedProfile, ParseExamples) {
  const DeviceProfile& p = rc5();
  struct Case {
    const char* section;
    const char* field;
    const char* shown;
    // Empty when the text must be refused.
    std::optional<std::string> raw;
  };
  // Parsing is stricter than display. The limits apply to the raw value after the offset is taken
  // off: for Extent1Max "100" gives 99, above 98, and "0" gives -1, so both are refused. A tempo
  // needs its decimal, so "140" and a leading space are refused, while a whole number may carry a
  // plus sign: "+5" gives 4. Enum texts must match exactly, which is why the corrected spelling
  // RHYTHM P/S finds nothing.
  const std::vector<Case> cases = {
      {"MASTER", "Tempo", "140.0", "1400"},         {"MASTER", "Tempo", "40.0", "400"},
      {"MASTER", "Tempo", "300.0", "3000"},         {"MASTER", "Tempo", "300.1", std::nullopt},
      {"MASTER", "Tempo", "39.9", std::nullopt},    {"MASTER", "Tempo", "140", std::nullopt},
      {"MASTER", "Tempo", " 140.0", std::nullopt},  {"RHYTHM", "ToneLow", "0", "10"},
      {"SETUP", "MemoryNumber", "100", std::nullopt}, {"SETUP", "Extent1Max", "99", "98"},
      {"SETUP", "Extent1Max", "1", "0"},            {"SETUP", "Extent1Max", "0", std::nullopt},
      {"SETUP", "Extent1Max", "100", std::nullopt}, {"SETUP", "Extent1Max", "+5", "4"},
      {"SETUP", "Extent1Max", "5.0", std::nullopt}, {"CTL", "Pedal1", "RHYHTM P/S", "14"},
      {"CTL", "Pedal1", "RHYTHM P/S", std::nullopt}, {"CTL", "Pedal1", "TRK R/P/S(C", "2"},
      {"NAME", "C05", "A", "65"},                   {"NAME", "C05", "\xC3\xA9", std::nullopt},
      {"MIDI", "Sync", "USB", "2"},                 {"MASTER", "Sync", "USB", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(p.field(c.section, c.field)->parse_display(c.shown), c.raw) << c.section << "." << c.field << " " << c.shown;
  }
}

// Every canonical raw value in range comes back unchanged through its display form.
TEST(EmbeddedProfile, CanonicalRawValuesRoundTrip) {
  // Counts the values that made the round trip, so that a profile with no fields cannot pass by
  // checking nothing.
  std::size_t checked = 0;
  for (const auto& s : rc5().sections) {
    for (const auto& f : s.fields) {
      std::vector<std::int64_t> raws;
      switch (f.kind) {
        case FieldKind::Enum:
          // The valid raw values of an enum are the positions in its list.
          for (std::size_t i = 0; i < f.values.size(); ++i) raws.push_back(static_cast<std::int64_t>(i));
          break;
        case FieldKind::Int:
          // Both limits are dereferenced in the loop below, so an Int field without one of them
          // ends the test here with its name.
          ASSERT_TRUE(f.min && f.max) << s.name << "." << f.name;
          for (std::int64_t v = *f.min; v <= *f.max; ++v) raws.push_back(v);
          break;
        case FieldKind::Char:
          // The full ASCII range, control characters included, must have a display form that
          // parses back.
          for (std::int64_t v = 0; v <= 127; ++v) raws.push_back(v);
          break;
        case FieldKind::Raw:
          // Raw fields have no display form, so there is nothing to convert back.
          break;
      }
      for (std::int64_t raw : raws) {
        std::string text = std::to_string(raw);
        auto shown = f.display_value(text);
        // Fatal, since the next line dereferences the display text.
        ASSERT_TRUE(shown.has_value()) << s.name << "." << f.name << " " << text;
        // Compares text and not numbers: the parsed result must be the canonical decimal form,
        // without padding or sign.
        EXPECT_EQ(f.parse_display(*shown), text) << s.name << "." << f.name << " " << *shown;
        ++checked;
      }
    }
  }
  // The two tempo fields alone give 2601 values each, from 400 to 3000, or 5202 together.
  EXPECT_GT(checked, 5000u);
}

}  // namespace
