// What the save and write benchmarks share: the loop-size mixes they run, cold caches, the bytes
// read from the device, the peak memory of a stretch of work, and medians.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace banco {

namespace fs = std::filesystem;

// One mix of loop sizes over the 99 memories.
struct Mezcla {
  std::string nombre;
  std::vector<std::size_t> bytes;  // memory 1 first
};

// "1mb" and "10mb": every loop that size; "mixed": 0.2 MB to 40 MB, spread evenly on a log
// scale and shuffled over the memories, as a real pedal holds short and long loops side by side.
inline std::vector<Mezcla> mezclas(int argc, char** argv) {
  std::vector<std::string> pedidas;
  for (int i = 1; i < argc; ++i) pedidas.emplace_back(argv[i]);
  if (pedidas.empty()) pedidas = {"1mb", "10mb", "mixed"};
  std::vector<Mezcla> out;
  for (const auto& p : pedidas) {
    Mezcla m{p, {}};
    if (p == "1mb" || p == "10mb") {
      m.bytes.assign(99, p == "1mb" ? 1000 * 1000 : 10 * 1000 * 1000);
    } else if (p == "mixed") {
      m.bytes.resize(99);
      for (std::size_t k = 0; k < 99; ++k) {
        const double mb = 0.2 * std::pow(200.0, static_cast<double>(k) / 98.0);
        m.bytes[(k * 37) % 99] = static_cast<std::size_t>(mb * 1e6);
      }
    } else {
      std::fprintf(stderr, "unknown mix %s (1mb, 10mb, mixed)\n", p.c_str());
      continue;
    }
    out.push_back(std::move(m));
  }
  return out;
}

inline double segundos_desde(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Syncs, then drops the page cache; false when the system does not let this process.
inline bool enfriar() {
  ::sync();
  std::ofstream f("/proc/sys/vm/drop_caches");
  if (!f) return false;
  f << "3\n";
  f.flush();
  return static_cast<bool>(f);
}

// Bytes this process has had read from the storage device so far.
inline std::uint64_t leidos_del_dispositivo() {
  std::ifstream f("/proc/self/io");
  std::string clave;
  std::uint64_t valor = 0;
  while (f >> clave >> valor) {
    if (clave == "read_bytes:") return valor;
  }
  return 0;
}

// The process's resident memory, and its peak since the last reset, in bytes (0 when unknown).
inline std::uint64_t memoria(std::string_view clave) {
  std::ifstream f("/proc/self/status");
  std::string linea;
  while (std::getline(f, linea)) {
    if (linea.rfind(clave, 0) == 0) return std::stoull(linea.substr(clave.size())) * 1024;
  }
  return 0;
}
inline std::uint64_t memoria_residente() { return memoria("VmRSS:"); }
inline std::uint64_t pico_de_memoria() { return memoria("VmHWM:"); }
// Brings the peak down to the present size, so that the next peak is that of the work to come.
inline void reiniciar_pico() {
  std::ofstream f("/proc/self/clear_refs");
  f << "5\n";
}

// Reads every file whole and returns the seconds it took: after enfriar(), the time to read a
// copy back from the device.
inline double leer_todo(const std::vector<fs::path>& archivos) {
  constexpr std::size_t kBloque = 1 << 20;
  auto buf = std::make_unique<char[]>(kBloque);
  const auto t0 = std::chrono::steady_clock::now();
  for (const auto& p : archivos) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    while (::read(fd, buf.get(), kBloque) > 0) {
    }
    ::close(fd);
  }
  return segundos_desde(t0);
}

// The WAV files under a folder, sorted.
inline std::vector<fs::path> wavs_de(const fs::path& carpeta) {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(carpeta)) {
    if (e.is_regular_file() && e.path().extension() == ".WAV") out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline double mediana(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace banco
