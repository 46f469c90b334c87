#include "vandrelico/modelo/scene.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vandrelico::modelo {
namespace {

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
  Scene copia = s;
  bool corrio = false;
  EXPECT_FALSE(s.edit_memory(4, [&](Memory&) { corrio = true; }));
  EXPECT_FALSE(corrio);
  EXPECT_EQ(s, copia);  // same objects
  for (const MemoryPtr& m : s.memories) EXPECT_EQ(m.use_count(), 2);
}

TEST(EditMemory, AnUnsharedMemoryIsChangedInPlace) {
  Scene s = escena_de(2);
  const Memory* antes = s.memories[1].get();
  EXPECT_TRUE(s.edit_memory(2, [](Memory& m) { m.name = "NUEVO"; }));
  EXPECT_EQ(s.memories[1].get(), antes);
  EXPECT_EQ(s.memories[1]->name, "NUEVO");
}

TEST(EditMemory, ASharedMemoryIsReplacedAndTheHolderKeepsTheOld) {
  Scene s = escena_de(10);
  Scene guardada = s;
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
  s.memories.push_back(compartir(Memory{"OTRA", {}, 2}));
  EXPECT_TRUE(s.edit_memory(2, [](Memory& m) { m.name = "X"; }));
  EXPECT_EQ(s.memories[1]->name, "X");
  EXPECT_EQ(s.memories[2]->name, "OTRA");
}

TEST(Scene, CopyingSharesMemoriesAndCopiesEverythingElse) {
  Scene s = escena_de(2);
  s.audio[1] = AudioRef{AudioRefState{AudioRefState::Present{100, 10}}, "ROLAND/WAVE/001_1/001_1.WAV",
                        std::nullopt, std::nullopt, 1, OrigenGuardado::Device};
  s.songs = {{1, "Tema", 1, 2}};
  Scene c = s;
  EXPECT_EQ(c.memories[0].get(), s.memories[0].get());
  EXPECT_EQ(s.memories[0].use_count(), 2);
  c.audio[1].state.v = AudioRefState::Missing{};
  c.songs[0].name = "Otro";
  c.system.sections[0].fields[0].second = "9";
  EXPECT_TRUE(std::holds_alternative<AudioRefState::Present>(s.audio[1].state.v));
  EXPECT_EQ(s.songs[0].name, "Tema");
  EXPECT_EQ(s.system.sections[0].fields[0].second, "3");
}

TEST(OrphanAudio, JsonKeysInOrder) {
  nlohmann::ordered_json j = OrphanAudio{7, "ROLAND/WAVE/007_1/x.wav", 1000};
  EXPECT_EQ(j.dump(), R"({"slot":7,"path":"ROLAND/WAVE/007_1/x.wav","size_bytes":1000})");
  nlohmann::ordered_json lista = std::vector<OrphanAudio>{{1, "a", 0}};
  EXPECT_EQ(lista.dump(), R"([{"slot":1,"path":"a","size_bytes":0}])");
}

}  // namespace
}  // namespace vandrelico::modelo
