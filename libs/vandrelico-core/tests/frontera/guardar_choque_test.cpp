// A package save stopped at every call that changes the disk. The save of a pedal scene into a new
// package is recorded through the file primitives' seam; then it is killed (_exit in a child
// process) just before each recorded call, and the folder it leaves must either hold no package
// yet or a package that opens as the whole new scene, the pedal's own files untouched; saving
// again must then give the new scene. The same recording drives the power-loss model: for each
// prefix of the calls, only folder entries flushed so far and file bytes synced so far survive,
// and a manifest that survives must name only what survived whole. The save copies several audio
// files at once: the kills run with the save on one thread (the same order every run) and on its
// threads; the power-loss model runs over several recorded orders.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>

#include "../escritura/grabadora.hpp"
#include "pedal_de_prueba.hpp"
#include "vandrelico/escritura/pruebas.hpp"
#include "vandrelico/frontera/workspace.hpp"
#include "vandrelico/paquete/nombres.hpp"

namespace {

using namespace prueba;
using grabadora::Grabadora;
using vandrelico::frontera::Workspace;
namespace escritura = vandrelico::escritura;
using Archivos = std::map<std::string, Bytes>;

// Every regular file under a folder, by relative path; temporaries (names that begin with ".")
// left out when asked. A manifest's capture time (the time the pedal was read) is blanked.
Archivos archivos(const fs::path& raiz, bool sin_temporales) {
  Archivos out;
  if (!fs::exists(raiz)) return out;
  for (const auto& e : fs::recursive_directory_iterator(raiz)) {
    if (!e.is_regular_file()) continue;
    if (sin_temporales && e.path().filename().string().front() == '.') continue;
    Bytes b = leer(e.path());
    if (e.path().filename() == "escena.json") {
      std::string texto(b.begin(), b.end());
      const std::string clave = "\"captured_at\": \"";
      if (auto i = texto.find(clave); i != std::string::npos) {
        const auto desde = i + clave.size();
        texto.erase(desde, texto.find('"', desde) - desde);
      }
      b.assign(texto.begin(), texto.end());
    }
    out[fs::relative(e.path(), raiz).string()] = std::move(b);
  }
  return out;
}

// The paths whose bytes differ, or that only one side holds; empty when the two are equal.
std::vector<std::string> diferencias(const Archivos& a, const Archivos& b) {
  std::vector<std::string> out;
  for (const auto& [ruta, bytes] : a) {
    auto it = b.find(ruta);
    if (it == b.end()) out.push_back("+" + ruta);
    else if (it->second != bytes) out.push_back("~" + ruta);
  }
  for (const auto& [ruta, bytes] : b) {
    if (!a.count(ruta)) out.push_back("-" + ruta);
  }
  return out;
}

struct Hilos {
  explicit Hilos(unsigned n) { escritura::puntos_de_prueba::pedir_hilos(n); }
  ~Hilos() { escritura::puntos_de_prueba::pedir_hilos(0); }
};

// Ends the process just before the n-th call that changes something inside `raiz`.
struct Matar : escritura::Interceptor {
  fs::path raiz;
  std::size_t objetivo;
  std::size_t vistos = 0;
  Matar(fs::path r, std::size_t n) : raiz(std::move(r)), objetivo(n) { escritura::instalar_interceptor(this); }
  ~Matar() override { escritura::instalar_interceptor(nullptr); }
  bool dentro(const fs::path& p) const {
    return p == raiz || p.string().rfind(raiz.string() + "/", 0) == 0;
  }
  int antes(escritura::Accion, const fs::path& ruta) override {
    if (dentro(ruta) && ++vistos == objetivo) ::_exit(9);
    return 0;
  }
  int antes_de_renombrar(const fs::path& desde, const fs::path& hacia) override {
    if ((dentro(desde) || dentro(hacia)) && ++vistos == objetivo) ::_exit(9);
    return 0;
  }
};

struct GuardarChoque : ::testing::Test {
  TemporalPropio tmp;
  Carpeta pedal;
  Carpeta trabajo;
  Archivos pedal_antes;
  Archivos nuevo;  // the package as a save that is not interrupted writes it
  std::string nombre_del_paquete;

  void SetUp() override {
    crear_pedal(pedal.ruta, {{1, con_audio("Uno", 0.5, 1)},
                             {2, con_audio("Dos", 0.5, 2, 1205)},
                             {4, con_audio("Cuatro", 0.3, 4)},
                             {7, con_audio("Siete", 0.4, 7)}});
    pedal_antes = archivos(pedal.ruta, false);
    const fs::path ref = trabajo.ruta / "referencia";
    fs::create_directories(ref);
    auto w = abrir();
    auto r = w.save_scene_con_progreso(ref, nullptr);
    ASSERT_TRUE(r.ok()) << r.error().mensaje();
    nombre_del_paquete = r->filename().string();
    nuevo = archivos(*r, true);
    ASSERT_EQ(std::count_if(nuevo.begin(), nuevo.end(),
                            [](const auto& a) { return a.first.ends_with(".WAV"); }),
              4);
  }

  Workspace abrir() {
    Workspace w{perfil()};
    auto r = w.open_scene(pedal.ruta);
    EXPECT_TRUE(r.ok());
    // A name and a song, so that the manifest and the memory database differ from the pedal's.
    EXPECT_TRUE(w.edit_memory_field(2, "NAME", "NAME", "Nuevo").ok());
    EXPECT_TRUE(w.create_song(1, 4, "Tema", false).ok());
    return w;
  }

  // What a stopped save left in `destino`: no package yet, or the whole new scene. Returns
  // whether the package is there.
  bool juzgar(const fs::path& destino, const std::string& ctx) {
    const fs::path paquete = destino / nombre_del_paquete;
    if (!fs::exists(paquete / "escena.json")) return false;
    Workspace leido{perfil()};
    auto r = leido.open_scene(paquete);
    EXPECT_TRUE(r.ok()) << ctx << ": the manifest is there but the package does not open";
    if (r.ok()) {
      EXPECT_TRUE(r->validation.issues.empty()) << ctx << ": the package's audio is not whole";
    }
    EXPECT_EQ(diferencias(archivos(paquete, true), nuevo), std::vector<std::string>{})
        << ctx << ": the manifest is there, the new scene is not";
    return true;
  }
};

void matar_antes_de_cada_llamada(GuardarChoque& t, unsigned hilos) {
  const Hilos con(hilos);
  const fs::path grabado = t.trabajo.ruta / ("grabado-" + std::to_string(hilos));
  fs::create_directories(grabado);
  std::vector<Grabadora::Llamada> llamadas;
  {
    auto w = t.abrir();
    Grabadora g(grabado);
    ASSERT_TRUE(w.save_scene_con_progreso(grabado, nullptr).ok());
    llamadas = g.llamadas;
  }
  ASSERT_GT(llamadas.size(), 30u);
  int con_paquete = 0;
  for (std::size_t k = 1; k <= llamadas.size(); ++k) {
    const auto& ll = llamadas[k - 1];
    const std::string ctx = "killed before call " + std::to_string(k) +
                            (hilos != 1 ? " of a run on threads"
                                        : " (" + std::string(grabadora::nombre_de(ll.accion)) + " " +
                                              ll.ruta.filename().string() + ")");
    const fs::path destino = t.trabajo.ruta / ("k" + std::to_string(hilos) + "-" + std::to_string(k));
    fs::create_directories(destino);
    auto w = t.abrir();
    pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      Matar matar(destino, k);
      ::_exit(w.save_scene_con_progreso(destino, nullptr).ok() ? 2 : 3);
    }
    int estado = 0;
    ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
    ASSERT_TRUE(WIFEXITED(estado)) << ctx;
    ASSERT_EQ(WEXITSTATUS(estado), 9) << ctx << ": the recorded call was not reached";

    con_paquete += t.juzgar(destino, ctx);
    EXPECT_EQ(diferencias(archivos(t.pedal.ruta, false), t.pedal_antes), std::vector<std::string>{})
        << ctx << ": the pedal's files changed";
    // Saving again finishes the package.
    auto r = w.save_scene_con_progreso(destino, nullptr);
    ASSERT_TRUE(r.ok()) << ctx << ": the save after the kill failed: " << r.error().mensaje();
    EXPECT_TRUE(t.juzgar(destino, ctx + ", saved again")) << ctx;
    fs::remove_all(destino);
  }
  // Only the last calls come after the manifest took its place.
  EXPECT_GT(con_paquete, 0);
  EXPECT_LT(con_paquete, 4);
}

TEST_F(GuardarChoque, KilledBeforeAnyCallLeavesNoPackageOrTheWholeNewScene) {
  matar_antes_de_cada_llamada(*this, 1);
}

TEST_F(GuardarChoque, KilledWhileCopyingSeveralFilesAtOnceLeavesNoPackageOrTheWholeNewScene) {
  matar_antes_de_cada_llamada(*this, 0);
}

TEST_F(GuardarChoque, AfterAPowerLossAManifestThatSurvivesNamesOnlyWholeFiles) {
  int vuelta = 0;
  for (unsigned hilos : {1u, 0u, 0u, 0u}) {
    const Hilos con(hilos);
    const fs::path grabado = trabajo.ruta / ("grabado-" + std::to_string(++vuelta));
    fs::create_directories(grabado);
    auto w = abrir();
    Grabadora g(grabado);
    ASSERT_TRUE(w.save_scene_con_progreso(grabado, nullptr).ok());
    escritura::instalar_interceptor(nullptr);
    const std::size_t n = g.llamadas.size();
    int con_paquete = 0;
    for (std::size_t k = 0; k <= n; ++k) {
      const std::string ctx =
          "power lost after " + std::to_string(k) + " of " + std::to_string(n) + " calls" +
          (hilos != 1 ? " of a run on threads" : "") +
          (k == 0 ? std::string()
                  : " (last: " + std::string(grabadora::nombre_de(g.llamadas[k - 1].accion)) + " " +
                        g.llamadas[k - 1].ruta.filename().string() + ")");
      const fs::path v = trabajo.ruta / ("apagon-" + std::to_string(k));
      g.tras_apagon(k, v);
      const bool hay = juzgar(v, ctx);
      con_paquete += hay;
      // The save had returned: the package is on the device.
      if (k == n) {
        EXPECT_TRUE(hay) << ctx;
      }
      fs::remove_all(v);
    }
    EXPECT_LT(con_paquete, 4);
    EXPECT_EQ(diferencias(archivos(pedal.ruta, false), pedal_antes), std::vector<std::string>{});
  }
}

// Over an existing package the save replaces files in place, one by one, as the package's layout
// has it (its audio, then its databases, then its manifest): a kill between two of them leaves
// some files old and some new. What holds after any kill is that every file is whole, old or
// new, the package still opens, the user's own files are untouched, and saving again gives the
// new scene.
TEST_F(GuardarChoque, KilledWhileSavingOverThePackageLeavesEveryFileWholeAndTheUsersFilesAlone) {
  auto w = abrir();
  const fs::path primero = trabajo.ruta / "primero";
  fs::create_directories(primero);
  auto hecho = w.save_scene_con_progreso(primero, nullptr);
  ASSERT_TRUE(hecho.ok());
  const fs::path previo = *hecho;
  const Archivos viejo = archivos(previo, true);
  const fs::path fuente = trabajo.ruta / "nuevo.wav";
  escribir(fuente, wav(4410, 44100, 2, 16, 9));
  ASSERT_TRUE(w.import_audio_to_memory(2, fuente).ok());
  ASSERT_TRUE(w.edit_memory_field(4, "NAME", "NAME", "Otro").ok());
  // The user's own files: the pedal's folder and the imported file.
  auto del_usuario = [&] {
    Archivos a = archivos(pedal.ruta, false);
    a["nuevo.wav"] = leer(fuente);
    return a;
  };
  const Archivos usuario = del_usuario();

  // The package as it was, at a new place of the same name.
  auto copia_del_previo = [&](const std::string& nombre) {
    const fs::path destino = trabajo.ruta / nombre;
    fs::create_directories(destino);
    fs::copy(previo, destino / nombre_del_paquete, fs::copy_options::recursive);
    return destino;
  };
  const fs::path ref = copia_del_previo("referencia-nueva");
  ASSERT_TRUE(w.save_scene_con_progreso(ref, nullptr).ok());
  const Archivos nuevo_aqui = archivos(ref / nombre_del_paquete, true);
  ASSERT_NE(nuevo_aqui, viejo);

  std::size_t n = 0;
  {
    const fs::path grabado = copia_del_previo("grabado");
    Grabadora g(grabado);
    ASSERT_TRUE(w.save_scene_con_progreso(grabado, nullptr).ok());
    n = g.llamadas.size();
  }
  ASSERT_GT(n, 10u);
  for (std::size_t k = 1; k <= n; ++k) {
    const std::string ctx = "killed before call " + std::to_string(k) + " of a save over the package";
    const fs::path destino = copia_del_previo("k" + std::to_string(k));
    pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      Matar matar(destino, k);
      ::_exit(w.save_scene_con_progreso(destino, nullptr).ok() ? 2 : 3);
    }
    int estado = 0;
    ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
    ASSERT_TRUE(WIFEXITED(estado)) << ctx;
    ASSERT_EQ(WEXITSTATUS(estado), 9) << ctx << ": the recorded call was not reached";

    const fs::path paquete = destino / nombre_del_paquete;
    for (const auto& [ruta, bytes] : archivos(paquete, true)) {
      const auto v = viejo.find(ruta);
      const auto nu = nuevo_aqui.find(ruta);
      EXPECT_TRUE((v != viejo.end() && v->second == bytes) || (nu != nuevo_aqui.end() && nu->second == bytes))
          << ctx << ": " << ruta << " is neither its old nor its new content";
    }
    Workspace leido{perfil()};
    EXPECT_TRUE(leido.open_scene(paquete).ok()) << ctx << ": the package does not open";
    EXPECT_EQ(diferencias(del_usuario(), usuario), std::vector<std::string>{})
        << ctx << ": the user's files changed";
    ASSERT_TRUE(w.save_scene_con_progreso(destino, nullptr).ok()) << ctx;
    EXPECT_EQ(diferencias(archivos(paquete, true), nuevo_aqui), std::vector<std::string>{}) << ctx;
    fs::remove_all(destino);
  }
}

}  // namespace
