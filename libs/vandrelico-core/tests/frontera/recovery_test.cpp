// A write that replaces memory 1's loop, stopped after each step of the write protocol (in a child
// process, through the protocol's own test points): what memory 1's folder holds, what the next
// connection diagnoses, and what a recovery write leaves, from the pedal as it is (opened, memory
// 9 renamed, written; twice), from the package kept before the write, and from a package saved
// from the pedal as the interrupted write left it. The previous loop stays on the pedal unless the
// memory database declares the new one, and no marker outlives a recovery write.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "escritura_detenida.hpp"
#include "fixtures.hpp"
#include "vandrelico/escritura/marca.hpp"
#include "vandrelico/escritura/pruebas.hpp"

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using detenida::Paso;
using detenida::quedan_temporales;
using vandrelico::escritura::texto_de_estado;
using S = vandrelico::escritura::InterruptedWriteState;
using Bytes = std::vector<std::uint8_t>;

// Memory 1's track folder: each file's name, and whose loop it holds ("previous", "new", "other").
using Folder = std::map<std::string, std::string>;

struct Loops {
  Bytes previous, fresh;
};

Folder folder_of(const fs::path& pedal, const Loops& loops) {
  Folder out;
  for (const auto& e : fs::directory_iterator(pedal / "ROLAND/WAVE/001_1")) {
    const auto b = fx::vt::leer(e.path());
    out[e.path().filename().string()] = b == loops.previous ? "previous" : b == loops.fresh ? "new" : "other";
  }
  return out;
}

// Opens `scene`, renames memory 9 to `name` and writes the scene to `target`: afterwards the
// next connection finds no interrupted write, and no marker or temporary is left there.
void recover(const fs::path& scene, const fs::path& target, const char* name) {
  auto w = fx::nuevo();
  ASSERT_TRUE(w.open_scene(scene).ok());
  ASSERT_TRUE(w.edit_memory_field(9, "NAME", "C01", name).ok());
  const auto before = w.connect_pedal(target);
  ASSERT_TRUE(w.write_scene_to_pedal(target, std::nullopt, before.identity).ok());
  EXPECT_FALSE(fx::nuevo().connect_pedal(target).interrupted_write.has_value());
  EXPECT_FALSE(fs::exists(target / "VANDRELICO-WRITE.json"));
  EXPECT_FALSE(quedan_temporales(target));
}

// Writes `w`'s scene to `pedal` in a child process that stops at the `times`-th passage of `step`.
void write_stopped(vandrelico::frontera::Workspace& w, const fs::path& pedal, Paso step, int times) {
  const auto stopped = detenida::escribir(w, pedal, {step, times});
  ASSERT_EQ(stopped.fin, detenida::Fin::Parada) << "not stopped there: " << stopped.donde;
}

// The files below `root` whose names end in `suffix`, with their bytes.
std::map<std::string, Bytes> huellas_de(const fs::path& root, const std::string& suffix) {
  std::map<std::string, Bytes> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.path().filename().string().ends_with(suffix)) out[fs::relative(e.path(), root).string()] = fx::vt::leer(e.path());
  }
  return out;
}

bool holds(const fs::path& folder, const Bytes& loop) {
  if (!fs::is_directory(folder)) return false;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (fx::vt::leer(e.path()) == loop) return true;
  }
  return false;
}

// The same length as `loop`, another sound (one sample in the middle changed).
Bytes other_sound(Bytes loop) {
  loop[loop.size() / 2 + 1] ^= 0x01;
  return loop;
}

struct StopPoint {
  const char* name;
  Paso step;
  int times;                     // the step's how-many-th passage
  std::optional<S> diagnosed;    // none: no marker is left
  Folder left;                   // as the interrupted write left it
  Folder from_pedal;             // after recovery writes of the pedal as it is
  Folder from_saved;             // after a write of a package saved from the pedal as it is
};

const std::string kWav = "001_1.WAV", kOld = "001_1.WAV.vandrelico-old", kTmp = "001_1.WAV.vandrelico-tmp";

// The example pedal at `dir`/pedal, and a write giving memory 1 a new loop (twice as long) stopped
// at the `times`-th passage of `step`; the previous and the new loop.
Loops replacing_loop_stopped(const fs::path& dir, Paso step, int times) {
  const fs::path pedal = dir / "pedal";
  fx::Pedal example({1});
  example.sis.id.reset();
  example.escribir_en(pedal);
  const fs::path source = dir / "new-loop.wav";
  const Loops loops{fx::vt::leer(pedal / "ROLAND/WAVE/001_1" / kWav), fx::wav(fx::kFramesLoop * 2)};
  fx::escribir(source, loops.fresh);
  auto w = fx::nuevo();
  EXPECT_TRUE(w.open_scene(pedal).ok());
  EXPECT_TRUE(w.import_audio_to_memory(1, source).ok());
  write_stopped(w, pedal, step, times);
  return loops;
}

TEST(PedalRecovery, EachStopPointIsToldTruthfullyAndRecoveredWithoutLosingALoop) {
  const Folder previous{{kWav, "previous"}};
  const Folder announced{{kWav, "previous"}, {kTmp, "new"}};
  const Folder replaced{{kWav, "new"}, {kOld, "previous"}};
  const Folder fresh{{kWav, "new"}};
  const StopPoint points_of_the_write[] = {
      {"marker written", Paso::TrasMarca, 1, S::NoChange, previous, previous, previous},
      {"database temporary", Paso::TrasTemporalDelPar, 1, S::NoChange, previous, previous, previous},
      {"audio temporary", Paso::TrasTemporalDeAudio, 1, S::NoChange, announced, previous, previous},
      // Announced, but no file moved yet: only leftovers, and the notice says so.
      {"memory 1 announced", Paso::TrasMarcaDeAudio, 1, S::NoChange, announced, previous, previous},
      // The database still declares the previous loop: opened from the pedal (and so saved from
      // it), memory 1's audio is that loop, set aside; written, it is back in place.
      {"previous loop set aside", Paso::TrasRenombrarAudio, 1, S::AudioChanged,
       {{kOld, "previous"}, {kTmp, "new"}}, previous, previous},
      {"new loop in place", Paso::TrasRenombrarAudio, 2, S::AudioChanged, replaced, previous, previous},
      // The new loop's database in place declares it: the next write removes what it replaced.
      {"database renamed", Paso::TrasRenombrarPar, 1, S::Completed, replaced, fresh, fresh},
      {"database checked", Paso::AntesDeCerrarMarca, 1, S::Completed, replaced, fresh, fresh},
      {"write closed", Paso::TrasCerrarMarca, 1, std::nullopt, fresh, fresh, fresh},
  };
  // Shorter than the previous loop, the new loop reads as truncated under the previous entry;
  // longer, it passes the validation's check, and still is not the loop that entry declares; of
  // the same length, the entry declares exactly its frames, and still it is not that loop.
  const Bytes previous_loop = fx::wav(fx::kFramesLoop);
  for (const Bytes& new_loop : {fx::wav(fx::kFramesLoop / 2), other_sound(previous_loop), fx::wav(fx::kFramesLoop * 2)})
  for (const auto& point : points_of_the_write) {
    SCOPED_TRACE(std::string(point.name) + ", new loop of " + std::to_string(new_loop.size()) + " bytes");
    fx::Carpeta c;
    const fs::path pedal = c.ruta / "pedal";
    const fs::path kept = c.ruta / "kept.vandrelico";
    fx::Pedal example({1});
    example.sis.id.reset();  // as the pedal writes it: the write changes the memory pair alone
    example.escribir_en(pedal);
    {
      auto w = fx::nuevo();
      ASSERT_TRUE(w.open_scene(pedal).ok());
      ASSERT_TRUE(w.save_scene_con_progreso(kept, [](std::uint32_t, std::uint32_t) {}).ok());
    }
    const Loops loops{fx::vt::leer(pedal / "ROLAND/WAVE/001_1" / kWav), new_loop};
    ASSERT_EQ(loops.previous, previous_loop);
    const fs::path source = c.ruta / "new-loop.wav";
    fx::escribir(source, loops.fresh);

    {
      auto w = fx::nuevo();
      ASSERT_TRUE(w.open_scene(pedal).ok());
      ASSERT_TRUE(w.import_audio_to_memory(1, source).ok());
      ASSERT_NO_FATAL_FAILURE(write_stopped(w, pedal, point.step, point.times));
    }
    EXPECT_EQ(folder_of(pedal, loops), point.left);

    const auto connection = fx::nuevo().connect_pedal(pedal);
    ASSERT_EQ(connection.interrupted_write.has_value(), point.diagnosed.has_value());
    if (point.diagnosed) {
      EXPECT_EQ(texto_de_estado(connection.interrupted_write->state), texto_de_estado(*point.diagnosed));
      if (*point.diagnosed == S::AudioChanged) {
        EXPECT_EQ(connection.interrupted_write->audio_touched, std::vector<std::uint16_t>{1});
      }
    }

    // What Understood does with a write that changed nothing: the pedal as it was before it.
    if (point.diagnosed == S::NoChange) {
      const fs::path cleared = c.ruta / "cleared";
      fx::copiar_pedal(pedal, cleared);
      ASSERT_TRUE(fx::nuevo().clear_leftovers(cleared, std::nullopt).ok());
      EXPECT_FALSE(fs::exists(cleared / "VANDRELICO-WRITE.json"));
      EXPECT_FALSE(quedan_temporales(cleared));
      EXPECT_EQ(folder_of(cleared, loops), previous);
    }

    const fs::path from_pedal = c.ruta / "from-pedal", from_package = c.ruta / "from-package";
    const fs::path from_saved = c.ruta / "from-saved", saved = c.ruta / "saved.vandrelico";
    fx::copiar_pedal(pedal, from_pedal);
    fx::copiar_pedal(pedal, from_package);
    fx::copiar_pedal(pedal, from_saved);
    {
      auto w = fx::nuevo();
      ASSERT_TRUE(w.open_scene(pedal).ok());
      ASSERT_TRUE(w.save_scene_con_progreso(saved, [](std::uint32_t, std::uint32_t) {}).ok());
    }

    // Recovered from the pedal as it is, twice: the marker goes with the first write, and neither
    // takes a loop off the pedal.
    for (const char* name : {"Q", "R"}) {
      SCOPED_TRACE(std::string("from the pedal, memory 9 renamed ") + name);
      ASSERT_NO_FATAL_FAILURE(recover(from_pedal, from_pedal, name));
      EXPECT_EQ(folder_of(from_pedal, loops), point.from_pedal);
    }

    // Recovered from the package kept before the write: memory 1 holds its previous loop again,
    // the only file in its folder.
    {
      SCOPED_TRACE("from the kept package");
      ASSERT_NO_FATAL_FAILURE(recover(kept, from_package, "Q"));
      EXPECT_EQ(folder_of(from_package, loops), previous);
      auto reopened = fx::nuevo();
      const auto opened = reopened.open_scene(from_package);
      ASSERT_TRUE(opened.ok());
      EXPECT_TRUE(opened->validation.issues.empty());
    }

    // Recovered from the package saved from the pedal as it is: its memory 1 is the pedal's, loop
    // and entry, so the write copies nothing and the set-aside loop goes only when that entry
    // declares the loop in place.
    {
      SCOPED_TRACE("from the package saved from the pedal");
      ASSERT_NO_FATAL_FAILURE(recover(saved, from_saved, "Q"));
      EXPECT_EQ(folder_of(from_saved, loops), point.from_saved);
    }
  }
}

// A write that replaces memory 1's loop and adds one to memory 4, stopped after memory 1's new
// loop took its place; then the same scene written again ("Write again"), stopped at each step,
// and once more. Every stop is told as what the pedal holds: memory 1's previous loop set aside
// under an entry that still declares it is never "nothing was written", and it is still there.
TEST(PedalRecovery, ASecondAndThirdInterruptedWriteKeepTellingTheFirst) {
  struct Again {
    const char* name;
    Paso step;
    int times;
    S diagnosed;
  };
  const Again stops[] = {
      {"marker written", Paso::TrasMarca, 1, S::AudioChanged},
      {"database temporary", Paso::TrasTemporalDelPar, 1, S::AudioChanged},
      {"audio temporary", Paso::TrasTemporalDeAudio, 1, S::AudioChanged},
      {"memory 4 announced", Paso::TrasMarcaDeAudio, 1, S::AudioChanged},
      {"memory 4's loop in place", Paso::TrasRenombrarAudio, 1, S::AudioChanged},
      {"database renamed", Paso::TrasRenombrarPar, 1, S::Completed},
      {"database checked", Paso::AntesDeCerrarMarca, 1, S::Completed},
  };
  const Bytes previous = fx::wav(fx::kFramesLoop);
  for (const Bytes& fresh : {fx::wav(fx::kFramesLoop / 2), other_sound(previous), fx::wav(fx::kFramesLoop * 2)})
  for (const auto& again : stops) {
    SCOPED_TRACE(std::string("again stopped at ") + again.name + ", new loop of " +
                 std::to_string(fresh.size()) + " bytes");
    fx::Carpeta c;
    const fs::path pedal = c.ruta / "pedal";
    fx::Pedal example({1});
    example.sis.id.reset();
    example.escribir_en(pedal);
    ASSERT_EQ(fx::vt::leer(pedal / "ROLAND/WAVE/001_1" / kWav), previous);
    const fs::path source1 = c.ruta / "one.wav", source4 = c.ruta / "four.wav";
    fx::escribir(source1, fresh);
    fx::escribir(source4, fx::wav(fx::kFramesLoop));
    auto w = fx::nuevo();
    ASSERT_TRUE(w.open_scene(pedal).ok());
    ASSERT_TRUE(w.import_audio_to_memory(1, source1).ok());
    ASSERT_TRUE(w.import_audio_to_memory(4, source4).ok());

    // The first write: memory 1 replaced, memory 4 announced; only memory 1's files moved.
    ASSERT_NO_FATAL_FAILURE(write_stopped(w, pedal, Paso::TrasMarcaDeAudio, 2));
    auto told = fx::nuevo().connect_pedal(pedal).interrupted_write;
    ASSERT_TRUE(told.has_value());
    EXPECT_STREQ(texto_de_estado(told->state), "audioChanged");
    EXPECT_EQ(told->audio_touched, std::vector<std::uint16_t>{1});

    // Written again, stopped.
    ASSERT_NO_FATAL_FAILURE(write_stopped(w, pedal, again.step, again.times));
    told = fx::nuevo().connect_pedal(pedal).interrupted_write;
    ASSERT_TRUE(told.has_value());
    EXPECT_STREQ(texto_de_estado(told->state), texto_de_estado(again.diagnosed));
    EXPECT_NE(std::find(told->audio_touched.begin(), told->audio_touched.end(), 1), told->audio_touched.end());
    EXPECT_TRUE(holds(pedal / "ROLAND/WAVE/001_1", previous)) << "memory 1's previous loop is gone";
    // Understood clears nothing of it.
    ASSERT_TRUE(fx::nuevo().clear_leftovers(pedal, std::nullopt).ok());
    EXPECT_TRUE(fs::exists(pedal / "VANDRELICO-WRITE.json"));

    // A third time, stopped before anything of its own moved: still told.
    if (again.diagnosed == S::AudioChanged) {
      ASSERT_NO_FATAL_FAILURE(write_stopped(w, pedal, Paso::TrasTemporalDelPar, 1));
      told = fx::nuevo().connect_pedal(pedal).interrupted_write;
      ASSERT_TRUE(told.has_value());
      EXPECT_STREQ(texto_de_estado(told->state), "audioChanged");
      EXPECT_NE(std::find(told->audio_touched.begin(), told->audio_touched.end(), 1), told->audio_touched.end());
    }

    // Written to its end: nothing left to tell, memory 1 holds the new loop.
    ASSERT_TRUE(w.write_scene_to_pedal(pedal, std::nullopt, std::nullopt).ok());
    EXPECT_FALSE(fx::nuevo().connect_pedal(pedal).interrupted_write.has_value());
    EXPECT_FALSE(fs::exists(pedal / "VANDRELICO-WRITE.json"));
    EXPECT_FALSE(quedan_temporales(pedal));
    EXPECT_EQ(fx::vt::leer(pedal / "ROLAND/WAVE/001_1" / kWav), fresh);
    EXPECT_EQ(fx::vt::leer(pedal / "ROLAND/WAVE/004_1/004_1.WAV"), fx::wav(fx::kFramesLoop));
  }
}

// Each notice that asks for a write can be followed from the pedal's own scene with nothing
// edited: the write is offered, redoes the pairs the marker names, and ends the notice. Afterwards
// memory 1 plays the loop its entry declares (the previous one where the database never moved),
// and nothing is left set aside.
TEST(PedalRecovery, AWriteANoticeAsksForCanBeMadeAndEndsIt) {
  struct Stop {
    const char* name;
    Paso step;
    int times;
    S diagnosed;
    const char* plays;  // memory 1's loop afterwards
  };
  const Stop stops[] = {
      {"previous loop set aside", Paso::TrasRenombrarAudio, 1, S::AudioChanged, "previous"},
      {"new loop in place", Paso::TrasRenombrarAudio, 2, S::AudioChanged, "previous"},
      {"database renamed", Paso::TrasRenombrarPar, 1, S::Completed, "new"},
      {"write being closed", Paso::AntesDeCerrarMarca, 1, S::Completed, "new"},
  };
  for (const auto& stop : stops) {
    SCOPED_TRACE(stop.name);
    fx::Carpeta c;
    const fs::path pedal = c.ruta / "pedal";
    Loops loops;
    ASSERT_NO_FATAL_FAILURE(loops = replacing_loop_stopped(c.ruta, stop.step, stop.times));
    const auto told = fx::nuevo().connect_pedal(pedal);
    ASSERT_TRUE(told.interrupted_write.has_value());
    EXPECT_STREQ(texto_de_estado(told.interrupted_write->state), texto_de_estado(stop.diagnosed));
    // The notice names the loop set aside.
    EXPECT_EQ(told.interrupted_write->set_aside, std::vector<std::string>{"ROLAND/WAVE/001_1/" + kOld});

    auto w = fx::nuevo();
    ASSERT_TRUE(w.open_scene(pedal).ok());
    const auto pending = w.pending_write(pedal, std::nullopt, told.identity);
    ASSERT_TRUE(pending.ok());
    EXPECT_EQ(pending->pairs, std::vector<vandrelico::paquete::TargetPair>{vandrelico::paquete::TargetPair::Memory});
    const auto written = w.write_scene_to_pedal(pedal, std::nullopt, told.identity);
    ASSERT_TRUE(written.ok());
    ASSERT_EQ(written->written.size(), 1u);
    EXPECT_TRUE(written->written[0].marker_removed);

    EXPECT_FALSE(fx::nuevo().connect_pedal(pedal).interrupted_write.has_value());
    EXPECT_FALSE(fs::exists(pedal / "VANDRELICO-WRITE.json"));
    EXPECT_FALSE(quedan_temporales(pedal));
    EXPECT_EQ(folder_of(pedal, loops), (Folder{{kWav, stop.plays}}));
    // With no marker left, the pedal's own scene has nothing to write again, and nothing to tell.
    auto again = fx::nuevo();
    const auto opened = again.open_scene(pedal);
    ASSERT_TRUE(opened.ok());
    EXPECT_TRUE(opened->validation.issues.empty());
    EXPECT_TRUE(again.pending_write(pedal, std::nullopt, std::nullopt)->pairs.empty());
  }
}

// Two different writes in a row, the second stopped before its own memory database moved: Connect
// judges the second write alone and names every loop set aside; the notice's way (Understood for
// "noChange", else the pedal's own scene written as it is) leaves every memory playing the loop
// its entry declares, nothing set aside, and no notice on the next Connect. Memory 1's previous
// loop is E (4 s), the new one Q (8 s), so that the entry's length tells which loop it declares.
TEST(PedalRecovery, TwoDifferentWritesInARowAreToldAsTheSecondAndEndWhole) {
  enum Kind { NamesOnly, ReplaceOne, SameLength, KeptPackage };
  struct Write {
    Kind kind;
    Paso step;
    int times;
  };
  struct Row {
    const char* name;
    Write first, second;
    const char* lowercase_wav;  // memory 1's loop stored under this name, or null
    std::optional<S> told;               // none: the second write ended, nothing to tell
    std::vector<std::string> set_aside;  // named by the notice, in memory 1's folder
    const char* ends_with;               // memory 1's loop at the end: "previous", "new" or "other"
  };
  const std::string folder = "ROLAND/WAVE/001_1/";
  const Row rows[] = {
      {"names stopped at its close, then Q stopped once E was set aside",
       {NamesOnly, Paso::AntesDeCerrarMarca, 1}, {ReplaceOne, Paso::TrasRenombrarAudio, 1}, nullptr,
       S::AudioChanged, {folder + kOld}, "previous"},
      {"names stopped at its close, then Q stopped once in place",
       {NamesOnly, Paso::AntesDeCerrarMarca, 1}, {ReplaceOne, Paso::TrasRenombrarAudio, 2}, nullptr,
       S::AudioChanged, {folder + kOld}, "previous"},
      {"names stopped at its close, then Q stopped once announced",
       {NamesOnly, Paso::AntesDeCerrarMarca, 1}, {ReplaceOne, Paso::TrasMarcaDeAudio, 1}, nullptr,
       S::NoChange, {}, "previous"},
      {"Q stopped at its close, then the kept package stopped once E was back in place",
       {ReplaceOne, Paso::AntesDeCerrarMarca, 1}, {KeptPackage, Paso::TrasRenombrarAudio, 2}, nullptr,
       S::AudioChanged, {folder + kOld}, "new"},
      // Before anything of its own moved, the second removed E, which Q's database superseded:
      // memory 1's folder changed, and it is told so, not as a pedal left as it was.
      {"Q stopped at its close, then the kept package stopped before anything of its own moved",
       {ReplaceOne, Paso::AntesDeCerrarMarca, 1}, {KeptPackage, Paso::TrasTemporalDelPar, 1}, nullptr,
       S::AudioChanged, {}, "new"},
      {"Q stopped once in place, then the kept package stopped once E was back in place",
       {ReplaceOne, Paso::TrasRenombrarAudio, 2}, {KeptPackage, Paso::TrasRenombrarAudio, 1}, nullptr,
       S::AudioChanged, {folder + kOld}, "previous"},
      {"Q stopped once E was set aside, then Q again stopped once in place",
       {ReplaceOne, Paso::TrasRenombrarAudio, 1}, {ReplaceOne, Paso::TrasRenombrarAudio, 1}, nullptr,
       S::AudioChanged, {folder + kOld}, "previous"},
      // A loop as long as E, in place under E's entry, then written again to the end: its database
      // declares it, and E, set aside by the first, goes.
      {"S stopped once in place, then S again to its end",
       {SameLength, Paso::TrasRenombrarAudio, 2}, {SameLength, Paso::TrasCerrarMarca, 1}, nullptr,
       std::nullopt, {}, "other"},
      {"E stored as 001_1.wav, Q stopped once announced",
       {NamesOnly, Paso::TrasCerrarMarca, 1}, {ReplaceOne, Paso::TrasMarcaDeAudio, 1}, "001_1.wav",
       S::NoChange, {}, "previous"},
  };
  const Bytes previous = fx::wav(fx::kFramesLoop), fresh = fx::wav(fx::kFramesLoop * 2);
  const Bytes same_length = other_sound(previous);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fx::Carpeta c;
    const fs::path pedal = c.ruta / "pedal", kept = c.ruta / "kept.vandrelico";
    fx::Pedal example({1});
    example.sis.id.reset();
    example.escribir_en(pedal);
    if (row.lowercase_wav) fs::rename(pedal / folder / kWav, pedal / folder / row.lowercase_wav);
    {
      auto w = fx::nuevo();
      ASSERT_TRUE(w.open_scene(pedal).ok());
      ASSERT_TRUE(w.save_scene_con_progreso(kept, [](std::uint32_t, std::uint32_t) {}).ok());
    }
    const fs::path source = c.ruta / "q.wav", source_s = c.ruta / "s.wav";
    fx::escribir(source, fresh);
    fx::escribir(source_s, same_length);
    auto write = [&](const Write& wr, const char* name) {
      auto w = fx::nuevo();
      ASSERT_TRUE(w.open_scene(wr.kind == KeptPackage ? kept : pedal).ok());
      if (wr.kind == ReplaceOne || wr.kind == SameLength) {
        ASSERT_TRUE(w.import_audio_to_memory(1, wr.kind == ReplaceOne ? source : source_s).ok());
      }
      ASSERT_TRUE(w.edit_memory_field(9, "NAME", "C01", name).ok());
      const auto stopped = detenida::escribir(w, pedal, {wr.step, wr.times});
      ASSERT_EQ(stopped.fin, detenida::Fin::Parada) << stopped.donde;
    };
    ASSERT_NO_FATAL_FAILURE(write(row.first, "ONE"));
    ASSERT_NO_FATAL_FAILURE(write(row.second, "TWO"));

    const auto told = fx::nuevo().connect_pedal(pedal);
    ASSERT_EQ(told.interrupted_write.has_value(), row.told.has_value());
    if (row.told) {
      EXPECT_STREQ(texto_de_estado(told.interrupted_write->state), texto_de_estado(*row.told));
      EXPECT_EQ(told.interrupted_write->set_aside, row.set_aside);
    }
    // E goes only with the database of a write that replaced it.
    if (std::string(row.ends_with) == "previous") {
      EXPECT_TRUE(holds(pedal / folder, previous)) << "E is gone";
    }

    if (!row.told) {
      // The second write ended: nothing to follow.
    } else if (row.told == S::NoChange) {
      ASSERT_TRUE(fx::nuevo().clear_leftovers(pedal, told.identity).ok());
    } else {
      auto w = fx::nuevo();
      ASSERT_TRUE(w.open_scene(pedal).ok());
      ASSERT_TRUE(w.write_scene_to_pedal(pedal, std::nullopt, told.identity).ok());
    }
    EXPECT_FALSE(fx::nuevo().connect_pedal(pedal).interrupted_write.has_value());
    EXPECT_TRUE(huellas_de(pedal, ".vandrelico-old").empty());
    EXPECT_FALSE(quedan_temporales(pedal));
    auto reopened = fx::nuevo();
    const auto opened = reopened.open_scene(pedal);
    ASSERT_TRUE(opened.ok());
    EXPECT_TRUE(opened->validation.issues.empty()) << "memory 1 does not play the loop its entry declares";
    const Loops loops{previous, fresh};
    Folder whole;
    whole[row.lowercase_wav && row.told == S::NoChange ? row.lowercase_wav : kWav] = row.ends_with;
    EXPECT_EQ(folder_of(pedal, loops), whole);
  }
}

// The marker as an older version writes it: without the record of the files its write moved, or
// (`times_only`) with the record but without the files' times, which this version adds.
void strip_record(const fs::path& pedal, bool times_only) {
  const fs::path marker = pedal / "VANDRELICO-WRITE.json";
  const auto bytes = fx::vt::leer(marker);
  auto j = nlohmann::ordered_json::parse(bytes.begin(), bytes.end());
  ASSERT_TRUE(j.contains("set_aside")) << "a marker of this version keeps its record";
  for (const char* key : {"set_aside_modified", "placed_modified"}) j.erase(key);
  if (!times_only) {
    for (const char* key : {"set_aside", "placed"}) j.erase(key);
  }
  const std::string text = j.dump(2);
  fx::escribir(marker, Bytes(text.begin(), text.end()));
}

// A marker without that record, at each stop of a write replacing memory 1's loop: while the
// previous loop is set aside in memory 1's folder, Connect never says the pedal is as it was nor
// that the write completed, names memory 1 and the loop; "Write again" from the pedal's own scene
// removes it nowhere, and says it stays, with a marker the next Connect tells it by.
TEST(PedalRecovery, AMarkerWithoutItsRecordNeverHidesALoopSetAside) {
  struct Stop {
    const char* name;
    Paso step;
    int times;
    S diagnosed;
  };
  const Stop stops[] = {
      {"previous loop set aside", Paso::TrasRenombrarAudio, 1, S::AudioChanged},
      {"new loop in place", Paso::TrasRenombrarAudio, 2, S::AudioChanged},
      {"database renamed", Paso::TrasRenombrarPar, 1, S::WrittenUnverified},
      {"write being closed", Paso::AntesDeCerrarMarca, 1, S::WrittenUnverified},
  };
  const std::string set_aside = "ROLAND/WAVE/001_1/" + kOld;
  for (const bool times_only : {false, true})
  for (const auto& stop : stops) {
    SCOPED_TRACE(std::string(stop.name) + (times_only ? ", the record without its times" : ", no record"));
    fx::Carpeta c;
    const fs::path pedal = c.ruta / "pedal";
    Loops loops;
    ASSERT_NO_FATAL_FAILURE(loops = replacing_loop_stopped(c.ruta, stop.step, stop.times));
    ASSERT_NO_FATAL_FAILURE(strip_record(pedal, times_only));
    const auto told = fx::nuevo().connect_pedal(pedal);
    ASSERT_TRUE(told.interrupted_write.has_value());
    EXPECT_STREQ(texto_de_estado(told.interrupted_write->state), texto_de_estado(stop.diagnosed));
    EXPECT_EQ(told.interrupted_write->audio_touched, std::vector<std::uint16_t>{1});
    EXPECT_EQ(told.interrupted_write->set_aside, std::vector<std::string>{set_aside});
    // Understood clears nothing of it.
    EXPECT_TRUE(fx::nuevo().clear_leftovers(pedal, std::nullopt).ok());
    EXPECT_TRUE(fs::exists(pedal / "VANDRELICO-WRITE.json"));

    auto w = fx::nuevo();
    ASSERT_TRUE(w.open_scene(pedal).ok());
    const auto written = w.write_scene_to_pedal(pedal, std::nullopt, told.identity);
    ASSERT_TRUE(written.ok()) << written.error().para_la_interfaz().detail;
    ASSERT_EQ(written->written.size(), 1u);
    EXPECT_TRUE(written->written[0].set_aside_left.empty());
    EXPECT_EQ(written->written[0].set_aside_kept, std::vector<std::string>{set_aside});
    EXPECT_FALSE(written->written[0].marker_removed);
    EXPECT_EQ(fx::vt::leer(pedal / set_aside), loops.previous);
    const auto next = fx::nuevo().connect_pedal(pedal);
    ASSERT_TRUE(next.interrupted_write.has_value());
    EXPECT_EQ(next.interrupted_write->set_aside, std::vector<std::string>{set_aside});
  }
}

// Memory 4 declares no audio and its folder holds a WAV of the user's; a write giving it a loop
// sets that WAV aside and is stopped once the loop is in place; the user then puts another WAV
// there by hand. The pedal's own scene (memory 4 without audio) removes the write's copy. Under
// another name, the loop set aside goes back under its own and the write ends the notice. Under
// the same name it cannot: every write keeps it and says so, and every Connect names it, until the
// user moves it off the pedal; the next write then ends the notice.
TEST(PedalRecovery, ALoopSetAsideUnderAnEntryWithoutAudioGoesBackOrIsNamedUntilMoved) {
  for (const std::string hand : {"mano.wav", "take.wav"}) {
    SCOPED_TRACE("the user's " + hand);
    const bool taken = hand == "take.wav";
    fx::Carpeta c;
    const fs::path pedal = c.ruta / "pedal";
    fx::Pedal example({1});
    example.sis.id.reset();
    example.escribir_en(pedal);
    const fs::path folder = pedal / "ROLAND/WAVE/004_1";
    const Bytes stray = fx::wav(fx::kFramesLoop / 4), theirs = fx::wav(fx::kFramesLoop / 8, 0.3f);
    fx::escribir(folder / "take.wav", stray);
    const fs::path source = c.ruta / "new-loop.wav";
    fx::escribir(source, fx::wav(fx::kFramesLoop / 2, 0.6f));
    {
      auto w = fx::nuevo();
      ASSERT_TRUE(w.open_scene(pedal).ok());
      ASSERT_TRUE(w.import_audio_to_memory(4, source).ok());
      ASSERT_NO_FATAL_FAILURE(write_stopped(w, pedal, Paso::TrasRenombrarAudio, 2));
    }
    ASSERT_TRUE(fs::exists(folder / "take.wav.vandrelico-old"));
    fx::escribir(folder / hand, theirs);
    const std::string set_aside = "ROLAND/WAVE/004_1/take.wav.vandrelico-old";

    auto write_own_scene = [&] {
      const auto told = fx::nuevo().connect_pedal(pedal);
      auto w = fx::nuevo();
      EXPECT_TRUE(w.open_scene(pedal).ok());
      return w.write_scene_to_pedal(pedal, std::nullopt, told.identity);
    };
    for (int time = 0; time < (taken ? 2 : 1); ++time) {
      SCOPED_TRACE("write " + std::to_string(time + 1));
      const auto written = write_own_scene();
      ASSERT_TRUE(written.ok()) << written.error().para_la_interfaz().detail;
      ASSERT_FALSE(written->written.empty());
      EXPECT_TRUE(written->written.back().set_aside_left.empty());
      EXPECT_EQ(written->written.back().set_aside_kept, taken ? std::vector<std::string>{set_aside} : std::vector<std::string>{});
      EXPECT_EQ(fx::vt::leer(folder / hand), theirs);
      EXPECT_FALSE(fs::exists(folder / "004_1.WAV")) << "the write's copy under an entry without audio is left";
      if (taken) {
        EXPECT_EQ(fx::vt::leer(pedal / set_aside), stray);
        const auto next = fx::nuevo().connect_pedal(pedal);
        ASSERT_TRUE(next.interrupted_write.has_value());
        EXPECT_EQ(next.interrupted_write->set_aside, std::vector<std::string>{set_aside});
      }
    }
    if (taken) {
      // The user keeps it elsewhere: the next write ends the notice.
      fs::rename(pedal / set_aside, c.ruta / "take-kept.wav");
      const auto written = write_own_scene();
      ASSERT_TRUE(written.ok()) << written.error().para_la_interfaz().detail;
    } else {
      EXPECT_EQ(fx::vt::leer(folder / "take.wav"), stray);
    }
    EXPECT_FALSE(fx::nuevo().connect_pedal(pedal).interrupted_write.has_value());
    EXPECT_FALSE(fs::exists(pedal / "VANDRELICO-WRITE.json"));
    EXPECT_EQ(fx::vt::leer(folder / hand), theirs);
    EXPECT_FALSE(quedan_temporales(pedal));
  }
}

// A marker nothing can read (bytes that are no JSON; a marker whose set-aside loop is named
// through "..") may have set aside any loop: a write begun over it names every loop set aside in a
// memory's folder in its own marker, so a stop just after that marker lands is told as moved audio,
// not as a pedal left as it was, and Understood clears nothing. Neither that write nor the one
// after it removes such a loop; a write that ends over the unreadable marker puts its bytes back.
TEST(PedalRecovery, AWriteOverAnUnreadableMarkerNeverLosesTrackOfALoopSetAside) {
  struct Unreadable {
    const char* name;
    std::string bytes;
  };
  const std::string through_dots = nlohmann::ordered_json{
      {"schema_version", 3},
      {"pair", "memory"},
      {"target_file", "MEMORY2.RC0"},
      {"counters", nlohmann::ordered_json::object()},
      {"audio_touched", {1}},
      {"set_aside", {{{"memory", 1}, {"path", "ROLAND/WAVE/001_1/../001_1/001_1.WAV.vandrelico-old"}, {"size", 1}}}},
      {"placed", nlohmann::ordered_json::array()},
      {"unverified", nlohmann::ordered_json::array()},
      {"started_at", "unix:0"}}.dump(2);
  const Unreadable markers[] = {{"garbage bytes", "\x01\xfe{ not a marker"}, {"a set-aside loop named through ..", through_dots}};
  const std::string one = "ROLAND/WAVE/001_1/" + kOld, five = "ROLAND/WAVE/005_1/005_1.WAV.vandrelico-old";
  for (const bool stopped : {true, false})
  for (const auto& marker : markers) {
    SCOPED_TRACE(std::string(marker.name) + (stopped ? ", a write stopped once its own marker landed" : ", a write to its end"));
    fx::Carpeta c;
    const fs::path pedal = c.ruta / "pedal";
    fx::Pedal example({1});
    example.sis.id.reset();
    example.escribir_en(pedal);
    const Bytes loop_one = other_sound(fx::vt::leer(pedal / "ROLAND/WAVE/001_1" / kWav)), loop_five = fx::wav(fx::kFramesLoop / 2);
    fx::escribir(pedal / one, loop_one);
    fx::escribir(pedal / five, loop_five);
    const fs::path marker_path = pedal / "VANDRELICO-WRITE.json";
    fx::escribir(marker_path, Bytes(marker.bytes.begin(), marker.bytes.end()));
    const auto before = fx::nuevo().connect_pedal(pedal);
    ASSERT_TRUE(before.interrupted_write.has_value());
    ASSERT_EQ(before.interrupted_write->state, S::Unreadable);
    const auto still_there = [&] {
      EXPECT_EQ(fx::vt::leer(pedal / one), loop_one) << one << " is gone or changed";
      EXPECT_EQ(fx::vt::leer(pedal / five), loop_five) << five << " is gone or changed";
    };
    const std::vector<std::string> both{one, five};

    // Memory 1 given a new loop: memory 5 is not in its plan.
    const fs::path source = c.ruta / "new-loop.wav";
    fx::escribir(source, fx::wav(fx::kFramesLoop * 2));
    auto w = fx::nuevo();
    ASSERT_TRUE(w.open_scene(pedal).ok());
    ASSERT_TRUE(w.import_audio_to_memory(1, source).ok());
    if (!stopped) {
      const auto written = w.write_scene_to_pedal(pedal, std::nullopt, before.identity);
      ASSERT_TRUE(written.ok()) << written.error().para_la_interfaz().detail;
      still_there();
      EXPECT_EQ(fx::vt::leer(marker_path), Bytes(marker.bytes.begin(), marker.bytes.end()));
      // Its own set-aside loop, superseded by its database, went; no other.
      EXPECT_EQ(huellas_de(pedal, ".vandrelico-old").size(), 2u);
      const auto after = fx::nuevo().connect_pedal(pedal);
      ASSERT_TRUE(after.interrupted_write.has_value());
      EXPECT_EQ(after.interrupted_write->state, S::Unreadable);
      EXPECT_EQ(after.interrupted_write->set_aside, both);
      continue;
    }
    ASSERT_NO_FATAL_FAILURE(write_stopped(w, pedal, Paso::TrasMarca, 1));
    const auto told = fx::nuevo().connect_pedal(pedal);
    ASSERT_TRUE(told.interrupted_write.has_value());
    EXPECT_STREQ(texto_de_estado(told.interrupted_write->state), "audioChanged");
    EXPECT_EQ(told.interrupted_write->audio_touched, (std::vector<std::uint16_t>{1, 5}));
    EXPECT_EQ(told.interrupted_write->set_aside, both);

    // Understood clears nothing of it.
    const auto cleared = fx::nuevo().clear_leftovers(pedal, told.identity);
    ASSERT_TRUE(cleared.ok());
    EXPECT_EQ(*cleared, 0u);
    EXPECT_TRUE(fs::exists(marker_path));
    still_there();
    EXPECT_STREQ(texto_de_estado(fx::nuevo().connect_pedal(pedal).interrupted_write->state), "audioChanged");

    // The notice's write, from the pedal's own scene, to its end: it removes neither, and its
    // marker stays to name both.
    auto again = fx::nuevo();
    ASSERT_TRUE(again.open_scene(pedal).ok());
    const auto written = again.write_scene_to_pedal(pedal, std::nullopt, told.identity);
    ASSERT_TRUE(written.ok()) << written.error().para_la_interfaz().detail;
    still_there();
    std::vector<std::string> kept;
    for (const auto& o : written->written) kept.insert(kept.end(), o.set_aside_kept.begin(), o.set_aside_kept.end());
    EXPECT_EQ(kept, both);
    const auto next = fx::nuevo().connect_pedal(pedal);
    ASSERT_TRUE(next.interrupted_write.has_value());
    EXPECT_EQ(next.interrupted_write->set_aside, both);
    EXPECT_NE(next.interrupted_write->state, S::NoChange);
  }
}

// A write's database landed with memory 1's new loop, and its marker then lost its record; the
// pedal's own scene, written over it, is stopped once its own marker (which names the old loop
// without a record of it) landed. Opened again, the pedal plays the new loop its live entry
// declares, not the old one set aside; written, it keeps the new loop in place and the old one
// named.
TEST(PedalRecovery, ALoopSetAsideUnderNoRecordIsNotTakenForTheOneInPlace) {
  fx::Carpeta c;
  const fs::path pedal = c.ruta / "pedal";
  Loops loops;
  ASSERT_NO_FATAL_FAILURE(loops = replacing_loop_stopped(c.ruta, Paso::TrasRenombrarPar, 1));
  ASSERT_NO_FATAL_FAILURE(strip_record(pedal, false));
  {
    auto w = fx::nuevo();
    ASSERT_TRUE(w.open_scene(pedal).ok());
    ASSERT_NO_FATAL_FAILURE(write_stopped(w, pedal, Paso::TrasMarca, 1));
  }
  const std::string set_aside = "ROLAND/WAVE/001_1/" + kOld;
  ASSERT_EQ(fx::vt::leer(pedal / set_aside), loops.previous);
  auto w = fx::nuevo();
  ASSERT_TRUE(w.open_scene(pedal).ok());
  const auto& audio = w.scene()->audio.valor();
  ASSERT_TRUE(audio.count(1));
  EXPECT_EQ(audio.at(1).path.generic_string(), "ROLAND/WAVE/001_1/" + kWav);
  EXPECT_FALSE(w.report().issues.count(1));
  const auto told = fx::nuevo().connect_pedal(pedal);
  const auto written = w.write_scene_to_pedal(pedal, std::nullopt, told.identity);
  ASSERT_TRUE(written.ok()) << written.error().para_la_interfaz().detail;
  EXPECT_EQ(folder_of(pedal, loops), (Folder{{kWav, "new"}, {kOld, "previous"}}));
}

// Fails the removal of every loop set aside, as a volume that refuses it.
struct RefusedUnlink : vandrelico::escritura::Interceptor {
  RefusedUnlink() { vandrelico::escritura::instalar_interceptor(this); }
  ~RefusedUnlink() override { vandrelico::escritura::instalar_interceptor(nullptr); }
  int antes(vandrelico::escritura::Accion a, const fs::path& ruta) override {
    return a == vandrelico::escritura::Accion::Borrar && ruta.native().ends_with(".vandrelico-old") ? EIO : 0;
  }
};

// A write whose memory database landed holds the scene even when a loop it set aside could not be
// removed (the marker stays to name it): nothing is unsaved.
TEST(PedalRecovery, AWriteWhoseSetAsideStaysLeavesNothingUnsaved) {
  fx::Carpeta c;
  const fs::path pedal = c.ruta / "pedal";
  fx::Pedal example({1});
  example.sis.id.reset();
  example.escribir_en(pedal);
  const fs::path source = c.ruta / "new-loop.wav";
  fx::escribir(source, fx::wav(fx::kFramesLoop * 2));
  auto w = fx::nuevo();
  ASSERT_TRUE(w.open_scene(pedal).ok());
  ASSERT_TRUE(w.import_audio_to_memory(1, source).ok());
  ASSERT_TRUE(w.edit_state().dirty);
  {
    RefusedUnlink refused;
    const auto written = w.write_scene_to_pedal(pedal, std::nullopt, std::nullopt);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written->written.at(0).set_aside_left, std::vector<std::string>{"ROLAND/WAVE/001_1/" + kOld});
  }
  EXPECT_TRUE(fs::exists(pedal / "VANDRELICO-WRITE.json"));
  EXPECT_FALSE(w.edit_state().dirty);
}

// A write whose memory database landed, stopped before its close: the pedal's own scene written
// next settles the superseded loop first. When that removal fails, the reply tells it as a loop it
// could not remove, not as one nothing shows is no longer needed.
TEST(PedalRecovery, ASupersededSetAsideTheSettleCouldNotRemoveIsToldAsLeft) {
  fx::Carpeta c;
  const fs::path pedal = c.ruta / "pedal";
  ASSERT_NO_FATAL_FAILURE(replacing_loop_stopped(c.ruta, Paso::TrasRenombrarPar, 1));
  const std::string set_aside = "ROLAND/WAVE/001_1/" + kOld;
  auto w = fx::nuevo();
  ASSERT_TRUE(w.open_scene(pedal).ok());
  {
    RefusedUnlink refused;
    const auto written = w.write_scene_to_pedal(pedal, std::nullopt, std::nullopt);
    ASSERT_TRUE(written.ok()) << written.error().para_la_interfaz().detail;
    ASSERT_EQ(written->written.size(), 1u);
    EXPECT_EQ(written->written[0].set_aside_left, std::vector<std::string>{set_aside});
    EXPECT_TRUE(written->written[0].set_aside_kept.empty());
  }
  EXPECT_TRUE(fs::exists(pedal / set_aside));
  const auto next = fx::nuevo().connect_pedal(pedal);
  ASSERT_TRUE(next.interrupted_write.has_value());
  EXPECT_EQ(next.interrupted_write->set_aside, std::vector<std::string>{set_aside});
}

}  // namespace
