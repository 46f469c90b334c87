// Times the crash-safe write of a full scene (both database pairs, 99 memories with a 10 MB WAV
// each) to a pedal folder on the local disk, beside `cp` of the same WAV files followed by `sync`
// in the same run. The write re-reads every byte it writes, so it may cost more than the copy;
// it should stay within 2.5 times it. The write's time is also split by phase, so that a slow run
// shows where it went. Its checks read what it wrote from the device, not from the page cache;
// the last figures are what that costs: the written WAV files compared with their sources once
// from the cache and once from the device. Everything is generated in a temporary folder and
// removed.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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
constexpr std::size_t kBytesWav = 10 * 1000 * 1000;

// A 32-bit float stereo WAV of about kBytesWav bytes whose samples differ per memory.
std::vector<std::uint8_t> wav(int memoria) { return banco::wav(kBytesWav, memoria); }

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

double segundos_desde(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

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

}  // namespace

int main() {
  const fs::path raiz = fs::temp_directory_path() / ("vandrelico-bench-" + std::to_string(::getpid()));
  fs::remove_all(raiz);
  const fs::path fuentes = raiz / "escena";
  const fs::path pedal = raiz / "pedal";
  const fs::path copia = raiz / "copia";
  fs::create_directories(fuentes);
  fs::create_directories(pedal / "ROLAND" / "DATA");
  fs::create_directories(pedal / "ROLAND" / "WAVE");
  fs::create_directories(copia);

  std::printf("generating %d WAV files of %zu bytes in %s\n", kMemorias, kBytesWav, raiz.c_str());
  std::vector<TrabajoDeAudio> trabajos;
  char nombre[16];
  for (int m = 1; m <= kMemorias; ++m) {
    carpeta_de(m, nombre, sizeof nombre);
    const fs::path fuente = fuentes / (std::string(nombre) + ".WAV");
    escribir(fuente, wav(m));
    trabajos.push_back({fs::path("ROLAND/WAVE") / nombre, std::string(nombre) + ".WAV", fuente,
                        static_cast<std::uint16_t>(m)});
  }
  const fs::path datos = pedal / "ROLAND" / "DATA";
  escribir(datos / "MEMORY1.RC0", rc0_format::serialize(base("mem", kMemorias, "viejo", 7)));
  escribir(datos / "MEMORY2.RC0", rc0_format::serialize(base("mem", kMemorias, "viejo", 6)));
  escribir(datos / "SYSTEM1.RC0", rc0_format::serialize(base("sys", 1, "viejo", 3)));
  escribir(datos / "SYSTEM2.RC0", rc0_format::serialize(base("sys", 1, "viejo", 3)));
  ::sync();

  int fallo = 0;
  // cp + sync of the same files, before and after the write; the faster is the baseline, so
  // that neither a cold start nor the write's leftovers flatter the protocol.
  auto copiar = [&](const fs::path& destino) {
    fs::create_directories(destino);
    auto t = std::chrono::steady_clock::now();
    const std::string orden = "cp -R '" + fuentes.string() + "/.' '" + destino.string() + "' && sync";
    if (std::system(orden.c_str()) != 0) {
      std::fprintf(stderr, "cp failed\n");
      fallo = 1;
    }
    return segundos_desde(t);
  };
  const double cp_antes = copiar(copia / "antes");

  puntos_de_prueba::instalar(anotar);
  g_pasos.reserve(1024);
  auto t0 = std::chrono::steady_clock::now();
  auto op = Operacion::nueva(pedal, {TargetPair::Memory, TargetPair::System});
  op.jobs = trabajos;
  auto m = write_pair_of_operation(pedal, TargetPair::Memory, base("mem", kMemorias, "nuevo", 0), op);
  auto s = m ? write_pair_of_operation(pedal, TargetPair::System, base("sys", 1, "nuevo", 0), op)
             : vandrelico::Result<WriteOutcome, WriteError>(vandrelico::err(m.error()));
  const auto t1 = std::chrono::steady_clock::now();
  const double protocolo = std::chrono::duration<double>(t1 - t0).count();
  puntos_de_prueba::instalar(nullptr);
  if (!m || !s) {
    std::fprintf(stderr, "write failed: %s\n", (!m ? m.error() : s.error()).mensaje().c_str());
    fallo = 1;
  } else if (m->audio_written.size() != static_cast<std::size_t>(kMemorias)) {
    std::fprintf(stderr, "write put %zu WAV files in place\n", m->audio_written.size());
    fallo = 1;
  }

  // The re-read of the written audio, as the write's check does it, from the cache and from
  // the device.
  auto comparar_todo = [&](bool del_dispositivo) {
    double t = 0;
    for (const auto& j : trabajos) {
      const fs::path escrito = pedal / j.folder / j.file_name;
      if (del_dispositivo) {  // as after the write's sync: the source stays in the cache
        auto d = abrir_para_leer(escrito);
        if (d) soltar_cache(*d);
      }
      auto t0c = std::chrono::steady_clock::now();
      auto igual = son_identicos(j.source, escrito);
      t += segundos_desde(t0c);
      if (!igual || !*igual) {
        std::fprintf(stderr, "%s does not match its source\n", escrito.c_str());
        fallo = 1;
      }
    }
    return t;
  };
  (void)comparar_todo(false);  // both sides in the cache
  const double releer_cache = comparar_todo(false);
  const double releer_dispositivo = comparar_todo(true);

  const double cp_despues = copiar(copia / "despues");
  const double cp = std::min(cp_antes, cp_despues);

  const double mb = kMemorias * static_cast<double>(kBytesWav) / 1e6;
  std::printf("pedal write protocol: %.2f s (%.0f MB/s)\n", protocolo, mb / protocolo);
  desglose(t0, t1);
  std::printf("cp + sync:            %.2f s (%.0f MB/s; %.2f s before the write, %.2f s after)\n",
              cp, mb / cp, cp_antes, cp_despues);
  std::printf("ratio:                %.2f (limit 2.5)\n", protocolo / cp);
  std::printf("re-read of the written WAVs: %.2f s from the cache, %.2f s from the device "
              "(%.0f MB/s); the device costs %.2f s more\n",
              releer_cache, releer_dispositivo, mb / releer_dispositivo,
              releer_dispositivo - releer_cache);

  std::error_code ec;
  fs::remove_all(raiz, ec);
  return fallo;
}
