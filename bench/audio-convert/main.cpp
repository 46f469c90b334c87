// Times the import's conversion (read the bytes, decodificar, adaptar, codificar_float) of a
// 60-second stereo 48 kHz 24-bit WAV into the pedal's 44.1 kHz 32-bit float file, and sox doing
// the same conversion in the same run. Prints the time per run and the speed as a multiple of
// real time. Single-threaded, as the import is.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vandrelico/audio/audio.hpp"

namespace fs = std::filesystem;
using namespace vandrelico::audio;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kSegundos = 60.0;
constexpr std::uint32_t kRate = 48000;
constexpr int kRuns = 15;
constexpr int kRunsSox = 5;

void le(Bytes& b, std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A plain 24-bit stereo WAV: a tone on the left, a slower one with a little noise on the right.
Bytes fuente() {
  const auto frames = static_cast<std::uint64_t>(kSegundos * kRate);
  const std::uint64_t data = frames * 2 * 3;
  Bytes b;
  b.reserve(44 + data);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  le(b, 36 + data, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  le(b, 16, 4);
  le(b, 1, 2);
  le(b, 2, 2);
  le(b, kRate, 4);
  le(b, kRate * 6, 4);
  le(b, 6, 2);
  le(b, 24, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  le(b, data, 4);
  std::uint32_t semilla = 1;
  for (std::uint64_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    semilla = semilla * 1664525u + 1013904223u;
    const double ruido = (static_cast<double>(semilla >> 8) / (1 << 24) - 0.5) * 0.01;
    const double l = 0.5 * std::sin(2 * M_PI * 440 * t);
    const double r = 0.4 * std::sin(2 * M_PI * 110 * t) + ruido;
    le(b, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(l * 8388607))), 3);
    le(b, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(r * 8388607))), 3);
  }
  return b;
}

// The whole file in one read, as the import does.
Bytes leer(const fs::path& p) {
  Bytes b(fs::file_size(p));
  std::ifstream in(p, std::ios::binary);
  in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return b;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("vandrelico-bench-audio-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path in = dir / "in.wav";
  const fs::path out = dir / "out.wav";
  {
    const Bytes b = fuente();
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                              static_cast<std::streamsize>(b.size()));
  }

  std::vector<double> total, t_leer, t_decod, t_adapt, t_cod, t_escr;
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
    if (!pedal.ok()) {
      std::fprintf(stderr, "%s\n", pedal.error().mensaje().c_str());
      return 1;
    }
    auto wav = codificar_float(in, *pedal, 512, 0);
    const auto t4 = Clock::now();
    if (!wav.ok()) return 1;
    longitud = wav->size();
    // Writing the result is timed apart: the import writes it, but the conversion is the above.
    const auto t5 = Clock::now();
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(wav->data()), static_cast<std::streamsize>(wav->size()));
    t_escr.push_back(ms(Clock::now() - t5));
    t_leer.push_back(ms(t1 - t0));
    t_decod.push_back(ms(t2 - t1));
    t_adapt.push_back(ms(t3 - t2));
    t_cod.push_back(ms(t4 - t3));
    total.push_back(ms(t4 - t0));
  }
  const double nuestro = mediana(total);
  std::printf("audio-convert: 60 s stereo 48 kHz 24-bit -> 44.1 kHz 32-bit float (%zu bytes), %d runs\n",
              longitud, kRuns);
  std::printf("  vandrelico: %8.2f ms per run (median; min %.2f), %7.0fx real time\n", nuestro,
              *std::min_element(total.begin(), total.end()), kSegundos * 1000 / nuestro);
  std::printf("              read %.2f ms, decodificar %.2f ms, adaptar %.2f ms, codificar_float %.2f ms\n",
              mediana(t_leer), mediana(t_decod), mediana(t_adapt), mediana(t_cod));
  // The first run also pays for the first touch of every page of its buffers.
  std::printf("              first run %.2f ms (%.0fx real time); writing the file: %.2f ms more\n",
              total[0], kSegundos * 1000 / total[0], mediana(t_escr));

  std::vector<double> sox;
  const std::string cmd = "sox '" + in.string() + "' -r 44100 -e floating-point -b 32 '" + out.string() + "'";
  for (int i = 0; i < kRunsSox; ++i) {
    const auto t0 = Clock::now();
    if (std::system(cmd.c_str()) != 0) {
      std::printf("  sox: not available (%s failed)\n", cmd.c_str());
      sox.clear();
      break;
    }
    sox.push_back(ms(Clock::now() - t0));
  }
  if (!sox.empty()) {
    const double s = mediana(sox);
    std::printf("  sox:        %8.2f ms per run (median of %d, includes writing the file), %7.0fx real time\n", s,
                kRunsSox, kSegundos * 1000 / s);
    std::printf("  vandrelico is %.1fx faster than sox\n", s / nuestro);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
