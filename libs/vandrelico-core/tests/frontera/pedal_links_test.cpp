// Links in a pedal folder. The folder is the user's, and its memories' files and track folders can
// change after the program read it (another program, a synced copy, a hand edit): a file or a track
// folder replaced by a symbolic link, to a WAV of the user's, to a system file, or to another
// memory's file. No read of a pedal memory's file may follow such a link, whether it stood there
// when the pedal was opened or came later: validation shows the memory as missing audio, the
// preview and the export find no audio, a package save keeps no byte of it and records it as
// missing, and a write whose source is such a file refuses with its link error before anything is
// written. Nothing outside the pedal folder is read, and memories without a link work as before.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <nlohmann/json.hpp>

#include "pedal_de_prueba.hpp"
#include "vandrelico/frontera/workspace.hpp"
#include "vandrelico/paquete/manifiesto.hpp"

namespace {

using namespace prueba;
using vandrelico::frontera::Workspace;
namespace escritura = vandrelico::escritura;
namespace paquete = vandrelico::paquete;

const fs::path kPasswd = "/etc/passwd";

fs::path archivo_de(std::uint16_t m) {
  char rel[48];
  std::snprintf(rel, sizeof rel, "ROLAND/WAVE/%03u_1/%03u_1.WAV", static_cast<unsigned>(m),
                static_cast<unsigned>(m));
  return rel;
}

// The four kinds of link, one per memory; memory 5 keeps its own file (memory 4's link names it).
struct Enlace {
  const char* tipo;
  std::uint16_t memoria;
};
constexpr Enlace kEnlaces[] = {
    {"the file a link to a WAV outside the pedal", 1},
    {"the file a link to a system file", 2},
    {"the track folder a link to a folder outside holding a WAV", 3},
    {"the file a link to another memory's file inside the pedal", 4},
};

// When the link appears: before the pedal is opened, or after (between the connection and a read).
enum class Cuando { AlAbrir, TrasAbrir };

std::string issue(const Workspace& w, std::uint16_t n) {
  auto it = w.report().issues.find(n);
  if (it == w.report().issues.end()) return "none";
  nlohmann::ordered_json j = it->second;
  return j["kind"].get<std::string>();
}

template <class R>
std::string codigo(const R& r) {
  return r.ok() ? "ok" : r.error().para_la_interfaz().code;
}

// Whether any regular file below `raiz` (links not followed) holds exactly `bytes`.
bool alguna_copia_de(const fs::path& raiz, const Bytes& bytes) {
  for (auto it = fs::recursive_directory_iterator(raiz); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_symlink() || !it->is_regular_file()) continue;
    if (leer(it->path()) == bytes) return true;
  }
  return false;
}

// A pedal with audio in memories 1 to 5 and memory 9 without, and the user's files outside it.
struct Escenario {
  TemporalPropio tmp;
  Carpeta pedal;
  Carpeta fuera;  // the user's own files, outside the pedal
  Carpeta destino;
  Bytes ajeno = wav(4410, 44100, 2, 32, 13);  // an outside WAV in the pedal's own format
  Bytes passwd = leer(kPasswd);
  Workspace w{perfil()};
  std::optional<escritura::PedalIdentity> identidad;

  Escenario() {
    std::map<std::uint16_t, Memoria> memorias;
    for (std::uint16_t m = 1; m <= 5; ++m) memorias[m] = con_audio("M" + std::to_string(m), 0.1, m);
    memorias[9] = memoria("Nueve");
    crear_pedal(pedal.ruta, memorias);
    escribir(fuera.ruta / "ajeno.WAV", ajeno);
    escribir(fuera.ruta / "003_1" / "003_1.WAV", ajeno);
  }

  // Puts the link of memory `m` in place of its file or its track folder.
  void enlazar(std::uint16_t m) {
    const fs::path wave = pedal.ruta / "ROLAND/WAVE";
    const fs::path archivo = pedal.ruta / archivo_de(m);
    switch (m) {
      case 1:
        fs::remove(archivo);
        fs::create_symlink(fuera.ruta / "ajeno.WAV", archivo);
        break;
      case 2:
        fs::remove(archivo);
        fs::create_symlink(kPasswd, archivo);
        break;
      case 3:
        fs::remove_all(wave / "003_1");
        fs::create_directory_symlink(fuera.ruta / "003_1", wave / "003_1");
        break;
      case 4:
        fs::remove(archivo);
        fs::create_symlink("../005_1/005_1.WAV", archivo);
        break;
      default:
        ADD_FAILURE() << "no link for memory " << m;
    }
  }

  // Connects and opens the pedal, with the links of `memorias` put in place before or after.
  void abrir(Cuando cuando, std::initializer_list<std::uint16_t> memorias) {
    if (cuando == Cuando::AlAbrir) for (auto m : memorias) enlazar(m);
    auto c = w.connect_pedal(pedal.ruta);
    ASSERT_TRUE(c.accepted);
    identidad = c.identity;
    ASSERT_TRUE(w.open_scene(pedal.ruta).ok());
    if (cuando == Cuando::TrasAbrir) for (auto m : memorias) enlazar(m);
  }

  // No regular file below `raiz` holds the bytes of either outside file.
  void sin_nada_de_fuera(const fs::path& raiz) {
    EXPECT_FALSE(alguna_copia_de(raiz, ajeno));
    EXPECT_FALSE(alguna_copia_de(raiz, passwd));
  }
};

struct EnlacesDelPedal : ::testing::Test {};

const Cuando kCuandos[] = {Cuando::AlAbrir, Cuando::TrasAbrir};
const char* nombre(Cuando c) { return c == Cuando::AlAbrir ? "at open" : "after open"; }

TEST_F(EnlacesDelPedal, ValidationShowsEveryLinkAsMissingAudio) {
  Escenario x;
  auto& w = x.w;
  x.abrir(Cuando::AlAbrir, {1, 2, 3, 4});
  for (const auto& e : kEnlaces) {
    SCOPED_TRACE(e.tipo);
    EXPECT_EQ(issue(w, e.memoria), "missing");
    EXPECT_FALSE(w.list_memories()[e.memoria - 1].audio_issue == std::nullopt);
  }
  EXPECT_EQ(issue(w, 5), "none");
  EXPECT_TRUE(w.report().orphans.empty());
}

TEST_F(EnlacesDelPedal, PreviewAndExportFindNoAudioBehindALink) {
  for (Cuando cuando : kCuandos) {
    SCOPED_TRACE(nombre(cuando));
    Escenario x;
    auto& w = x.w;
    x.abrir(cuando, {1, 2, 3, 4});
    Carpeta exportes;
    for (const auto& e : kEnlaces) {
      SCOPED_TRACE(e.tipo);
      EXPECT_EQ(codigo(w.get_audio_preview(e.memoria)), "preview.noAudio");
      EXPECT_EQ(codigo(w.export_audio(e.memoria, exportes.ruta)), "export.noAudio");
    }
    EXPECT_TRUE(fs::is_empty(exportes.ruta));
    EXPECT_TRUE(w.get_audio_preview(5).ok());
    auto cinco = w.export_audio(5, exportes.ruta);
    ASSERT_TRUE(cinco.ok());
    EXPECT_EQ(leer(*cinco), leer(x.pedal.ruta / archivo_de(5)));
  }
}

TEST_F(EnlacesDelPedal, ASaveKeepsNoByteBehindALinkAndRecordsTheMemoryAsMissing) {
  for (Cuando cuando : kCuandos) {
    SCOPED_TRACE(nombre(cuando));
    Escenario x;
    auto& w = x.w;
    x.abrir(cuando, {1, 2, 3, 4});
    auto plan = w.plan_audio_save(x.destino.ruta);
    ASSERT_TRUE(plan.ok());
    EXPECT_EQ(plan->files, 1u);  // memory 5 only
    auto guardado = w.save_scene_con_progreso(x.destino.ruta, nullptr);
    ASSERT_TRUE(guardado.ok()) << guardado.error().mensaje();
    x.sin_nada_de_fuera(*guardado);

    const Bytes texto = leer(*guardado / "escena.json");
    auto mf = paquete::leer_manifiesto(std::string(texto.begin(), texto.end()));
    ASSERT_TRUE(mf.ok());
    for (const auto& e : kEnlaces) {
      SCOPED_TRACE(e.tipo);
      auto entrada = std::find_if(mf->audio.begin(), mf->audio.end(),
                                  [&](const auto& a) { return a.slot == e.memoria; });
      ASSERT_NE(entrada, mf->audio.end());
      EXPECT_EQ(entrada->origin, vandrelico::modelo::OrigenGuardado::Device);
      EXPECT_EQ(entrada->size_bytes, 0u);
    }
    // Opened again, the package shows those memories as the pedal did: without audio.
    Workspace abierto{perfil()};
    ASSERT_TRUE(abierto.open_scene(*guardado).ok());
    for (const auto& e : kEnlaces) EXPECT_EQ(issue(abierto, e.memoria), "missing") << e.tipo;
    EXPECT_EQ(issue(abierto, 5), "none");
    EXPECT_TRUE(abierto.get_audio_preview(5).ok());
    EXPECT_EQ(leer(x.fuera.ruta / "ajeno.WAV"), x.ajeno);
  }
}

// A write whose source is a pedal file swapped for a link, to the same pedal (after another
// memory was renamed) or to another one: refused with the link error, both pedals as they were.
TEST_F(EnlacesDelPedal, AWriteFromASwappedPedalFileIsRefusedAndChangesNothing) {
  for (const auto& e : kEnlaces) {
    SCOPED_TRACE(e.tipo);
    Escenario x;
    auto& w = x.w;
    const auto& pedal = x.pedal;
    const auto& identidad = x.identidad;
    x.abrir(Cuando::TrasAbrir, {e.memoria});
    ASSERT_TRUE(w.edit_memory_field(9, "NAME", "NAME", "Otra").ok());
    Carpeta otro;
    crear_pedal(otro.ruta, {{1, con_audio("Suyo", 0.2, 21)}});
    const auto antes = huellas(pedal.ruta);
    const auto antes_otro = huellas(otro.ruta);

    EXPECT_EQ(codigo(w.pending_write(pedal.ruta, std::nullopt, identidad)), "write.symlinkInPath");
    auto mismo = w.write_scene_to_pedal(pedal.ruta, std::nullopt, identidad);
    EXPECT_EQ(codigo(mismo), "write.symlinkInPath");
    if (!mismo.ok()) {
      EXPECT_FALSE(mismo.error().para_la_interfaz().identity);
    }
    EXPECT_EQ(codigo(w.write_scene_to_pedal(otro.ruta, std::nullopt, std::nullopt)), "write.symlinkInPath");

    EXPECT_EQ(huellas(pedal.ruta), antes);
    EXPECT_EQ(huellas(otro.ruta), antes_otro);
    x.sin_nada_de_fuera(otro.ruta);
    EXPECT_FALSE(fs::exists(pedal.ruta / escritura::kNombreMarca));
  }
}

// Links that stood there when the pedal was opened are missing audio: a write carries nothing
// from them, leaves them as they are, and writes the rest.
TEST_F(EnlacesDelPedal, AWriteLeavesLinksSeenAtOpenAsTheyAre) {
  Escenario x;
  auto& w = x.w;
  const auto& pedal = x.pedal;
  x.abrir(Cuando::AlAbrir, {1, 2, 3, 4});
  ASSERT_TRUE(w.edit_memory_field(9, "NAME", "NAME", "Otra").ok());
  const auto antes = huellas(pedal.ruta / "ROLAND/WAVE");
  auto escrito = w.write_scene_to_pedal(pedal.ruta, std::nullopt, x.identidad);
  ASSERT_TRUE(escrito.ok()) << escrito.error().para_la_interfaz().detail;
  EXPECT_EQ(escrito->audio_unreadable, (std::vector<std::uint16_t>{1, 2, 3, 4}));
  EXPECT_EQ(huellas(pedal.ruta / "ROLAND/WAVE"), antes);
  x.sin_nada_de_fuera(pedal.ruta);
  Workspace otra{perfil()};
  ASSERT_TRUE(otra.open_scene(pedal.ruta).ok());
  EXPECT_EQ(otra.list_memories()[8].name, "Otra");
}

// Connect, swap memory 1's WAV for a link to a WAV outside and memory 2's for a link to a system
// file, save: the package holds neither. Written to another pedal, that package puts neither
// there; a write to the same pedal after renaming another memory is refused and leaves the links.
TEST_F(EnlacesDelPedal, ASaveAfterASwapAndTheWritesThatFollow) {
  Escenario x;
  auto& w = x.w;
  const auto& pedal = x.pedal;
  x.abrir(Cuando::TrasAbrir, {1, 2});
  auto guardado = w.save_scene_con_progreso(x.destino.ruta, nullptr);
  ASSERT_TRUE(guardado.ok()) << guardado.error().mensaje();
  x.sin_nada_de_fuera(*guardado);

  Carpeta otro;
  crear_pedal(otro.ruta, {{1, con_audio("Suyo", 0.2, 21)}});
  Workspace del_paquete{perfil()};
  ASSERT_TRUE(del_paquete.open_scene(*guardado).ok());
  const auto id_otro = del_paquete.connect_pedal(otro.ruta).identity;
  auto al_otro = del_paquete.write_scene_to_pedal(otro.ruta, std::nullopt, id_otro);
  ASSERT_TRUE(al_otro.ok()) << al_otro.error().para_la_interfaz().detail;
  x.sin_nada_de_fuera(otro.ruta);
  EXPECT_EQ(leer(otro.ruta / archivo_de(1)), wav(static_cast<std::uint64_t>(0.2 * 44100), 44100, 2, 32, 21));
  EXPECT_FALSE(fs::exists(otro.ruta / archivo_de(2)));

  ASSERT_TRUE(w.edit_memory_field(9, "NAME", "NAME", "Otra").ok());
  const auto antes = huellas(pedal.ruta);
  EXPECT_EQ(codigo(w.write_scene_to_pedal(pedal.ruta, std::nullopt, x.identidad)), "write.symlinkInPath");
  EXPECT_EQ(huellas(pedal.ruta), antes);
  EXPECT_TRUE(fs::is_symlink(pedal.ruta / archivo_de(1)));
  EXPECT_TRUE(fs::is_symlink(pedal.ruta / archivo_de(2)));
  x.sin_nada_de_fuera(pedal.ruta);
}

// What each reader of a pedal file makes of what the pedal rule finds there once the pedal was
// opened: a link or anything but a file is no audio of the memory for the preview, the export and
// the package save (recorded as missing); a file that is gone is no audio for the preview and the
// export, and the save fails saying the audio is gone; the write refuses a link with its link
// error and anything else as an I/O failure.
TEST_F(EnlacesDelPedal, EachReaderMapsWhatTheRuleFinds) {
  struct Caso {
    const char* que;
    std::function<void(const fs::path&)> poner;  // in place of memory 1's file
    std::string vista, exportacion;
    std::string guardado;  // "missing": saved, memory 1 recorded without audio; else the failure
    std::string escritura;
  };
  const Caso casos[] = {
      {"a link", [](const fs::path& a) { fs::remove(a); fs::create_symlink(kPasswd, a); },
       "preview.noAudio", "export.noAudio", "missing", "write.symlinkInPath"},
      {"a folder", [](const fs::path& a) { fs::remove(a); fs::create_directory(a); },
       "preview.noAudio", "export.noAudio", "missing", "write.io"},
      {"a FIFO", [](const fs::path& a) { fs::remove(a); ASSERT_EQ(::mkfifo(a.c_str(), 0600), 0); },
       "preview.noAudio", "export.noAudio", "missing", "write.io"},
      {"nothing", [](const fs::path& a) { fs::remove(a); },
       "preview.noAudio", "export.noAudio", "save.audioGone", "write.io"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    Escenario x;
    auto& w = x.w;
    x.abrir(Cuando::AlAbrir, {});
    c.poner(x.pedal.ruta / archivo_de(1));
    Carpeta exportes;
    EXPECT_EQ(codigo(w.get_audio_preview(1)), c.vista);
    EXPECT_EQ(codigo(w.export_audio(1, exportes.ruta)), c.exportacion);

    auto guardado = w.save_scene_con_progreso(x.destino.ruta, nullptr);
    if (c.guardado == "missing") {
      ASSERT_TRUE(guardado.ok()) << guardado.error().mensaje();
      const Bytes texto = leer(*guardado / "escena.json");
      auto mf = paquete::leer_manifiesto(std::string(texto.begin(), texto.end()));
      ASSERT_TRUE(mf.ok());
      auto uno = std::find_if(mf->audio.begin(), mf->audio.end(), [](const auto& a) { return a.slot == 1; });
      ASSERT_NE(uno, mf->audio.end());
      EXPECT_EQ(uno->size_bytes, 0u);
    } else {
      EXPECT_EQ(codigo(guardado), c.guardado);
    }

    Carpeta otro;
    crear_pedal(otro.ruta, {{1, con_audio("Suyo", 0.2, 21)}});
    const auto antes = huellas(otro.ruta);
    EXPECT_EQ(codigo(w.write_scene_to_pedal(otro.ruta, std::nullopt, std::nullopt)), c.escritura);
    EXPECT_EQ(huellas(otro.ruta), antes);
  }
}

}  // namespace
