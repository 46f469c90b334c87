/*
 * Checks what a workspace reports about a scene, how raw memory fields become table rows and
 * names, and how views and open errors are written out for the interface. The Workspace tests
 * build their own workspace and, where they need a scene, write a pedal folder to disk first;
 * edits and imports come only after that scene is open. The Fila and Nombre tests need no folder:
 * they pass raw field text and the fixtures' profile straight to the reading functions. The last
 * two tests build values by hand and compare exact JSON, codes and messages.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures.hpp"
#include "pedal_de_prueba.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vandrelico::frontera;
using vandrelico::modelo::Memory;
using vandrelico::modelo::RawSection;
using nlohmann::ordered_json;

// A memory built from the factory sections with a few values changed.
Memory memoria(std::initializer_list<std::tuple<const char*, const char*, const char*>> cambios) {
  // The changes go into b before the copy below, because m gets its sections from b as it stands
  // then. Values are raw text as a pedal file holds them, so a tempo of 120.0 is given as "1200".
  auto b = fx::memoria(1);
  for (auto [s, f, v] : cambios) fx::poner(b, s, f, v);
  Memory m;
  m.number = 1;
  for (const auto& s : b.sections) m.sections.push_back(RawSection{s.name, s.fields});
  return m;
}

TEST(Workspace, AFreshWorkspaceShowsNothingButTheSystemProfile) {
  auto w = fx::nuevo();
  EXPECT_TRUE(w.list_memories().empty());
  EXPECT_TRUE(w.get_system().empty());
  EXPECT_TRUE(w.list_songs().empty());
  EXPECT_FALSE(w.get_memory(1));
  // The three flags are, in order, can undo, can redo and dirty.
  EXPECT_EQ(w.edit_state(), (EditState{false, false, false}));
  std::vector<std::string> nombres;
  for (const auto& s : w.system_profile()) nombres.push_back(s.name);
  EXPECT_EQ(nombres, (std::vector<std::string>{"SETUP", "MIDI", "CTL"}));
  EXPECT_EQ(w.temp_counter(), 0u);
  EXPECT_FALSE(w.saved_as_package());
  EXPECT_EQ(w.name_fields()->section, "NAME");
  EXPECT_EQ(w.name_fields()->fields.size(), 12u);
  EXPECT_EQ(w.name_fields()->fields.back(), "C12");
}

TEST(Workspace, ClosingTheSceneGivesAFreshWorkspaceWithTheSameProfile) {
  fx::Carpeta c;
  fx::Pedal().escribir_en(c.ruta);
  auto w = fx::nuevo();
  ASSERT_TRUE(w.open_scene(c.ruta).ok());
  // An edit before closing gives close_scene more to discard than a scene that was only opened.
  ASSERT_TRUE(w.edit_memory_field(3, "NAME", "", "x").ok());
  w.close_scene();
  EXPECT_FALSE(w.scene());
  EXPECT_FALSE(w.memory_pair());
  EXPECT_FALSE(w.snapshot());
  EXPECT_FALSE(w.origin());
  EXPECT_EQ(w.report(), vandrelico::validacion::ValidationReport{});
  EXPECT_EQ(w.edit_state(), (EditState{false, false, false}));
  EXPECT_EQ(w.profile(), fx::perfil());
}

// The count belongs to the workspace, not to the scene: it goes 1, 2, stays at 2 across two
// openings, then gives 3. Only close_scene takes it back to 0, so the next import ends in 1 again.
TEST(Workspace, OpeningAnotherSceneKeepsTheTemporaryCountAndThePackageFlagUntilClosed) {
  prueba::TemporalPropio tmp;
  fx::Carpeta pedal;
  fx::Carpeta destino;
  fx::Pedal().escribir_en(pedal.ruta);
  fx::escribir(destino.ruta / "loop.wav", fx::wav(441));
  auto w = fx::nuevo();
  ASSERT_TRUE(w.open_scene(pedal.ruta).ok());
  // The workspace's count ends each temporary name: "007-<process sequence>-<count>.WAV".
  auto cuenta_del_nombre = [&] {
    auto r = w.import_audio_to_memory(7, destino.ruta / "loop.wav");
    // A failed import returns its message as the text to compare, so the expectation fails showing
    // the reason, and the lookup of memory 7's pending audio is not reached.
    if (!r) return r.error().mensaje();
    const std::string n = w.scene()->audio.at(7).pending->filename().string();
    // Only the part from the last hyphen is compared, because the process sequence before it
    // depends on what ran earlier in the same process.
    return n.substr(n.rfind('-'));
  };
  EXPECT_EQ(cuenta_del_nombre(), "-1.WAV");
  EXPECT_EQ(cuenta_del_nombre(), "-2.WAV");
  // The progress callback may be null. On success the result holds the path of the saved package,
  // which the loop below opens.
  auto paquete = w.save_scene_con_progreso(destino.ruta, nullptr);
  ASSERT_TRUE(paquete.ok()) << paquete.error().mensaje();
  ASSERT_TRUE(w.saved_as_package());

  // Both kinds of source are opened, the package first and then the pedal folder. The flag must
  // still be true after the folder, so it does not describe the scene now open.
  for (const fs::path& otra : {*paquete, pedal.ruta}) {
    ASSERT_TRUE(w.open_scene(otra).ok());
    EXPECT_EQ(w.temp_counter(), 2u);
    EXPECT_TRUE(w.saved_as_package());
  }
  EXPECT_EQ(cuenta_del_nombre(), "-3.WAV");

  w.close_scene();
  EXPECT_EQ(w.temp_counter(), 0u);
  EXPECT_FALSE(w.saved_as_package());
  ASSERT_TRUE(w.open_scene(pedal.ruta).ok());
  EXPECT_EQ(cuenta_del_nombre(), "-1.WAV");
}

TEST(Workspace, TheSnapshotSharesTheScenesMemories) {
  fx::Carpeta c;
  fx::Pedal().escribir_en(c.ruta);
  auto w = fx::nuevo();
  ASSERT_TRUE(w.open_scene(c.ruta).ok());
  EXPECT_EQ(w.snapshot()->memories, w.scene()->memories);
  // Shared, so an edit goes to a private copy and the snapshot keeps the memory it had.
  const auto* primera = w.scene()->memories[0].get();
  ASSERT_TRUE(w.edit_memory_field(1, "MASTER", "Tempo", "100.0").ok());
  // Addresses are compared, not contents: an equal copy would pass a comparison by value without
  // showing which side kept the original.
  EXPECT_EQ(w.snapshot()->memories[0].get(), primera);
  EXPECT_NE(w.scene()->memories[0].get(), primera);
}

TEST(Fila, AudioTempoMeasuresAndPatternAreReadFromTheMemory) {
  auto sin_audio = memoria({{"TRACK1", "WavStat", "0"}, {"TRACK1", "WavLen", "44100"},
                            {"TRACK1", "MeasLen", "3"}, {"MASTER", "Tempo", "1200"},
                            {"RHYTHM", "Pattern", "11"}});
  // WavStat "0" decides: the row has no audio and no duration although WavLen says 44100 frames.
  // Tempo, measures and pattern are still read, the pattern's raw 11 becoming its name through the
  // profile.
  auto f = fila_de(sin_audio, fx::perfil(), std::nullopt);
  EXPECT_FALSE(f.has_audio);
  EXPECT_FALSE(f.duration_seconds);
  EXPECT_EQ(f.tempo_tenths, 1200u);
  EXPECT_EQ(f.measure_length, 3u);
  EXPECT_EQ(f.pattern, "Rock1");
  EXPECT_FALSE(f.needs_review);

  auto sin_ritmo = sin_audio;
  // This relies on RHYTHM being the last section of the fixture's memory. Without that section the
  // pattern is absent and the row is still built.
  sin_ritmo.sections.pop_back();
  EXPECT_FALSE(fila_de(sin_ritmo, fx::perfil(), std::nullopt).pattern);
}

// One leading plus is allowed, and the whole text must be a number that fits 32 bits. 4294967295
// is the largest; one more gives no value instead of wrapping to 0. A "0" is a value, distinct
// from absent.
TEST(Fila, MeasureLengthsReadStrictly) {
  const std::pair<const char*, std::optional<std::uint32_t>> casos[] = {
      {"+12", 12u}, {"12", 12u}, {"0", 0u}, {"4294967295", 4294967295u}, {"12a", std::nullopt},
      {"-1", std::nullopt}, {"", std::nullopt}, {"4294967296", std::nullopt}, {"++1", std::nullopt}};
  for (auto [raw, esperado] : casos) {
    EXPECT_EQ(fila_de(memoria({{"TRACK1", "MeasLen", raw}}), fx::perfil(), std::nullopt).measure_length,
              esperado)
        << raw;
  }
}

TEST(Fila, ReviewIsNeededWhenTheDeclaredLengthIsOffByMoreThanAThousandth) {
  // One 4/4 measure at 240 BPM: one second expected.
  const std::pair<const char*, bool> casos[] = {
      {"44100", false}, {"44056", false}, {"44144", false},  // within 0.001 either way
      {"44012", true},  {"44189", true},  {"88200", true}};
  for (auto [frames, revisar] : casos) {
    // Tempo 2400 is in tenths, so four beats last 4 * 60 / 240 = 1 second, or 44100 frames. A
    // thousandth of that is 44.1 frames: 44056 and 44144 are 44 off and pass, while 44012 and
    // 44189 are 88 and 89 off and need review.
    auto m = memoria({{"TRACK1", "WavStat", "1"}, {"TRACK1", "WavLen", frames},
                      {"TRACK1", "MeasLen", "1"}, {"MASTER", "Tempo", "2400"},
                      {"RHYTHM", "Beat", "2"}});
    auto f = fila_de(m, fx::perfil(), std::nullopt);
    EXPECT_TRUE(f.has_audio);
    EXPECT_EQ(f.needs_review, revisar) << frames;
    EXPECT_DOUBLE_EQ(*f.duration_seconds, std::stod(frames) / 44100.0);
  }
  // An expected length of zero (no measures) never needs review.
  auto cero = memoria({{"TRACK1", "WavStat", "1"}, {"TRACK1", "WavLen", "5"},
                       {"TRACK1", "MeasLen", "0"}});
  // Five frames against an expected zero have no finite relative difference, hence a case of its
  // own.
  EXPECT_FALSE(fila_de(cero, fx::perfil(), std::nullopt).needs_review);
}

TEST(Nombre, CharacterCodesBecomeTheNameSkippingWhatIsNotACharacter) {
  const auto& seccion = *fx::perfil().section_with_role(device_profiles::FieldRole::NameChar)->section;
  auto m = memoria({});
  auto poner = [&](const char* campo, const char* v) { vandrelico::modelo::set_field_in(m.sections, "NAME", campo, v); };
  // All twelve characters are first set to spaces, so nothing of the fixture's own name remains in
  // the result. The field names need the two-digit form, C01 to C12.
  for (int i = 1; i <= 12; ++i) {
    char c[16];
    std::snprintf(c, sizeof c, "C%02d", i);
    poner(c, "32");
  }
  // The three skipped codes leave no gap or placeholder: C01, C04 and C05 join as "HI" and an
  // accented e, followed by the six untouched spaces, which are not trimmed. As with measure
  // lengths, a leading plus is accepted.
  poner("C01", "72");
  poner("C02", "55296");  // a surrogate: skipped
  poner("C03", "x");      // not a number: skipped
  poner("C04", "73");
  poner("C05", "+233");   // é
  poner("C06", "1114112");  // above U+10FFFF: skipped
  // C07 to C12 stay spaces.
  EXPECT_EQ(nombre_desde_perfil(seccion, m.sections), "HI\u00e9" + std::string(6, ' '));
  // NAME is the first section, so this removes it. A memory without that section gives an empty
  // name, not an error.
  m.sections.erase(m.sections.begin());
  EXPECT_EQ(nombre_desde_perfil(seccion, m.sections), "");
}

TEST(Workspace, GetMemoryListsEveryFieldAndFindsTheFirstOfTwoWithOneNumber) {
  fx::Carpeta c;
  fx::Pedal p(fx::sin_loops());
  // Ids in the file count from 0 while the interface counts from 1, so "0" here collides with
  // memory 1 and leaves no memory numbered 2.
  p[2].id = "0";  // memory 2's block says it is memory 1 too
  fx::nombrar(p[2], "Segunda");
  p.escribir_en(c.ruta);
  auto w = fx::nuevo();
  ASSERT_TRUE(w.open_scene(c.ruta).ok());
  auto d = w.get_memory(1);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->index, 1);
  // Code 77 is "M". The second memory's name starts with S, so this also shows that the first of
  // the two was returned.
  EXPECT_EQ(d->fields[0], (FieldValue{"NAME", "C01", "77", "M"}));
  std::size_t total = 0;
  for (const auto& s : w.scene()->memories[0]->sections) total += s.fields.size();
  EXPECT_EQ(d->fields.size(), total);
  EXPECT_EQ(w.valor_de_campo("MASTER", "Tempo", "1205").display, "120.5");
  // An unknown field is not a failure; it just has no display text.
  EXPECT_FALSE(w.valor_de_campo("MASTER", "Nope", "1").display);
  EXPECT_FALSE(w.valor_de_campo("TRACK1", "Measure", "1").display);  // "raw" fields show nothing
  EXPECT_FALSE(w.get_memory(2));
  EXPECT_EQ(w.get_system().front().section, "SETUP");
}

// The texts are compared whole, so renaming or reordering a key fails here. ordered_json keeps
// keys in the order they are written, where plain json would sort them.
TEST(Json, ViewsWriteTheirKeysInOrderWithNullForAbsentValues) {
  MemoryRow fila;
  fila.index = 4;
  fila.name = "Intro";
  fila.tempo_tenths = 1200;
  fila.audio_issue = vandrelico::validacion::AudioIssue{vandrelico::validacion::IssueMissing{}};
  EXPECT_EQ(ordered_json(fila).dump(),
            R"({"index":4,"name":"Intro","has_audio":false,"tempo_tenths":1200,"measure_length":null,"pattern":null,"duration_seconds":null,"needs_review":false,"audio_issue":{"kind":"missing"}})");
  EXPECT_EQ(ordered_json(MemoryDetail{2, {FieldValue{"A", "B", "1", std::nullopt}}}).dump(),
            R"({"index":2,"fields":[{"section":"A","name":"B","raw":"1","display":null}]})");
  EXPECT_EQ(ordered_json(EditState{true, false, true}).dump(),
            R"({"can_undo":true,"can_redo":false,"dirty":true})");
  EXPECT_EQ(ordered_json(UndoOutcome{{3, 9}, true, false}).dump(),
            R"({"memories":[3,9],"system_changed":true,"songs_changed":false})");
  // The keys do not follow the struct: rows is its first member, yet changed is written first.
  EXPECT_EQ(ordered_json(BatchSummary{{}, 0}).dump(), R"({"changed":0,"rows":[]})");
  // The status key tells the two outcomes apart: "created" carries one song, "conflict" a list of
  // the affected ones.
  EXPECT_EQ(ordered_json(CreateSongOutcome{SongCreated{{1, "S", 2, 3}}}).dump(),
            R"({"status":"created","song":{"id":1,"name":"S","first":2,"last":3}})");
  EXPECT_EQ(ordered_json(CreateSongOutcome{SongConflict{{{1, "S", 2, 3}}}}).dump(),
            R"({"status":"conflict","affected":[{"id":1,"name":"S","first":2,"last":3}]})");
  EXPECT_EQ(ordered_json(SceneSummary{"E", 99, {}}).dump(),
            R"({"name":"E","memory_count":99,"validation":{"issues":{},"orphans":[]}})");
  EXPECT_EQ(ordered_json(vandrelico::errores::CodedFailure::nuevo("open.io", "x")).dump(),
            R"({"code":"open.io","detail":"x"})");
}

TEST(OpenError, EveryVariantHasItsCodeAndText) {
  using vandrelico::errores::OpenError;
  using rc0_format::Rc0Error;
  // An Rc0 error passes on the code of the format error inside it, so its rows start with "rc0."
  // and the others with "open.".
  const std::pair<OpenError, const char*> codigos[] = {
      {OpenError::NotAPedalFolder{}, "open.notAPedalFolder"},
      {OpenError::Io{"/x", std::make_error_code(std::errc::permission_denied)}, "open.io"},
      {OpenError::Rc0{"M", Rc0Error::truncated()}, "rc0.truncated"},
      {OpenError::Rc0{"M", Rc0Error::non_ascii(3)}, "rc0.notAscii"},
      {OpenError::Rc0{"M", Rc0Error::unexpected(2, rc0_format::esperado::kCampo, "x")},
       "rc0.unexpectedLine"},
      {OpenError::Rc0{"M", Rc0Error::trailing_bytes(1)}, "rc0.trailingBytes"},
      {OpenError::ProfileMismatch{"MEMORY", "rc-5", "d"}, "open.profileMismatch"},
      {OpenError::Manifest{"e"}, "open.manifest"},
      {OpenError::NewerSchema{3, 2}, "open.newerSchema"},
      {OpenError::OtherDevice{"a", "b"}, "open.otherDevice"},
      {OpenError::ManifestAudio{1, "p"}, "open.manifestAudio"},
  };
  for (const auto& [e, code] : codigos) {
    EXPECT_EQ(e.para_la_interfaz().code, code);
    EXPECT_EQ(e.para_la_interfaz().detail, e.mensaje());
  }
  OpenError io = OpenError::Io{"/x/MEMORY1.RC0", std::make_error_code(std::errc::permission_denied)};
  // The system's part of the message is asked for, not spelled out, because its wording differs
  // between platforms.
  EXPECT_EQ(io.mensaje(), "no se pudo leer /x/MEMORY1.RC0: " +
                              std::make_error_code(std::errc::permission_denied).message());
  EXPECT_EQ(OpenError(OpenError::Manifest{"falta"}).mensaje(),
            "el manifiesto de la escena no se pudo leer: falta");
}

}  // namespace
