// The undo history holds only what each edit changed: everything else is the very same value in
// the snapshot and in the scene, and stays shared after a save re-points the audio references.
#include <gtest/gtest.h>

#include "pedal_de_prueba.hpp"
#include "vandrelico/frontera/workspace.hpp"

namespace {

using namespace prueba;
using vandrelico::frontera::Workspace;
using vandrelico::modelo::Scene;

// Each test starts from a scene opened from a pedal folder with audio on memories 1, 4 and 7 plus
// one song. It then makes an edit and compares the newest undo snapshot with the live scene,
// asking through comparte_con whether both hold one value. A fatal failure in SetUp keeps the test
// body from running on a half-built scene.
struct Historial : ::testing::Test {
  TemporalPropio tmp;
  Carpeta pedal;
  Carpeta destino;
  Workspace w{perfil()};

  void SetUp() override {
    crear_pedal(pedal.ruta, {{1, con_audio("Uno", 0.2, 1)},
                             {4, con_audio("Cuatro", 0.2, 4)},
                             {7, con_audio("Siete", 0.2, 7)}});
    ASSERT_TRUE(w.open_scene(pedal.ruta).ok());
    ASSERT_TRUE(w.create_song(1, 4, "Tema", false).ok());
  }
  // The newest snapshot is the scene as it stood just before the latest edit, so call this again
  // after each edit. back() needs a non-empty stack.
  const Scene& ultima_foto() const { return w.history().undo_stack().back(); }
};

TEST_F(Historial, ARenameSharesEverythingButTheRenamedMemorysNameSection) {
  // Guards the sharing checks below: with no audio loaded they would prove little.
  ASSERT_EQ(w.scene()->audio.size(), 3u);
  ASSERT_TRUE(w.edit_memory_field(7, "NAME", "NAME", "Otro").ok());
  const Scene& foto = ultima_foto();
  const Scene& escena = *w.scene();
  EXPECT_TRUE(foto.audio.comparte_con(escena.audio));
  EXPECT_TRUE(foto.songs.comparte_con(escena.songs));
  EXPECT_TRUE(foto.orphans.comparte_con(escena.orphans));
  EXPECT_TRUE(foto.system.sections.comparte_con(escena.system.sections));
  for (std::size_t i = 0; i < escena.memories.size(); ++i) {
    if (escena.memories[i]->number == 7) continue;
    EXPECT_EQ(foto.memories[i], escena.memories[i]) << i;
  }
  // Memory 7 sits at index 6, since the list is ordered by memory number from 1 and not by which
  // memories have audio.
  const auto& antes = *foto.memories[6];
  const auto& despues = *escena.memories[6];
  EXPECT_EQ(antes.name, "Siete");
  EXPECT_EQ(despues.name, "Otro");
  ASSERT_EQ(antes.sections.size(), despues.sections.size());
  for (std::size_t k = 0; k < antes.sections.size(); ++k) {
    // Comparing two booleans fails in both directions: if NAME is still shared, or if any other
    // section was copied.
    EXPECT_EQ(antes.sections[k].fields.comparte_con(despues.sections[k].fields),
              antes.sections[k].name != "NAME")
        << antes.sections[k].name;
  }
}

TEST_F(Historial, SystemSongAndAudioEditsReplaceOnlyTheirOwnValue) {
  ASSERT_TRUE(w.edit_system_field("SETUP", "Contrast", "5").ok());
  // Sharing has two levels: changing one section replaces the outer list, while the fields inside
  // the untouched sections can stay shared.
  EXPECT_FALSE(ultima_foto().system.sections.comparte_con(w.scene()->system.sections));
  EXPECT_TRUE(ultima_foto().audio.comparte_con(w.scene()->audio));
  EXPECT_EQ(ultima_foto().memories, w.scene()->memories);
  // Only the edited section's pairs were copied.
  const auto& antes = ultima_foto().system.sections.valor();
  const auto& despues = w.scene()->system.sections.valor();
  for (std::size_t k = 0; k < antes.size(); ++k) {
    EXPECT_EQ(antes[k].fields.comparte_con(despues[k].fields), antes[k].name != "SETUP");
  }

  ASSERT_TRUE(w.rename_song(w.scene()->songs[0].id, "Otro").ok());
  EXPECT_FALSE(ultima_foto().songs.comparte_con(w.scene()->songs));
  EXPECT_EQ(ultima_foto().songs[0].name, "Tema");
  // The last snapshot now dates from after the Contrast edit, so it shares the system sections
  // that the previous snapshot did not.
  EXPECT_TRUE(ultima_foto().system.sections.comparte_con(w.scene()->system.sections));

  Carpeta fuentes;
  escribir(fuentes.ruta / "n.wav", wav(4410, 44100, 2, 16, 3));
  ASSERT_TRUE(w.import_audio_to_memory(4, fuentes.ruta / "n.wav").ok());
  EXPECT_FALSE(ultima_foto().audio.comparte_con(w.scene()->audio));
  // Memory 4 already had audio, so the import replaces an entry; the snapshot must keep the old
  // one, not yet marked pending.
  EXPECT_FALSE(ultima_foto().audio.at(4).pending);
  EXPECT_TRUE(w.scene()->audio.at(4).pending);
  EXPECT_EQ(ultima_foto().audio.at(7), w.scene()->audio.at(7));
  EXPECT_TRUE(ultima_foto().songs.comparte_con(w.scene()->songs));
}

// Snapshots that shared one audio map share the re-pointed map after a save into the package
// the scene came from, instead of each getting a copy of its own.
TEST_F(Historial, SavingIntoTheOwnPackageKeepsTheSnapshotsSharingOneAudioMap) {
  auto r = w.save_scene_con_progreso(destino.ruta, nullptr);
  ASSERT_TRUE(r.ok()) << r.error().mensaje();
  // A second workspace opens the saved package, so that its next save goes into the package its
  // scene came from.
  Workspace p{perfil()};
  ASSERT_TRUE(p.open_scene(*r).ok());
  for (const char* nombre : {"A", "B", "C"}) ASSERT_TRUE(p.edit_memory_field(7, "NAME", "NAME", nombre).ok());
  ASSERT_TRUE(p.save_scene_con_progreso(*r, nullptr).ok());

  const auto& fotos = p.history().undo_stack();
  ASSERT_EQ(fotos.size(), 3u);
  for (const Scene& s : fotos) {
    EXPECT_TRUE(s.audio.comparte_con(p.scene()->audio));
    // The file is named after the memory's name at save time, "C", even in the snapshots where the
    // memory is still called "Siete", "A" or "B".
    EXPECT_EQ(s.audio.at(7).path, fs::path("audio/007_1/007 C_120-0bpm.WAV"));
  }
  // Three undos take back C, B and A. The preview then has to find the audio through the
  // re-pointed path, although the name is "Siete" again.
  for (int i = 0; i < 3; ++i) p.undo();
  EXPECT_EQ(p.list_memories()[6].name, "Siete");
  EXPECT_TRUE(p.get_audio_preview(7).ok());
}

}  // namespace
