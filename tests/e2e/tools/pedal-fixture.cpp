// pedal-fixture FOLDER [MISSING CUT]: writes a full pedal folder for the end-to-end tests and the
// benchmarks: all 99 memories named, a one-second loop in the odd memories up to 59, memory 2 at
// 120.5 BPM without audio, memory MISSING (5) declaring a loop whose file is missing and memory
// CUT (7) one whose file is cut short. Prints the folder's absolute path.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "vandrelico/testing/pedal_sintetico.hpp"
#include "vandrelico_app/perfil_embebido.hpp"

namespace fs = std::filesystem;
namespace vt = vandrelico::testing;

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: pedal-fixture FOLDER [MISSING CUT]\n");
    return 1;
  }
  const fs::path pedal = argv[1];
  const int falta = argc == 4 ? std::atoi(argv[2]) : 5;
  const int corto = argc == 4 ? std::atoi(argv[3]) : 7;
  std::error_code ec;
  fs::remove_all(pedal, ec);

  const auto perfil = vt::leer_perfil(vandrelico_app::rc5_profile_text());
  vt::PedalDeEjemplo p(perfil, {});
  static const char* const kNombres[] = {"INTRO", "VERSE", "CHORUS", "BRIDGE", "SOLO", "OUTRO", "JAM", "DRONE", "GROOVE"};
  for (std::uint16_t n = 1; n <= perfil.memory_count; ++n) {
    vt::nombrar(p[n], std::string(kNombres[n % 9]) + " " + std::to_string(n));
  }
  const auto loop = vt::wav_del_pedal(vt::kFramesLoop);
  for (std::uint16_t n = 1; n <= 59; n += 2) {
    if (n == falta || n == corto) continue;
    vt::con_audio(p[n]);
    vt::escribir_audio(pedal, perfil, n, loop);
  }
  for (int n : {falta, corto}) {
    if (n < 1 || n > perfil.memory_count) {
      std::fprintf(stderr, "pedal-fixture: no memory %d\n", n);
      return 1;
    }
    vt::con_audio(p[static_cast<std::uint16_t>(n)]);
  }
  // Declared, never written: missing. Declared in full, written an eighth long: cut short.
  vt::escribir_audio(pedal, perfil, static_cast<std::uint16_t>(corto), vt::wav_del_pedal(vt::kFramesLoop / 8));
  vt::poner(p[2], "MASTER", "Tempo", "1205");
  p.escribir_en(pedal);
  std::printf("%s\n", fs::absolute(pedal).c_str());
  return 0;
}
