// The pedal-link commands and the release at exit, with the storage link's fake pedal behind the
// MIDI seam and a volumes folder of the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "banco.hpp"
#include "mount_namespace.hpp"
#include "rc5.hpp"
#include "sistema_falso.hpp"
#include "storage_link/volume.hpp"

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
    commands_testing::escribir_pedal(volumen(), {});
    sistema->montados.insert(volumen());
    return volumen();
  }
  // Connects `ruta` as the front end does, with the path that find_pedal answered or a folder
  // picked by hand; fails the test unless the connection is accepted.
  void conectar(const fs::path& ruta) {
    const auto r = b->llamar("connect_pedal", R"({"path":)" + Banco::json_de(ruta) + "}");
    ASSERT_EQ(r.kind, banco::Reply::Kind::Json) << r.text;
    ASSERT_EQ(nlohmann::json::parse(r.text).value("accepted", false), true) << r.text;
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
    // Without link settings the pedal's volume, connected by hand, is still ejected, and the
    // answer is false.
    const auto v = e.montar();
    e.conectar(v);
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
  e.conectar(v);
  e.sistema->pedal.script = {1};
  e.sistema->pedal.after = 0;
  EXPECT_EQ(e.desconectar(v), "json true");
  EXPECT_EQ(e.sistema->expulsados, std::vector<fs::path>{v});
  EXPECT_EQ(e.sistema->pedal.sent(), "? =0 ?");
}

// Only the pedal's volume that the front end found or connected is ejected: a mounted volume
// without the pedal's marker, a folder picked by hand that is no mounted volume (even once a disk
// is mounted at it afterwards), a path never found nor connected.
TEST(DisconnectPedal, OnlyTheFoundOrConnectedPedalsVolumeIsEjected) {
  Enlace e;
  e.sistema->pedal.after = 0;
  // Mounted, but not the pedal's: no marker folder.
  const auto otro = e.b->volumenes() / "Backup";
  fs::create_directories(otro);
  e.sistema->montados.insert(otro);
  EXPECT_EQ(e.desconectar(otro), "json false");
  // The pedal's folders, but not a mounted volume: a copy picked by hand.
  const auto a_mano = e.b->carpeta.ruta / "copia";
  commands_testing::escribir_pedal(a_mano, {});
  e.conectar(a_mano);
  EXPECT_EQ(e.desconectar(a_mano), "json false");
  // A copy in a volumes folder, connected by hand; a disk with the marker mounted there afterwards.
  const auto despues = e.b->volumenes() / "Copia";
  commands_testing::escribir_pedal(despues, {});
  e.conectar(despues);
  e.sistema->montados.insert(despues);
  EXPECT_EQ(e.desconectar(despues), "json false");
  // The pedal's volume, mounted, but never found nor connected.
  EXPECT_EQ(e.desconectar(e.montar()), "json false");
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
    e.conectar(v);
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
    e.conectar(v);
    e.sistema->herramienta_colgada = true;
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
  e.conectar(v);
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
  for (const bool conectado : {true, false}) {
    // The pedal found or connected, or only in storage mode with its volume mounted: ejected,
    // then asked to leave storage mode.
    SCOPED_TRACE(conectado);
    Enlace e;
    e.sistema->pedal.script = {1};
    e.sistema->pedal.after = 0;
    const auto v = e.montar();
    if (conectado) e.conectar(v);
    e.b->capa->release_pedal_at_exit();
    EXPECT_EQ(e.sistema->expulsados, std::vector<fs::path>{v});
    EXPECT_EQ(e.sistema->pedal.sent(), "? =0 ?");
    EXPECT_EQ(e.sistema->left_storage_while_mounted, 0);
  }
  {
    // A volume connected by hand under another name: the pedal's, ejected before the pedal leaves
    // storage mode, though the pedal's folder shows nothing.
    Enlace e;
    e.sistema->pedal.script = {1};
    e.sistema->pedal.after = 0;
    const auto v = e.b->volumenes() / "Mi pedal";
    commands_testing::escribir_pedal(v, {});
    e.sistema->montados.insert(v);
    e.conectar(v);
    e.b->capa->release_pedal_at_exit();
    EXPECT_EQ(e.sistema->expulsados, std::vector<fs::path>{v});
    EXPECT_EQ(e.sistema->pedal.sent(), "? =0 ?");
    EXPECT_EQ(e.sistema->left_storage_while_mounted, 0);
  }
  {
    // Another disk left at the pedal's folder once it is ejected: it is not ejected, and the
    // pedal is not asked to leave storage mode, as it may be that disk.
    Enlace e;
    e.sistema->pedal.script = {1};
    e.sistema->pedal.after = 0;
    const auto v = e.montar();
    e.conectar(v);
    e.sistema->con_otro_debajo.insert(v);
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

// A disconnect whose look at the pedal's files hangs answers at its limit, naming the look, and the
// release at exit then gives up its own eject at its limit without asking the pedal to leave
// storage mode. Once the look ends, neither eject acts: both were withdrawn.
TEST(ReleaseAtExit, AnEjectGivenUpNeverActsAfterwards) {
  Options o;
  o.eject_time_limit = 50ms;
  Enlace e(o);
  e.sistema->pedal.script = {1};
  e.sistema->pedal.after = 0;
  const auto v = e.montar();
  e.conectar(v);
  e.sistema->expulsion_colgada = true;
  EXPECT_EQ(e.desconectar(v),
            R"(reject {"code":"link.eject","detail":"no se pudo expulsar el volumen: los archivos del pedal no contestaron en 100 ms"})");
  e.b->capa->release_pedal_at_exit();
  EXPECT_EQ(e.sistema->pedal.sent(), "?");
  e.sistema->soltar_la_expulsion();
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(e.sistema->ejected().empty());
  EXPECT_EQ(e.sistema->left_storage_while_mounted, 0);
}

// A look at the pedal's files that hangs at connect holds up nothing: the connection answers
// at the limit with the volume unrecorded, and its disconnect then ejects nothing.
TEST(ConnectPedal, AStuckLookAtThePedalsFilesRecordsNothing) {
  Options o;
  o.eject_time_limit = 50ms;
  Enlace e(o);
  e.sistema->pedal.after = 0;
  const auto v = e.montar();
  e.sistema->registro_colgado = true;
  const auto start = std::chrono::steady_clock::now();
  e.conectar(v);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  e.sistema->soltar_la_expulsion();
  EXPECT_EQ(e.desconectar(v), "json false");
  EXPECT_TRUE(e.sistema->ejected().empty());
}

// With the profile's whole eject time (15 s), a stuck eject at exit still ends the release within
// the link's cap there, and the pedal is not asked to leave storage mode under its volume.
TEST(ReleaseAtExit, AStuckEjectEndsTheReleaseWithinTheCap) {
  Enlace e;
  e.sistema->pedal.script = {1};
  e.sistema->pedal.after = 0;
  e.montar();
  e.sistema->expulsion_colgada = true;
  const auto start = std::chrono::steady_clock::now();
  e.b->capa->release_pedal_at_exit();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, 3500ms);
  EXPECT_EQ(e.sistema->pedal.sent(), "?");
  e.sistema->soltar_la_expulsion();
}

#ifdef __linux__
using storage_link_testing::in_private_mount_namespace;
using storage_link_testing::StandInTools;
using storage_link_testing::system_tool;

// The storage link's own record and eject of the pedal's volume: the pedal's disks are the test's
// mounts and its eject tool a stand-in. No MIDI port, unless a fake pedal is given for the link.
class DiscosSinMidi final : public vandrelico::commands::PedalSystem {
 public:
  explicit DiscosSinMidi(std::shared_ptr<SistemaFalso> midi = nullptr) : midi_(std::move(midi)) {}
  vandrelico::Result<std::unique_ptr<storage_link::Transport>, storage_link::LinkError> open_midi(
      const storage_link::LinkConfig& config) override {
    if (midi_) return midi_->open_midi(config);
    return vandrelico::err(storage_link::LinkError{storage_link::LinkError::NoPort, config.midi_port});
  }
  storage_link::Clock& clock() override { return midi_ ? midi_->clock() : storage_link::steady_clock(); }
  vandrelico::Result<storage_link::PedalMount, storage_link::LinkError> record_mount(
      const fs::path& path, const std::string& marker, const std::vector<fs::path>& roots) override {
    return real_->record_mount(path, marker, roots);
  }
  vandrelico::Result<void, storage_link::LinkError> eject(const storage_link::PedalMount& volume,
                                                          std::chrono::milliseconds time_limit,
                                                          storage_link::EjectTicket& ticket) override {
    return real_->eject(volume, time_limit, ticket);
  }

 private:
  std::shared_ptr<SistemaFalso> midi_;
  std::shared_ptr<PedalSystem> real_ = vandrelico::commands::real_pedal_system();
};

// Inside a private mount namespace: the command layer over tmpfs "disks" (each a file system of its
// own, with a device number of its own) at the pedal's folder and elsewhere, and a stand-in umount
// that logs each run and really unmounts what it is given.
struct Discos {
  std::unique_ptr<Banco> b;
  fs::path volumen;
  std::optional<StandInTools> tools;
  fs::path runs;
  std::vector<fs::path> montados;

  explicit Discos(Options o = {}, std::shared_ptr<SistemaFalso> midi = nullptr) {
    o.pedal_system = std::make_shared<DiscosSinMidi>(std::move(midi));
    b = std::make_unique<Banco>(std::move(o));
    volumen = b->volumenes() / "BOSS RC-5";
    fs::create_directories(volumen);
    runs = b->carpeta.ruta / "runs";
    tools.emplace(b->carpeta.ruta / "tools");
    // The search path holds the stand-ins only: the tools they use are named by their paths.
    tools->add("umount", "echo run >> '" + runs.string() + "'; '" + system_tool("sleep")->string() + "' 0.2; exec '" +
                             system_tool("umount")->string() + "' \"$1\"");
  }
  ~Discos() {
    b->capa->wait_until_idle();
    for (auto it = montados.rbegin(); it != montados.rend(); ++it) {
      while (storage_link::mount_source(*it)) {
        if (::umount2(it->c_str(), MNT_DETACH) != 0) break;
      }
    }
  }
  // A disk named `fuente` mounted at `carpeta` (the pedal's folder by default), showing the pedal's
  // marker folder or not.
  void montar(const std::string& fuente, bool marcador, fs::path carpeta = {}) {
    if (carpeta.empty()) carpeta = volumen;
    fs::create_directories(carpeta);
    ASSERT_EQ(::mount(fuente.c_str(), carpeta.c_str(), "tmpfs", 0, nullptr), 0) << std::strerror(errno);
    montados.push_back(carpeta);
    if (marcador) fs::create_directories(carpeta / "ROLAND" / "DATA");
  }
  void enlazar(const fs::path& desde, const fs::path& a) {
    fs::create_directories(a);
    ASSERT_EQ(::mount(desde.c_str(), a.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    montados.push_back(a);
  }
  std::string args(const fs::path& carpeta = {}) const {
    return R"({"path":)" + Banco::json_de(carpeta.empty() ? volumen : carpeta) + "}";
  }
  std::string desconectar(const fs::path& carpeta = {}) { return b->texto_de("disconnect_pedal", args(carpeta)); }
  // Connects `carpeta` as a folder picked by hand; fails the test unless it is accepted.
  void conectar(const fs::path& carpeta) {
    const auto r = b->llamar("connect_pedal", args(carpeta));
    ASSERT_EQ(r.kind, banco::Reply::Kind::Json) << r.text;
    ASSERT_EQ(nlohmann::json::parse(r.text).value("accepted", false), true) << r.text;
  }
  int veces_que_corrio_la_herramienta() const {
    std::ifstream log(runs);
    return static_cast<int>(std::count(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>(), '\n'));
  }
};

std::string fallo_al_expulsar(const std::string& detalle) {
  return R"(reject {"code":"link.eject","detail":)" +
         nlohmann::json("no se pudo expulsar el volumen: " + detalle).dump() + "}";
}

// A disk that also holds ROLAND/DATA sits under the pedal at its folder; two disconnects at once.
// One ejects the pedal; the other finds the pedal's file system mounted nowhere but that disk, which
// shows the pedal's folders, at its folder: it is never ejected for the pedal, and the disconnect
// fails naming it rather than call the pedal gone.
TEST(DisconnectPedalOnDisks, ADiskUnderThePedalIsNeverEjectedForIt) {
  if (!system_tool("umount") || !system_tool("sleep")) GTEST_SKIP() << "no umount or sleep here";
  auto skipped = in_private_mount_namespace([] {
    Discos d;
    d.montar("under", true);
    d.montar("rc5", true);
    ASSERT_EQ(d.b->texto_de("find_pedal"), encontrado(d.volumen, "mounted"));
    auto first = d.b->empezar("disconnect_pedal", d.args());
    auto second = d.b->empezar("disconnect_pedal", d.args());
    std::multiset<std::string> answers = {banco::texto(first.get()), banco::texto(second.get())};
    EXPECT_EQ(answers, (std::multiset<std::string>{
                           "json false", fallo_al_expulsar(d.volumen.string() + " tiene montado under, que no es el volumen del pedal")}));
    EXPECT_EQ(d.veces_que_corrio_la_herramienta(), 1);
    EXPECT_EQ(storage_link::mount_source(d.volumen), "under");
  });
  if (skipped) GTEST_SKIP() << *skipped;
}

// What is at the pedal's folder when the disconnect comes is judged by the mount that find_pedal
// found: only that mount is ejected, and only a pedal mounted nowhere afterwards is a success.
TEST(DisconnectPedalOnDisks, JudgedByThePedalFoundNotByWhatIsAtItsFolderLater) {
  if (!system_tool("umount") || !system_tool("sleep")) GTEST_SKIP() << "no umount or sleep here";
  enum class After { Nothing, MountedOverWithMarker, MountedOverWithoutMarker, MountedAgain, BoundElsewhere };
  struct Case {
    const char* what;
    After after_find;
    const char* error;  // the failure's detail after the volume's path ({point}: the pedal's
                        // folder, {elsewhere}: the other folder); null: success
    int runs;
    std::optional<std::string> at_end;  // the source of the mount seen at the pedal's folder
  };
  const Case cases[] = {
      {"nothing changed", After::Nothing, nullptr, 1, std::nullopt},
      {"a disk with ROLAND/DATA mounted over the pedal", After::MountedOverWithMarker,
       " tiene otro volumen montado encima", 0, "over"},
      {"a disk without ROLAND/DATA mounted over the pedal", After::MountedOverWithoutMarker,
       " tiene otro volumen montado encima", 0, "over"},
      // Where the system gives the tmpfs no identity; with one, it is the pedal, and ejected.
      {"the pedal mounted again under a new mount number", After::MountedAgain,
       " ya no es el volumen del pedal, que sigue montado en {point}", 0, "rc5"},
      {"the pedal also bind-mounted elsewhere", After::BoundElsewhere, " también está montado en {elsewhere}", 0,
       "rc5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto skipped = in_private_mount_namespace([&] {
      Discos d;
      d.montar("rc5", true);
      ASSERT_EQ(d.b->texto_de("find_pedal"), encontrado(d.volumen, "mounted"));
      const fs::path elsewhere = d.b->carpeta.ruta / "elsewhere";
      switch (c.after_find) {
        case After::Nothing: break;
        case After::MountedOverWithMarker: d.montar("over", true); break;
        case After::MountedOverWithoutMarker: d.montar("over", false); break;
        case After::MountedAgain: {
          // As an automounter does: the same file system, a new mount.
          const fs::path aside = d.b->carpeta.ruta / "aside";
          d.enlazar(d.volumen, aside);
          ASSERT_EQ(::umount(d.volumen.c_str()), 0) << std::strerror(errno);
          d.enlazar(aside, d.volumen);
          ASSERT_EQ(::umount(aside.c_str()), 0) << std::strerror(errno);
          break;
        }
        case After::BoundElsewhere: d.enlazar(d.volumen, elsewhere); break;
      }
      const auto seen = storage_link::record_mount(d.volumen, "", {d.b->volumenes()});
      ASSERT_TRUE(seen) << seen.error().message();
      const std::string answer = d.desconectar();
      if (c.after_find == After::MountedAgain && seen->identity) {
        EXPECT_EQ(answer, "json false");
        EXPECT_EQ(d.veces_que_corrio_la_herramienta(), 1);
        EXPECT_EQ(storage_link::mount_source(d.volumen), std::nullopt);
        return;
      }
      if (c.error) {
        std::string detail = d.volumen.string() + c.error;
        for (const auto& [name, folder] : {std::pair{"{point}", d.volumen}, std::pair{"{elsewhere}", elsewhere}}) {
          if (auto at = detail.find(name); at != std::string::npos) {
            detail.replace(at, std::string(name).size(), fs::canonical(folder).string());
          }
        }
        EXPECT_EQ(answer, fallo_al_expulsar(detail));
      } else {
        EXPECT_EQ(answer, "json false");
      }
      EXPECT_EQ(d.veces_que_corrio_la_herramienta(), c.runs);
      EXPECT_EQ(storage_link::mount_source(d.volumen), c.at_end);
    });
    if (skipped) GTEST_SKIP() << *skipped;
  }
}

// A folder picked by hand and connected: the pedal's volume mounted there is recorded as find_pedal
// records it, and a plain folder is not. A disk mounted at that folder after the connection is
// never ejected for it, with or without ROLAND/DATA.
TEST(DisconnectPedalOnDisks, AFolderConnectedByHandIsJudgedByWhatWasConnected) {
  if (!system_tool("umount") || !system_tool("sleep")) GTEST_SKIP() << "no umount or sleep here";
  struct Case {
    const char* what;
    bool mounted;                       // the connected folder is the pedal's mounted volume
    std::optional<bool> over_with_marker;  // a disk mounted over it after the connection
    std::string answer;                 // {folder}: the connected folder
    int runs;
    std::optional<std::string> at_end;  // the source of the mount seen at the folder
  };
  const std::string over = fallo_al_expulsar("{folder} tiene otro volumen montado encima");
  const Case cases[] = {
      {"the pedal's volume", true, std::nullopt, "json false", 1, std::nullopt},
      {"the pedal's volume, then a disk with ROLAND/DATA over it", true, true, over, 0, "over"},
      {"the pedal's volume, then a disk without ROLAND/DATA over it", true, false, over, 0, "over"},
      {"a plain folder", false, std::nullopt, "json false", 0, std::nullopt},
      {"a plain folder, then a disk with ROLAND/DATA over it", false, true, "json false", 0, "over"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto skipped = in_private_mount_namespace([&] {
      Discos d;
      // Not the pedal's label: find_pedal would never find it.
      const fs::path folder = d.b->volumenes() / "Mi pedal";
      if (c.mounted) d.montar("rc5", true, folder);
      commands_testing::escribir_pedal(folder, {});
      d.conectar(folder);
      if (c.over_with_marker) d.montar("over", *c.over_with_marker, folder);
      std::string answer = c.answer;
      if (auto at = answer.find("{folder}"); at != std::string::npos) answer.replace(at, 8, folder.string());
      EXPECT_EQ(d.desconectar(folder), answer);
      EXPECT_EQ(d.veces_que_corrio_la_herramienta(), c.runs);
      EXPECT_EQ(storage_link::mount_source(folder), c.at_end);
    });
    if (skipped) GTEST_SKIP() << *skipped;
  }
}

// The pedal's folder in the volumes folder is a link that another thread keeps swapping between
// the pedal's disk and another disk without ROLAND/DATA, all through find and disconnect. The
// other disk is never ejected: every check is made on one resolution of the path, and the eject
// goes by the mount recorded there.
TEST(DisconnectPedalOnDisks, ALinkSwappedInALoopNeverGetsAnotherDiskEjected) {
  if (!system_tool("umount") || !system_tool("sleep")) GTEST_SKIP() << "no umount or sleep here";
  auto skipped = in_private_mount_namespace([] {
    Discos d;
    const fs::path pedal = d.b->carpeta.ruta / "pedal";
    const fs::path other = d.b->carpeta.ruta / "other";
    d.montar("other", false, other);
    fs::remove(d.volumen);
    // No pause in the tool here: the rounds are what counts.
    d.tools->add("umount", "echo run >> '" + d.runs.string() + "'; exec '" + system_tool("umount")->string() + "' \"$1\"");
    int ejected = 0;
    for (int round = 0; round < 20; ++round) {
      if (!storage_link::mount_source(pedal)) d.montar("rc5", true, pedal);
      std::atomic<bool> stop{false};
      std::thread swapper([&] {
        const fs::path next = d.b->volumenes() / "next";
        for (int i = 0; !stop; ++i) {
          std::error_code ec;
          fs::remove(next, ec);
          fs::create_directory_symlink(i % 2 ? other : pedal, next, ec);
          fs::rename(next, d.volumen, ec);
        }
      });
      (void)d.b->texto_de("find_pedal");
      const std::string answer = d.desconectar();
      stop = true;
      swapper.join();
      EXPECT_EQ(answer, "json false") << "round " << round;
      ASSERT_EQ(storage_link::mount_source(other), "other") << "round " << round;
      if (!storage_link::mount_source(pedal)) ++ejected;
    }
    EXPECT_EQ(d.veces_que_corrio_la_herramienta(), ejected);
  });
  if (skipped) GTEST_SKIP() << *skipped;
}
// A disconnect whose look at the pedal's files hangs (a device that stopped answering; here the
// look is held at its start) answers at its limit naming the look, and ten more disconnects
// meanwhile each answer within theirs, without starting one more look to hang there. Once the look
// ends, none of those ejects acts; the next disconnect ejects the pedal.
TEST(DisconnectPedalOnDisks, AnEjectGivenUpAtItsLimitNeverActs) {
  if (!system_tool("umount") || !system_tool("sleep")) GTEST_SKIP() << "no umount or sleep here";
  auto skipped = in_private_mount_namespace([] {
    Options o;
    o.eject_time_limit = 250ms;  // given up at 500 ms, the tool's limit and its grace
    Discos d(o);
    d.tools->add("umount", "echo run >> '" + d.runs.string() + "'; exec '" + system_tool("umount")->string() + "' \"$1\"");
    d.montar("rc5", true);
    ASSERT_EQ(d.b->texto_de("find_pedal"), encontrado(d.volumen, "mounted"));
    std::mutex mutex;
    std::condition_variable open;
    bool held = true;
    int looks = 0;
    storage_link::set_look_hook_for_tests([&](const std::string&) {
      std::unique_lock lock(mutex);
      ++looks;
      open.wait(lock, [&] { return !held; });
    });
    const std::string not_answered = fallo_al_expulsar("los archivos del pedal no contestaron en 500 ms");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(d.desconectar(), not_answered);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    start = std::chrono::steady_clock::now();
    std::vector<std::future<banco::Reply>> more;
    for (int i = 0; i < 10; ++i) more.push_back(d.b->empezar("disconnect_pedal", d.args()));
    for (auto& f : more) EXPECT_EQ(banco::texto(f.get()), not_answered);
    // Four link threads: three rounds of 500 ms, far from anything that waited for the look.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    {
      std::lock_guard lock(mutex);
      EXPECT_EQ(looks, 1);
      held = false;
    }
    open.notify_all();
    std::this_thread::sleep_for(300ms);
    storage_link::set_look_hook_for_tests(nullptr);
    EXPECT_EQ(d.veces_que_corrio_la_herramienta(), 0) << "an eject given up acted afterwards";
    EXPECT_EQ(storage_link::mount_source(d.volumen), "rc5");
    EXPECT_EQ(d.desconectar(), "json false");
    EXPECT_EQ(d.veces_que_corrio_la_herramienta(), 1);
    EXPECT_EQ(storage_link::mount_source(d.volumen), std::nullopt);
  });
  if (skipped) GTEST_SKIP() << *skipped;
}

// The pedal in storage mode and a volume mounted at its folder that no find or connection recorded
// (a folder or subfolder disconnected by hand): nothing is ejected and the pedal is not asked to
// leave storage mode, since that volume may be the pedal's; the failure names what is mounted. The
// release at exit keeps to the same rule, for a disk without ROLAND/DATA there too. With the
// folder empty, the pedal is let go.
TEST(DisconnectPedalOnDisks, StorageModeIsLeftOnlyWithNothingMountedAtThePedalsFolder) {
  if (!system_tool("umount") || !system_tool("sleep")) GTEST_SKIP() << "no umount or sleep here";
  for (const bool subfolder : {false, true}) {
    SCOPED_TRACE(subfolder ? "a subfolder of the volume" : "the volume's folder");
    auto skipped = in_private_mount_namespace([&] {
      auto midi = std::make_shared<SistemaFalso>(rc5_config());
      midi->pedal.after = 1;
      Discos d({}, midi);
      d.montar("rc5", true);
      const fs::path path = subfolder ? d.volumen / "ROLAND" : d.volumen;
      EXPECT_EQ(d.desconectar(path), fallo_al_expulsar(d.volumen.string() + " tiene montado rc5"));
      EXPECT_EQ(midi->pedal.sent(), "?");
      EXPECT_EQ(d.veces_que_corrio_la_herramienta(), 0);
      EXPECT_EQ(storage_link::mount_source(d.volumen), "rc5");
      ASSERT_EQ(::umount(d.volumen.c_str()), 0) << std::strerror(errno);
      d.montar("plain", false);
      d.b->capa->release_pedal_at_exit();
      EXPECT_EQ(midi->pedal.sent(), "? ?");
      EXPECT_EQ(storage_link::mount_source(d.volumen), "plain");
      ASSERT_EQ(::umount(d.volumen.c_str()), 0) << std::strerror(errno);
      midi->pedal.script = {1, 1, 1, 0};  // the two queries so far, this one, then play mode
      midi->pedal.after = 0;
      EXPECT_EQ(d.desconectar(path), "json true");
      EXPECT_EQ(midi->pedal.sent(), "? ? ? =0 ?");
    });
    if (skipped) GTEST_SKIP() << *skipped;
  }
}

// Runs a command line through the shell; its standard output, or none when it failed.
std::optional<std::string> salida_de(const std::string& linea) {
  FILE* p = ::popen((linea + " 2>/dev/null").c_str(), "r");
  if (!p) return std::nullopt;
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
  if (::pclose(p) != 0) return std::nullopt;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Disk images on loop devices, each a file system of its own with its own UUID; they are unmounted
// and detached at the end.
struct Imagenes {
  explicit Imagenes(fs::path en) : carpeta(std::move(en)) {}
  Imagenes(const Imagenes&) = delete;
  Imagenes& operator=(const Imagenes&) = delete;

  fs::path carpeta;
  std::vector<std::string> dispositivos;
  std::vector<fs::path> montadas;

  // A fresh ext2 image; none where mkfs.ext2 cannot make it.
  std::optional<fs::path> nueva(const std::string& nombre) const {
    const fs::path image = carpeta / (nombre + ".img");
    std::ofstream(image).close();
    fs::resize_file(image, 4 << 20);
    if (!salida_de("'" + system_tool("mkfs.ext2")->string() + "' -q -F '" + image.string() + "'")) return std::nullopt;
    return image;
  }
  // Attaches `image` to the loop device `dispositivo`, or to a free one; the device.
  std::optional<std::string> enlazar(const fs::path& image, const std::string& dispositivo = "") {
    const std::string losetup = "'" + system_tool("losetup")->string() + "' ";
    auto device = dispositivo.empty() ? salida_de(losetup + "--find --show '" + image.string() + "'")
                                      : salida_de(losetup + "'" + dispositivo + "' '" + image.string() + "'");
    if (device && device->empty()) device = dispositivo;
    if (device) dispositivos.push_back(*device);
    return device;
  }
  void soltar(const std::string& dispositivo) {
    (void)salida_de("'" + system_tool("losetup")->string() + "' -d '" + dispositivo + "'");
  }
  void montar(const std::string& dispositivo, const fs::path& en, bool marcador) {
    fs::create_directories(en);
    ASSERT_EQ(::mount(dispositivo.c_str(), en.c_str(), "ext2", 0, nullptr), 0) << dispositivo << ": " << std::strerror(errno);
    montadas.push_back(en);
    if (marcador) fs::create_directories(en / "ROLAND" / "DATA");
  }
  ~Imagenes() {
    for (auto it = montadas.rbegin(); it != montadas.rend(); ++it) {
      while (storage_link::mount_source(*it)) {
        if (::umount2(it->c_str(), MNT_DETACH) != 0) break;
      }
    }
    for (const auto& d : dispositivos) soltar(d);
  }
};

// Why loop-device images cannot be made here; none when they can.
std::optional<std::string> sin_imagenes() {
  if (!fs::exists("/dev/loop-control")) return "no /dev/loop-control here";
  if (!system_tool("losetup") || !system_tool("mkfs.ext2")) return "no losetup or mkfs.ext2 here";
  if (!salida_de("'" + system_tool("losetup")->string() + "' --find")) return "no free loop device here";
  return std::nullopt;
}

// The pedal known by its file system, whatever numbers the kernel hands out again, with and
// without Linux 6.8's unique mount id: the pedal's image attached again on another loop device at
// its folder is the pedal, and ejected; another image with ROLAND/DATA on the pedal's old loop
// device (so the old device number, and often the old mount number) is another volume: at the
// pedal's folder it is never ejected and the disconnect fails naming it; elsewhere it is not the
// pedal, which is mounted nowhere: success without a tool.
TEST(DisconnectPedalOnLoopDevices, ThePedalIsKnownByItsFileSystem) {
  if (!system_tool("umount") || !system_tool("sleep")) GTEST_SKIP() << "no umount or sleep here";
  if (auto why = sin_imagenes()) GTEST_SKIP() << *why;
  enum class After { AttachedAgain, OtherAtItsFolder, OtherElsewhere };
  struct Case {
    const char* what;
    After after;
  };
  const Case cases[] = {
      {"the pedal's image on another loop device at its folder", After::AttachedAgain},
      {"another image on the pedal's old loop device at its folder", After::OtherAtItsFolder},
      {"another image on the pedal's old loop device elsewhere", After::OtherElsewhere},
  };
  for (const bool hidden : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (hidden ? ", no unique mount id" : ""));
      auto skipped = in_private_mount_namespace([&] {
        storage_link::hide_unique_mount_id_for_tests(hidden);
        Discos d;
        Imagenes images(d.b->carpeta.ruta);
        const auto pedal = images.nueva("pedal");
        const auto other = images.nueva("other");
        ASSERT_TRUE(pedal && other);
        const auto old_device = images.enlazar(*pedal);
        ASSERT_TRUE(old_device);
        images.montar(*old_device, d.volumen, true);
        ASSERT_EQ(d.b->texto_de("find_pedal"), encontrado(d.volumen, "mounted"));
        const fs::path stick = d.b->volumenes() / "STICK";
        std::string expected = "json false";
        int runs = 0;
        if (c.after == After::AttachedAgain) {
          const auto new_device = images.enlazar(*pedal);
          ASSERT_TRUE(new_device);
          ASSERT_NE(*new_device, *old_device);
          ASSERT_EQ(::umount(d.volumen.c_str()), 0) << std::strerror(errno);
          images.soltar(*old_device);
          images.montar(*new_device, d.volumen, false);
          runs = 1;
        } else {
          ASSERT_EQ(::umount(d.volumen.c_str()), 0) << std::strerror(errno);
          images.soltar(*old_device);
          ASSERT_TRUE(images.enlazar(*other, *old_device)) << "the old loop device was taken meanwhile";
          const bool at_folder = c.after == After::OtherAtItsFolder;
          images.montar(*old_device, at_folder ? d.volumen : stick, true);
          if (at_folder) {
            expected = fallo_al_expulsar(d.volumen.string() + " tiene montado " + *old_device + ", que no es el volumen del pedal");
          }
        }
        EXPECT_EQ(d.desconectar(), expected);
        EXPECT_EQ(d.veces_que_corrio_la_herramienta(), runs);
        EXPECT_EQ(storage_link::mount_source(d.volumen),
                  c.after == After::OtherAtItsFolder ? std::optional(*old_device) : std::nullopt);
        if (c.after == After::OtherElsewhere) {
          EXPECT_EQ(storage_link::mount_source(stick), *old_device);
        }
      });
      if (skipped) GTEST_SKIP() << *skipped;
    }
  }
}
#endif

}  // namespace
