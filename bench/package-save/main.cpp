// Times the package save of a full pedal (99 memories) through the workspace, beside `cp -r` of
// the same WAV files followed by `sync`, each on a cold cache when the process may drop the
// system's caches (root: /proc/sys/vm/drop_caches), for three mixes of loop sizes: every loop
// 1 MB, every loop 10 MB, and loops from 0.2 MB to 40 MB (arguments "1mb", "10mb", "mixed" pick
// some; all three by default). The save copies every file through a temporary file, syncs it and
// reads it back from the device to compare it with its source, so its time includes that
// read-back; it should stay within 1.5 times the copy. Also printed: the time to read each
// output back from the device afterwards (cold), the bytes the save had read from the device
// (/proc/self/io: about 2x the audio when its read-back reached the disk) and the save's peak
// memory above what the process held before it. Each figure is the median of a few runs: other
// work on the machine makes single runs noisy. Everything is generated in a temporary folder and
// removed.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../comun/medida.hpp"
#include "../comun/pedal_sintetico.hpp"
#include "vandrelico/escritura/audio.hpp"
#include "vandrelico/frontera/workspace.hpp"

namespace fs = std::filesystem;
using banco::mediana;
using banco::segundos_desde;

namespace {

constexpr int kVueltas = 3;

struct Cifras {
  std::vector<double> cp, cp_releer, guardado, guardado_releer, veces, pico, pico_total;
};

int medir(const banco::Mezcla& mezcla, const fs::path& raiz, bool& frio) {
  fs::remove_all(raiz);
  const fs::path pedal = raiz / "pedal";
  auto perfil = banco::perfil_rc5();
  const auto fuentes = banco::crear_pedal(pedal, perfil, mezcla.bytes);
  std::uint64_t total = 0;
  for (const auto& f : fuentes) total += fs::file_size(f);
  std::printf("\n== %s: 99 WAV files, %.2f GB in all\n", mezcla.nombre.c_str(), total / 1e9);

  vandrelico::frontera::Workspace w(std::move(perfil));
  if (!w.open_scene(pedal).ok()) {
    std::fprintf(stderr, "the pedal folder did not open\n");
    return 1;
  }

  int fallo = 0;
  Cifras c;
  for (int v = 0; v < kVueltas; ++v) {
    const fs::path copia = raiz / ("cp-" + std::to_string(v));
    fs::create_directories(copia);
    frio = banco::enfriar();
    auto t = std::chrono::steady_clock::now();
    const std::string orden = "cp -r '" + (pedal / "ROLAND" / "WAVE").string() + "' '" + copia.string() + "' && sync";
    if (std::system(orden.c_str()) != 0) {
      std::fprintf(stderr, "cp failed\n");
      fallo = 1;
    }
    const double s_cp = segundos_desde(t);
    banco::enfriar();
    const double s_cp_releer = banco::leer_todo(banco::wavs_de(copia));
    fs::remove_all(copia);

    const fs::path destino = raiz / ("paquete-" + std::to_string(v));
    fs::create_directories(destino);
    banco::enfriar();
    const std::uint64_t leidos = banco::leidos_del_dispositivo();
    const std::uint64_t antes = banco::memoria_residente();
    banco::reiniciar_pico();
    t = std::chrono::steady_clock::now();
    auto r = w.save_scene_con_progreso(destino, nullptr);
    const double s_guardado = segundos_desde(t);
    const std::uint64_t pico = banco::pico_de_memoria();
    const double veces = static_cast<double>(banco::leidos_del_dispositivo() - leidos) / static_cast<double>(total);
    if (!r) {
      std::fprintf(stderr, "save failed: %s\n", r.error().mensaje().c_str());
      return 1;
    }
    const auto copias = banco::wavs_de(*r);
    if (copias.size() != fuentes.size()) {
      std::fprintf(stderr, "the package holds %zu WAV files\n", copias.size());
      fallo = 1;
    }
    banco::enfriar();
    const double s_releer = banco::leer_todo(copias);
    if (v + 1 == kVueltas) {
      // What the save wrote is what it was given.
      for (std::size_t i = 0; i < copias.size() && i < fuentes.size(); ++i) {
        auto iguales = vandrelico::escritura::son_identicos(fuentes[i], copias[i]);
        if (!iguales || !*iguales) {
          std::fprintf(stderr, "%s does not match its source\n", copias[i].c_str());
          fallo = 1;
        }
      }
    }
    fs::remove_all(destino);

    const double mib = pico > antes ? static_cast<double>(pico - antes) / (1 << 20) : 0;
    std::printf("run %d: cp -r + sync %.2f s (read back %.2f s), package save %.2f s (read back %.2f s), "
                "device read %.2fx the audio, peak memory +%.1f MiB (%.0f MiB in all)\n",
                v + 1, s_cp, s_cp_releer, s_guardado, s_releer, veces, mib, pico / 1048576.0);
    c.cp.push_back(s_cp);
    c.cp_releer.push_back(s_cp_releer);
    c.guardado.push_back(s_guardado);
    c.guardado_releer.push_back(s_releer);
    c.veces.push_back(veces);
    c.pico.push_back(mib);
    c.pico_total.push_back(pico / 1048576.0);
  }

  const double cp = mediana(c.cp), guardado = mediana(c.guardado);
  std::printf("%s, medians of %d cold runs (peak memory: the highest):\n", mezcla.nombre.c_str(), kVueltas);
  std::printf("  cp -r + sync:  %.2f s (%.0f MB/s); its output read back from the device %.2f s\n", cp,
              total / 1e6 / cp, mediana(c.cp_releer));
  std::printf("  package save:  %.2f s (%.0f MB/s), its own read-back included; its output read back "
              "from the device %.2f s; device read %.2fx the audio; peak memory +%.1f MiB (%.0f MiB in all)\n",
              guardado, total / 1e6 / guardado, mediana(c.guardado_releer), mediana(c.veces),
              *std::max_element(c.pico.begin(), c.pico.end()),
              *std::max_element(c.pico_total.begin(), c.pico_total.end()));
  std::printf("  ratio:         %.2f (aim 1.5)\n", guardado / cp);
  return fallo;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path raiz = fs::temp_directory_path() / ("vandrelico-bench-save-" + std::to_string(::getpid()));
  int fallo = 0;
  bool frio = true;
  for (const auto& m : banco::mezclas(argc, argv)) fallo |= medir(m, raiz, frio);
  if (!frio) std::printf("\nthe page cache cannot be dropped here (not root): the runs were warm\n");
  std::error_code ec;
  fs::remove_all(raiz, ec);
  return fallo;
}
