/*
 * Plays undo and redo over scenes of 99 memories, with the test in the caller's role: it holds the
 * current scene, hands it to `record` before an edit, and replaces it with what `undo` or `redo`
 * gives back. Both stacks are read directly to check their sizes and order. Scenes hold their
 * memories by pointer, so several checks compare addresses, which tells a shared memory from an
 * equal copy.
 */
#include "vandrelico/deshacer/history.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vandrelico::deshacer {
namespace {

using modelo::Memory;
using modelo::Scene;

// Memory n sits at index n - 1, so memory 5 ("MEM5") is `memories[4]`.
Scene escena_rc5() {
  Scene s;
  s.name = "Pedal";
  for (int n = 1; n <= 99; ++n) {
    s.memories.push_back(modelo::compartir(
        Memory{"MEM" + std::to_string(n), {{"MASTER", {{"Tempo", "1200"}}}}, static_cast<std::uint16_t>(n)}));
  }
  return s;
}

// A failed ASSERT in this helper returns from the helper alone; the calling test goes on with the
// scene unedited.
void renombrar(Scene& s, std::uint16_t n, const std::string& nombre) {
  ASSERT_TRUE(s.edit_memory(n, [&](Memory& m) { m.name = nombre; }));
}

// Plain addresses that own nothing: comparing them means something just while some scene still
// holds those memories.
std::vector<const Memory*> objetos(const Scene& s) {
  std::vector<const Memory*> out;
  for (const auto& m : s.memories) out.push_back(m.get());
  return out;
}

TEST(History, UndoOnAnEmptyHistoryAnswersNone) {
  History h;
  EXPECT_FALSE(h.undo(escena_rc5()));
  EXPECT_FALSE(h.redo(escena_rc5()));
  EXPECT_FALSE(h.can_undo());
  EXPECT_TRUE(h.redo_stack().empty());
}

TEST(History, ASnapshotKeepsTheEditedMemoryAndSharesEveryOther) {
  History h;
  Scene actual = escena_rc5();
  h.record(actual);
  renombrar(actual, 5, "NUEVO");
  const Scene& foto = h.undo_stack().back();
  EXPECT_EQ(foto.memories[4]->name, "MEM5");
  EXPECT_EQ(actual.memories[4]->name, "NUEVO");
  // Memory 5, at index 4, must be a new object in the edited scene; the other 98 pointers stay as
  // they were.
  for (std::size_t i = 0; i < 99; ++i) {
    if (i != 4) {
      EXPECT_EQ(foto.memories[i].get(), actual.memories[i].get()) << i;
    }
  }
}

TEST(History, UndoThenRedoGivesBackTheSameMemoryObjects) {
  History h;
  Scene actual = escena_rc5();
  const auto originales = objetos(actual);
  h.record(actual);
  renombrar(actual, 5, "NUEVO");
  h.record(actual);
  renombrar(actual, 99, "FIN");
  const auto editados = objetos(actual);
  // Besides the final value comparison, this copy keeps the edited memories alive, so the
  // addresses in `editados` stay theirs.
  const Scene antes_de_deshacer = actual;

  auto uno = h.undo(actual);
  ASSERT_TRUE(uno);
  actual = std::move(*uno);
  auto dos = h.undo(actual);
  ASSERT_TRUE(dos);
  actual = std::move(*dos);
  EXPECT_EQ(objetos(actual), originales);
  EXPECT_FALSE(h.undo(actual));

  for (int k = 0; k < 2; ++k) {
    auto r = h.redo(actual);
    ASSERT_TRUE(r);
    actual = std::move(*r);
  }
  EXPECT_EQ(objetos(actual), editados);
  EXPECT_EQ(actual, antes_de_deshacer);
  EXPECT_FALSE(h.can_redo());
  EXPECT_EQ(h.undo_stack().size(), 2u);
}

TEST(History, RecordingAfterAnUndoEmptiesRedoButARedoDoesNot) {
  History h;
  Scene actual = escena_rc5();
  for (int k = 0; k < 3; ++k) {
    h.record(actual);
    renombrar(actual, 1, "V" + std::to_string(k));
  }
  actual = *h.undo(actual);
  actual = *h.undo(actual);
  // Three records and two undos leave one scene to undo and two to redo; the redo below makes that
  // 2 and 1, and the new record 3 and 0.
  ASSERT_EQ(h.redo_stack().size(), 2u);
  actual = *h.redo(actual);
  EXPECT_EQ(h.redo_stack().size(), 1u);
  h.record(actual);
  EXPECT_TRUE(h.redo_stack().empty());
  EXPECT_EQ(h.undo_stack().size(), 3u);
}

TEST(History, ParaCadaEscenaVisitsUndoOldestFirstThenRedoFromItsBottom) {
  History h;
  Scene actual;
  for (int k = 0; k < 4; ++k) {
    actual.name = "s" + std::to_string(k);
    h.record(actual);
  }
  actual.name = "s4";
  actual = *h.undo(actual);  // s3 current; redo: s4
  actual = *h.undo(actual);  // s2 current; redo: s4, s3
  std::vector<std::string> vistos;
  h.para_cada_escena([&](Scene& s) {
    vistos.push_back(s.name);
    s.captured_at = "tocada";
  });
  // The undo stack still holds s0 and s1; s2 is current, in neither stack, so it is not visited.
  EXPECT_EQ(vistos, (std::vector<std::string>{"s0", "s1", "s4", "s3"}));
  for (const Scene& s : h.undo_stack()) EXPECT_EQ(s.captured_at, "tocada");
  for (const Scene& s : h.redo_stack()) EXPECT_EQ(s.captured_at, "tocada");
}

}  // namespace
}  // namespace vandrelico::deshacer
