// Each interrupted write that demo-pedal leaves is diagnosed on the next connection as the outcome
// it was asked for.
#include "interrumpida.hpp"

#include <gtest/gtest.h>

#include "vandrelico/escritura/marca.hpp"
#include "vandrelico/frontera/workspace.hpp"
#include "vandrelico/testing/carpeta_de_pruebas.hpp"
#include "vandrelico/testing/pedal_sintetico.hpp"
#include "vandrelico_app/perfil_embebido.hpp"

namespace {

namespace fs = std::filesystem;
namespace vt = vandrelico::testing;
using vandrelico::escritura::texto_de_estado;

class EscrituraInterrumpida : public ::testing::TestWithParam<const char*> {};

TEST_P(EscrituraInterrumpida, LaProximaConexionLaDiagnosticaComoSePidio) {
  const std::string desenlace = GetParam();
  vt::CarpetaDePruebas carpeta("interrumpida");
  const auto perfil = vt::leer_perfil(vandrelico_app::rc5_profile_text());
  const fs::path pedal = carpeta.ruta / "RC-5";
  vt::PedalDeEjemplo(perfil).escribir_en(pedal);

  ASSERT_EQ(demo_pedal::dejar_escritura_interrumpida(perfil, pedal, carpeta.ruta, desenlace), "");

  vandrelico::frontera::Workspace w(perfil);
  const auto conexion = w.connect_pedal(pedal);
  ASSERT_TRUE(conexion.interrupted_write.has_value());
  EXPECT_EQ(texto_de_estado(conexion.interrupted_write->state), desenlace);
  // Only a lost database file keeps the pedal from being connected.
  EXPECT_EQ(conexion.accepted, desenlace != "undiagnosable");
}

INSTANTIATE_TEST_SUITE_P(Desenlaces, EscrituraInterrumpida,
                         ::testing::Values("noChange", "audioChanged", "completed", "writtenUnverified",
                                           "partial", "usedSince", "undiagnosable", "unreadable"));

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

TEST(EscrituraInterrumpida, UnDesenlaceDesconocidoNoTocaNada) {
  EXPECT_FALSE(demo_pedal::es_desenlace("whatever"));
  const auto perfil = vt::leer_perfil(vandrelico_app::rc5_profile_text());
  EXPECT_EQ(demo_pedal::dejar_escritura_interrumpida(perfil, "/nonexistent", "/nonexistent", "whatever"),
            "unknown outcome");
}

}  // namespace
