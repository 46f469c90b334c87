// Times the crash-safe write of a full scene (both database pairs, 99 memories with a WAV each)
// to a pedal folder on the local disk, beside `cp` of the same WAV files followed by `sync`, each
// on a cold cache when the process may drop the system's caches, for three mixes of loop sizes:
// every loop 1 MB, every loop 10 MB, and loops from 0.2 MB to 40 MB (arguments "1mb", "10mb",
// "mixed" pick some; all three by default). The write re-reads every byte it writes from the
// device, so its time includes that read-back; it should stay within 1.5 times the copy. Also
// printed: the time to read each output back from the device afterwards (cold), the write's peak
// memory above what the process held before it, and, for the last run, the write's time split by
// phase, so that a slow run shows where it went. Each figure is the median of a few runs: other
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
#include "../comun/wav.hpp"
#include "rc0_format/rc0.hpp"
#include "vandrelico/testing/pedal_sintetico.hpp"
#include "vandrelico/escritura/audio.hpp"
#include "vandrelico/escritura/par.hpp"
#include "vandrelico/escritura/pruebas.hpp"

namespace fs = std::filesystem;
using namespace vandrelico::escritura;

namespace {

constexpr int kMemorias = 99;
constexpr int kVueltas = 3;

rc0_format::Rc0File base(const char* bloque, int n, const char* valor, std::uint32_t contador) {
  rc0_format::Rc0File f;
  f.name = bloque[0] == 's' ? "SYSTEM" : "MEMORY";
  f.revision = "1";
  for (int i = 0; i < n; ++i) {
    rc0_format::Block b;
    b.name = bloque;
    if (bloque[0] == 'm') b.id = std::to_string(i);
    b.sections.push_back({"NAME", {{"C01", valor}, {"C02", std::to_string(i)}}});
    f.blocks.push_back(b);
  }
  f.write_counter = contador;
  return f;
}

using vandrelico::testing::escribir;

using banco::mediana;
using banco::segundos_desde;

// Where the write's time goes, from the times at which it passes its named steps.
using puntos_de_prueba::Paso;
using Reloj = std::chrono::steady_clock;
std::vector<std::pair<Paso, Reloj::time_point>> g_pasos;
void anotar(Paso paso) { g_pasos.emplace_back(paso, Reloj::now()); }

void desglose(Reloj::time_point inicio, Reloj::time_point fin) {
  auto primero = [](Paso p) {
    for (const auto& [paso, t] : g_pasos) {
      if (paso == p) return t;
    }
    return Reloj::time_point{};
  };
  auto ultimo = [](Paso p) {
    Reloj::time_point r{};
    for (const auto& [paso, t] : g_pasos) {
      if (paso == p) r = t;
    }
    return r;
  };
  const std::pair<const char*, Reloj::time_point> fases[] = {
      {"checks, audio plan, marker, database temporary", primero(Paso::TrasTemporalDelPar)},
      {"audio temporaries written and synced", ultimo(Paso::TrasTemporalDeAudio)},
      {"re-read and compare, first audio marker", primero(Paso::TrasMarcaDeAudio)},
      {"audio markers, renames, folder syncs", ultimo(Paso::TrasRenombrarAudio)},
      {"database rename, checks, marker", primero(Paso::TrasCerrarMarca)},
      {"system pair", fin},
  };
  auto desde = inicio;
  for (const auto& [que, hasta] : fases) {
    if (hasta == Reloj::time_point{}) return;  // the write stopped before this phase
    std::printf("  %-48s %6.3f s\n", que, std::chrono::duration<double>(hasta - desde).count());
    desde = hasta;
  }
}

void carpeta_de(int m, char* buf, std::size_t n) { std::snprintf(buf, n, "%03d_1", m); }

int medir(const banco::Mezcla& mezcla, const fs::path& raiz, bool& frio) {
  fs::remove_all(raiz);
  const fs::path fuentes = raiz / "escena";
  const fs::path copia = raiz / "copia";
  fs::create_directories(fuentes);

  std::vector<TrabajoDeAudio> trabajos;
  std::vector<fs::path> archivos;
  std::uint64_t total = 0;
  char nombre[16];
  for (int m = 1; m <= kMemorias; ++m) {
    carpeta_de(m, nombre, sizeof nombre);
    const fs::path fuente = fuentes / (std::string(nombre) + ".WAV");
    escribir(fuente, banco::wav(mezcla.bytes[static_cast<std::size_t>(m - 1)], m));
    total += fs::file_size(fuente);
    archivos.push_back(fuente);
    trabajos.push_back({fs::path("ROLAND/WAVE") / nombre, std::string(nombre) + ".WAV", fuente,
                        static_cast<std::uint16_t>(m)});
  }
  std::printf("\n== %s: 99 WAV files, %.2f GB in all\n", mezcla.nombre.c_str(), total / 1e9);

  int fallo = 0;
  std::vector<double> cps, cps_releer, escrituras, escrituras_releer, picos, picos_totales;
  for (int v = 0; v < kVueltas; ++v) {
    // A pedal that holds no audio yet: every WAV is a new file.
    const fs::path pedal = raiz / ("pedal-" + std::to_string(v));
    const fs::path datos = pedal / "ROLAND" / "DATA";
    fs::create_directories(datos);
    fs::create_directories(pedal / "ROLAND" / "WAVE");
    escribir(datos / "MEMORY1.RC0", rc0_format::serialize(base("mem", kMemorias, "viejo", 7)));
    escribir(datos / "MEMORY2.RC0", rc0_format::serialize(base("mem", kMemorias, "viejo", 6)));
    escribir(datos / "SYSTEM1.RC0", rc0_format::serialize(base("sys", 1, "viejo", 3)));
    escribir(datos / "SYSTEM2.RC0", rc0_format::serialize(base("sys", 1, "viejo", 3)));

    const fs::path destino_cp = copia / std::to_string(v);
    fs::create_directories(destino_cp);
    frio = banco::enfriar();
    auto t = std::chrono::steady_clock::now();
    const std::string orden = "cp -R '" + fuentes.string() + "/.' '" + destino_cp.string() + "' && sync";
    if (std::system(orden.c_str()) != 0) {
      std::fprintf(stderr, "cp failed\n");
      fallo = 1;
    }
    const double s_cp = segundos_desde(t);
    banco::enfriar();
    const double s_cp_releer = banco::leer_todo(banco::wavs_de(destino_cp));
    fs::remove_all(destino_cp);

    banco::enfriar();
    g_pasos.clear();
    puntos_de_prueba::instalar(anotar);
    const std::uint64_t antes = banco::memoria_residente();
    banco::reiniciar_pico();
    auto t0 = std::chrono::steady_clock::now();
    auto op = Operacion::nueva(pedal, {TargetPair::Memory, TargetPair::System});
    op.jobs = trabajos;
    auto m = write_pair_of_operation(pedal, TargetPair::Memory, base("mem", kMemorias, "nuevo", 0), op);
    auto s = m ? write_pair_of_operation(pedal, TargetPair::System, base("sys", 1, "nuevo", 0), op)
               : vandrelico::Result<WriteOutcome, WriteError>(vandrelico::err(m.error()));
    const auto t1 = std::chrono::steady_clock::now();
    const std::uint64_t pico = banco::pico_de_memoria();
    puntos_de_prueba::instalar(nullptr);
    const double s_escritura = std::chrono::duration<double>(t1 - t0).count();
    if (!m || !s) {
      std::fprintf(stderr, "write failed: %s\n", (!m ? m.error() : s.error()).mensaje().c_str());
      return 1;
    }
    if (m->audio_written.size() != static_cast<std::size_t>(kMemorias)) {
      std::fprintf(stderr, "write put %zu WAV files in place\n", m->audio_written.size());
      fallo = 1;
    }
    std::vector<fs::path> escritos;
    for (const auto& j : trabajos) escritos.push_back(pedal / j.folder / j.file_name);
    banco::enfriar();
    const double s_releer = banco::leer_todo(escritos);
    if (v + 1 == kVueltas) {
      for (std::size_t i = 0; i < trabajos.size(); ++i) {
        auto igual = son_identicos(trabajos[i].source, escritos[i]);
        if (!igual || !*igual) {
          std::fprintf(stderr, "%s does not match its source\n", escritos[i].c_str());
          fallo = 1;
        }
      }
      std::printf("run %d by phase:\n", v + 1);
      desglose(t0, t1);
    }
    fs::remove_all(pedal);

    const double mib = pico > antes ? static_cast<double>(pico - antes) / (1 << 20) : 0;
    std::printf("run %d: cp + sync %.2f s (read back %.2f s), pedal write %.2f s (read back %.2f s), "
                "peak memory +%.1f MiB (%.0f MiB in all)\n",
                v + 1, s_cp, s_cp_releer, s_escritura, s_releer, mib, pico / 1048576.0);
    cps.push_back(s_cp);
    cps_releer.push_back(s_cp_releer);
    escrituras.push_back(s_escritura);
    escrituras_releer.push_back(s_releer);
    picos.push_back(mib);
    picos_totales.push_back(pico / 1048576.0);
  }

  const double cp = mediana(cps), escritura = mediana(escrituras);
  std::printf("%s, medians of %d cold runs (peak memory: the highest):\n", mezcla.nombre.c_str(), kVueltas);
  std::printf("  cp + sync:     %.2f s (%.0f MB/s); its output read back from the device %.2f s\n", cp,
              total / 1e6 / cp, mediana(cps_releer));
  std::printf("  pedal write:   %.2f s (%.0f MB/s), its own read-back included; its output read back "
              "from the device %.2f s; peak memory +%.1f MiB (%.0f MiB in all)\n",
              escritura, total / 1e6 / escritura, mediana(escrituras_releer),
              *std::max_element(picos.begin(), picos.end()),
              *std::max_element(picos_totales.begin(), picos_totales.end()));
  std::printf("  ratio:         %.2f (aim 1.5)\n", escritura / cp);
  return fallo;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path raiz = fs::temp_directory_path() / ("vandrelico-bench-" + std::to_string(::getpid()));
  g_pasos.reserve(4096);
  int fallo = 0;
  bool frio = true;
  for (const auto& m : banco::mezclas(argc, argv)) fallo |= medir(m, raiz, frio);
  if (!frio) std::printf("\nthe page cache cannot be dropped here (not root): the runs were warm\n");
  std::error_code ec;
  fs::remove_all(raiz, ec);
  return fallo;
}
