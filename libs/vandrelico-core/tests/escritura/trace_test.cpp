// What an interrupted write left: its set-aside loops, which one the live entry still declares,
// and what the next write's marker carries of it.
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "vandrelico/escritura/marca.hpp"
#include "vandrelico/escritura/trace.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vandrelico::escritura;
using fixtures::Carpeta;
using S = InterruptedWriteState;
constexpr auto M = TargetPair::Memory;
constexpr auto Sy = TargetPair::System;

const auto cont = fixtures::contadores;
const auto carpetas = fixtures::carpetas_de_memoria;

// The marker of a write of the memory pair begun at counters 10, 9, 4, 3 (writing MEMORY2.RC0).
WriteMarker marca_de_memoria(std::vector<std::uint16_t> tocadas, std::vector<std::uint16_t> de_antes = {},
                             std::vector<TargetPair> escritos = {}) {
  WriteMarker m;
  m.pair = M;
  m.target_file = "MEMORY2.RC0";
  m.counters = cont(10, 9, 4, 3);
  m.plan = {M};
  m.written = std::move(escritos);
  m.audio_touched = std::move(tocadas);
  m.audio_earlier = std::move(de_antes);
  m.started_at = "unix:1";
  return m;
}

// The marker naming, as the write that left them would have, every set-aside loop now in the
// track folders (by its exact name and size) and every WAV there as the copy it put in place.
WriteMarker nombrando(WriteMarker m, const fs::path& volumen) {
  for (const auto& carpeta : fs::directory_iterator(volumen / "ROLAND/WAVE")) {
    const auto memoria = static_cast<std::uint16_t>(std::stoi(carpeta.path().filename().string().substr(0, 3)));
    for (const auto& f : fs::directory_iterator(carpeta.path())) {
      if (!f.is_regular_file()) continue;
      const ArchivoMovido a = fixtures::nombrado(volumen, memoria, f.path().lexically_relative(volumen));
      const auto nombre = f.path().filename().string();
      if (set_aside_wav_name(nombre)) m.set_aside.push_back(a);
      else if (!nombre.ends_with(".vandrelico-tmp")) m.placed.push_back(a);
    }
  }
  return m;
}

const LoopDeclarado kDeclarado = [](const fs::path&, std::uint16_t) { return true; };
const LoopDeclarado kNoDeclarado = [](const fs::path&, std::uint16_t) { return false; };

TEST(WriteTrace, SetAsideNames) {
  const std::pair<const char*, std::optional<std::string>> casos[] = {
      {"001_1.WAV.vandrelico-old", "001_1.WAV"},
      {"001_1.wav.vandrelico-old", "001_1.wav"},
      {"001_1.WAV.2.vandrelico-old", "001_1.WAV"},
      {"take.Wav.17.vandrelico-old", "take.Wav"},
      {"001_1.WAV", std::nullopt},
      {"001_1.WAV.vandrelico-tmp", std::nullopt},
      {"notes.txt.vandrelico-old", std::nullopt},
      {"001_1.WAV..vandrelico-old", std::nullopt},
      {"001_1.WAV.2a.vandrelico-old", std::nullopt},
      {".vandrelico-old", std::nullopt},
  };
  for (const auto& [nombre, wav] : casos) EXPECT_EQ(set_aside_wav_name(nombre), wav) << nombre;
}

// The marker of the write that began over an earlier one tells this write's pairs only; of the
// earlier one it carries the memories whose audio it had moved.
TEST(WriteTrace, TheMarkerTellsItsOwnPairsAndCarriesTheEarlierAudio) {
  struct Caso {
    const char* nombre;
    std::vector<std::uint16_t> earlier, own;
    std::vector<std::uint16_t> touched, carried;
  };
  const Caso casos[] = {
      {"nothing earlier", {}, {1}, {1}, {}},
      {"earlier moved 1, this one nothing yet", {1}, {}, {1}, {1}},
      {"earlier moved 1, this one 1 too", {1}, {1}, {1}, {}},
      {"earlier moved 1 and 4, this one 4 and 2", {1, 4}, {4, 2}, {1, 4, 2}, {1}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Carpeta v;
    fixtures::pedal(v.ruta, {10, 9, 4, 3});
    Operacion op;
    op.plan = {M, Sy};
    op.counters_before = cont(10, 9, 4, 3);
    op.earlier.audio = c.earlier;
    op.audio_touched = c.own;
    ASSERT_TRUE(crear_marca({v.ruta / kNombreMarca, "MEMORY2.RC0", {}, M}, op).ok());
    auto ranura = leer_ranura(v.ruta);
    ASSERT_TRUE(std::holds_alternative<Ranura::Presente>(ranura.v));
    const WriteMarker& m = std::get<Ranura::Presente>(ranura.v).marca;
    EXPECT_EQ(m.plan, (std::vector<TargetPair>{M, Sy}));
    EXPECT_TRUE(m.written.empty());
    EXPECT_EQ(m.audio_touched, c.touched);
    EXPECT_EQ(m.audio_earlier, c.carried);
  }
}

// A write of the memory pair that stopped at its close (its database in place), then a write
// that began over it and stopped before its own database moved: the second write's diagnosis is
// its own, never the first one's "completed".
TEST(WriteTrace, AnEarlierCompletedWriteIsNotTheStoppedWritesProgress) {
  Carpeta v;
  fixtures::pedal(v.ruta, {10, 11, 4, 3});  // the first write's MEMORY2 rose from 9 to 11
  const WriteMarker primera = marca_de_memoria({}, {}, {M});
  ASSERT_EQ(diagnose_marker(primera, cont(10, 11, 4, 3)).state, S::Completed);
  const std::string texto = serializar_marca(primera);
  fixtures::escribir(v.ruta / kNombreMarca, texto);

  auto op = Operacion::nueva(v.ruta, {M}, carpetas());
  op.audio_touched = {1};  // the second write has begun to put memory 1's loop in place
  ASSERT_TRUE(crear_marca({v.ruta / kNombreMarca, "MEMORY1.RC0", {1}, M}, op).ok());
  auto ranura = leer_ranura(v.ruta);
  ASSERT_TRUE(std::holds_alternative<Ranura::Presente>(ranura.v));
  const auto d = diagnose_marker(std::get<Ranura::Presente>(ranura.v).marca, cont(10, 11, 4, 3));
  EXPECT_STREQ(texto_de_estado(d.state), "audioChanged");
  EXPECT_TRUE(d.already_written.empty());
  EXPECT_EQ(d.pending, std::vector<TargetPair>{M});
}

// "audioChanged" names only the announced memories whose files moved; none moved is "noChange".
// A memory an earlier write moved is told whatever its folder shows.
TEST(WriteTrace, AudioChangedNamesTheMemoriesThatMoved) {
  struct Caso {
    const char* nombre;
    std::vector<std::string> uno, dos;  // files in memories 1 and 2's folders
    std::vector<std::uint16_t> earlier;
    S estado;
    std::vector<std::uint16_t> told;
  };
  const Caso casos[] = {
      {"1 set aside, 2 announced", {"A.WAV.vandrelico-old", "A.WAV.vandrelico-tmp"}, {"B.WAV", "B.WAV.vandrelico-tmp"},
       {}, S::AudioChanged, {1}},
      {"1 in place, 2 set aside", {"A.WAV", "A.WAV.vandrelico-old"}, {"B.WAV.vandrelico-old", "B.WAV.vandrelico-tmp"},
       {}, S::AudioChanged, {1, 2}},
      {"neither moved", {"a.wav", "A.WAV.vandrelico-tmp"}, {"B.WAV.vandrelico-tmp"}, {}, S::NoChange, {}},
      {"neither moved, 2 carried and its loop set aside", {"a.wav", "A.WAV.vandrelico-tmp"}, {"B.WAV.vandrelico-old"}, {2},
       S::AudioChanged, {2}},
      {"neither moved, 2 carried with nothing set aside", {"a.wav", "A.WAV.vandrelico-tmp"}, {"B.WAV"}, {2},
       S::AudioChanged, {2}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Carpeta v;
    for (const auto& [m, files] : {std::pair("001_1", c.uno), std::pair("002_1", c.dos)}) {
      fs::create_directories(v.ruta / "ROLAND/WAVE" / m);
      for (const auto& f : files) fixtures::escribir(v.ruta / "ROLAND/WAVE" / m / f, f);
    }
    const WriteMarker m = nombrando(marca_de_memoria({1, 2}, c.earlier), v.ruta);
    const auto d = diagnosticar_en_el_volumen(v.ruta, m, m.counters, carpetas());
    EXPECT_STREQ(texto_de_estado(d.state), texto_de_estado(c.estado));
    EXPECT_EQ(d.audio_touched, c.told);
  }
}

// Which set-aside loop the live entry still declares: only while the marker's memory database
// has not taken its place, and only in a memory it moved.
TEST(WriteTrace, TheDeclaredSetAsideLoop) {
  struct Caso {
    const char* nombre;
    std::vector<std::string> files;     // in memory 1's folder
    std::array<std::uint32_t, 4> now;   // the counters now (the marker's are 10, 9, 4, 3)
    std::vector<std::uint16_t> touched;
    std::optional<std::string> declared;  // relative to memory 1's folder
  };
  const std::string wav = "001_1.WAV", old = "001_1.WAV.vandrelico-old", old2 = "001_1.WAV.2.vandrelico-old";
  const Caso casos[] = {
      {"set aside, database not moved", {wav, old}, {10, 9, 4, 3}, {1}, old},
      {"set aside, the new loop still a temporary", {old, "001_1.WAV.vandrelico-tmp"}, {10, 9, 4, 3}, {1}, old},
      {"the plain one before a numbered one", {old2, old}, {10, 9, 4, 3}, {1}, old},
      {"only a numbered one", {wav, old2}, {10, 9, 4, 3}, {1}, old2},
      {"its database in place", {wav, old}, {10, 11, 4, 3}, {1}, std::nullopt},
      {"the pedal used since", {wav, old}, {11, 9, 4, 3}, {1}, std::nullopt},
      {"memory 1 not moved by it", {wav, old}, {10, 9, 4, 3}, {4}, std::nullopt},
      {"nothing set aside", {wav}, {10, 9, 4, 3}, {1}, std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Carpeta v;
    fixtures::pedal(v.ruta, c.now);
    const fs::path f = v.ruta / "ROLAND/WAVE/001_1";
    fs::create_directories(f);
    for (const auto& a : c.files) fixtures::escribir(f / a, a);
    fixtures::escribir(v.ruta / kNombreMarca, serializar_marca(nombrando(marca_de_memoria(c.touched), v.ruta)));
    const auto declared = declared_set_asides(v.ruta, carpetas());
    if (c.declared) {
      EXPECT_EQ(declared, (std::map<std::uint16_t, fs::path>{{1, fs::path("ROLAND/WAVE/001_1") / *c.declared}}));
    } else {
      EXPECT_TRUE(declared.empty());
    }
  }
  // Without a marker nothing tells which loop the entry declares.
  Carpeta v;
  fixtures::pedal(v.ruta, {10, 9, 4, 3});
  fs::create_directories(v.ruta / "ROLAND/WAVE/001_1");
  fixtures::escribir(v.ruta / "ROLAND/WAVE/001_1" / old, old);
  EXPECT_TRUE(declared_set_asides(v.ruta, carpetas()).empty());
  EXPECT_EQ(set_aside_files(v.ruta), std::vector<std::string>{"ROLAND/WAVE/001_1/" + old});
  // Found under its real name: bytes that are no UTF-8, and control characters, shown escaped.
  fixtures::escribir(v.ruta / "ROLAND/WAVE/001_1" / "\xff\xfe\n.WAV.vandrelico-old", std::string("odd"));
  fixtures::escribir(v.ruta / "ROLAND/WAVE/001_1" / "caf\xc3\xa9.WAV.vandrelico-old", std::string("odd"));
  EXPECT_EQ(set_aside_files(v.ruta), (std::vector<std::string>{"ROLAND/WAVE/001_1/001_1.WAV.vandrelico-old",
                                                               "ROLAND/WAVE/001_1/\\xFF\\xFE\\x0A.WAV.vandrelico-old",
                                                               "ROLAND/WAVE/001_1/caf\xc3\xa9.WAV.vandrelico-old"}));
}

// The write that begins over one stopped at its close removes what that one set aside, in the
// memories it moved and in those it carried (its database declares what is in place now), and no
// longer carries them; over one whose database never took its place, it removes nothing and
// carries the memories that show a move, or that it carried and still hold a loop set aside.
TEST(WriteTrace, ANewWriteRemovesWhatTheEarlierOneSupersededOnly) {
  struct Caso {
    const char* nombre;
    std::array<std::uint32_t, 4> now;
    std::vector<std::string> left_in_1, left_in_4;
    std::vector<std::uint16_t> carried;
  };
  const Caso casos[] = {
      {"its database in place", {10, 11, 4, 3}, {"X.WAV"}, {"X.WAV"}, {}},
      {"its database never moved", {10, 9, 4, 3}, {"X.WAV", "X.WAV.vandrelico-old"}, {"X.WAV", "X.WAV.vandrelico-old"},
       {1, 4, 5}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Carpeta v;
    fixtures::pedal(v.ruta, c.now);
    for (const char* m : {"001_1", "004_1"}) {
      const fs::path f = v.ruta / "ROLAND/WAVE" / m;
      fs::create_directories(f);
      fixtures::escribir(f / "X.WAV", std::string("new"));
      fixtures::escribir(f / "X.WAV.vandrelico-old", std::string("previous"));
    }
    // Memory 5, carried too, holds nothing set aside (a close got that far).
    fs::create_directories(v.ruta / "ROLAND/WAVE/005_1");
    fixtures::escribir(v.ruta / "ROLAND/WAVE/005_1/X.WAV", std::string("settled"));
    // Memories 4 and 5 carried from a write before it.
    fixtures::escribir(v.ruta / kNombreMarca, serializar_marca(nombrando(marca_de_memoria({1, 4, 5}, {4, 5}), v.ruta)));

    auto op = Operacion::nueva(v.ruta, {M}, carpetas());
    remove_superseded_set_asides(v.ruta, op.earlier, carpetas(), {}, kDeclarado);
    EXPECT_EQ(fixtures::listado(v.ruta / "ROLAND/WAVE/001_1"), c.left_in_1);
    EXPECT_EQ(fixtures::listado(v.ruta / "ROLAND/WAVE/004_1"), c.left_in_4);
    EXPECT_EQ(op.earlier.audio, c.carried);
    EXPECT_TRUE(op.earlier.placed.empty());
  }
}

// The settle runs under the earlier write's marker, which names what it removes; the marker the
// new write puts in its place tells the memories the settle changed, so that a stop after it is
// told as moved audio, never as a pedal left as it was. They are carried until a database lands.
TEST(WriteTrace, AStopAfterTheSettleIsToldAsMovedAudio) {
  Carpeta v;
  fixtures::pedal(v.ruta, {10, 11, 4, 3});  // the earlier write's database is in place
  const fs::path f = v.ruta / "ROLAND/WAVE/001_1";
  fs::create_directories(f);
  fixtures::escribir(f / "X.WAV", std::string("new"));
  fixtures::escribir(f / "X.WAV.vandrelico-old", std::string("previous"));
  fixtures::escribir(v.ruta / kNombreMarca, serializar_marca(nombrando(marca_de_memoria({1}, {}, {M}), v.ruta)));

  auto op = Operacion::nueva(v.ruta, {M}, carpetas());
  remove_superseded_set_asides(v.ruta, op.earlier, carpetas(), {}, kDeclarado);
  ASSERT_EQ(fixtures::listado(f), std::vector<std::string>{"X.WAV"});
  EXPECT_TRUE(op.earlier.audio.empty());
  EXPECT_EQ(op.earlier.settled, std::vector<std::uint16_t>{1});

  ASSERT_TRUE(crear_marca({v.ruta / kNombreMarca, "MEMORY1.RC0", {}, M}, op).ok());
  const auto marca = marca_vigente(v.ruta).marca;
  ASSERT_TRUE(marca);
  EXPECT_EQ(marca->settled, std::vector<std::uint16_t>{1});
  EXPECT_TRUE(marca->audio_touched.empty());
  const auto d = diagnosticar_en_el_volumen(v.ruta, *marca, cont(10, 11, 4, 3), carpetas());
  EXPECT_STREQ(texto_de_estado(d.state), "audioChanged");
  EXPECT_EQ(d.audio_touched, std::vector<std::uint16_t>{1});

  // A write over that one, stopped too, tells it still; once a database lands, it is the pedal's.
  auto siguiente = Operacion::nueva(v.ruta, {M}, carpetas());
  EXPECT_EQ(siguiente.earlier.settled, std::vector<std::uint16_t>{1});
  EXPECT_TRUE(siguiente.earlier.audio.empty());
  fixtures::pedal(v.ruta, {12, 11, 4, 3});
  EXPECT_TRUE(Operacion::nueva(v.ruta, {M}, carpetas()).earlier.settled.empty());
}

// Where the earlier write's database, in place, left a memory without a WAV (its loop never got
// there), or declares no audio for it (the loop there is declared by no entry), the file it set
// aside is what the folder held: it goes back under its own name. Under an entry that declares
// audio, a WAV in place stays and what was set aside goes.
TEST(WriteTrace, ASetAsideFileOfAMemoryWithoutAudioGoesBack) {
  struct Caso {
    const char* nombre;
    std::vector<std::string> files;
    std::vector<std::uint16_t> sin_audio;
    std::vector<std::string> left;
  };
  const Caso casos[] = {
      {"its loop still a temporary", {"take.wav.vandrelico-old", "004_1.WAV.vandrelico-tmp"}, {},
       {"004_1.WAV.vandrelico-tmp", "take.wav"}},
      {"its loop in place, no entry declares audio", {"take.wav.vandrelico-old", "004_1.WAV"}, {4}, {"take.wav"}},
      {"its loop in place, the entry declares audio", {"take.wav.vandrelico-old", "004_1.WAV"}, {}, {"004_1.WAV"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Carpeta v;
    fixtures::pedal(v.ruta, {10, 11, 4, 3});
    const fs::path f = v.ruta / "ROLAND/WAVE/004_1";
    fs::create_directories(f);
    for (const auto& x : c.files) fixtures::escribir(f / x, x);
    fixtures::escribir(v.ruta / kNombreMarca, serializar_marca(nombrando(marca_de_memoria({4}, {4}, {M}), v.ruta)));
    auto op = Operacion::nueva(v.ruta, {M}, carpetas());
    remove_superseded_set_asides(v.ruta, op.earlier, carpetas(), c.sin_audio, kDeclarado);
    EXPECT_EQ(fixtures::listado(f), c.left);
    if (contains(c.left, std::string("take.wav"))) {
      const auto b = fixtures::leer(f / "take.wav");
      EXPECT_EQ(std::string(b.begin(), b.end()), "take.wav.vandrelico-old");
    }
    EXPECT_TRUE(op.earlier.audio.empty());
  }
}

// A set-aside loop that cannot go back under its name (something else holds that name) stays set
// aside: it may be the memory's only copy.
TEST(WriteTrace, ASetAsideLoopThatCannotGoBackStays) {
  Carpeta v;
  fixtures::pedal(v.ruta, {10, 11, 4, 3});
  const fs::path f = v.ruta / "ROLAND/WAVE/004_1";
  fs::create_directories(f / "take.wav");
  fixtures::escribir(f / "take.wav/x", std::string("in the way"));
  fixtures::escribir(f / "take.wav.vandrelico-old", std::string("the loop"));
  fixtures::escribir(v.ruta / kNombreMarca, serializar_marca(nombrando(marca_de_memoria({4}, {4}, {M}), v.ruta)));
  auto op = Operacion::nueva(v.ruta, {M}, carpetas());
  remove_superseded_set_asides(v.ruta, op.earlier, carpetas(), {}, kDeclarado);
  ASSERT_TRUE(fs::is_regular_file(f / "take.wav.vandrelico-old"));
  const auto b = fixtures::leer(f / "take.wav.vandrelico-old");
  EXPECT_EQ(std::string(b.begin(), b.end()), "the loop");
  EXPECT_EQ(op.earlier.audio, (std::vector<std::uint16_t>{4}));
}

// The settle step's decision for one folder, from one listing and what the earlier write's marker
// names there: a file no marker names is never removed, put back or counted as a loop in place,
// and a named set-aside loop goes only when the live entry declares the loop in place.
TEST(WriteTrace, TheSettleDecidesFromWhatTheMarkerNames) {
  using E = EntradaDeCarpeta;
  const fs::path f = "ROLAND/WAVE/001_1";
  constexpr std::int64_t T = 1'700'000'000'000'000'000;  // when the write moved them
  const ArchivoMovido apartado{1, f / "001_1.WAV.vandrelico-old", 6, T}, copia{1, f / "001_1.WAV", 3, T};
  struct Caso {
    const char* nombre;
    std::vector<E> listado;
    bool sin_audio, declarado;
    Asentamiento esperado;
  };
  const E wav{"001_1.WAV", true, 3, T}, viejo{"001_1.WAV.vandrelico-old", true, 6, T};
  const Caso casos[] = {
      {"declared in place: the named set-aside goes", {wav, viejo}, false, true, {{"001_1.WAV.vandrelico-old"}, {}, {}}},
      {"in place but not declared (frames differ): it stays", {wav, viejo}, false, false,
       {{}, {}, {"001_1.WAV.vandrelico-old"}}},
      {"a stray set-aside no marker names stays",
       {wav, viejo, {"001_1.WAV.7.vandrelico-old", true, 0, T}, {"x.WAV.vandrelico-old", true, 9, T}},
       false,
       true,
       {{"001_1.WAV.vandrelico-old"}, {}, {}}},
      {"the named one is now another file (other size): nothing", {wav, {"001_1.WAV.vandrelico-old", true, 2, T}}, false,
       true, {}},
      {"a loop of the same length put under the named name since: nothing",
       {wav, {"001_1.WAV.vandrelico-old", true, 6, T + 1}}, false, true, {}},
      {"a directory under the set-aside name: nothing", {wav, {"001_1.WAV.vandrelico-old", false, 0, 0}}, false, true, {}},
      {"no audio declared, its copy in place: the copy goes, the loop goes back", {wav, viejo}, true, false,
       {{"001_1.WAV"}, std::pair{std::string("001_1.WAV.vandrelico-old"), std::string("001_1.WAV")}, {}}},
      {"no audio declared, a WAV put there by hand: it stays, and so does the set-aside",
       {{"001_1.WAV", true, 5, T}, viejo},
       true,
       false,
       {{}, {}, {"001_1.WAV.vandrelico-old"}}},
      {"no audio declared, a WAV of the user's under another name: its copy goes, the loop goes back beside it",
       {wav, {"mano.wav", true, 5}, viejo},
       true,
       false,
       {{"001_1.WAV"}, std::pair{std::string("001_1.WAV.vandrelico-old"), std::string("001_1.WAV")}, {}}},
      {"no audio declared, only a WAV of the user's under another name: the loop goes back beside it",
       {{"mano.wav", true, 5}, viejo},
       true,
       false,
       {{}, std::pair{std::string("001_1.WAV.vandrelico-old"), std::string("001_1.WAV")}, {}}},
      {"nothing in place: the loop goes back", {viejo}, false, false,
       {{}, std::pair{std::string("001_1.WAV.vandrelico-old"), std::string("001_1.WAV")}, {}}},
      {"its copy still a temporary: the loop goes back", {viejo, {"001_1.WAV.vandrelico-tmp", true, 3, T}}, true, false,
       {{}, std::pair{std::string("001_1.WAV.vandrelico-old"), std::string("001_1.WAV")}, {}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(decidir_asentamiento(c.listado, {apartado}, {copia}, c.sin_audio, c.declarado), c.esperado);
  }
}

// Over a marker that names nothing (a file of the user's under a set-aside name), the settle
// touches nothing, Connect tells no move, and the pedal's own scene takes no set-aside file as a
// memory's audio.
TEST(WriteTrace, AFileNoMarkerNamesIsTheUsers) {
  Carpeta v;
  fixtures::pedal(v.ruta, {10, 11, 4, 3});
  const fs::path f = v.ruta / "ROLAND/WAVE/001_1";
  fs::create_directories(f / "001_1.WAV.2.vandrelico-old");
  const std::vector<std::string> antes = {"001_1.WAV", "001_1.WAV.2.vandrelico-old", "001_1.WAV.vandrelico-old",
                                          "001_1.WAV.vandrelico-tmp"};
  fixtures::escribir(f / "001_1.WAV", std::string("the user's"));
  fixtures::escribir(f / "001_1.WAV.vandrelico-old", std::string("stale"));
  fixtures::escribir(f / "001_1.WAV.vandrelico-tmp", std::string("copy"));
  const WriteMarker m = marca_de_memoria({1}, {}, {M});
  EXPECT_STREQ(texto_de_estado(diagnosticar_en_el_volumen(v.ruta, marca_de_memoria({1}), cont(10, 9, 4, 3), carpetas()).state),
               "noChange");
  fixtures::escribir(v.ruta / kNombreMarca, serializar_marca(m));
  auto op = Operacion::nueva(v.ruta, {M}, carpetas());
  remove_superseded_set_asides(v.ruta, op.earlier, carpetas(), {1}, kDeclarado);
  EXPECT_EQ(fixtures::listado(f), antes);
  fixtures::pedal(v.ruta, {10, 9, 4, 3});
  fixtures::escribir(v.ruta / kNombreMarca, serializar_marca(marca_de_memoria({1})));
  EXPECT_TRUE(declared_set_asides(v.ruta, carpetas()).empty());
}

// A file a marker names is reached from the volume folder by folder, never through a link: one
// reached so (a track folder, or ROLAND, that is a link out of the volume) is not the named file,
// and neither removing nor renaming it touches the file the link leads to. A file of the same name
// and size put there since is not it either.
TEST(WriteTrace, ANamedFileIsReachedWithoutLinksAndKnownByItsTime) {
  Carpeta v, fuera;
  const fs::path rel = "ROLAND/WAVE/001_1/001_1.WAV.vandrelico-old";
  fixtures::escribir(fuera.ruta / rel, std::string("outside"));
  const ArchivoMovido a = fixtures::nombrado(fuera.ruta, 1, rel);
  ASSERT_TRUE(sigue_como_se_nombro(fuera.ruta, a));
  for (const fs::path enlace : {"ROLAND", "ROLAND/WAVE", "ROLAND/WAVE/001_1"}) {
    SCOPED_TRACE(enlace.string() + " a link out of the volume");
    fs::remove_all(v.ruta / "ROLAND");
    fs::create_directories((v.ruta / enlace).parent_path());
    fs::create_directory_symlink(fuera.ruta / enlace, v.ruta / enlace);
    EXPECT_FALSE(sigue_como_se_nombro(v.ruta, a));
    EXPECT_FALSE(mirar_nombrado(v.ruta, rel));
    EXPECT_TRUE(quitar_nombrado(v.ruta, a));
    EXPECT_TRUE(renombrar_nombrado(v.ruta, a, "001_1.WAV"));
    EXPECT_TRUE(fs::exists(fuera.ruta / rel));
  }
  // In the volume itself, the same name and size at another time: not it, and it stays.
  fs::remove_all(v.ruta / "ROLAND");
  fixtures::escribir(v.ruta / rel, std::string("outside"));
  fs::last_write_time(v.ruta / rel, fs::last_write_time(fuera.ruta / rel) + std::chrono::seconds(3));
  EXPECT_FALSE(sigue_como_se_nombro(v.ruta, a));
  EXPECT_TRUE(quitar_nombrado(v.ruta, a));
  EXPECT_TRUE(fs::exists(v.ruta / rel));
  // Its own time: it is, and it goes.
  fs::last_write_time(v.ruta / rel, fs::last_write_time(fuera.ruta / rel));
  EXPECT_TRUE(sigue_como_se_nombro(v.ruta, a));
  EXPECT_FALSE(quitar_nombrado(v.ruta, a));
  EXPECT_FALSE(fs::exists(v.ruta / rel));
  EXPECT_TRUE(fs::exists(fuera.ruta / rel));
}

// The marker keeps a set-aside name byte for byte, whatever its bytes.
TEST(WriteTrace, TheMarkerKeepsNamesByteForByte) {
  WriteMarker m = marca_de_memoria({1});
  const std::string raro = std::string("ROLAND/WAVE/001_1/\xff%\n.WAV.vandrelico-old");
  m.set_aside = {{1, fs::path(raro), 7, 5}};
  m.placed = {{1, fs::path("ROLAND/WAVE/001_1/001_1.WAV"), 9, -3}};
  const std::string texto = serializar_marca(m);
  const auto leida = leer_marca(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()));
  ASSERT_TRUE(leida.ok());
  EXPECT_EQ(*leida, m);
  EXPECT_EQ(leida->set_aside.front().path.native(), raro);
}

// A marker that cannot be read may have set aside any loop: a write begun over it takes every loop
// set aside in a folder of the device's memories (regular files, reached without following links)
// as a marker without its record takes those of its memories, and names each in its own marker
// without its time, which that marker therefore keeps no record of either.
TEST(WriteTrace, AnUnreadableMarkerTakesEveryLoopSetAsideInAMemorysFolder) {
  Carpeta v;
  fixtures::pedal(v.ruta, {10, 9, 4, 3});
  const fs::path wave = v.ruta / "ROLAND/WAVE";
  fixtures::escribir(wave / "001_1/001_1.WAV.vandrelico-old", std::string("one"));
  fixtures::escribir(wave / "004_1/004_1.WAV.2.vandrelico-old", std::string("four"));
  // Memory 2's folder is a link out of the volume; memory 3's holds a folder under the name.
  Carpeta fuera;
  fixtures::escribir(fuera.ruta / "002_1.WAV.vandrelico-old", std::string("outside"));
  fs::create_directory_symlink(fuera.ruta, wave / "002_1");
  fs::create_directories(wave / "003_1/003_1.WAV.vandrelico-old");
  // Beyond the device's memories, or in no memory's folder.
  fixtures::escribir(wave / "005_1/005_1.WAV.vandrelico-old", std::string("five"));
  fixtures::escribir(wave / "extra/001_1.WAV.vandrelico-old", std::string("extra"));
  fixtures::escribir(v.ruta / kNombreMarca, std::string("{ torn"));

  const auto op = Operacion::nueva(v.ruta, {M}, carpetas(), 4);
  EXPECT_EQ(op.earlier.audio, (std::vector<std::uint16_t>{1, 4}));
  std::vector<std::string> tomados;
  for (const auto& a : op.earlier.unrecorded_set_asides) tomados.push_back(a.path.generic_string());
  EXPECT_EQ(tomados, (std::vector<std::string>{"ROLAND/WAVE/001_1/001_1.WAV.vandrelico-old",
                                                "ROLAND/WAVE/004_1/004_1.WAV.2.vandrelico-old"}));
  EXPECT_TRUE(op.earlier.set_aside_files.empty());
  EXPECT_TRUE(op.earlier.placed.empty());
  // Without the device's memory count, nothing is taken.
  EXPECT_TRUE(Operacion::nueva(v.ruta, {M}, carpetas()).earlier.unrecorded_set_asides.empty());

  ASSERT_TRUE(crear_marca({v.ruta / kNombreMarca, "MEMORY2.RC0", {}, M}, op).ok());
  auto ranura = leer_ranura(v.ruta);
  ASSERT_TRUE(std::holds_alternative<Ranura::Presente>(ranura.v));
  const WriteMarker& m = std::get<Ranura::Presente>(ranura.v).marca;
  EXPECT_FALSE(m.with_record);
  ASSERT_EQ(m.set_aside.size(), 2u);
  for (const auto& a : m.set_aside) EXPECT_FALSE(a.modified.has_value()) << a.path;
  EXPECT_EQ(m.audio_touched, (std::vector<std::uint16_t>{1, 4}));
  const auto d = diagnosticar_en_el_volumen(v.ruta, m, cont(10, 9, 4, 3), carpetas());
  EXPECT_EQ(d.state, S::AudioChanged);
  EXPECT_EQ(d.audio_touched, (std::vector<std::uint16_t>{1, 4}));
}

}  // namespace
