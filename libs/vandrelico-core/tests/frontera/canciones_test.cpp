/*
 * Checks the song operations of a Workspace: creating, listing, renaming, ungrouping and undoing.
 * Most cases first call abrir, which writes a package with chosen songs and opens it, and then
 * compare the outcome, the song list and the number of undo steps. A create that touches existing
 * songs only reports them unless the confirm flag is set. The fixture's workspace keeps scene and
 * history between calls, so expected ids and step counts depend on the order of the lines.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace {

using namespace vandrelico::frontera;
using vandrelico::errores::EditError;
using Canciones = std::vector<SongView>;

// A package scene whose manifest holds the given songs.
struct ConCanciones : ::testing::Test {
  fx::Carpeta carpeta;
  Workspace w = fx::nuevo();

  // Call this before any song operation on w. Its ASSERT leaves only this helper, not the calling
  // test. A second call replaces the open scene.
  void abrir(std::vector<vandrelico::paquete::CancionGuardada> canciones) {
    fx::Paquete p;
    p.manifiesto.songs = std::move(canciones);
    p.escribir_en(carpeta.ruta);
    auto r = w.open_scene(carpeta.ruta);
    ASSERT_TRUE(r.ok()) << r.error().mensaje();
  }

  // Uses EXPECT because ASSERT needs a function returning void. A refused creation gives a default
  // outcome, so refusals are tested through create_song directly.
  CreateSongOutcome crear(std::uint16_t a, std::uint16_t b, std::string_view nombre, bool ok) {
    auto r = w.create_song(a, b, nombre, ok);
    EXPECT_TRUE(r.ok()) << r.error().mensaje();
    return r.ok() ? *r : CreateSongOutcome{};
  }

  std::size_t pasos() const { return w.history().undo_stack().size(); }
};

CreateSongOutcome creada(SongView v) { return CreateSongOutcome{SongCreated{std::move(v)}}; }
CreateSongOutcome conflicto(Canciones v) { return CreateSongOutcome{SongConflict{std::move(v)}}; }

TEST_F(ConCanciones, ARequestInsideASongSplitsItAroundTheNewOne) {
  abrir({{7, "Intro", 1, 10}});
  EXPECT_EQ(crear(4, 6, "Verse", false), conflicto({{7, "Intro", 1, 10}}));
  EXPECT_EQ(pasos(), 0u);
  // Ids follow the highest one, 7: the halves take 8 (1–3) and 9 (7–10), and the new song takes
  // 10.
  EXPECT_EQ(crear(4, 6, "Verse", true), creada({10, "Verse", 4, 6}));
  EXPECT_EQ(w.list_songs(),
            (Canciones{{8, "Intro (1)", 1, 3}, {10, "Verse", 4, 6}, {9, "Intro (2)", 7, 10}}));
  EXPECT_EQ(pasos(), 1u);
  EXPECT_TRUE(w.dirty());
  // The last flag reports that songs changed; no memory or system field did.
  EXPECT_EQ(w.undo(), (UndoOutcome{{}, false, true}));
  EXPECT_EQ(w.list_songs(), (Canciones{{7, "Intro", 1, 10}}));
}

TEST_F(ConCanciones, OverlapsTrimNeighboursRemoveCoveredSongsAndTouchingCounts) {
  abrir({{1, "A", 1, 4}, {2, "B", 5, 8}, {3, "C", 9, 9}, {4, "D", 20, 30}});
  // Touching one memory of D is already a conflict; songs come in list order.
  EXPECT_EQ(crear(3, 20, "X", false),
            conflicto({{1, "A", 1, 4}, {2, "B", 5, 8}, {3, "C", 9, 9}, {4, "D", 20, 30}}));
  // A is cut to 1–2 and D to 21–30, both keeping their ids; B and C lie inside 3–20 and vanish.
  EXPECT_EQ(crear(3, 20, "X", true), creada({5, "X", 3, 20}));
  EXPECT_EQ(w.list_songs(), (Canciones{{1, "A", 1, 2}, {5, "X", 3, 20}, {4, "D", 21, 30}}));

  // Exactly covering a song removes it; the new one takes the next id, not the removed one's.
  EXPECT_EQ(crear(3, 20, "Y", true), creada({6, "Y", 3, 20}));
  EXPECT_EQ(w.list_songs(), (Canciones{{1, "A", 1, 2}, {6, "Y", 3, 20}, {4, "D", 21, 30}}));
}

TEST_F(ConCanciones, FirstIdsSingleMemoriesAndConfirmWithoutConflict) {
  abrir({});
  EXPECT_EQ(crear(99, 99, "", true), creada({1, "", 99, 99}));
  EXPECT_EQ(crear(1, 1, "  dos ", false), creada({2, "  dos ", 1, 1}));
  // The list goes by first memory, not by id.
  EXPECT_EQ(w.list_songs(), (Canciones{{2, "  dos ", 1, 1}, {1, "", 99, 99}}));
  // Removing the song with the highest id lets its id be given again.
  ASSERT_TRUE(w.ungroup_song(2).ok());
  EXPECT_EQ(crear(5, 6, "tres", false), creada({2, "tres", 5, 6}));
}

TEST_F(ConCanciones, RangesAreCheckedAgainstTheProfileBeforeTheScene) {
  Workspace sin = fx::nuevo();
  // Start below 1, reversed ends, and an end past the 99 memories.
  const std::pair<std::uint16_t, std::uint16_t> malos[] = {{0, 5}, {5, 4}, {1, 100}};
  for (auto [a, b] : malos) {
    auto r = sin.create_song(a, b, "x", true);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().v, EditError::Variante(EditError::InvalidRange{a, b}));
  }
  EXPECT_EQ(sin.create_song(0, 5, "x", true).error().mensaje(), "el rango 0–5 no es válido");
  EXPECT_EQ(std::string(sin.create_song(1, 5, "x", true).error().codigo()), "edit.noScene");
  EXPECT_EQ(std::string(sin.rename_song(1, "x").error().codigo()), "edit.noScene");
  EXPECT_EQ(std::string(sin.ungroup_song(1).error().codigo()), "edit.noScene");
}

TEST_F(ConCanciones, RenamingAndUngroupingNeedAnExistingSong) {
  abrir({{3, "A", 1, 2}, {5, "B", 3, 4}});
  EXPECT_EQ(w.rename_song(4, "x").error().mensaje(), "no existe la canción 4");
  EXPECT_EQ(w.ungroup_song(4).error().v, EditError::Variante(EditError::NoSuchSong{4}));
  EXPECT_EQ(pasos(), 0u);

  auto v = w.rename_song(5, "Puente");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(*v, (SongView{5, "Puente", 3, 4}));
  EXPECT_TRUE(w.dirty());
  // Restoring the old name still adds a step, although the scene is no longer dirty.
  ASSERT_TRUE(w.rename_song(5, "B").ok());  // songs compare by value
  EXPECT_FALSE(w.dirty());
  EXPECT_EQ(pasos(), 2u);

  ASSERT_TRUE(w.ungroup_song(3).ok());
  EXPECT_EQ(w.list_songs(), (Canciones{{5, "B", 3, 4}}));
  EXPECT_EQ(w.scene()->memories, w.snapshot()->memories);  // memories untouched
  EXPECT_EQ(pasos(), 3u);
}

TEST_F(ConCanciones, IdsFromTheManifestNeverWrapAround) {
  // The next id would be above the largest 32-bit number: refused, nothing recorded.
  abrir({{4294967295u, "Tope", 10, 20}});
  auto r = w.create_song(1, 2, "x", false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().para_la_interfaz().code, "edit.songIdsExhausted");
  EXPECT_EQ(pasos(), 0u);
  EXPECT_EQ(w.list_songs().size(), 1u);

  // A split needs three ids: two below the top are not enough.
  abrir({{4294967293u, "Casi", 10, 20}});
  // The split would need 4294967294, 4294967295 and one more, which does not fit in 32 bits.
  EXPECT_FALSE(w.create_song(12, 13, "x", true).ok());
  // Without an overlap one id is enough, so the same scene still accepts this song.
  EXPECT_EQ(crear(1, 2, "x", false), creada({4294967294u, "x", 1, 2}));
}

}  // namespace
