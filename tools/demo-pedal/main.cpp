// demo-pedal FOLDER [--preview-seconds N]: writes a demo of the pedal for newcomers and for the
// end-to-end tests and benchmarks, with the example pedal of the tests' shared builder:
//   FOLDER/RC-5            a pedal folder (ROLAND/DATA and ROLAND/WAVE) with named memories and
//                          short loops,
//   FOLDER/Demo.vandrelico the same scene saved as a package, with songs grouping memories.
// --preview-seconds N puts an N-second stereo loop in memory 1 (default 4).
// --all-loops gives every one of the 99 memories a one-second loop (for the benchmarks).
// --loops N keeps the loops of the first N memories that have one and leaves the others empty.
// --interrupted OUTCOME then leaves on FOLDER/RC-5 a write of an edited scene that did not end,
// stopped through the write protocol's own test points so that the next connection diagnoses
// OUTCOME (noChange, audioChanged, completed, writtenUnverified, partial, usedSince,
// undiagnosable or unreadable; audioChanged:setAside and audioChanged:replaced stop a write that
// replaces memory 1's loop once its loop was set aside, or once the new one took its place;
// audioChanged:afterCompleted makes that last write over one of names only stopped at its close).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "interrumpida.hpp"
#include "vandrelico/frontera/workspace.hpp"
#include "vandrelico/testing/pedal_sintetico.hpp"
#include "vandrelico_app/perfil_embebido.hpp"

namespace {

namespace fs = std::filesystem;
namespace vt = vandrelico::testing;

struct MemoriaDeDemo {
  std::uint16_t numero;
  const char* nombre;
  int segundos;  // 0: no loop
};

constexpr MemoriaDeDemo kMemorias[] = {
    {1, "INTRO", 4},     {2, "VERSE A", 2},   {3, "CHORUS", 3},  {4, "BRIDGE", 0},
    {5, "OUTRO", 1},     {10, "JAM 90", 2},   {11, "JAM 120", 1}, {12, "DRONE", 3},
    {20, "PRACTICE", 0}, {42, "FOUR TWO", 1}, {99, "LAST", 2},
};

int fallar(const std::string& mensaje) {
  std::fprintf(stderr, "demo-pedal: %s\n", mensaje.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    return fallar("usage: demo-pedal FOLDER [--preview-seconds N] [--loops N] [--all-loops] [--interrupted OUTCOME]");
  }
  const fs::path carpeta = argv[1];
  int segundos_de_la_primera = 4;
  std::string interrumpida;
  int loops = -1;  // all
  bool en_todas = false;
  for (int i = 2; i < argc; i += 2) {
    const std::string_view opcion = argv[i];
    if (opcion == "--all-loops") {
      en_todas = true;
      --i;  // takes no value
      continue;
    }
    if (i + 1 >= argc) return fallar("option " + std::string(opcion) + " needs a value");
    if (opcion == "--preview-seconds") {
      segundos_de_la_primera = std::atoi(argv[i + 1]);
    } else if (opcion == "--loops") {
      loops = std::atoi(argv[i + 1]);
    } else if (opcion == "--interrupted") {
      interrumpida = argv[i + 1];
    } else {
      return fallar("unknown option " + std::string(opcion));
    }
  }
  if (segundos_de_la_primera < 1) return fallar("--preview-seconds needs a positive number");
  if (!interrumpida.empty() && !demo_pedal::es_desenlace(interrumpida)) {
    return fallar("--interrupted takes noChange, audioChanged, audioChanged:setAside, audioChanged:replaced, "
                  "audioChanged:afterCompleted, completed, writtenUnverified, partial, usedSince, undiagnosable or unreadable");
  }

  const fs::path pedal = carpeta / "RC-5";
  std::error_code ec;
  fs::remove_all(pedal, ec);
  fs::remove_all(carpeta / "Demo.vandrelico", ec);

  const auto perfil = vt::leer_perfil(vandrelico_app::rc5_profile_text());
  vt::PedalDeEjemplo demo(perfil, {});
  // The system block as the pedal and the program write it, without an id: a write that changes
  // no system setting then leaves the system files alone.
  demo.sis.id.reset();
  std::set<std::uint16_t> con_loop;
  for (const auto& m : kMemorias) {
    vt::nombrar(demo[m.numero], m.nombre);
    const int segundos = m.numero == 1 ? segundos_de_la_primera : m.segundos;
    if (segundos == 0 || loops == 0) continue;
    if (loops > 0) --loops;
    // One 4/4 measure per second at 240 BPM, as the example pedal's loops.
    const std::uint64_t frames = vt::kFramesLoop * static_cast<std::uint64_t>(segundos);
    vt::con_audio(demo[m.numero], frames);
    vt::poner(demo[m.numero], "TRACK1", "MeasLen", std::to_string(segundos));
    vt::escribir_audio(pedal, perfil, m.numero, vt::wav_del_pedal(frames));
    con_loop.insert(m.numero);
  }
  for (std::uint16_t n = 1; en_todas && n <= perfil.memory_count; ++n) {
    if (con_loop.count(n)) continue;
    vt::con_audio(demo[n]);
    vt::escribir_audio(pedal, perfil, n, vt::wav_del_pedal(vt::kFramesLoop));
  }
  demo.escribir_en(pedal);

  vandrelico::frontera::Workspace w(perfil);
  if (auto r = w.open_scene(pedal); !r.ok()) return fallar("the demo pedal does not open");
  struct Cancion {
    std::uint16_t primera, ultima;
    const char* nombre;
  };
  for (const Cancion c : {Cancion{1, 5, "Demo song"}, Cancion{10, 12, "Jams"}}) {
    if (auto r = w.create_song(c.primera, c.ultima, c.nombre, true); !r.ok()) return fallar("a demo song was refused");
  }
  if (auto r = w.save_scene_con_progreso(carpeta / "Demo.vandrelico", [](std::uint32_t, std::uint32_t) {}); !r.ok()) {
    return fallar("the demo package was not saved");
  }
  if (!interrumpida.empty()) {
    if (auto e = demo_pedal::dejar_escritura_interrumpida(perfil, pedal, carpeta, interrumpida); !e.empty()) {
      return fallar("the interrupted write was not left: " + e);
    }
  }
  std::printf("%s\n", fs::absolute(pedal).c_str());
  return 0;
}
