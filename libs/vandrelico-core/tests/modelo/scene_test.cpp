/*
 * Checks that a scene behaves as a value whose parts stay shared between copies until one of them
 * is changed. Small builders make scenes with known contents, an edit runs on one holder, and the
 * tests compare addresses as well as contents to see what was replaced. A second holder has to be
 * taken before the edit for a private copy to appear; without one the edit works in place. The
 * remaining tests cover the field setter, the grouped list of memories, one change applied to
 * several holders, and JSON key order.
 */
#include "vandrelico/modelo/scene.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vandrelico::modelo {
namespace {

// Memory n sits at index n - 1 and is named "MEMn". The tests below reach into it by position, so
// the order matters: sections[0] is TRACK1 and sections[1] is MASTER, whose fields[0] is Tempo.
Scene escena_de(int memorias) {
  Scene s;
  s.name = "Ensayo";
  s.system.sections = {{"SETUP", {{"Contrast", "3"}}}};
  for (int n = 1; n <= memorias; ++n) {
    s.memories.push_back(compartir(Memory{"MEM" + std::to_string(n),
                                          {{"TRACK1", {{"PlyLvl", "50"}, {"WavStat", "0"}}},
                                           {"MASTER", {{"Tempo", "1200"}}}},
                                          static_cast<std::uint16_t>(n)}));
  }
  return s;
}

TEST(SetFieldIn, ChangesOnlyTheFirstPairOfTheFirstSectionOfThatName) {
  std::vector<RawSection> secciones{{"A", {{"x", "1"}, {"x", "2"}}}, {"A", {{"x", "3"}}}};
  EXPECT_TRUE(set_field_in(secciones, "A", "x", "9"));
  EXPECT_EQ(secciones[0].fields[0].second, "9");
  EXPECT_EQ(secciones[0].fields[1].second, "2");
  EXPECT_EQ(secciones[1].fields[0].second, "3");
}

// The search ends at the first section of the wanted name. "A"."y" fails although a second "A"
// holds "y", and an empty section fails like a missing one. The last two cases show that section
// and field names are matched with their letter case.
TEST(SetFieldIn, AnswersFalseAndChangesNothingWhenTheFirstSectionLacksTheField) {
  const std::vector<RawSection> antes{{"A", {{"x", "1"}}}, {"A", {{"y", "2"}}}, {"B", {}}};
  struct Caso {
    const char* seccion;
    const char* campo;
  } casos[] = {{"A", "y"}, {"B", "x"}, {"C", "x"}, {"a", "x"}, {"A", "X"}};
  for (const Caso& c : casos) {
    std::vector<RawSection> secciones = antes;
    EXPECT_FALSE(set_field_in(secciones, c.seccion, c.campo, "9")) << c.seccion << "." << c.campo;
    EXPECT_EQ(secciones, antes);
  }
}

TEST(EditMemory, AnUnknownNumberRunsNoChangeAndKeepsEverySharing) {
  Scene s = escena_de(3);
  // The copy makes the memories shared, so the later edit of memory 2 has to give s its own object
  // while memories 1 and 3 stay common to both scenes.
  Scene copia = s;
  bool corrio = false;
  EXPECT_FALSE(s.edit_memory(4, [&](Memory&) { corrio = true; }));
  EXPECT_FALSE(corrio);
  EXPECT_EQ(s, copia);  // same objects
  // Still shared: a later edit goes to a private copy and the other holder keeps the old one.
  EXPECT_TRUE(s.edit_memory(2, [](Memory& m) { m.name = "NUEVO"; }));
  EXPECT_EQ(copia.memories[1]->name, "MEM2");
  EXPECT_EQ(s.memories[0], copia.memories[0]);
  EXPECT_EQ(s.memories[2], copia.memories[2]);
}

TEST(EditMemory, AnUnsharedMemoryIsChangedInPlace) {
  Scene s = escena_de(2);
  // With s as the sole holder there is nothing to protect, so the edit must keep the same address.
  // Taking a MemoryPtr here instead of a raw pointer would add a holder and force a copy.
  const Memory* antes = s.memories[1].get();
  EXPECT_TRUE(s.edit_memory(2, [](Memory& m) { m.name = "NUEVO"; }));
  EXPECT_EQ(s.memories[1].get(), antes);
  EXPECT_EQ(s.memories[1]->name, "NUEVO");
}

TEST(EditMemory, ASharedMemoryIsReplacedAndTheHolderKeepsTheOld) {
  Scene s = escena_de(10);
  Scene guardada = s;
  // Number 5 is at index 4. The replacement must carry over what the change did not write, which
  // is why number and name are checked as well as Tempo.
  EXPECT_TRUE(s.edit_memory(5, [](Memory& m) { set_field_in(m.sections, "MASTER", "Tempo", "900"); }));
  EXPECT_NE(s.memories[4], guardada.memories[4]);
  EXPECT_EQ(guardada.memories[4]->sections[1].fields[0].second, "1200");
  EXPECT_EQ(s.memories[4]->sections[1].fields[0].second, "900");
  EXPECT_EQ(s.memories[4]->number, 5);
  EXPECT_EQ(s.memories[4]->name, "MEM5");
  for (std::size_t i = 0; i < s.memories.size(); ++i) {
    if (i != 4) {
      EXPECT_EQ(s.memories[i], guardada.memories[i]) << i;
    }
  }
}

TEST(EditMemory, TheFirstMemoryWithTheNumberIsTheOneEdited) {
  Scene s = escena_de(2);
  // Index 2 now repeats number 2, which index 1 already has. The edit must stop at index 1 and
  // leave "OTRA" alone.
  s.memories.push_back(compartir(Memory{"OTRA", {}, 2}));
  EXPECT_TRUE(s.edit_memory(2, [](Memory& m) { m.name = "X"; }));
  EXPECT_EQ(s.memories[1]->name, "X");
  EXPECT_EQ(s.memories[2]->name, "OTRA");
}

// Equal slots give equal references, so a test can rebuild the expected value by calling this
// again. The "00" prefix gives a three-digit folder name for one-digit slots only: 9 becomes 009.
AudioRef referencia(std::uint16_t slot) {
  return AudioRef{AudioRefState{AudioRefState::Present{100, 10}},
                  "ROLAND/WAVE/00" + std::to_string(slot) + "_1/x.WAV", std::nullopt, std::nullopt,
                  slot, OrigenGuardado::Device};
}

Scene con_todo() {
  Scene s = escena_de(40);  // more than one group of memories
  s.audio = MapaDeAudio{{1, referencia(1)}, {2, referencia(2)}};
  s.songs = {{1, "Tema", 1, 2}};
  s.orphans = {{3, "ROLAND/WAVE/003_1/x.wav", 10}};
  return s;
}

// Pointers to the values a scene holds: a copy must hold the very same ones.
std::vector<const void*> valores(const Scene& s) {
  // Addresses go in by a fixed order, so two lists from scenes of the same shape can be compared
  // index by index. For con_todo() that is 4 collections, 1 system section and 3 entries for each
  // of 40 memories (the memory and the pairs of its two sections): 125 in all.
  std::vector<const void*> v{&s.audio.valor(), &s.songs.valor(), &s.orphans.valor(),
                             &s.system.sections.valor()};
  for (const RawSection& r : s.system.sections) v.push_back(&r.fields.valor());
  for (const MemoryPtr& m : s.memories) {
    v.push_back(m.get());
    for (const RawSection& r : m->sections) v.push_back(&r.fields.valor());
  }
  return v;
}

TEST(Scene, ACopySharesEveryValue) {
  const Scene s = con_todo();
  const Scene c = s;
  EXPECT_EQ(valores(c), valores(s));
  EXPECT_EQ(c, s);
}

// Each change through the write API leaves the other holder exactly as it was and shares with it
// everything that the change did not touch.
TEST(Scene, AChangeReplacesOnlyWhatItTouches) {
  struct Caso {
    const char* que;
    std::function<void(Scene&)> cambio;
  } casos[] = {
      {"audio entry", [](Scene& s) { s.audio.poner(2, referencia(9)); }},
      {"audio map", [](Scene& s) { s.audio.editar().erase(1); }},
      {"song", [](Scene& s) { s.songs.editar()[0].name = "Otro"; }},
      {"orphans", [](Scene& s) { s.orphans = {}; }},
      {"system field",
       [](Scene& s) { ASSERT_TRUE(set_field_in(s.system.sections.editar(), "SETUP", "Contrast", "9")); }},
      {"memory field",
       [](Scene& s) {
         ASSERT_TRUE(s.edit_memory(33, [](Memory& m) { set_field_in(m.sections, "MASTER", "Tempo", "900"); }));
       }},
  };
  for (const Caso& caso : casos) {
    // The scene is const and its addresses are recorded before the copy is changed, so a change
    // that leaks through sharing shows up as a moved address here or as equality between the two
    // scenes.
    const Scene original = con_todo();
    const auto antes = valores(original);
    Scene cambiada = original;
    caso.cambio(cambiada);
    EXPECT_EQ(valores(original), antes) << caso.que;
    EXPECT_NE(cambiada, original) << caso.que;
    const auto despues = valores(cambiada);
    // The index-by-index count below needs lists of equal length. The changes in the table keep
    // the number of sections and memories, so a new case that adds or removes one would stop here.
    ASSERT_EQ(despues.size(), antes.size()) << caso.que;
    std::size_t distintos = 0;
    // Each comparison adds 0 or 1. Editing the Tempo of memory 33, for instance, moves the address
    // of that memory and of its MASTER pairs, so it counts 2, while its TRACK1 pairs stay shared.
    for (std::size_t i = 0; i < antes.size(); ++i) distintos += despues[i] != antes[i];
    // The changed collection itself; for a field also its section's pairs (and the memory).
    EXPECT_LE(distintos, 3u) << caso.que;
    EXPECT_GE(distintos, 1u) << caso.que;
  }
  const Scene original = con_todo();
  EXPECT_EQ(original.audio.at(2), referencia(2));
  EXPECT_EQ(original.songs[0].name, "Tema");
  EXPECT_EQ(original.system.sections[0].fields[0].second, "3");
}

TEST(Scene, AnEditOfAMemoryCopiesOnlyTheSectionItChanges) {
  Scene s = escena_de(3);
  const Scene foto = s;
  ASSERT_TRUE(s.edit_memory(2, [](Memory& m) { set_field_in(m.sections, "MASTER", "Tempo", "900"); }));
  EXPECT_NE(s.memories[1], foto.memories[1]);
  EXPECT_TRUE(s.memories[1]->sections[0].fields.comparte_con(foto.memories[1]->sections[0].fields));
  EXPECT_FALSE(s.memories[1]->sections[1].fields.comparte_con(foto.memories[1]->sections[1].fields));
  EXPECT_EQ(foto.memories[1]->sections[1].fields[0].second, "1200");
  // A value that is not shared is changed in place.
  const auto* pares = &s.memories[1]->sections[1].fields.valor();
  // The first edit left s as the sole holder of memory 2 and of its MASTER pairs, so this second
  // one finds nothing shared and the pairs keep their address.
  ASSERT_TRUE(s.edit_memory(2, [](Memory& m) { set_field_in(m.sections, "MASTER", "Tempo", "800"); }));
  EXPECT_EQ(&s.memories[1]->sections[1].fields.valor(), pares);
}

TEST(Memorias, ReadsLikeAVectorAcrossGroups) {
  std::vector<MemoryPtr> v;
  for (int n = 1; n <= 40; ++n) v.push_back(compartir(Memory{"M", {}, static_cast<std::uint16_t>(n)}));
  Memorias m = v;
  EXPECT_EQ(m.size(), 40u);
  EXPECT_EQ(std::vector<MemoryPtr>(m), v);
  EXPECT_EQ(m.end() - m.begin(), 40);
  EXPECT_EQ(m.begin()[33], v[33]);
  const Memorias copia = m;
  m.push_back(compartir(Memory{"M", {}, 41}));
  EXPECT_EQ(copia.size(), 40u);  // the shared last group was not grown in place
  EXPECT_NE(m, copia);
  EXPECT_EQ(m[40]->number, 41);
}

// Snapshots that shared a value before share the changed one after; an unchanged value stays.
TEST(UnaVezPorValor, ChangesEachDistinctValueOnceAndKeepsSharing) {
  Compartido<std::vector<int>> a = std::vector<int>{1, 2};
  Compartido<std::vector<int>> b = a;
  Compartido<std::vector<int>> c = std::vector<int>{5};
  const Compartido<std::vector<int>> c0 = c;
  int llamadas = 0;
  UnaVezPorValor<std::vector<int>> una;
  auto cambio = [&](std::vector<int>& v) {
    ++llamadas;
    if (v.front() == 1) v.push_back(3);
  };
  una.aplicar(a, cambio);
  una.aplicar(b, cambio);
  // The value of a was changed once to {1, 2, 3}, and b took that result instead of running the
  // change again, which would have appended a second 3. For c the change runs but alters nothing,
  // so c must go on sharing with c0. That makes 2 calls for 3 holders, provided the same object
  // handles them all.
  una.aplicar(c, cambio);
  EXPECT_EQ(llamadas, 2);
  EXPECT_EQ(a.valor(), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(a.comparte_con(b));
  EXPECT_TRUE(c.comparte_con(c0));
}

TEST(OrphanAudio, JsonKeysInOrder) {
  // ordered_json keeps the order in which keys are inserted. Plain nlohmann::json would sort them
  // and put "path" first.
  nlohmann::ordered_json j = OrphanAudio{7, "ROLAND/WAVE/007_1/x.wav", 1000};
  EXPECT_EQ(j.dump(), R"({"slot":7,"path":"ROLAND/WAVE/007_1/x.wav","size_bytes":1000})");
  nlohmann::ordered_json lista = std::vector<OrphanAudio>{{1, "a", 0}};
  EXPECT_EQ(lista.dump(), R"([{"slot":1,"path":"a","size_bytes":0}])");
}

}  // namespace
}  // namespace vandrelico::modelo
