// The pedal-link commands and the release at exit, with the storage link's fake pedal behind the
// MIDI seam and a volumes folder of the test.
#include <gtest/gtest.h>

#include <thread>

#include "banco.hpp"
#include "rc5.hpp"
#include "sistema_falso.hpp"

namespace {

using banco::Banco;
using banco::Options;
using banco::SistemaFalso;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Enlace {
  std::shared_ptr<SistemaFalso> sistema = std::make_shared<SistemaFalso>(rc5_config());
  std::unique_ptr<Banco> b;

  explicit Enlace(Options o = {}, device_profiles::DeviceProfile p = banco::perfil()) {
    o.pedal_system = sistema;
    b = std::make_unique<Banco>(std::move(o), std::move(p));
  }
  fs::path volumen() const { return b->volumenes() / "BOSS RC-5"; }
  // The pedal's volume, mounted and readable.
  fs::path montar() {
    fs::create_directories(volumen() / "ROLAND" / "DATA");
    sistema->montados.insert(volumen());
    return volumen();
  }
  std::string desconectar(const fs::path& ruta) {
    return b->texto_de("disconnect_pedal", R"({"path":)" + Banco::json_de(ruta) + "}");
  }
};

std::string encontrado(const fs::path& ruta, const char* via) {
  return R"(json {"path":)" + Banco::json_de(ruta) + R"(,"via":")" + via + R"("})";
}

TEST(FindPedal, AMountedVolumeIsFoundWithoutMidi) {
  Enlace e;
  e.sistema->hay_puerto = false;
  const auto v = e.montar();
  EXPECT_EQ(e.b->texto_de("find_pedal"), encontrado(v, "mounted"));
  EXPECT_EQ(e.sistema->abiertos, 0);
}

TEST(FindPedal, TheMidiWaySwitchesThePedalAndWaitsForItsVolume) {
  Enlace e;
  // The volume's folder is there but not readable yet: that is not "mounted".
  fs::create_directories(e.volumen());
  e.sistema->pedal.script = {0, 0};
  e.sistema->pedal.after = 1;
  e.sistema->aparece_al_entrar = e.volumen() / "ROLAND" / "DATA";
  EXPECT_EQ(e.b->texto_de("find_pedal"), encontrado(e.volumen(), "midi"));
  EXPECT_EQ(e.sistema->pedal.sent().substr(0, 6), "? =1 ?");
}

TEST(FindPedal, FailuresOfTheLink) {
  {
    Enlace e;
    e.sistema->hay_puerto = false;
    EXPECT_EQ(e.b->texto_de("find_pedal"),
              R"(reject {"code":"link.noPort","detail":"no hay ningún puerto MIDI BOSS_RC-5"})");
  }
  {
    Enlace e;
    e.sistema->pedal.after = 2;
    EXPECT_EQ(e.b->texto_de("find_pedal"),
              R"(reject {"code":"link.busy","detail":"el aparato está ocupado y no entra en modo edición"})");
    EXPECT_GE(e.sistema->reloj.elapsed(), 10000ms);  // the profile's whole time-out
  }
  {
    Enlace e;
    EXPECT_EQ(e.b->texto_de("find_pedal"),
              R"(reject {"code":"link.noReply","detail":"el aparato no contesta por MIDI"})");
  }
  {
    Enlace e;
    e.sistema->pedal.after = 1;  // storage mode, but the volume never appears
    EXPECT_EQ(e.b->texto_de("find_pedal"),
              R"(reject {"code":"link.notMounted","detail":"el aparato entró en modo edición pero el volumen BOSS RC-5 no apareció"})");
  }
  {
    auto sin_enlace = banco::perfil();
    sin_enlace.storage_link.reset();
    Enlace e({}, sin_enlace);
    EXPECT_EQ(e.b->texto_de("find_pedal"),
              R"(reject {"code":"link.unsupported","detail":"este aparato no se monta por MIDI según su perfil"})");
    // Without link settings the pedal's volume is still ejected, and the answer is false.
    const auto v = e.montar();
    EXPECT_EQ(e.desconectar(v), "json false");
    EXPECT_EQ(e.sistema->expulsados, std::vector<fs::path>{v});
  }
  {
    Enlace e;
    e.sistema->abrir_lanza = true;  // the worker task ends abnormally
    EXPECT_EQ(e.b->texto_de("find_pedal"),
              R"(reject {"code":"app.locked","detail":"el estado interno de la aplicación quedó bloqueado"})");
    EXPECT_EQ(e.b->texto_de("edit_state"), R"(json {"can_undo":false,"can_redo":false,"dirty":false})");
  }
}

TEST(DisconnectPedal, EjectsThePedalsVolumeThenLetsThePedalGo) {
  Enlace e;
  const auto v = e.montar();
  e.sistema->pedal.script = {1};
  e.sistema->pedal.after = 0;
  EXPECT_EQ(e.desconectar(v), "json true");
  EXPECT_EQ(e.sistema->expulsados, std::vector<fs::path>{v});
  EXPECT_EQ(e.sistema->pedal.sent(), "? =0 ?");
}

TEST(DisconnectPedal, OnlyTheMountedVolumeWithThePedalsMarkerIsEjected) {
  Enlace e;
  // Mounted, but not the pedal's: no marker folder.
  const auto otro = e.b->volumenes() / "Backup";
  fs::create_directories(otro);
  e.sistema->montados.insert(otro);
  // The pedal's marker, but not a mounted volume (a folder picked by hand).
  const auto a_mano = e.b->carpeta.ruta / "copia";
  fs::create_directories(a_mano / "ROLAND" / "DATA");
  e.sistema->pedal.after = 0;
  EXPECT_EQ(e.desconectar(otro), "json false");
  EXPECT_EQ(e.desconectar(a_mano), "json false");
  EXPECT_EQ(e.desconectar(std::string("/x\0y", 4)), "json false");
  EXPECT_TRUE(e.sistema->expulsados.empty());
}

TEST(DisconnectPedal, NoMidiIsNoFailureButAFailedEjectIs) {
  {
    Enlace e;
    e.sistema->hay_puerto = false;
    EXPECT_EQ(e.desconectar(e.b->carpeta.ruta), "json false");
  }
  {
    Enlace e;
    const auto v = e.montar();
    e.sistema->pedal.after = 1;
    e.sistema->fallo_al_expulsar = "Resource busy";
    EXPECT_EQ(e.desconectar(v),
              R"(reject {"code":"link.eject","detail":"no se pudo expulsar el volumen: Resource busy"})");
    EXPECT_EQ(e.sistema->pedal.sent(), "");  // the pedal stays in storage mode
  }
  {
    Options o;
    o.eject_time_limit = 50ms;
    Enlace e(o);
    const auto v = e.montar();
    e.sistema->expulsion_colgada = true;
    EXPECT_EQ(e.desconectar(v),
              R"(reject {"code":"link.eject","detail":"no se pudo expulsar el volumen: la herramienta no terminó en 50 ms"})");
    e.sistema->soltar_la_expulsion();
  }
}

// Two disconnects at once: the second waits for the first one's eject, then finds the pedal's
// volume gone, which leaves it nothing to eject and no failure to report.
TEST(DisconnectPedal, TwoAtOnceEjectThePedalOnce) {
  Enlace e;
  e.sistema->hay_puerto = false;
  const auto v = e.montar();
  e.sistema->expulsion_colgada = true;
  const std::string args = R"({"path":)" + Banco::json_de(v) + "}";
  auto first = e.b->empezar("disconnect_pedal", args);
  ASSERT_TRUE(e.sistema->ejects_started(1));
  auto second = e.b->empezar("disconnect_pedal", args);
  std::this_thread::sleep_for(100ms);  // the second waits for its turn
  e.sistema->soltar_la_expulsion();
  EXPECT_EQ(banco::texto(first.get()), "json false");
  EXPECT_EQ(banco::texto(second.get()), "json false");
  EXPECT_EQ(e.sistema->ejected(), std::vector<fs::path>{v});
}

TEST(ReleaseAtExit, GivesUpLeavingStorageModeAfter3000Ms) {
  Enlace e;
  e.sistema->pedal.after = 1;  // answers, but never leaves storage mode
  e.b->capa->release_pedal_at_exit();
  // Profile time-out 10000 ms, capped: the last query starts before 3000 ms and waits its window.
  EXPECT_GE(e.sistema->reloj.elapsed(), 3000ms);
  EXPECT_LT(e.sistema->reloj.elapsed(), 4000ms);
  EXPECT_EQ(e.sistema->pedal.sent().substr(0, 6), "? =0 ?");
}

TEST(ReleaseAtExit, WhatItDoesByThePedalsMode) {
  {
    Enlace e;
    e.sistema->pedal.after = 0;  // play mode: nothing to do
    e.montar();
    e.b->capa->release_pedal_at_exit();
    EXPECT_EQ(e.sistema->pedal.sent(), "?");
    EXPECT_TRUE(e.sistema->expulsados.empty());
  }
  {
    Enlace e;
    e.sistema->pedal.script = {1};
    e.sistema->pedal.after = 0;  // storage mode without a volume: asked to leave
    e.b->capa->release_pedal_at_exit();
    EXPECT_EQ(e.sistema->pedal.sent(), "? =0 ?");
  }
  {
    Enlace e;
    e.sistema->pedal.script = {1};
    e.sistema->pedal.after = 0;
    const auto v = e.montar();
    e.sistema->fallo_al_expulsar = "busy";  // a failed eject ends the release
    e.b->capa->release_pedal_at_exit();
    EXPECT_EQ(e.sistema->expulsados, std::vector<fs::path>{v});
    EXPECT_EQ(e.sistema->pedal.sent(), "?");
  }
  {
    Options o;
    o.eject_time_limit = 50ms;
    Enlace e(o);
    e.sistema->pedal.script = {1};
    e.montar();
    e.sistema->expulsion_colgada = true;  // a stuck eject cannot hold up the exit
    e.b->capa->release_pedal_at_exit();
    EXPECT_EQ(e.sistema->pedal.sent(), "?");
    e.sistema->soltar_la_expulsion();
  }
}

// The release at exit while a disconnect's eject is stuck (given up by the command, not ended):
// the release waits for its turn only as long as its own limit, then ends without asking the pedal
// to leave storage mode, since its volume may still be mounted. Once the stuck eject ends, the
// release's abandoned turn finds the volume gone: it is ejected once.
TEST(ReleaseAtExit, WaitsForAnEjectStillRunning) {
  Options o;
  o.eject_time_limit = 50ms;
  Enlace e(o);
  e.sistema->pedal.script = {1};
  e.sistema->pedal.after = 0;
  const auto v = e.montar();
  e.sistema->expulsion_colgada = true;
  EXPECT_EQ(e.desconectar(v),
            R"(reject {"code":"link.eject","detail":"no se pudo expulsar el volumen: la herramienta no terminó en 50 ms"})");
  e.b->capa->release_pedal_at_exit();
  EXPECT_EQ(e.sistema->pedal.sent(), "?");
  e.sistema->soltar_la_expulsion();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(e.sistema->ejected(), std::vector<fs::path>{v});
  EXPECT_EQ(e.sistema->left_storage_while_mounted, 0);
}

}  // namespace
