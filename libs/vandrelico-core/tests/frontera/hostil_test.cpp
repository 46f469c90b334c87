// Packages and audio files as a hostile folder would hand them over (a package copied from someone
// else, a synced folder, a damaged disk): links out of the package, sparse files far larger than
// their format allows, folders that cannot be read. Every operation answers with its coded failure
// or treats the audio as missing, no file outside the package changes, nothing throws, and a
// normal scene still works afterwards.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <new>
#include <set>
#include <sstream>

#include "pedal_de_prueba.hpp"
#include "vandrelico/escritura/pruebas.hpp"
#include "vandrelico/frontera/workspace.hpp"

namespace {

using namespace prueba;
using vandrelico::frontera::Workspace;
namespace escritura = vandrelico::escritura;

constexpr const char* kUno = "audio/001_1/001 Uno_120-0bpm.WAV";
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// Grows (or creates) a file to `tam` bytes without writing them: a hole the disk does not hold.
void disperso(const fs::path& p, std::uint64_t tam) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0) << p;
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(tam)), 0) << p;
  ::close(fd);
}

template <class R>
std::string codigo(const R& r) {
  return r.ok() ? "ok" : r.error().para_la_interfaz().code;
}
template <class R>
std::string detalle(const R& r) {
  return r.ok() ? "" : r.error().para_la_interfaz().detail;
}

std::string issue(const Workspace& w, std::uint16_t n) {
  auto it = w.report().issues.find(n);
  if (it == w.report().issues.end()) return "none";
  nlohmann::ordered_json j = it->second;
  return j["kind"].get<std::string>();
}

struct Hostil : ::testing::Test {
  TemporalPropio tmp;
  Carpeta pedal;
  Carpeta fuera;    // the user's own files, outside every package
  Carpeta destino;  // where the package lies
  Carpeta otro;     // where a package is saved from another one
  fs::path paquete;
  std::optional<Workspace> w;  // the pedal's scene, named "Ensayo"

  void SetUp() override {
    crear_pedal(pedal.ruta, {{1, con_audio("Uno", 0.1, 1)}, {2, con_audio("Dos", 0.1, 2)}});
    auto p = Workspace::con_el_pedal_tal_como_esta(perfil(), pedal.ruta, "Ensayo");
    ASSERT_TRUE(p.ok());
    w.emplace(std::move(*p));
    auto r = w->save_scene_con_progreso(destino.ruta, nullptr);
    ASSERT_TRUE(r.ok()) << r.error().mensaje();
    paquete = *r;
    ASSERT_EQ(paquete, destino.ruta / "Ensayo.vandrelico");
    escribir(fuera.ruta / "mio.WAV", wav(4410, 44100, 2, 16, 7));
    escribir(fuera.ruta / "notas.txt", std::string("del usuario"));
  }

  // What happens to a workspace that meets the package, and to the package's own save.
  struct Resultado {
    std::map<std::string, std::string> codigos;
    std::map<std::string, std::string> detalles;
  };
  template <class F>
  void anotar(Resultado& r, const std::string& op, F&& f) {
    try {
      auto x = f();
      r.codigos[op] = codigo(x);
      r.detalles[op] = detalle(x);
    } catch (...) {
      r.codigos[op] = "exception";
    }
  }
  Resultado recorrer() {
    Resultado r;
    Workspace h{perfil()};
    anotar(r, "open", [&] { return h.open_scene(paquete); });
    if (r.codigos["open"] == "ok") {
      r.codigos["issue1"] = issue(h, 1);
      anotar(r, "preview1", [&] { return h.get_audio_preview(1); });
      anotar(r, "export1", [&] { return h.export_audio(1, otro.ruta / "exportado"); });
      anotar(r, "preview2", [&] { return h.get_audio_preview(2); });
      anotar(r, "save_from", [&] { return h.save_scene_con_progreso(otro.ruta / "copia", nullptr); });
    }
    anotar(r, "save_into", [&] { return w->save_scene_con_progreso(paquete, nullptr); });
    return r;
  }

  // A normal scene still opens, plays and saves, in the workspace that met the hostile folder and
  // in a fresh one.
  void todo_sigue_funcionando() {
    ASSERT_TRUE(w->edit_memory_field(1, "NAME", "NAME", "Otra").ok());
    EXPECT_TRUE(w->get_audio_preview(1).ok());
    Carpeta limpia;
    auto s = w->save_scene_con_progreso(limpia.ruta, nullptr);
    ASSERT_TRUE(s.ok()) << s.error().mensaje();
    Workspace h{perfil()};
    ASSERT_TRUE(h.open_scene(*s).ok());
    EXPECT_TRUE(h.report().issues.empty());
    EXPECT_TRUE(h.get_audio_preview(2).ok());
  }
};

// Moves a folder of the package out, next to the user's own files, and leaves a link in its place.
void sacar_y_enlazar(const fs::path& dentro, const fs::path& fuera) {
  fs::rename(dentro, fuera);
  fs::create_directory_symlink(fuera, dentro);
}

TEST_F(Hostil, EachOperationMeetsAHostilePackageWithItsCodedFailure) {
  struct Caso {
    const char* nombre;
    std::function<void(const fs::path& paquete, const fs::path& fuera)> preparar;
    std::map<std::string, std::string> esperado;  // alternatives separated by "|"
    std::vector<std::pair<std::string, std::string>> en_el_detalle;  // "{P}": the package
  };
  const std::map<std::string, std::string> enlace_fuera = {
      {"open", "ok"},        {"issue1", "missing"},          {"preview1", "preview.noAudio"},
      {"export1", "export.noAudio"}, {"preview2", "ok"}, {"save_from", "save.audioGone"},
      {"save_into", "save.io"}};
  const std::vector<Caso> casos = {
      {"the audio folder a link to the user's own WAV files",
       [](const fs::path& p, const fs::path& f) {
         sacar_y_enlazar(p / "audio", f / "musica");
         escribir(f / "musica/001_1/propio.wav", wav(100, 44100, 2, 16, 3));
         escribir(f / "musica/suelto.wav", wav(100, 44100, 2, 16, 4));
         escribir(f / "musica/099_1/otro.wav", wav(100, 44100, 2, 16, 5));
       },
       [&] {
         auto e = enlace_fuera;
         e["issue1"] = "missing";
         e["preview2"] = "preview.noAudio";
         return e;
       }(),
       {{"save_into", "{P}/audio: es un enlace simbólico"}}},
      {"a track folder a link",
       [](const fs::path& p, const fs::path& f) {
         sacar_y_enlazar(p / "audio/001_1", f / "pista");
         escribir(f / "pista/propio.wav", wav(100, 44100, 2, 16, 3));
       },
       enlace_fuera,
       {{"save_into", "{P}/audio/001_1: es un enlace simbólico"}}},
      {"an audio file a link to a file outside",
       [](const fs::path& p, const fs::path& f) {
         fs::remove(p / kUno);
         fs::create_symlink(f / "mio.WAV", p / kUno);
       },
       enlace_fuera,
       {{"save_into", std::string("{P}/") + kUno + ": es un enlace simbólico"}}},
      {"a link at the manifest's temporary name",
       [](const fs::path& p, const fs::path& f) {
         fs::create_symlink(f / "notas.txt", p / ".escena.json.tmp");
       },
       {{"open", "ok"}, {"issue1", "none"}, {"preview1", "ok"}, {"export1", "ok"},
        {"preview2", "ok"}, {"save_from", "ok"}, {"save_into", "save.io"}},
       {{"save_into", "{P}/.escena.json.tmp"}}},
      // A link that stays inside the package is followed by what reads the package.
      {"an audio file a link to another file of the package",
       [](const fs::path& p, const fs::path&) {
         fs::remove(p / kUno);
         fs::create_symlink("../002_1/002 Dos_120-0bpm.WAV", p / kUno);
       },
       {{"open", "ok"}, {"issue1", "none"}, {"preview1", "ok"}, {"export1", "ok"},
        {"preview2", "ok"}, {"save_from", "ok"}, {"save_into", "save.io"}},
       {}},
      {"a sparse manifest of 200 MB",
       [](const fs::path& p, const fs::path&) { disperso(p / "escena.json", 200 << 20); },
       {{"open", "open.manifest"}, {"save_into", "ok"}},
       {{"open", "escena.json ocupa más de 4194304 bytes"}}},
      {"a sparse manifest of 1 TB",
       [](const fs::path& p, const fs::path&) { disperso(p / "escena.json", 1024 * kGiB); },
       {{"open", "open.manifest"}, {"save_into", "ok"}},
       {{"open", "escena.json ocupa más de 4194304 bytes"}}},
      {"a sparse database of 1 TB",
       [](const fs::path& p, const fs::path&) { disperso(p / "data/MEMORY.RC0", 1024 * kGiB); },
       {{"open", "open.io"}, {"save_into", "ok"}},
       {{"open", "{P}/data/MEMORY.RC0: ocupa más de los 8388608 bytes"}}},
      {"a sparse audio file of 8 GB named in the manifest",
       [](const fs::path& p, const fs::path&) { disperso(p / kUno, 8 * kGiB); },
       {{"open", "ok"}, {"issue1", "none"}, {"preview1", "audio.io"}, {"export1", "export.io"},
        {"preview2", "ok"}, {"save_from", "save.io|save.noSpace"}, {"save_into", "ok"}},
       {{"preview1", "ocupa más de los 4294967303 bytes que puede ocupar un WAV"},
        {"export1", "ocupa más de los 4294967303 bytes que puede ocupar un WAV"}}},
  };

  bool primero = true;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    if (!primero) {
      // A fresh pedal and package for each case, in the same scratch folders.
      for (const fs::path& p : {destino.ruta, fuera.ruta, otro.ruta, pedal.ruta}) {
        fs::remove_all(p);
        fs::create_directories(p);
      }
      SetUp();
      if (HasFatalFailure()) return;
    }
    primero = false;
    c.preparar(paquete, fuera.ruta);
    const auto antes = huellas(fuera.ruta);
    const auto antes_del_pedal = huellas(pedal.ruta);

    const Resultado r = recorrer();
    std::set<std::string> ops;
    for (const auto& [op, _] : r.codigos) ops.insert(op);
    for (const auto& [op, _] : c.esperado) ops.insert(op);
    for (const std::string& op : ops) {
      const auto it = c.esperado.find(op);
      const auto got = r.codigos.find(op);
      ASSERT_NE(it, c.esperado.end()) << op << " gave " << got->second << ", not expected";
      ASSERT_NE(got, r.codigos.end()) << op << " did not run";
      std::set<std::string> validos;
      std::stringstream alternativas(it->second);
      for (std::string a; std::getline(alternativas, a, '|');) validos.insert(a);
      EXPECT_TRUE(validos.count(got->second))
          << op << ": " << got->second << " (" << r.detalles.at(op) << "), expected " << it->second;
    }
    for (auto [op, texto] : c.en_el_detalle) {
      if (auto i = texto.find("{P}"); i != std::string::npos) texto.replace(i, 3, paquete.string());
      EXPECT_NE(r.detalles.at(op).find(texto), std::string::npos) << op << ": " << r.detalles.at(op);
    }
    EXPECT_EQ(huellas(fuera.ruta), antes);
    EXPECT_EQ(huellas(pedal.ruta), antes_del_pedal);
    todo_sigue_funcionando();
  }
}

// A refused save writes nothing: not the package's files, not the clean-up's removals.
TEST_F(Hostil, ALinkInsideThePackageRefusesTheSaveBeforeAnythingIsWritten) {
  sacar_y_enlazar(paquete / "audio/002_1", fuera.ruta / "pista");
  escribir(paquete / "audio/099_1/suelto.wav", std::string("x"));
  const auto antes = huellas(paquete);
  const auto antes_fuera = huellas(fuera.ruta);
  ASSERT_TRUE(w->edit_memory_field(1, "NAME", "NAME", "Cambio").ok());

  auto plan = w->plan_audio_save(paquete);
  ASSERT_FALSE(plan.ok());
  EXPECT_EQ(codigo(plan), "save.io");
  std::vector<std::pair<std::uint32_t, std::uint32_t>> progreso;
  auto r = w->save_scene_con_progreso(
      paquete, [&](std::uint32_t d, std::uint32_t t) { progreso.emplace_back(d, t); });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(detalle(r), "no se pudo escribir " + (paquete / "audio/002_1").string() +
                            ": es un enlace simbólico, y un paquete no se escribe ni se borra a "
                            "través de enlaces");
  EXPECT_TRUE(progreso.empty());
  EXPECT_EQ(huellas(paquete), antes);
  EXPECT_EQ(huellas(fuera.ruta), antes_fuera);
  EXPECT_TRUE(w->dirty());
}

TEST_F(Hostil, ImportsFromFilesLargerThanAWavCanBeAreRefusedUnread) {
  auto cabecera = [](std::uint32_t datos_declarados) {
    Bytes b = wav(4, 44100, 2, 16);
    for (int i = 0; i < 4; ++i) b[40 + i] = static_cast<std::uint8_t>(datos_declarados >> (8 * i));
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<std::uint8_t>((datos_declarados + 36) >> (8 * i));
    return b;
  };
  struct Caso {
    const char* nombre;
    Bytes bytes;
    std::uint64_t tam;  // grown to this size with a hole; 0 leaves it as written
    const char* codigo;
  };
  const std::vector<Caso> casos = {
      {"a sparse 8 GB file whose header claims a few frames", wav(4, 44100, 2, 16), 8 * kGiB,
       "audio.io"},
      {"a sparse 8 GB file whose header claims 4 GB", cabecera(0xFFFFFFF0u), 8 * kGiB, "audio.io"},
      // A claim is not what is read: the data stops where the file does.
      {"a small file whose header claims 4 GB", cabecera(0xFFFFFFF0u), 0, "ok"},
  };
  Carpeta fuentes;  // apart from the user's files: a sparse file is not read to check it
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const fs::path fuente = fuentes.ruta / "grande.wav";
    escribir(fuente, c.bytes);
    if (c.tam) disperso(fuente, c.tam);
    const auto antes = huellas(fuera.ruta);
    const auto tam_antes = fs::file_size(fuente);
    const auto pasos = w->edit_state();
    auto r = w->import_audio_to_memory(3, fuente);
    EXPECT_EQ(codigo(r), c.codigo) << detalle(r);
    if (!r.ok()) {
      EXPECT_EQ(detalle(r), "no se pudo leer " + fuente.string() +
                                ": ocupa más de los 4294967303 bytes que puede ocupar un WAV");
      EXPECT_EQ(w->edit_state(), pasos);
    }
    EXPECT_EQ(huellas(fuera.ruta), antes);
    EXPECT_EQ(fs::file_size(fuente), tam_antes);
  }
  todo_sigue_funcionando();
}

// A pedal folder whose database is far larger than one can be is refused before it is read.
TEST_F(Hostil, APedalDatabaseLargerThanOneCanBeIsRefusedUnread) {
  const fs::path memoria2 = pedal.ruta / "ROLAND/DATA/MEMORY2.RC0";
  disperso(memoria2, 1024 * kGiB);
  Workspace h{perfil()};
  auto abierto = h.open_scene(pedal.ruta);
  EXPECT_EQ(codigo(abierto), "open.io");
  EXPECT_EQ(detalle(abierto), "no se pudo leer " + memoria2.string() +
                                  ": ocupa más de los 8388608 bytes que puede ocupar un .RC0");
  const auto conexion = w->connect_pedal(pedal.ruta);
  EXPECT_FALSE(conexion.accepted);
  ASSERT_TRUE(conexion.reject);
  EXPECT_EQ(conexion.reject->file, "MEMORY2.RC0");
  EXPECT_EQ(codigo(w->pending_write(pedal.ruta, std::nullopt, std::nullopt)), "write.io");
  EXPECT_EQ(codigo(w->write_scene_to_pedal(pedal.ruta, std::nullopt, std::nullopt)), "write.io");
  EXPECT_EQ(codigo(w->clear_leftovers(pedal.ruta, std::nullopt)), "write.io");
}

// Runs `cuerpo` in a child process that a folder of mode 000 keeps out: as an unprivileged user
// when the tests run as root, who reads every folder whatever its mode; the given trees are handed
// to that user first. Gives back what the child answered, kSinCambioDeUsuario when it could not
// become that user, or how it ended otherwise.
constexpr std::string_view kSinCambioDeUsuario = "no user change";
std::string sin_privilegios(const std::vector<fs::path>& arboles,
                            const std::function<std::string()>& cuerpo) {
  constexpr uid_t kNadie = 65534;
  const bool root = ::geteuid() == 0;
  if (root) {
    for (const fs::path& a : arboles) {
      if (::lchown(a.c_str(), kNadie, kNadie) != 0) return "lchown failed";
      for (const auto& e : fs::recursive_directory_iterator(a)) {
        if (::lchown(e.path().c_str(), kNadie, kNadie) != 0) return "lchown failed";
      }
    }
  }
  int tubo[2];
  if (::pipe(tubo) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(tubo[0]);
    std::string out;
    if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNadie) != 0 || ::setuid(kNadie) != 0)) {
      out = kSinCambioDeUsuario;
    } else {
      try {
        out = cuerpo();
      } catch (...) {
        out = "exception";
      }
    }
    if (::write(tubo[1], out.data(), out.size()) != static_cast<ssize_t>(out.size())) ::_exit(4);
    ::_exit(0);
  }
  ::close(tubo[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(tubo[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(tubo[0]);
  int estado = 0;
  ::waitpid(pid, &estado, 0);
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) return "child ended: " + std::to_string(estado);
  return out;
}

TEST_F(Hostil, AnUnreadableFolderInsideThePackageIsSkippedAndTheRestGoesOn) {
  for (const char* stray : {"095_1", "096_1", "097_1", "098_1", "099_1"}) {
    escribir(paquete / "audio" / stray / "viejo.wav", std::string("x"));
  }
  const fs::path cerrada = paquete / "audio/098_1";
  const fs::path pista_dos = paquete / "audio/002_1";
  fs::permissions(cerrada, fs::perms::none);
  fs::permissions(pista_dos, fs::perms::none);
  const auto antes = huellas(fuera.ruta);

  const std::string r = sin_privilegios(
      {pedal.ruta, destino.ruta, otro.ruta, fuera.ruta, tmp.carpeta.ruta}, [&] {
        std::ostringstream out;
        Workspace h{perfil()};
        out << "open=" << codigo(h.open_scene(paquete));
        out << " issue2=" << issue(h, 2);
        out << " preview1=" << codigo(h.get_audio_preview(1));
        out << " preview2=" << codigo(h.get_audio_preview(2));
        out << " export2=" << codigo(h.export_audio(2, otro.ruta / "exportado"));
        out << " save_from=" << codigo(h.save_scene_con_progreso(otro.ruta / "copia", nullptr));
        // The track folder readable again, the stray one still closed: the save goes through and
        // its clean-up removes every stray it can.
        fs::permissions(pista_dos, fs::perms::owner_all);
        auto p = Workspace::con_el_pedal_tal_como_esta(perfil(), pedal.ruta, "Ensayo");
        if (!p) return std::string("pedal: ") + p.error().mensaje();
        out << " save_into=" << codigo(p->save_scene_con_progreso(paquete, nullptr));
        out << " left=";
        std::set<std::string> quedan;
        for (const auto& e : fs::directory_iterator(paquete / "audio")) {
          quedan.insert(e.path().filename().string());
        }
        for (const auto& q : quedan) out << q << ",";
        return out.str();
      });
  fs::permissions(cerrada, fs::perms::owner_all);
  fs::permissions(pista_dos, fs::perms::owner_all);
  if (r == kSinCambioDeUsuario) GTEST_SKIP() << "root here cannot become an unprivileged user";

  EXPECT_EQ(r,
            "open=ok issue2=missing preview1=ok preview2=audio.io export2=export.io "
            "save_from=save.audioGone save_into=ok left=001_1,002_1,098_1,");
  EXPECT_EQ(huellas(fuera.ruta), antes);
  todo_sigue_funcionando();
}

// An allocation that fails inside an operation is that operation's failure, never an exception;
// the workspace goes on working.
struct SinMemoria : escritura::Interceptor {
  int antes(escritura::Accion a, const fs::path&) override {
    if (a == escritura::Accion::Escribir) throw std::bad_alloc();
    return 0;
  }
};

TEST_F(Hostil, AFullMemoryIsTheOperationsFailure) {
  escribir(fuera.ruta / "loop.wav", wav(441, 44100, 2, 16));
  const auto pasos = w->edit_state();
  SinMemoria sin_memoria;
  escritura::instalar_interceptor(&sin_memoria);
  auto importado = w->import_audio_to_memory(3, fuera.ruta / "loop.wav");
  Carpeta nuevo;
  auto guardado = w->save_scene_con_progreso(nuevo.ruta, nullptr);
  escritura::instalar_interceptor(nullptr);

  EXPECT_EQ(codigo(importado), "audio.io");
  EXPECT_EQ(detalle(importado), "no se pudo leer " + (fuera.ruta / "loop.wav").string() +
                                    ": no queda memoria libre para terminar la operación");
  EXPECT_EQ(w->edit_state(), pasos);
  EXPECT_EQ(codigo(guardado), "save.io");
  EXPECT_NE(detalle(guardado).find("no queda memoria libre"), std::string::npos);
  todo_sigue_funcionando();
}

}  // namespace
