// Each interrupted write that demo-pedal leaves is diagnosed on the next connection as the outcome
// it was asked for.
#include "interrumpida.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "vandrelico/escritura/marca.hpp"
#include "vandrelico/frontera/workspace.hpp"
#include "vandrelico/testing/carpeta_de_pruebas.hpp"
#include "vandrelico/testing/pedal_sintetico.hpp"
#include "vandrelico_app/perfil_embebido.hpp"

namespace {

namespace fs = std::filesystem;
namespace vt = vandrelico::testing;
using vandrelico::escritura::texto_de_estado;

// The parameter is an outcome name. The plain TESTs that share this name form a separate suite,
// because the parameterised ones are registered with the prefix "Desenlaces/".
class EscrituraInterrumpida : public ::testing::TestWithParam<const char*> {};

// Leaves the interrupted write on a fresh example pedal, then connects with a new Workspace, so
// the diagnosis can rest only on what is in the folder and not on anything the writing side
// remembered.
TEST_P(EscrituraInterrumpida, LaProximaConexionLaDiagnosticaComoSePidio) {
  const std::string desenlace = GetParam();
  vt::CarpetaDePruebas carpeta("interrumpida");
  const auto perfil = vt::leer_perfil(vandrelico_app::rc5_profile_text());
  const fs::path pedal = carpeta.ruta / "RC-5";
  // The recipes depend on this list: memory 1 must have a loop that can be set aside, and memory 4
  // must have none.
  vt::PedalDeEjemplo(perfil, {1, 3, 7, 42}).escribir_en(pedal);

  // Returns once the child process has ended, so nothing is still writing when the pedal is
  // connected below. Comparing with the empty string makes a failure print the reason.
  ASSERT_EQ(demo_pedal::dejar_escritura_interrumpida(perfil, pedal, carpeta.ruta, desenlace), "");

  vandrelico::frontera::Workspace w(perfil);
  const auto conexion = w.connect_pedal(pedal);
  ASSERT_TRUE(conexion.interrupted_write.has_value());
  // Variants share one diagnosis: "audioChanged:setAside" is compared as "audioChanged".
  EXPECT_EQ(texto_de_estado(conexion.interrupted_write->state), demo_pedal::diagnostico(desenlace));
  // Only a lost database file keeps the pedal from being connected.
  EXPECT_EQ(conexion.accepted, desenlace != "undiagnosable");
}

// Each name must match a recipe in full, suffix included, or the test stops at "unknown outcome".
// A new recipe has to be added here by hand to be covered.
INSTANTIATE_TEST_SUITE_P(Desenlaces, EscrituraInterrumpida,
                         ::testing::Values("noChange", "audioChanged", "audioChanged:setAside",
                                           "audioChanged:replaced", "audioChanged:afterCompleted", "completed",
                                           "writtenUnverified", "partial", "usedSince", "undiagnosable",
                                           "unreadable"));

// The two writes stopped while replacing memory 1's loop leave its folder as their names say,
// the previous loop set aside where the notice says it is.
TEST(EscrituraInterrumpida, ElLoopDeLaMemoria1QuedaApartadoOReemplazado) {
  struct Case {
    const char* outcome;
    std::vector<std::string> folder;  // memory 1's, sorted
    bool new_loop_in_place;
  };
  // Replacing a loop takes two renames: the old file moves to -old, then the -tmp file takes its
  // name. Stopping after the first leaves no 001_1.WAV at all; stopping after the second leaves no
  // -tmp.
  const Case cases[] = {
      {"audioChanged:setAside", {"001_1.WAV.vandrelico-old", "001_1.WAV.vandrelico-tmp"}, false},
      {"audioChanged:replaced", {"001_1.WAV", "001_1.WAV.vandrelico-old"}, true},
      {"audioChanged:afterCompleted", {"001_1.WAV", "001_1.WAV.vandrelico-old"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    vt::CarpetaDePruebas carpeta("interrumpida");
    const auto perfil = vt::leer_perfil(vandrelico_app::rc5_profile_text());
    const fs::path pedal = carpeta.ruta / "RC-5";
    vt::PedalDeEjemplo ejemplo(perfil, {1});
    ejemplo.escribir_en(pedal);
    const fs::path d1 = pedal / "ROLAND/WAVE/001_1";
    // Read before the interrupted write, which moves this file away.
    const auto previous = vt::leer(d1 / "001_1.WAV");
    ASSERT_EQ(demo_pedal::dejar_escritura_interrumpida(perfil, pedal, carpeta.ruta, c.outcome), "");
    std::vector<std::string> folder;
    for (const auto& e : fs::directory_iterator(d1)) folder.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted to compare with the table.
    std::sort(folder.begin(), folder.end());
    EXPECT_EQ(folder, c.folder);
    // Holds for "audioChanged:afterCompleted" too, since the first of its two writes changes only
    // names and leaves the loop as it was.
    EXPECT_EQ(vt::leer(d1 / "001_1.WAV.vandrelico-old"), previous);
    if (c.new_loop_in_place) {
      // The recipe leaves the WAV it imported in the work folder. For memory 1 it is two measures
      // long, unlike the loop already there, so an untouched file could not pass for the new one.
      EXPECT_EQ(vt::leer(d1 / "001_1.WAV"), vt::leer(carpeta.ruta / "interrupted-loop.wav"));
    }
    const auto conexion = vandrelico::frontera::Workspace(perfil).connect_pedal(pedal);
    ASSERT_TRUE(conexion.interrupted_write.has_value());
    // Memory 2 is renamed by the same write but is not listed, because its audio did not change.
    EXPECT_EQ(conexion.interrupted_write->audio_touched, std::vector<std::uint16_t>{1});
  }
}

// The protocol's files that a finished write leaves none of, anywhere on the volume.
std::vector<std::string> restos_de_escritura(const fs::path& pedal) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(pedal)) {
    const std::string nombre = e.path().filename().string();
    if (nombre.ends_with(".vandrelico-tmp") || nombre.ends_with(".vandrelico-old") ||
        nombre == "VANDRELICO-WRITE.json") {
      // Relative paths keep the temporary folder's name out of a failure message.
      out.push_back(fs::relative(e.path(), pedal).string());
    }
  }
  return out;
}

// A later write of the scene kept before the interrupted one (its package, with one memory
// renamed) settles it, whatever it had done: the write closes the earlier marker and clears what
// that write left, its loop in a memory the scene keeps without audio included.
class EscrituraQueRecupera : public ::testing::TestWithParam<const char*> {};

// The order matters: the scene is saved to a package while the pedal is intact, the write is then
// interrupted, and the package is reopened and written over the result. Saving after the
// interruption would store the half-written state as the scene to restore.
TEST_P(EscrituraQueRecupera, CierraLaMarcaAnteriorYNoDejaRestos) {
  const std::string desenlace = GetParam();
  vt::CarpetaDePruebas carpeta("recupera");
  const auto perfil = vt::leer_perfil(vandrelico_app::rc5_profile_text());
  const fs::path pedal = carpeta.ruta / "RC-5";
  const fs::path paquete = carpeta.ruta / "Demo.vandrelico";
  vt::PedalDeEjemplo ejemplo(perfil, {1, 3, 7, 42});
  ejemplo.sis.id.reset();  // as the pedal writes it: a write that changes no setting leaves it alone
  ejemplo.escribir_en(pedal);
  {
    vandrelico::frontera::Workspace w(perfil);
    ASSERT_TRUE(w.open_scene(pedal).ok());
    ASSERT_TRUE(w.save_scene_con_progreso(paquete, [](std::uint32_t, std::uint32_t) {}).ok());
  }
  ASSERT_EQ(demo_pedal::dejar_escritura_interrumpida(perfil, pedal, carpeta.ruta, desenlace), "");

  vandrelico::frontera::Workspace w(perfil);
  ASSERT_TRUE(w.open_scene(paquete).ok());
  // The interrupted write renames memory 2, so a change in memory 9 can come only from this later
  // write, and the "Q" checked at the end proves that it reached the pedal.
  ASSERT_TRUE(w.edit_memory_field(9, "NAME", "C01", "Q").ok());
  const auto conexion = w.connect_pedal(pedal);
  ASSERT_TRUE(conexion.accepted);
  ASSERT_TRUE(conexion.interrupted_write.has_value());
  EXPECT_EQ(texto_de_estado(conexion.interrupted_write->state), demo_pedal::diagnostico(desenlace));
  const auto escrito = w.write_scene_to_pedal(pedal, std::nullopt, conexion.identity);
  ASSERT_TRUE(escrito.ok());
  // Must stop the test when empty, since back() on an empty vector is undefined.
  ASSERT_FALSE(escrito->written.empty());
  EXPECT_TRUE(escrito->written.back().marker_removed);

  EXPECT_EQ(restos_de_escritura(pedal), std::vector<std::string>{});
  // A new Workspace reads the pedal again from the folder, so the checks below do not lean on what
  // w holds in memory.
  vandrelico::frontera::Workspace despues(perfil);
  EXPECT_FALSE(despues.connect_pedal(pedal).interrupted_write.has_value());
  const auto abierto = despues.open_scene(pedal);
  ASSERT_TRUE(abierto.ok());
  EXPECT_TRUE(abierto->validation.orphans.empty());
  EXPECT_TRUE(abierto->validation.issues.empty());
  // The list counts from zero, so index 8 is memory 9.
  EXPECT_EQ(despues.list_memories()[8].name.substr(0, 1), "Q");
}

// "undiagnosable" cannot be listed here: this test requires an accepted connection, and the first
// test expects that outcome to be refused.
INSTANTIATE_TEST_SUITE_P(Desenlaces, EscrituraQueRecupera,
                         ::testing::Values("noChange", "audioChanged", "audioChanged:setAside",
                                           "audioChanged:replaced", "completed", "writtenUnverified",
                                           "partial", "usedSince"));

// "noChange" stops after the pair's temporary is written and before any rename, so the leftovers
// can be cleared without writing a scene again.
TEST(EscrituraInterrumpida, DespuesDeNadaEscritoLosRestosSeQuitanYElPedalQuedaLimpio) {
  vt::CarpetaDePruebas carpeta("interrumpida");
  const auto perfil = vt::leer_perfil(vandrelico_app::rc5_profile_text());
  const fs::path pedal = carpeta.ruta / "RC-5";
  vt::PedalDeEjemplo(perfil).escribir_en(pedal);
  ASSERT_EQ(demo_pedal::dejar_escritura_interrumpida(perfil, pedal, carpeta.ruta, "noChange"), "");

  vandrelico::frontera::Workspace w(perfil);
  const auto conexion = w.connect_pedal(pedal);
  const auto quitados = w.clear_leftovers(pedal, conexion.identity);
  ASSERT_TRUE(quitados.ok());
  EXPECT_GE(*quitados, 1u);  // the pair's temporary
  EXPECT_FALSE(fs::exists(pedal / "VANDRELICO-WRITE.json"));
  EXPECT_FALSE(w.connect_pedal(pedal).interrupted_write.has_value());
}

// The outcome is looked up before the pedal is opened or a process started, so the paths that do
// not exist are never reached; otherwise the answer would be "the pedal does not open".
TEST(EscrituraInterrumpida, UnDesenlaceDesconocidoNoTocaNada) {
  EXPECT_FALSE(demo_pedal::es_desenlace("whatever"));
  const auto perfil = vt::leer_perfil(vandrelico_app::rc5_profile_text());
  EXPECT_EQ(demo_pedal::dejar_escritura_interrumpida(perfil, "/nonexistent", "/nonexistent", "whatever"),
            "unknown outcome");
}

}  // namespace
