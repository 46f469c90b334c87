/*
 * Checks the edits a Workspace makes to memories and system fields: single fields, names, grid
 * fits, batches, replication and numbered renames, together with their undo and redo. Most cases
 * use the fixture, which opens a pedal folder first, and then compare the returned rows, the
 * stored raw text, the dirty flag and the length of the undo stack. Values go in as the text a
 * user sees and are read back as stored codes. The history carries over from one call to the next
 * within a test, so step counts and redo checks rely on the order of the calls.
 */
#include <gtest/gtest.h>

#include <set>

#include "fixtures.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vandrelico::frontera;
using vandrelico::errores::EditError;

// A workspace with the 99-memory pedal folder open.
struct Abierto : ::testing::Test {
  fx::Carpeta carpeta;
  Workspace w = fx::nuevo();

  // Runs before each test of the fixture. If the scene does not open, the fatal failure here keeps
  // the test body from running against a workspace without a scene.
  void SetUp() override {
    fx::Pedal().escribir_en(carpeta.ruta);
    auto r = w.open_scene(carpeta.ruta);
    ASSERT_TRUE(r.ok()) << r.error().mensaje();
  }

  // Reads the twelve stored character codes of memory n, one field per character. The number is
  // padded to two digits, so i = 3 reads C03 and i = 12 reads C12.
  std::vector<std::string> codigos_de_nombre(std::uint16_t n) {
    std::vector<std::string> out;
    for (int i = 1; i <= 12; ++i) {
      char campo[16];
      std::snprintf(campo, sizeof campo, "C%02d", i);
      out.push_back(fx::raw(w, n, "NAME", campo));
    }
    return out;
  }

  // Steps that can be undone. A refused edit or an empty batch must leave this number as it was.
  std::size_t pasos() const { return w.history().undo_stack().size(); }
};

// Builds the expected codes of a whole name: those given, then "32", the ASCII space, up to
// twelve. An empty list therefore stands for a blank name.
std::vector<std::string> codigos(std::initializer_list<const char*> cs) {
  std::vector<std::string> v(cs.begin(), cs.end());
  v.resize(12, "32");
  return v;
}

std::string codigo(const EditError& e) { return std::string(e.codigo()); }

// ---------------------------------------------------------------- names

TEST_F(Abierto, ANameIsWrittenAsItsCodesPaddedWithSpacesAndKeptAsReceived) {
  auto fila = w.edit_memory_field(3, "NAME", "C01", "Intro");
  ASSERT_TRUE(fila.ok());
  EXPECT_EQ(fila->name, "Intro");
  EXPECT_EQ(codigos_de_nombre(3), codigos({"73", "110", "116", "114", "111"}));

  // Trailing spaces stay in the scene's name but give the same stored codes.
  fila = w.edit_memory_field(4, "NAME", "C01", "Intro  ");
  ASSERT_TRUE(fila.ok());
  EXPECT_EQ(fila->name, "Intro  ");
  EXPECT_EQ(codigos_de_nombre(4), codigos({"73", "110", "116", "114", "111"}));

  // The field argument is not looked at for the name section.
  ASSERT_TRUE(w.edit_memory_field(5, "NAME", "NoSuchField", "").ok());
  EXPECT_EQ(codigos_de_nombre(5), codigos({}));
  EXPECT_EQ(w.list_memories()[4].name, "");
  EXPECT_EQ(pasos(), 3u);
  // Nothing outside the name section changed.
  EXPECT_EQ(w.scene()->memories[2]->sections[1], w.snapshot()->memories[2]->sections[1]);
}

TEST_F(Abierto, NamesLongerThanTwelveOrNotAsciiAreRefusedWithoutAStep) {
  // Twelve characters is the longest name accepted. The loop below tries thirteen, and then a
  // single character outside ASCII; both give the same error.
  ASSERT_TRUE(w.edit_memory_field(1, "NAME", "", "ABCDEFGHIJKL").ok());
  EXPECT_EQ(pasos(), 1u);
  for (const char* malo : {"ABCDEFGHIJKLM", "é"}) {
    auto r = w.edit_memory_field(1, "NAME", "", malo);
    ASSERT_FALSE(r.ok()) << malo;
    EXPECT_EQ(r.error().para_la_interfaz(),
              vandrelico::errores::CodedFailure::nuevo(
                  "edit.nameTooLong", "el nombre no puede superar los 12 caracteres ASCII"));
  }
  EXPECT_EQ(pasos(), 1u);
  EXPECT_EQ(w.list_memories()[0].name, "ABCDEFGHIJKL");
}

// With no scene open, the code returned shows which check ran first: a bad argument gives its own
// error, and only a valid one gets as far as "edit.noScene".
TEST(EditarSinEscena, EveryEditChecksItsOwnArgumentsBeforeTheScene) {
  auto w = fx::nuevo();
  EXPECT_EQ(codigo(w.edit_memory_field(1, "NAME", "", "ABCDEFGHIJKLM").error()), "edit.nameTooLong");
  EXPECT_EQ(codigo(w.edit_memory_field(1, "NAME", "", "ok").error()), "edit.noScene");
  EXPECT_EQ(codigo(w.edit_memory_field(1, "MASTER", "Nope", "1").error()), "edit.unknownField");
  EXPECT_EQ(codigo(w.edit_memory_field(1, "MASTER", "Tempo", "x").error()), "edit.invalidValue");
  EXPECT_EQ(codigo(w.edit_memory_field(1, "MASTER", "Tempo", "120.0").error()), "edit.noScene");
  // Tempo belongs to the memories, so the system edit does not know it, even with a value that the
  // memory edit accepts.
  EXPECT_EQ(codigo(w.edit_system_field("MASTER", "Tempo", "120.0").error()), "edit.unknownField");
  EXPECT_EQ(codigo(w.edit_system_field("SETUP", "Contrast", "0").error()), "edit.invalidValue");
  EXPECT_EQ(codigo(w.edit_system_field("SETUP", "Contrast", "5").error()), "edit.noScene");
  // With nothing selected the name is not tested, so the absent scene is what gets reported. The
  // next line shows that an ordinary field's value is tested even for an empty selection.
  EXPECT_EQ(codigo(w.apply_batch_field({}, "NAME", "", "x").error()), "edit.noScene");
  EXPECT_EQ(codigo(w.apply_batch_field({}, "MASTER", "Tempo", "x").error()), "edit.invalidValue");
  EXPECT_EQ(codigo(w.replicate_memory(1, {}).error()), "edit.noScene");
  EXPECT_EQ(codigo(w.rename_pattern({}, "é").error()), "edit.nameTooLong");
  EXPECT_EQ(codigo(w.rename_pattern({}, "x").error()), "edit.noScene");
  EXPECT_EQ(codigo(w.apply_grid_fit(1, 65, 1200).error()), "edit.invalidValue");
  EXPECT_EQ(codigo(w.apply_grid_fit(1, 8, 1200).error()), "edit.noScene");
  // Without a scene, undo and redo return an empty outcome, not an error.
  EXPECT_EQ(w.undo(), UndoOutcome{});
  EXPECT_EQ(w.redo(), UndoOutcome{});
}

// ---------------------------------------------------------------- fields

TEST_F(Abierto, FieldEditsStoreTheRawValueAndReturnTheRow) {
  // Tempo is entered in beats with one decimal and stored in tenths: "120.5" becomes "1205".
  auto fila = w.edit_memory_field(7, "MASTER", "Tempo", "120.5");
  ASSERT_TRUE(fila.ok());
  EXPECT_EQ(fx::raw(w, 7, "MASTER", "Tempo"), "1205");
  EXPECT_EQ(fila->tempo_tenths, 1205u);
  EXPECT_TRUE(fila->needs_review);  // the loop no longer lasts what tempo and measures say
  EXPECT_EQ(*fila, w.list_memories()[6]);

  // The stored number can differ from the shown one: -10 is kept as 0.
  ASSERT_TRUE(w.edit_memory_field(7, "RHYTHM", "ToneLow", "-10").ok());
  EXPECT_EQ(fx::raw(w, 7, "RHYTHM", "ToneLow"), "0");

  auto r = w.edit_memory_field(7, "MASTER", "Tempo", "abc");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().mensaje(), "«abc» no es un valor válido para MASTER/Tempo");
  r = w.edit_memory_field(7, "TRACK1", "Measure", "0");  // "raw" fields take no value
  EXPECT_EQ(codigo(r.error()), "edit.invalidValue");
  r = w.edit_memory_field(7, "MASTER", "Nope", "1");
  EXPECT_EQ(r.error().mensaje(), "no existe el campo MASTER/Nope en el perfil");
  r = w.edit_memory_field(100, "MASTER", "Tempo", "120.0");
  EXPECT_EQ(r.error().mensaje(), "no existe la memoria 100");
  // Only the Tempo and ToneLow edits count; the four refused ones left no step.
  EXPECT_EQ(pasos(), 2u);
}

TEST_F(Abierto, WritingTheSameValueStillRecordsAStepAndMakesTheSceneDirty) {
  const std::string antes = fx::raw(w, 2, "MASTER", "Tempo");
  // Turns the stored text back into the shown form that an edit takes, so the edit below writes
  // exactly the value already there.
  auto shown = w.valor_de_campo("MASTER", "Tempo", antes).display;
  ASSERT_TRUE(shown);
  ASSERT_TRUE(w.edit_memory_field(2, "MASTER", "Tempo", *shown).ok());
  EXPECT_EQ(fx::raw(w, 2, "MASTER", "Tempo"), antes);
  // There is a step to undo, nothing to redo, and unsaved changes, although the stored value is
  // equal.
  EXPECT_EQ(w.edit_state(), (EditState{true, false, true}));

  auto deshecho = w.undo();
  // Undo brings back the earlier memory, so the scene counts as saved again. The outcome names
  // memory 2.
  EXPECT_EQ(deshecho, (UndoOutcome{{2}, false, false}));
  EXPECT_EQ(w.edit_state(), (EditState{false, true, false}));
}

TEST_F(Abierto, SystemFieldsAreComparedByValueForUnsavedChanges) {
  auto v = w.edit_system_field("SETUP", "Contrast", "7");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(*v, (FieldValue{"SETUP", "Contrast", "7", "7"}));
  EXPECT_TRUE(w.dirty());
  // Unlike a memory rewritten with its own value, a system field put back to its first value
  // leaves nothing unsaved. Both edits remain as steps.
  ASSERT_TRUE(w.edit_system_field("SETUP", "Contrast", "5").ok());  // the factory value
  EXPECT_FALSE(w.dirty());
  EXPECT_EQ(pasos(), 2u);
  // The second part of the outcome marks a system change, and the list of memories stays empty.
  EXPECT_EQ(w.undo(), (UndoOutcome{{}, true, false}));
}

TEST_F(Abierto, SystemFieldsMissingFromTheSceneAreRefused) {
  // A system section of the profile but a memory edit: one step, nothing changes.
  const auto antes = w.list_memories()[0];
  auto fila = w.edit_memory_field(1, "SETUP", "Contrast", "5");
  ASSERT_TRUE(fila.ok());
  EXPECT_EQ(*fila, antes);
  EXPECT_EQ(pasos(), 1u);

  EXPECT_EQ(w.edit_system_field("MASTER", "Tempo", "120.0").error().mensaje(),
            "no existe el campo MASTER/Tempo en el perfil");
  // A scene whose system section lacks the field.
  fx::Carpeta c;
  fx::Pedal p(fx::sin_loops());
  // The profile still declares Contrast, but this scene no longer holds it, and that too must give
  // "edit.unknownField".
  p.sis.sections[0].fields.erase(p.sis.sections[0].fields.begin() + 2);  // Contrast
  p.escribir_en(c.ruta);
  ASSERT_TRUE(w.open_scene(c.ruta).ok());
  EXPECT_EQ(codigo(w.edit_system_field("SETUP", "Contrast", "5").error()), "edit.unknownField");
  // Opening another scene starts a new history: the step recorded above is gone.
  EXPECT_EQ(pasos(), 0u);
}

TEST_F(Abierto, GridFitSetsMeasuresAndTempoInOneStep) {
  // The tempo comes in tenths here, so 1205 means 120.5. Measures and tempo must share one step,
  // so that a single undo takes back both.
  auto fila = w.apply_grid_fit(7, 8, 1205);
  ASSERT_TRUE(fila.ok());
  EXPECT_EQ(fila->measure_length, 8u);
  EXPECT_EQ(fila->tempo_tenths, 1205u);
  EXPECT_EQ(fx::raw(w, 7, "TRACK1", "MeasLen"), "8");
  EXPECT_EQ(fx::raw(w, 7, "MASTER", "Tempo"), "1205");
  EXPECT_EQ(pasos(), 1u);

  // The error names the field at fault and carries the value as a user would see it: 65 measures
  // stay "65", while 3001 tenths become "300.1" and 5 becomes "0.5".
  auto r = w.apply_grid_fit(7, 65, 1200);
  EXPECT_EQ(r.error().v, EditError::Variante(EditError::InvalidValue{"TRACK1", "MeasLen", "65"}));
  r = w.apply_grid_fit(7, 8, 3001);
  EXPECT_EQ(r.error().v, EditError::Variante(EditError::InvalidValue{"MASTER", "Tempo", "300.1"}));
  r = w.apply_grid_fit(7, 8, 5);
  EXPECT_EQ(r.error().mensaje(), "«0.5» no es un valor válido para MASTER/Tempo");
  EXPECT_EQ(codigo(w.apply_grid_fit(100, 8, 1200).error()), "edit.noSuchMemory");
  EXPECT_EQ(pasos(), 1u);
}

// ---------------------------------------------------------------- batches

TEST_F(Abierto, ABatchFieldSortsTheSelectionAndLeavesOutMemoriesThatHoldTheValue) {
  // The repeated 5 counts once and the rows come back in ascending order, 2 and then 5.
  auto r = w.apply_batch_field({5, 2, 5}, "MASTER", "Tempo", "100.0");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->changed, 2u);
  ASSERT_EQ(r->rows.size(), 2u);
  EXPECT_EQ(r->rows[0].index, 2);
  EXPECT_EQ(r->rows[1].index, 5);
  EXPECT_EQ(pasos(), 1u);

  ASSERT_FALSE(w.undo().memories.empty());
  ASSERT_EQ(w.redo(), (UndoOutcome{{2, 5}, false, false}));
  w.undo();
  ASSERT_TRUE(w.history().can_redo());
  ASSERT_TRUE(w.apply_batch_field({2}, "MASTER", "Tempo", "100.0").ok());  // clears redo
  // Memory 2 already holds 100.0 from the line above, so only memory 5 changes in this step.
  r = w.apply_batch_field({2, 5}, "MASTER", "Tempo", "100.0");
  // A single edit records a step even for an equal value. Undoing it gives something to redo while
  // both memories still hold 100.0, which is the state the last batch needs.
  ASSERT_TRUE(w.edit_memory_field(5, "MASTER", "Tempo", "100.0").ok());
  w.undo();
  ASSERT_TRUE(w.history().can_redo());
  // No memory is left to change, so no step is recorded. Recording one would have cleared the redo
  // stack.
  r = w.apply_batch_field({2, 5}, "MASTER", "Tempo", "100.0");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->changed, 0u);
  EXPECT_TRUE(w.history().can_redo());  // nothing recorded: redo kept
}

TEST_F(Abierto, BatchNamesTestTheNameOnlyWhenAMemoryIsSelected) {
  auto r = w.apply_batch_field({}, "NAME", "", "ABCDEFGHIJKLM");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->changed, 0u);
  EXPECT_EQ(codigo(w.apply_batch_field({1}, "NAME", "", "ABCDEFGHIJKLM").error()),
            "edit.nameTooLong");
  // A missing memory is found before the name is tested, the smallest missing one first.
  auto e = w.apply_batch_field({300, 1, 120}, "NAME", "", "ABCDEFGHIJKLM");
  EXPECT_EQ(e.error().v, EditError::Variante(EditError::NoSuchMemory{120}));
  // Memory 2 is already called MEM2, so only 1 and 3 change and the second row is memory 3.
  r = w.apply_batch_field({1, 2, 3}, "NAME", "", "MEM2");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->changed, 2u);
  EXPECT_EQ(r->rows[1].index, 3);
  EXPECT_EQ(codigos_de_nombre(3), codigos({"77", "69", "77", "50"}));
  EXPECT_EQ(pasos(), 1u);
}

TEST_F(Abierto, ReplicatingKeepsEachTargetsOwnAudioDeclaration) {
  ASSERT_TRUE(w.edit_memory_field(4, "NAME", "", "Fuente").ok());
  ASSERT_TRUE(w.edit_memory_field(4, "MASTER", "Tempo", "99.9").ok());
  // The source is skipped when it is among its own targets, so this changes nothing.
  auto r = w.replicate_memory(4, {4});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->changed, 0u);

  r = w.replicate_memory(4, {7, 1, 4});
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->changed, 2u);
  for (std::uint16_t n : {1, 7}) {
    EXPECT_EQ(w.list_memories()[n - 1].name, "Fuente");
    EXPECT_EQ(fx::raw(w, n, "MASTER", "Tempo"), "999");
    EXPECT_EQ(fx::raw(w, n, "NAME", "C01"), "70");
  }
  // Memory 7 has a loop and memory 1 has none. Each keeps its own WavStat, and 7 its WavLen,
  // because these describe the audio the target really has; the source's values would contradict
  // it. MeasLen, in the same section, must match the source.
  EXPECT_EQ(fx::raw(w, 7, "TRACK1", "WavStat"), "1");
  EXPECT_EQ(fx::raw(w, 7, "TRACK1", "WavLen"), std::to_string(fx::kFramesLoop));
  EXPECT_EQ(fx::raw(w, 1, "TRACK1", "WavStat"), "0");
  EXPECT_EQ(fx::raw(w, 1, "TRACK1", "MeasLen"), fx::raw(w, 4, "TRACK1", "MeasLen"));
  EXPECT_EQ(w.scene()->audio.count(7), 1u);
  EXPECT_EQ(w.scene()->audio.count(1), 0u);

  EXPECT_EQ(w.replicate_memory(100, {1}).error().v,
            EditError::Variante(EditError::NoSuchMemory{100}));
  // Targets are looked up before the source: with both 100 and 200 missing, 200 is reported.
  // Above, where target 1 exists, the error names the source.
  EXPECT_EQ(w.replicate_memory(100, {1, 200}).error().v,
            EditError::Variante(EditError::NoSuchMemory{200}));
}

TEST_F(Abierto, RenamePatternNumbersTheSelectionAndCutsThePrefixToFit) {
  struct Caso {
    const char* prefijo;
    std::size_t k;
    const char* nombre;
  };
  // Prefix, space and number must fit in 12 characters. "Chorus part B" with 1 leaves room for 10,
  // giving "Chorus par 1"; with 10 it leaves 9, giving "Chorus pa 10". "Drum loop A" cut to 10
  // ends in a space, which is dropped, so the result is "Drum loop 1". A blank prefix leaves the
  // number alone.
  const Caso casos[] = {
      {"Verse", 1, "Verse 1"},          {"Verse", 2, "Verse 2"},
      {"Verse", 3, "Verse 3"},          {"Drum loop A", 1, "Drum loop 1"},
      {"Drum loop A", 10, "Drum loop 10"}, {"Chorus part B", 1, "Chorus par 1"},
      {"Chorus part B", 10, "Chorus pa 10"}, {"", 1, "1"},
      {"", 2, "2"},                     {"   ", 1, "1"},
      {"   ", 10, "10"},
  };
  std::vector<std::uint16_t> seleccion;
  for (std::uint16_t n = 20; n >= 11; --n) seleccion.push_back(n);  // sorted before numbering
  for (const Caso& caso : casos) {
    auto r = w.rename_pattern(seleccion, caso.prefijo);
    ASSERT_TRUE(r.ok());
    // The selection is memories 11 to 20, so number k belongs to memory 10 + k, found at index 10
    // + k - 1 in the list.
    EXPECT_EQ(w.list_memories()[10 + caso.k - 1].name, caso.nombre) << caso.prefijo << " " << caso.k;
  }
}

TEST_F(Abierto, RenamePatternLeavesOutMemoriesThatAlreadyBearTheirNameButCountsThem) {
  ASSERT_TRUE(w.edit_memory_field(1, "NAME", "", "Take 1").ok());
  // Memory 1 keeps its name and is not in the rows, but it still uses up number 1, so memory 2
  // becomes "Take 2".
  auto r = w.rename_pattern({1, 2, 3}, "Take");
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->changed, 2u);
  EXPECT_EQ(r->rows[0].name, "Take 2");
  EXPECT_EQ(r->rows[1].name, "Take 3");
  EXPECT_EQ(codigos_de_nombre(3), codigos({"84", "97", "107", "101", "32", "51"}));
  EXPECT_EQ(pasos(), 2u);
}

// ---------------------------------------------------------------- undo and redo

TEST_F(Abierto, UndoAndRedoReportWhatChangedAndNothingWhenThereIsNothing) {
  fx::Carpeta c;
  fx::Pedal(fx::sin_loops()).escribir_en(c.ruta);
  ASSERT_TRUE(w.open_scene(c.ruta).ok());
  EXPECT_EQ(w.undo(), UndoOutcome{});
  ASSERT_TRUE(w.rename_pattern({9, 8}, "X").ok());
  // The memories come back in ascending order, although the rename was asked for as 9, 8.
  EXPECT_EQ(w.undo(), (UndoOutcome{{8, 9}, false, false}));
  EXPECT_EQ(w.undo(), UndoOutcome{});
  EXPECT_TRUE(w.history().can_redo());  // an empty undo leaves the redo stack alone
  EXPECT_EQ(w.redo(), (UndoOutcome{{8, 9}, false, false}));
  EXPECT_EQ(w.redo(), UndoOutcome{});
  EXPECT_EQ(w.list_memories()[7].name, "X 1");
}

TEST_F(Abierto, AThousandEditsUndoneRestoreTheFirstSceneAndShareUnchangedMemories) {
  // This copy holds the same memory pointers as the scene, so the comparison at the end tells
  // whether undo brings back the original objects and not just equal ones.
  const vandrelico::modelo::Scene primera = *w.scene();
  for (int i = 0; i < 1000; ++i) {
    const auto n = static_cast<std::uint16_t>(1 + i % 99);
    // Goes through memories 1 to 99 again and again, with tempos from 40.0 to 239.0.
    ASSERT_TRUE(w.edit_memory_field(n, "MASTER", "Tempo", std::to_string(40 + i % 200) + ".0").ok());
  }
  // Every snapshot shares the memories it did not change: the history holds one new memory per
  // edit, not a copy of all 99 per edit.
  std::set<const vandrelico::modelo::Memory*> distintas;
  for (const auto& s : w.history().undo_stack()) {
    for (const auto& m : s.memories) distintas.insert(m.get());
  }
  // The undo stack holds the scenes before each edit, so the memory made by the last edit is found
  // only in the current scene.
  for (const auto& m : w.scene()->memories) distintas.insert(m.get());
  EXPECT_EQ(distintas.size(), 99u + 1000u);
  EXPECT_EQ(w.history().undo_stack().size(), 1000u);

  // Each undo must name a memory; an empty outcome would mean that the history had dropped some of
  // the 1000 steps.
  for (int i = 0; i < 1000; ++i) ASSERT_FALSE(w.undo().memories.empty());
  EXPECT_EQ(*w.scene(), primera);  // the very same memory objects
  EXPECT_FALSE(w.dirty());
  EXPECT_EQ(w.undo(), UndoOutcome{});
  EXPECT_EQ(w.history().redo_stack().size(), 1000u);
}

// A profile without name characters has nowhere to write numbered names.
TEST(SinCamposDeNombre, RenamePatternIsRefusedBeforeAnythingChanges) {
  auto perfil = fx::perfil();
  for (auto& s : perfil.sections) {
    for (auto& f : s.fields) {
      // Clears the role in this copy of the profile but leaves the fields themselves, so the scene
      // still opens and only the lookup by role finds nothing.
      if (f.role == device_profiles::FieldRole::NameChar) f.role.reset();
    }
  }
  fx::Carpeta carpeta;
  fx::Pedal().escribir_en(carpeta.ruta);
  Workspace w(perfil);
  ASSERT_FALSE(w.name_fields());
  ASSERT_TRUE(w.open_scene(carpeta.ruta).ok());
  const auto memorias = w.scene()->memories;

  auto r = w.rename_pattern({1, 2}, "Verse");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), EditError(EditError::MissingRole{device_profiles::FieldRole::NameChar}));
  EXPECT_EQ(codigo(r.error()), "edit.missingRole");
  // The pointers are the same as before the call: no memory was replaced, not even by an equal
  // copy.
  EXPECT_EQ(w.scene()->memories, memorias);
  EXPECT_EQ(w.edit_state(), (EditState{false, false, false}));
}

// ---------------------------------------------------------------- error texts

TEST(EditError, EveryVariantHasItsCodeAndText) {
  using device_profiles::FieldRole;
  // Each row gives an error and its complete code and text. The numbers and names an error carries
  // must appear in the message, such as the limit 12 of NameTooLong and both ends of a reversed
  // range.
  const std::pair<EditError, vandrelico::errores::CodedFailure> casos[] = {
      {EditError::NoSuchMemory{12}, {"edit.noSuchMemory", "no existe la memoria 12"}},
      {EditError::UnknownField{"A", "B"}, {"edit.unknownField", "no existe el campo A/B en el perfil"}},
      {EditError::InvalidValue{"A", "B", "v"},
       {"edit.invalidValue", "«v» no es un valor válido para A/B"}},
      {EditError::NameTooLong{12},
       {"edit.nameTooLong", "el nombre no puede superar los 12 caracteres ASCII"}},
      {EditError::NoScene{}, {"edit.noScene", "no hay ninguna escena abierta"}},
      {EditError::NoSuchSong{9}, {"edit.noSuchSong", "no existe la canción 9"}},
      {EditError::InvalidRange{5, 4}, {"edit.invalidRange", "el rango 5–4 no es válido"}},
      {EditError::MissingRole{FieldRole::MeasureCount},
       {"edit.missingRole", "el perfil no declara ningún campo con el papel MeasureCount"}},
  };
  for (const auto& [error, esperado] : casos) EXPECT_EQ(error.para_la_interfaz(), esperado);
}

}  // namespace
