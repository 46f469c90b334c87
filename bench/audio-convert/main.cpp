// Import conversion speed and memory: a 60-second stereo 48 kHz 24-bit WAV into the pedal's
// 44.1 kHz 32-bit float file.
//
//   bench_audio_convert IN OUT    converts one file as a whole process, as the import does (the
//                                 streamed conversion, straight into OUT), and exits; time it
//                                 with /usr/bin/time -v beside sox (remove OUT before each run).
//   bench_audio_convert [--largo] in-process figures of the whole-buffer functions and of the
//                                 stream, then whole processes side by side: this program with
//                                 IN OUT, sox with its default resampler and sox with `rate -q`,
//                                 each a fresh process writing its file (median of several runs,
//                                 and the first), with peak resident memory; also for a 1-second
//                                 file, and with --largo a 10-minute 96 kHz 32-bit float stereo
//                                 file, for the memory bound.
// Single-threaded, as the import is.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vandrelico/audio/audio.hpp"
#include "vandrelico/escritura/archivos.hpp"
#include "vandrelico/testing/wav_sintetico.hpp"

extern char** environ;

namespace fs = std::filesystem;
using namespace vandrelico::audio;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr int kRuns = 15;
constexpr int kRunsProceso = 11;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A plain stereo WAV, written a second at a time: a tone on the left, a slower one with a little
// noise on the right. 24-bit integers, or 32-bit floats.
void escribir_fuente(const fs::path& p, double segundos, std::uint32_t rate, bool flotante) {
  const auto frames = static_cast<std::uint64_t>(segundos * rate);
  const std::uint16_t bits = flotante ? 32 : 24;
  Bytes b = vandrelico::testing::cabecera_wav(rate, 2, bits, frames * 2 * (bits / 8));
  std::ofstream out(p, std::ios::binary);
  std::uint32_t semilla = 1;
  for (std::uint64_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    semilla = semilla * 1664525u + 1013904223u;
    const double ruido = (static_cast<double>(semilla >> 8) / (1 << 24) - 0.5) * 0.01;
    for (const double v : {0.5 * std::sin(2 * M_PI * 440 * t), 0.4 * std::sin(2 * M_PI * 110 * t) + ruido}) {
      vandrelico::testing::anadir_muestra(b, v, bits);
    }
    if (b.size() >= (1u << 20) || i + 1 == frames) {
      out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
      b.clear();
    }
  }
}

// The whole file in one read, as the import did before it streamed.
Bytes leer(const fs::path& p) {
  Bytes b(fs::file_size(p));
  std::ifstream in(p, std::ios::binary);
  in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return b;
}

// The import's conversion of `in` into `out`, streamed: the whole-process mode, and one
// in-process run.
int convertir_archivo(const char* in, const char* out) {
  const int fd_in = ::open(in, O_RDONLY | O_CLOEXEC);
  if (fd_in < 0) {
    std::fprintf(stderr, "%s: %s\n", in, std::strerror(errno));
    return 1;
  }
  auto lector = LectorDeDescriptor::de(fd_in);
  if (!lector) return 1;
  auto fuente = FuenteWav::abrir(in, *lector);
  if (!fuente) {
    std::fprintf(stderr, "%s\n", fuente.error().mensaje().c_str());
    return 1;
  }
  const WavInfo& info = fuente->info();
  auto frames = frames_adaptados(in, info.frames, info.sample_rate, 2, 44100);
  if (!frames) return 1;
  const bool exacto = info.bits == 32 && info.is_float && info.sample_rate == 44100 &&
                      info.channels == 2 && info.frames == *frames;
  auto plan = planear_pedal(in, info, 2, 44100, 512, exacto ? info.trailing_junk : 0);
  if (!plan) {
    std::fprintf(stderr, "%s\n", plan.error().mensaje().c_str());
    return 1;
  }
  // Opened as sox opens its output. Remove OUT before each timed run, for sox alike: replacing a
  // file's content makes some file systems flush it on close, and unlinking a file still being
  // written back waits for it, which would time the disk rather than the conversion.
  const vandrelico::escritura::Descriptor salida(::open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!salida.abierto()) {
    std::fprintf(stderr, "%s: %s\n", out, std::strerror(errno));
    return 1;
  }
  // The import's own writer, so the figure is the import's.
  auto hecho = convertir_al_pedal(*fuente, *plan, [&](std::span<const std::uint8_t> b) {
    return vandrelico::escritura::escribir_todo(salida, out, b);
  });
  ::close(fd_in);
  if (!hecho) {
    std::fprintf(stderr, "%s\n", hecho.error().escritura ? hecho.error().escritura.message().c_str()
                                                          : hecho.error().audio.mensaje().c_str());
    return 1;
  }
  return 0;
}

struct Proceso {
  double ms = 0;
  double cpu_ms = 0;
  double sys_ms = 0;
  bool ok = false;
};

// One whole process: wall time from spawn to exit and its CPU time. (Its peak memory as the
// kernel counts it would start from what this process held when it spawned the child: see
// pico_rss.)
Proceso ejecutar(const std::vector<std::string>& args, const fs::path& salida) {
  std::error_code ec;
  fs::remove(salida, ec);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
  Proceso p;
  const auto t0 = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &acciones, nullptr, argv.data(), environ) != 0) return p;
  int estado = 0;
  rusage uso{};
  wait4(pid, &estado, 0, &uso);
  p.ms = ms(Clock::now() - t0);
  posix_spawn_file_actions_destroy(&acciones);
  auto a_ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  p.sys_ms = a_ms(uso.ru_stime);
  p.cpu_ms = a_ms(uso.ru_utime) + p.sys_ms;
  p.ok = WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
  return p;
}

struct Serie {
  const char* nombre;
  std::vector<std::string> args;
  std::vector<Proceso> runs;
  double rss_mib = 0;  // 0 when it could not be measured
};

// Peak resident memory of one more run, measured by /usr/bin/time: a small process whose own
// memory does not leak into the count.
double pico_rss(const std::vector<std::string>& args, const fs::path& dir) {
  const fs::path informe = dir / "rss.txt";
  std::vector<std::string> con_time = {"/usr/bin/time", "-f", "%M", "-o", informe.string()};
  con_time.insert(con_time.end(), args.begin(), args.end());
  if (!ejecutar(con_time, dir / "out.wav").ok) return 0;
  std::ifstream in(informe);
  double kib = 0;
  in >> kib;
  return kib / 1024.0;
}

void informar(const Serie& s, double segundos_audio) {
  if (s.runs.empty() || !s.runs.front().ok) {
    std::printf("  %-22s failed or not available\n", s.nombre);
    return;
  }
  std::vector<double> t, cpu, sys;
  for (const auto& r : s.runs) t.push_back(r.ms), cpu.push_back(r.cpu_ms), sys.push_back(r.sys_ms);
  const double m = mediana(t);
  std::printf("  %-22s %8.2f ms median (first %7.2f, min %7.2f) %6.0fx real time, cpu %6.2f ms (sys %5.2f), peak RSS %6.2f MiB (/usr/bin/time)\n",
              s.nombre, m, t.front(), *std::min_element(t.begin(), t.end()), segundos_audio * 1000 / m,
              mediana(cpu), mediana(sys), s.rss_mib);
}

// Our whole process and the two sox variants on one file, `runs` times each, interleaved so that
// the machine's drift touches them alike.
std::vector<Serie> comparar(const std::string& yo, const fs::path& in, const fs::path& dir, int runs, bool con_sox) {
  const fs::path out = dir / "out.wav";
  std::vector<Serie> series = {{"vandrelico IN OUT", {yo, in.string(), out.string()}, {}}};
  if (con_sox) {
    series.push_back({"sox (default rate)", {"sox", in.string(), "-r", "44100", "-e", "floating-point", "-b", "32", out.string()}, {}});
    series.push_back({"sox rate -q", {"sox", in.string(), "-e", "floating-point", "-b", "32", out.string(), "rate", "-q", "44100"}, {}});
  }
  for (int i = 0; i < runs; ++i) {
    for (auto& s : series) s.runs.push_back(ejecutar(s.args, out));
  }
  for (auto& s : series) s.rss_mib = pico_rss(s.args, dir);
  return series;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) return convertir_archivo(argv[1], argv[2]);
  const bool largo = argc == 2 && std::string(argv[1]) == "--largo";
  if (argc != 1 && !largo) {
    std::fprintf(stderr, "use: %s [--largo] | %s IN OUT\n", argv[0], argv[0]);
    return 2;
  }
  const std::string yo = fs::canonical("/proc/self/exe").string();
  const fs::path dir = fs::temp_directory_path() / ("vandrelico-bench-audio-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path in = dir / "in.wav";
  const fs::path in_1s = dir / "in-1s.wav";
  const fs::path out = dir / "out.wav";
  escribir_fuente(in, 60.0, kRate, false);
  escribir_fuente(in_1s, 1.0, kRate, false);

  std::printf("audio-convert: 60 s stereo 48 kHz 24-bit -> 44.1 kHz 32-bit float\n");
  // Whole processes first, while this process is small: a spawned child starts its count of
  // peak memory from what its parent holds.
  std::printf(" whole processes writing their file, %d runs each (wall time from spawn to exit):\n", kRunsProceso);
  const auto sesenta = comparar(yo, in, dir, kRunsProceso, true);
  for (const auto& s : sesenta) informar(s, 60.0);
  if (sesenta[0].runs.front().ok && sesenta.size() == 3 && sesenta[2].runs.front().ok) {
    std::vector<double> a, b;
    for (const auto& r : sesenta[0].runs) a.push_back(r.ms);
    for (const auto& r : sesenta[2].runs) b.push_back(r.ms);
    std::printf("  vandrelico is %.2fx as fast as sox rate -q\n", mediana(b) / mediana(a));
  }

  std::printf(" peak resident memory of our whole process:\n");
  const auto uno = comparar(yo, in_1s, dir, 5, false);
  informar(uno[0], 1.0);
  const double base = uno[0].rss_mib;
  std::printf("  60 s file: %.2f MiB above the 1 s file\n", sesenta[0].rss_mib - base);
  if (largo) {
    const fs::path in_10 = dir / "in-10min.wav";
    escribir_fuente(in_10, 600.0, 96000, true);
    std::printf(" 10 minutes, stereo 96 kHz 32-bit float (%.0f MiB):\n", fs::file_size(in_10) / 1048576.0);
    const auto diez = comparar(yo, in_10, dir, 3, false);
    informar(diez[0], 600.0);
    std::printf("  10 min file: %.2f MiB above the 1 s file\n", diez[0].rss_mib - base);
  }
  // In process: the whole-buffer functions phase by phase (the first run also pays for the first
  // touch of every page of its buffers), then the stream from file to file.
  std::vector<double> total, t_leer, t_decod, t_adapt, t_cod, t_escr, flujo;
  std::size_t longitud = 0;
  for (int i = 0; i < kRuns; ++i) {
    const auto t0 = Clock::now();
    const Bytes bytes = leer(in);
    const auto t1 = Clock::now();
    auto audio = decodificar(in, bytes);
    const auto t2 = Clock::now();
    if (!audio.ok()) {
      std::fprintf(stderr, "%s\n", audio.error().mensaje().c_str());
      return 1;
    }
    auto pedal = adaptar(in, *audio, 2, 44100);
    const auto t3 = Clock::now();
    if (!pedal.ok()) return 1;
    auto wav = codificar_float(in, *pedal, 512, 0);
    const auto t4 = Clock::now();
    if (!wav.ok()) return 1;
    longitud = wav->size();
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(wav->data()), static_cast<std::streamsize>(wav->size()));
    t_escr.push_back(ms(Clock::now() - t4));
    t_leer.push_back(ms(t1 - t0));
    t_decod.push_back(ms(t2 - t1));
    t_adapt.push_back(ms(t3 - t2));
    t_cod.push_back(ms(t4 - t3));
    total.push_back(ms(t4 - t0));
  }
  for (int i = 0; i < kRuns; ++i) {
    fs::remove(out);
    const auto t0 = Clock::now();
    if (convertir_archivo(in.c_str(), out.c_str()) != 0) return 1;
    flujo.push_back(ms(Clock::now() - t0));
  }
  std::printf(" in process, %d runs (%zu bytes out):\n", kRuns, longitud);
  std::printf("  whole buffers:   %8.2f ms median (first %.2f) without writing, %6.0fx real time\n",
              mediana(total), total[0], 60000 / mediana(total));
  std::printf("                   read %.2f ms, decodificar %.2f ms, adaptar %.2f ms, codificar_float %.2f ms; writing %.2f ms more\n",
              mediana(t_leer), mediana(t_decod), mediana(t_adapt), mediana(t_cod), mediana(t_escr));
  std::printf("  stream:          %8.2f ms median (first %.2f) file to file, %6.0fx real time\n",
              mediana(flujo), flujo[0], 60000 / mediana(flujo));

  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
