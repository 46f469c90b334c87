/*
 * Checks how a Workspace connects to a pedal folder, opens a scene from it, writes the scene back
 * and tells the caller what happened. Each fixture test builds a small pedal on disk. The identity
 * got on connecting (file counters and volume id) goes with later writes, which are refused if the
 * volume no longer matches it. A write goes pair by pair, memory before system, under a marker
 * file that goes away once the write is complete. Failures are made with an interceptor that is
 * shared by the whole program, and are read through the code, detail, identity and partial result
 * handed to the interface.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "pedal_de_prueba.hpp"
#include "vandrelico/escritura/marca.hpp"
#include "vandrelico/escritura/pruebas.hpp"
#include "vandrelico/frontera/workspace.hpp"

namespace {

using namespace prueba;
using vandrelico::frontera::Workspace;
namespace escritura = vandrelico::escritura;
using escritura::PedalIdentity;
using vandrelico::paquete::TargetPair;

// Calls the type's own to_json through argument lookup, straight into an ordered_json. That kind
// keeps keys in the order they were added, so tests can check the order of the fields as well as
// their values; a plain nlohmann::json would sort them.
nlohmann::ordered_json json(const auto& v) {
  nlohmann::ordered_json j;
  to_json(j, v);
  return j;
}

// Pedal with audio in memories 1 and 3 only, so memories 2 and 5 are free for edits and imports.
// Members are built in the order declared and destroyed in reverse: the workspace goes first, then
// the folder it worked on, then tmp.
struct Pedal : ::testing::Test {
  TemporalPropio tmp;
  Carpeta pedal;
  Workspace w{perfil()};

  void SetUp() override {
    crear_pedal(pedal.ruta, {{1, con_audio("Uno", 0.5, 1)}, {3, con_audio("Tres", 0.5, 3)}});
  }
  // Uses EXPECT because ASSERT can't be used in a function that returns a value. A refused
  // connection gives an empty identity, so the test goes on and fails at its own checks instead of
  // reading an empty optional.
  PedalIdentity conectar(Workspace& ws) {
    auto c = ws.connect_pedal(pedal.ruta);
    EXPECT_TRUE(c.accepted);
    return c.identity.value_or(PedalIdentity{});
  }
  fs::path marca() const { return pedal.ruta / escritura::kNombreMarca; }
};

// Full round trip: connect, open, edit, ask what is pending, write, then connect again from a
// second workspace. The song is there to show which changes a pedal write can't settle.
TEST_F(Pedal, ConnectEditWriteAndReconnect) {
  const PedalIdentity id = conectar(w);
  // The counters tell the two files of a pair apart. MEMORY1 has 5 and MEMORY2 has 4, so the write
  // below takes 5 + 1 = 6 and puts it in MEMORY2, the file with the lower counter; the one with 5
  // is not the one replaced.
  EXPECT_EQ(id.counters, (escritura::Contadores{{"MEMORY1.RC0", 5}, {"MEMORY2.RC0", 4},
                                                {"SYSTEM1.RC0", 2}, {"SYSTEM2.RC0", 3}}));
  ASSERT_TRUE(w.open_scene(pedal.ruta).ok());
  ASSERT_TRUE(w.edit_memory_field(2, "NAME", "NAME", "Nueva").ok());
  ASSERT_TRUE(w.create_song(1, 2, "Tema", false).ok());

  auto pendiente = w.pending_write(pedal.ruta, std::nullopt, id);
  ASSERT_TRUE(pendiente.ok());
  // Compared as text, so a renamed, added or moved key fails here. The audio part is taken from
  // the value itself: only its place is checked, not its contents.
  EXPECT_EQ(json(*pendiente).dump(),
            R"({"pairs":["memory"],"audio_pending":[],"audio_unreadable":[],"audio":)" +
                pendiente->audio.to_json().dump() + "}");
  // Only a name changed, so no WAV has to be copied even though memories 1 and 3 have audio.
  EXPECT_EQ(pendiente->audio.files, 0u);

  auto escrito = w.write_scene_to_pedal(pedal.ruta, std::nullopt, id);
  ASSERT_TRUE(escrito.ok()) << escrito.error().para_la_interfaz().detail;
  ASSERT_EQ(escrito->written.size(), 1u);
  EXPECT_EQ(escrito->written[0].pair, TargetPair::Memory);
  EXPECT_EQ(escrito->written[0].new_counter, 6u);
  // The system settings were not edited, so that pair is reported as unchanged and is not written.
  EXPECT_EQ(escrito->unchanged, std::vector<TargetPair>{TargetPair::System});
  ASSERT_TRUE(escrito->identity);
  EXPECT_EQ(escrito->identity->counters.at("MEMORY2.RC0"), 6u);
  EXPECT_FALSE(fs::exists(marca()));
  // The pedal does not carry songs: only they stay unsaved.
  EXPECT_TRUE(w.dirty());
  // With the song gone the scene equals what was written. That dirty() turns false shows that the
  // write did move the reference of unsaved changes to the pedal, and that the song alone kept it
  // true.
  ASSERT_TRUE(w.ungroup_song(w.list_songs().at(0).id).ok());
  EXPECT_FALSE(w.dirty());

  // A new connection sees the new counter; the same scene has nothing left to write.
  Workspace otra{perfil()};
  const PedalIdentity nueva = conectar(otra);
  EXPECT_EQ(nueva, *escrito->identity);
  EXPECT_FALSE(otra.connect_pedal(pedal.ruta).interrupted_write);
  // Writing an equal scene must be a no-op: no pair is written, and the identity stays equal, so
  // the counters did not go up either.
  auto de_nuevo = w.write_scene_to_pedal(pedal.ruta, std::nullopt, nueva);
  ASSERT_TRUE(de_nuevo.ok());
  EXPECT_TRUE(de_nuevo->written.empty());
  EXPECT_EQ(de_nuevo->unchanged, (std::vector<TargetPair>{TargetPair::Memory, TargetPair::System}));
  EXPECT_EQ(de_nuevo->identity, nueva);
  EXPECT_FALSE(fs::exists(marca()));

  ASSERT_TRUE(otra.open_scene(pedal.ruta).ok());
  // The list counts from 0, so index 1 is memory 2.
  EXPECT_EQ(otra.list_memories()[1].name, "Nueva");
}

// Each case changes one part of a good identity, so that each refusal has a single cause. The
// refusals carry neither identity nor partial result, since nothing was written.
TEST_F(Pedal, AChangedVolumeIsRefusedBeforeAnythingIsRead) {
  const PedalIdentity id = conectar(w);
  struct Caso {
    PedalIdentity esperada;
    std::string code;
  };
  PedalIdentity usada = id;
  // Expects 4 in SYSTEM2 where the disk has 3. One counter of the four that differs is enough to
  // refuse.
  usada.counters["SYSTEM2.RC0"] += 1;
  PedalIdentity otra = id;
  // Starts again from the good identity, so the counters match here. The volume id depends on
  // where the test runs: if the volume has one, none is expected; if it has none, "00FF" is.
  // Either way the two differ.
  otra.volume_id = id.volume_id ? std::optional<std::string>() : std::optional<std::string>("00FF");
  const Caso casos[] = {{usada, "write.pedalUsedSince"}, {otra, "write.differentPedal"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.code);
    // The identity is checked first, even without a scene.
    auto r = w.write_scene_to_pedal(pedal.ruta, std::nullopt, c.esperada);
    ASSERT_FALSE(r.ok());
    const auto f = r.error().para_la_interfaz();
    EXPECT_EQ(f.code, c.code);
    EXPECT_FALSE(f.identity);
    EXPECT_FALSE(f.partial);
    // The query for pending changes and the clean-up make the same identity check as the write and
    // give the same code.
    EXPECT_EQ(w.pending_write(pedal.ruta, std::nullopt, c.esperada).error().para_la_interfaz().code, c.code);
    EXPECT_EQ(w.clear_leftovers(pedal.ruta, c.esperada).error().para_la_interfaz().code, c.code);
  }
  EXPECT_EQ(w.write_scene_to_pedal(pedal.ruta, std::nullopt, usada).error().para_la_interfaz().detail,
            "el volumen no es el mismo que se validó al conectar: SeUso");
  // With the right identity the check passes and the lack of a scene comes out. The cases above
  // also had no scene, so this shows which of the two checks runs first.
  auto sin_escena = w.write_scene_to_pedal(pedal.ruta, std::nullopt, id);
  ASSERT_FALSE(sin_escena.ok());
  EXPECT_EQ(sin_escena.error().para_la_interfaz().code, "write.noScene");
  // No identity sent: nothing is checked.
  ASSERT_TRUE(w.open_scene(pedal.ruta).ok());
  EXPECT_TRUE(w.pending_write(pedal.ruta, std::nullopt, std::nullopt).ok());
}

struct FallaAlEscribir : escritura::Interceptor {
  std::string prefijo;
  explicit FallaAlEscribir(std::string p) : prefijo(std::move(p)) {}
  int antes(escritura::Accion a, const fs::path& ruta) override {
    return a == escritura::Accion::Escribir && ruta.filename().string().rfind(prefijo, 0) == 0 ? EIO : 0;
  }
};

// Edits a memory and the system settings, then writes with every write of the system pair's
// files failing: the memory pair is in place, the system pair is not.
auto escribir_con_el_sistema_fallando(Workspace& w, const fs::path& pedal, const PedalIdentity& id) {
  EXPECT_TRUE(w.open_scene(pedal).ok());
  EXPECT_TRUE(w.edit_memory_field(2, "NAME", "NAME", "Nueva").ok());
  EXPECT_TRUE(w.edit_system_field("SETUP", "MemoryNumber", "42").ok());
  // Installed only after the scene is open and edited, so that just the write sees the failure.
  // The interceptor is kept by pointer and falla is local: it must be taken out before returning,
  // or later writes would use a destroyed object.
  FallaAlEscribir falla("SYSTEM");
  escritura::instalar_interceptor(&falla);
  auto r = w.write_scene_to_pedal(pedal, std::nullopt, id);
  escritura::instalar_interceptor(nullptr);
  return r;
}

// The memory pair is written first, so when the system pair fails the volume has already changed
// and the identity from the connection is out of date. The error must bring the new one, or the
// caller could not try again without connecting.
TEST_F(Pedal, APartialWriteGivesWhatWasWrittenAndTheNewIdentity) {
  const PedalIdentity id = conectar(w);
  auto r = escribir_con_el_sistema_fallando(w, pedal.ruta, id);
  ASSERT_FALSE(r.ok());
  // Gives a pointer to the Partial alternative, or null if the error is of another kind; the
  // assertion below keeps the later uses of it from reading null.
  const auto* parcial = r.error().error.como<vandrelico::errores::PedalWriteError::Partial>();
  ASSERT_TRUE(parcial);
  const auto f = r.error().para_la_interfaz();
  // Read again from the disk after the failure, so the identity in the error is checked against
  // the real counters, MEMORY2 at 6 among them.
  auto ahora = PedalIdentity::read(pedal.ruta);
  ASSERT_TRUE(ahora.ok());
  ASSERT_EQ(f.identity, *ahora);
  EXPECT_EQ(ahora->counters.at("MEMORY2.RC0"), 6u);

  // Builds the counters in a plain json, which sorts its keys, as does the json made from the
  // failure below. The expected text therefore has its keys in alphabetical order at each level.
  nlohmann::json contadores = nlohmann::json::object();
  for (const auto& [k, v] : ahora->counters) contadores[k] = v;
  const std::string esperado =
      R"({"code":"write.partial","detail":)" +
      nlohmann::json("se escribió memoria pero falló sistema: " + parcial->error.mensaje()).dump() +
      R"(,"identity":{"counters":)" + contadores.dump() + R"(,"volume_id":)" +
      (ahora->volume_id ? nlohmann::json(*ahora->volume_id) : nlohmann::json()).dump() +
      R"(},"partial":{"failed":"system","written":["memory"]}})";
  nlohmann::json j = f;
  EXPECT_EQ(j.dump(), esperado);
  // A failed write leaves the reference of unsaved changes alone.
  EXPECT_TRUE(w.dirty());
}

// Here the first pair fails, so there is no earlier pair to report: the code is the plain I/O one,
// not the partial one. There is no new identity either, and the one the caller has still holds.
TEST_F(Pedal, AFirstPairThatFailsBeforeTouchingTheVolumeCarriesNoIdentity) {
  ASSERT_TRUE(w.open_scene(pedal.ruta).ok());
  ASSERT_TRUE(w.edit_memory_field(2, "NAME", "NAME", "Nueva").ok());
  FallaAlEscribir falla("MEMORY");
  escritura::instalar_interceptor(&falla);
  auto r = w.write_scene_to_pedal(pedal.ruta, std::nullopt, std::nullopt);
  escritura::instalar_interceptor(nullptr);
  ASSERT_FALSE(r.ok());
  const auto f = r.error().para_la_interfaz();
  EXPECT_EQ(f.code, "write.io");
  EXPECT_FALSE(f.partial);
  EXPECT_FALSE(f.identity);
  // A failure made from a bare message, without a PedalWriteError, has the same four keys, with
  // null where there is nothing to tell.
  EXPECT_EQ(nlohmann::json(vandrelico::errores::WriteFailure::de_la_ventana("roto")).dump(),
            R"({"code":"write.app","detail":"roto","identity":null,"partial":null})");
}

// The system pair fails after the memory pair is in place; writing the same scene again writes
// the pairs the earlier write's marker names, the memory pair again (redone and checked) and the
// system pair, and the marker goes with it: the next connection finds nothing interrupted.
TEST_F(Pedal, ARecoveryWriteLeavesNoMarkerOfTheWriteItSettled) {
  // The connection is made while the argument is evaluated, before the helper opens the scene, so
  // its identity has the counters from before the partial write.
  ASSERT_FALSE(escribir_con_el_sistema_fallando(w, pedal.ruta, conectar(w)).ok());
  auto c = w.connect_pedal(pedal.ruta);
  ASSERT_TRUE(c.interrupted_write);
  EXPECT_EQ(c.interrupted_write->state, escritura::InterruptedWriteState::Partial);

  // Uses the identity of the second connection. The first one expects 4 in MEMORY2, which now has
  // 6, and would be refused as a pedal used since.
  auto r = w.write_scene_to_pedal(pedal.ruta, std::nullopt, c.identity);
  ASSERT_TRUE(r.ok()) << r.error().para_la_interfaz().detail;
  ASSERT_EQ(r->written.size(), 2u);
  EXPECT_EQ(r->written[0].pair, TargetPair::Memory);
  EXPECT_EQ(r->written[1].pair, TargetPair::System);
  // The marker covers the whole write, so its removal is reported with the last pair and not with
  // the memory pair.
  EXPECT_TRUE(r->written[1].marker_removed);
  EXPECT_FALSE(w.connect_pedal(pedal.ruta).interrupted_write);
  // Looks through the whole volume by name, so it also catches temporary files such as
  // MEMORY2.RC0.vandrelico-tmp left beside the databases, which a check of the marker's path would
  // miss.
  for (const auto& e : fs::recursive_directory_iterator(pedal.ruta)) {
    EXPECT_EQ(e.path().filename().string().find("vandrelico"), std::string::npos) << e.path();
  }
}

// A marker left empty by an older version hides nothing when both live databases parse and
// every declared WAV is whole: the clean-up clears it. With a declared WAV gone it stays.
TEST_F(Pedal, ClearingLeftoversRemovesAnUnreadableMarkerOnlyOverASoundVolume) {
  // An empty marker can't be parsed, so it doesn't say which pairs were being written. The
  // connection reports it as Unreadable, and the clean-up has to judge by the state of the volume
  // itself.
  escribir(marca(), std::string());
  escribir(pedal.ruta / "ROLAND/DATA/MEMORY2.RC0.vandrelico-tmp", std::string("t"));
  auto c = w.connect_pedal(pedal.ruta);
  ASSERT_TRUE(c.interrupted_write);
  EXPECT_EQ(c.interrupted_write->state, escritura::InterruptedWriteState::Unreadable);
  // Finds memory 3's WAV by its track folder, without relying on the file's name. The assertion
  // after the loop stops the test if none was found, before an empty path is read and removed.
  fs::path wav3;
  for (const auto& e : fs::recursive_directory_iterator(pedal.ruta / "ROLAND/WAVE")) {
    if (e.is_regular_file() && e.path().parent_path().filename() == "003_1") wav3 = e.path();
  }
  ASSERT_FALSE(wav3.empty());
  // Kept in memory so that the same bytes can be put back later: the missing WAV is then the only
  // thing that differs between the two clean-ups.
  const Bytes audio3 = leer(wav3);
  fs::remove(wav3);
  // Declining to clear is not an error: the call succeeds with a count of 0 and the marker stays
  // for a later try.
  auto quedo = w.clear_leftovers(pedal.ruta, c.identity);
  ASSERT_TRUE(quedo.ok());
  EXPECT_EQ(*quedo, 0u);
  EXPECT_TRUE(fs::exists(marca()));

  escribir(wav3, audio3);
  auto limpio = w.clear_leftovers(pedal.ruta, c.identity);
  ASSERT_TRUE(limpio.ok()) << limpio.error().para_la_interfaz().detail;
  EXPECT_EQ(*limpio, 1u);
  EXPECT_FALSE(fs::exists(marca()));
  EXPECT_FALSE(w.connect_pedal(pedal.ruta).interrupted_write);
}

// An unreadable marker doesn't stop a connection, while a missing database file does. Both answers
// are checked in the JSON form that the interface gets.
TEST_F(Pedal, TheConnectionReportsRejectedVolumesAndUnreadableMarkers) {
  escribir(marca(), std::string("no es json"));
  auto c = w.connect_pedal(pedal.ruta);
  EXPECT_TRUE(c.accepted);
  ASSERT_TRUE(c.interrupted_write);
  auto j = json(c);
  EXPECT_EQ(j["interrupted_write"]["state"], nlohmann::ordered_json({{"outcome", "unreadable"}}));
  // The counters given with the interrupted write are those on the disk at this connection, the
  // same ones the connection itself reports.
  EXPECT_EQ(j["interrupted_write"]["counters_now"], j["counters"]);
  EXPECT_FALSE(j["unsaved_changes"].get<bool>());

  // One file of the four is enough to reject the volume, although its partner SYSTEM1 is still
  // there.
  fs::remove(pedal.ruta / "ROLAND/DATA/SYSTEM2.RC0");
  auto rechazo = json(w.connect_pedal(pedal.ruta));
  EXPECT_FALSE(rechazo["accepted"].get<bool>());
  EXPECT_EQ(rechazo["reject"]["kind"], "missingFiles");
  // A rejected volume gives an empty object for the counters but null for the identity, so readers
  // must handle the two differently.
  EXPECT_EQ(rechazo["counters"], nlohmann::ordered_json::object());
  EXPECT_TRUE(rechazo["identity"].is_null());
  auto claves = std::vector<std::string>{};
  // Walks the keys in the order they were added. A rejected connection must still have all seven,
  // so a reader finds the same shape whether the pedal was accepted or not.
  for (auto it = rechazo.begin(); it != rechazo.end(); ++it) claves.push_back(it.key());
  EXPECT_EQ(claves, (std::vector<std::string>{"volume", "accepted", "reject", "counters",
                                              "interrupted_write", "identity", "unsaved_changes"}));
}

// A package of this pedal holding other audio: the blocks are equal, the audio is not.
TEST_F(Pedal, OtherAudioFromAPackageIsWrittenWithTheMemoryPair) {
  Carpeta destino;
  ASSERT_TRUE(w.open_scene(pedal.ruta).ok());
  auto paquete = w.save_scene_con_progreso(destino.ruta, nullptr);
  ASSERT_TRUE(paquete.ok());
  // In the package the file name has the memory's number, name and tempo, unlike the plain
  // 003_1.WAV it has on the pedal.
  const fs::path wav3 = *paquete / "audio/003_1/003 Tres_120-0bpm.WAV";
  Bytes otro = leer(wav3);
  // Changes one byte in seven from offset 100 on. XOR with a value other than zero alters each
  // byte it touches, so the contents are sure to differ, while the size and the first 100 bytes
  // stay as they were.
  for (std::size_t i = 100; i < otro.size(); i += 7) otro[i] ^= 0x55;
  escribir(wav3, otro);

  Workspace p{perfil()};
  ASSERT_TRUE(p.open_scene(*paquete).ok());
  const PedalIdentity id = conectar(p);
  auto pendiente = p.pending_write(pedal.ruta, std::nullopt, id);
  ASSERT_TRUE(pendiente.ok());
  // The audio goes with the memory pair, so a different WAV is enough to make that pair pending
  // even when the databases have nothing new.
  EXPECT_EQ(pendiente->pairs, std::vector<TargetPair>{TargetPair::Memory});
  EXPECT_EQ(pendiente->audio.files, 1u);

  auto r = p.write_scene_to_pedal(pedal.ruta, std::nullopt, id);
  ASSERT_TRUE(r.ok()) << r.error().para_la_interfaz().detail;
  ASSERT_EQ(r->written.size(), 1u);
  EXPECT_EQ(r->written[0].audio_written, std::vector<std::uint16_t>{3});
  // The bytes must arrive as they were in the package, under the pedal's own file name.
  EXPECT_EQ(leer(pedal.ruta / "ROLAND/WAVE/003_1/003_1.WAV"), otro);
  // The memory counter goes up even though only audio changed, so an identity taken before this
  // write no longer matches the volume.
  EXPECT_GT(r->identity->counters.at("MEMORY2.RC0"), id.counters.at("MEMORY2.RC0"));
}

// Without the memory pair, the scene's own audio stays off the pedal and is reported pending.
TEST_F(Pedal, ImportedAudioIsPendingWhenOnlyTheSystemIsWritten) {
  Carpeta fuentes;
  ASSERT_TRUE(w.open_scene(pedal.ruta).ok());
  escribir(fuentes.ruta / "a.wav", wav(4410, 44100, 2, 16));
  ASSERT_TRUE(w.import_audio_to_memory(5, fuentes.ruta / "a.wav").ok());
  // Gives the system pair something to write; without it the request below would have no work to
  // do.
  ASSERT_TRUE(w.edit_system_field("SETUP", "MemoryNumber", "42").ok());
  const std::vector<TargetPair> solo_sistema{TargetPair::System};
  auto r = w.write_scene_to_pedal(pedal.ruta, solo_sistema, std::nullopt);
  ASSERT_TRUE(r.ok());
  // Memory 5 is named because its audio exists only in the scene. Memories 1 and 3 are not, as
  // their audio is already on this pedal.
  EXPECT_EQ(r->audio_pending, std::vector<std::uint16_t>{5});
  EXPECT_TRUE(r->audio_unreadable.empty());
  // A pair left out of the request is listed here too, so unchanged doesn't mean that the scene
  // and the pedal agree on it.
  EXPECT_EQ(r->unchanged, std::vector<TargetPair>{TargetPair::Memory});
  // Audio it could not carry keeps the scene unsaved.
  EXPECT_TRUE(w.dirty());
  EXPECT_FALSE(fs::exists(pedal.ruta / "ROLAND/WAVE/005_1"));
}

// The written pedal becomes the reference of unsaved changes only for a scene read from that very
// folder, when no package was saved since, nothing is left to write and none of the scene's own
// audio stayed off the pedal.
TEST_F(Pedal, OnlyItsOwnSceneFullyWrittenTakesThePedalAsTheReference) {
  using Destino = std::pair<fs::path, Workspace::Pares>;
  struct Caso {
    const char* nombre;
    // Opens and changes the scene in the workspace; gives the volume and the pairs to write.
    std::function<Destino(Workspace&, const fs::path& pedal, const fs::path& otra)> preparar;
    // True when the write must leave the scene with no unsaved changes, that is, when the pedal
    // becomes its reference.
    bool al_dia;
  };
  // These lists and the memories below are captured by reference in the cases, so they have to be
  // declared before the table and outlive it.
  const std::vector<TargetPair> solo_memoria{TargetPair::Memory};
  const std::vector<TargetPair> solo_sistema{TargetPair::System};
  const std::map<std::uint16_t, Memoria> memorias{{1, con_audio("Uno", 0.5, 1)},
                                                  {3, con_audio("Tres", 0.5, 3)}};
  const Caso casos[] = {
      {"the pedal it was read from",
       [](Workspace& ws, const fs::path& p, const fs::path&) {
         EXPECT_TRUE(ws.open_scene(p).ok());
         EXPECT_TRUE(ws.edit_memory_field(2, "NAME", "NAME", "Nueva").ok());
         return Destino{p, std::nullopt};
       },
       true},
      {"the same folder reached through a link",
       [](Workspace& ws, const fs::path& p, const fs::path& otra) {
         fs::create_directory_symlink(p, otra / "enlace");
         EXPECT_TRUE(ws.open_scene(otra / "enlace").ok());
         EXPECT_TRUE(ws.edit_memory_field(2, "NAME", "NAME", "Nueva").ok());
         // Opened through the link and written to the real path with a trailing separator. The two
         // paths differ as text, so the folders must be compared by what they resolve to.
         return Destino{p / "", std::nullopt};
       },
       true},
      {"a package saved from that pedal",
       [](Workspace& ws, const fs::path& p, const fs::path& otra) {
         Workspace origen{perfil()};
         EXPECT_TRUE(origen.open_scene(p).ok());
         auto paquete = origen.save_scene_con_progreso(otra, nullptr);
         EXPECT_TRUE(paquete.ok());
         EXPECT_TRUE(ws.open_scene(*paquete).ok());
         EXPECT_TRUE(ws.edit_memory_field(2, "NAME", "NAME", "Nueva").ok());
         return Destino{p, std::nullopt};
       },
       false},
      {"a package kept in the pedal's own folder",
       [](Workspace& ws, const fs::path& p, const fs::path& otra) {
         // A workspace of its own does the saving, so that ws has only ever opened the copy and
         // has no saved package behind it.
         Workspace origen{perfil()};
         EXPECT_TRUE(origen.open_scene(p).ok());
         auto paquete = origen.save_scene_con_progreso(otra, nullptr);
         EXPECT_TRUE(paquete.ok());
         for (const char* parte : {"escena.json", "data", "audio"}) {
           fs::copy(*paquete / parte, p / parte, fs::copy_options::recursive);
         }
         EXPECT_TRUE(ws.open_scene(p).ok());
         // The folder now holds both a pedal and a package, and opening it gives the package. The
         // path written to is the one opened, yet the scene was not read from the pedal, so a
         // matching path is not enough.
         EXPECT_FALSE(ws.origin()->es_pedal());
         EXPECT_TRUE(ws.edit_memory_field(2, "NAME", "NAME", "Nueva").ok());
         return Destino{p, std::nullopt};
       },
       false},
      {"the pedal after saving the scene as a package",
       [](Workspace& ws, const fs::path& p, const fs::path& otra) {
         EXPECT_TRUE(ws.open_scene(p).ok());
         // From here on the saved package is the reference, and the later write to the pedal
         // doesn't take its place.
         EXPECT_TRUE(ws.save_scene_con_progreso(otra, nullptr).ok());
         EXPECT_TRUE(ws.edit_memory_field(2, "NAME", "NAME", "Nueva").ok());
         return Destino{p, std::nullopt};
       },
       false},
      {"another folder with the same contents",
       [&memorias](Workspace& ws, const fs::path& p, const fs::path& otra) {
         // Same memories and audio in another folder: equal contents don't make it the folder the
         // scene came from.
         crear_pedal(otra, memorias);
         EXPECT_TRUE(ws.open_scene(otra).ok());
         EXPECT_TRUE(ws.edit_memory_field(2, "NAME", "NAME", "Nueva").ok());
         return Destino{p, std::nullopt};
       },
       false},
      {"the memory pair alone while the system changed too",
       [&solo_memoria](Workspace& ws, const fs::path& p, const fs::path&) {
         EXPECT_TRUE(ws.open_scene(p).ok());
         EXPECT_TRUE(ws.edit_memory_field(2, "NAME", "NAME", "Nueva").ok());
         // Not among the pairs requested below, so this change is still to be written when the
         // memory pair is done.
         EXPECT_TRUE(ws.edit_system_field("SETUP", "MemoryNumber", "42").ok());
         return Destino{p, solo_memoria};
       },
       false},
      {"the system pair alone while imported audio is not written",
       [&solo_sistema](Workspace& ws, const fs::path& p, const fs::path& otra) {
         escribir(otra / "a.wav", wav(4410, 44100, 2, 16));
         EXPECT_TRUE(ws.open_scene(p).ok());
         EXPECT_TRUE(ws.import_audio_to_memory(5, otra / "a.wav").ok());
         // Everything, the audio included, reaches the pedal: the pedal is the reference.
         EXPECT_TRUE(ws.write_scene_to_pedal(p, std::nullopt, std::nullopt).ok());
         EXPECT_FALSE(ws.dirty());
         EXPECT_TRUE(ws.edit_system_field("SETUP", "MemoryNumber", "42").ok());
         // The first write already put memory 5's audio on the pedal. Even so, a write that leaves
         // out the memory pair doesn't carry the scene's own audio, and the scene stays unsaved.
         return Destino{p, solo_sistema};
       },
       false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Carpeta propio;
    Carpeta otra;
    crear_pedal(propio.ruta, memorias);
    Workspace ws{perfil()};
    const auto [volumen, pares] = c.preparar(ws, propio.ruta, otra.ruta);
    // The scene must have unsaved changes before the write; otherwise a false afterwards would
    // prove nothing about it.
    ASSERT_TRUE(ws.dirty());
    auto r = ws.write_scene_to_pedal(volumen, pares, std::nullopt);
    ASSERT_TRUE(r.ok()) << r.error().para_la_interfaz().detail;
    // Rules out a write that did nothing, so the result below comes from pairs that really went to
    // the pedal.
    EXPECT_FALSE(r->written.empty());
    EXPECT_EQ(ws.dirty(), !c.al_dia);
    // The edit state has its own dirty flag for the interface, which must agree with dirty().
    EXPECT_EQ(ws.edit_state().dirty, !c.al_dia);
  }
}

}  // namespace

namespace {

// Fixes the code that the interface gets for each error listed. Several errors may share one: a
// path that is not a folder, one without the data folder and one with a link in its structure all
// give write.notAPedalVolume.
TEST(WriteFailureCodes, EveryWriteErrorHasItsCode) {
  using escritura::RejectReason;
  using escritura::WriteError;
  using vandrelico::errores::PedalWriteError;
  const std::error_code io = std::make_error_code(std::errc::io_error);
  const std::pair<WriteError, std::string> casos[] = {
      {WriteError::Rejected{RejectReason::de(RejectReason::Kind::NotAFolder)}, "write.notAPedalVolume"},
      {WriteError::Rejected{RejectReason::de(RejectReason::Kind::NoDataFolder)}, "write.notAPedalVolume"},
      {WriteError::Rejected{RejectReason::de(RejectReason::Kind::SymlinkInStructure)},
       "write.notAPedalVolume"},
      {WriteError::Rejected{RejectReason::de(RejectReason::Kind::MissingFiles)}, "write.missingFiles"},
      {WriteError::Rejected{RejectReason::de(RejectReason::Kind::UnreadableFile)}, "write.unreadableFile"},
      {WriteError::Io{"x", io}, "write.io"},
      {WriteError::InvalidRc0{"x", rc0_format::Rc0Error::truncated()}, "write.format"},
      {WriteError::Marker{io}, "write.marker"},
      {WriteError::Symlink{"x"}, "write.symlinkInPath"},
      {WriteError::Verification{"x", "y"}, "write.verification"},
      {WriteError::WrittenUnreadable{"x", io}, "write.writtenUnverified"},
      {WriteError::WrittenMismatch{"x", "y"}, "write.writtenMismatch"},
      {WriteError::CounterAtMax{"x"}, "write.counterOverflow"},
      {WriteError::NotContent{"x", false}, "write.contentMismatch"},
      {WriteError::AmbiguousAudio{3}, "write.audioAmbiguous"},
      {WriteError::NoSpace{1, 0}, "write.pedalNoSpace"},
      {WriteError::AudioInterrupted{3, io}, "write.audioPartial"},
      {WriteError::BadAudioName{3, "x"}, "write.audioBadName"},
      {WriteError::AudioRenamed{"x", io}, "write.audioWithoutMemories"},
  };
  for (const auto& [error, code] : casos) {
    // Wrapped as a plain write failure, the error keeps its own message as the detail, with
    // nothing added. The same error is then wrapped as a partial write, where the code no longer
    // depends on it.
    const auto f = PedalWriteError(PedalWriteError::Write{error}).para_la_interfaz();
    EXPECT_EQ(f.code, code);
    EXPECT_EQ(f.detail, error.mensaje());
    // A partial write keeps its own code whatever failed.
    EXPECT_EQ(PedalWriteError(PedalWriteError::Partial{{}, TargetPair::System, error}).codigo(),
              "write.partial");
  }
}

}  // namespace
