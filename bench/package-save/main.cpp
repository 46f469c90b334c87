// Times the package save of a full pedal (99 memories with a 10 MB WAV each) through the
// workspace, beside `cp -r` of the same WAV files followed by `sync`, each on a cold cache when the
// process may drop the system's caches (root: /proc/sys/vm/drop_caches). The save copies every
// file through a temporary file, syncs it and reads it back to compare it with its source; it
// should stay within 2 times the copy. The bytes the save reads from the device (/proc/self/io)
// tell whether that read-back reached the disk: about 1x the audio when it is served from the
// page cache, 2x when it reads what the disk stored. Last, the read-back alone is timed over the
// saved files, with their pages dropped (from the disk) and cached (from memory), per GB.
// Everything is generated in a temporary folder and removed.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../comun/pedal_sintetico.hpp"
#include "vandrelico/escritura/audio.hpp"
#include "vandrelico/frontera/workspace.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBytesWav = 10 * 1000 * 1000;
constexpr int kVueltas = 3;  // the fastest of each counts: other work on the machine only slows a run

double segundos_desde(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Syncs, then drops the page cache; false when the system does not let this process.
bool enfriar() {
  ::sync();
  std::ofstream f("/proc/sys/vm/drop_caches");
  if (!f) return false;
  f << "3\n";
  f.flush();
  return static_cast<bool>(f);
}

// Bytes this process has had read from the storage device so far.
std::uint64_t leidos_del_dispositivo() {
  std::ifstream f("/proc/self/io");
  std::string clave;
  std::uint64_t valor = 0;
  while (f >> clave >> valor) {
    if (clave == "read_bytes:") return valor;
  }
  return 0;
}

// Reads a file whole, so that its pages are cached.
void calentar(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::vector<char> buf(1 << 16);
  while (f.read(buf.data(), static_cast<std::streamsize>(buf.size())) || f.gcount() > 0) {
  }
}

void soltar(const fs::path& p) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

std::vector<fs::path> wavs_de(const fs::path& carpeta) {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(carpeta)) {
    if (e.is_regular_file() && e.path().extension() == ".WAV") out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

int main() {
  const fs::path raiz = fs::temp_directory_path() / ("vandrelico-bench-save-" + std::to_string(::getpid()));
  fs::remove_all(raiz);
  const fs::path pedal = raiz / "pedal";
  auto perfil = banco::perfil_rc5();
  std::printf("generating 99 WAV files of %zu bytes in %s\n", kBytesWav, raiz.c_str());
  const auto fuentes = banco::crear_pedal(pedal, perfil, kBytesWav);
  std::uint64_t total = 0;
  for (const auto& f : fuentes) total += fs::file_size(f);
  const double gb = static_cast<double>(total) / 1e9;

  vandrelico::frontera::Workspace w(std::move(perfil));
  if (!w.open_scene(pedal).ok()) {
    std::fprintf(stderr, "the pedal folder did not open\n");
    return 1;
  }

  const bool frio = enfriar();
  if (!frio) std::printf("the page cache cannot be dropped here (not root): the runs are warm\n");

  int fallo = 0;
  double cp = 1e300, guardado = 1e300, proporcion = 0;
  for (int v = 0; v < kVueltas; ++v) {
    const fs::path copia = raiz / ("cp-" + std::to_string(v));
    fs::create_directories(copia);
    enfriar();
    auto t = std::chrono::steady_clock::now();
    const std::string orden = "cp -r '" + (pedal / "ROLAND" / "WAVE").string() + "' '" + copia.string() + "' && sync";
    if (std::system(orden.c_str()) != 0) {
      std::fprintf(stderr, "cp failed\n");
      fallo = 1;
    }
    const double s_cp = segundos_desde(t);
    fs::remove_all(copia);

    const fs::path destino = raiz / ("paquete-" + std::to_string(v));
    fs::create_directories(destino);
    enfriar();
    const std::uint64_t leidos = leidos_del_dispositivo();
    t = std::chrono::steady_clock::now();
    auto r = w.save_scene_con_progreso(destino, nullptr);
    const double s_guardado = segundos_desde(t);
    const double veces = static_cast<double>(leidos_del_dispositivo() - leidos) / static_cast<double>(total);
    if (!r) {
      std::fprintf(stderr, "save failed: %s\n", r.error().mensaje().c_str());
      return 1;
    }
    std::printf("run %d: cp -r + sync %.2f s, package save %.2f s, device read %.2fx the audio\n", v + 1,
                s_cp, s_guardado, veces);
    cp = std::min(cp, s_cp);
    if (s_guardado < guardado) guardado = s_guardado, proporcion = veces;

    if (v + 1 == kVueltas) {
      // The read-back alone: each saved file compared with its source (cached, as right after
      // the copy), the saved file's pages dropped first, then cached.
      const auto copias = wavs_de(*r);
      if (copias.size() != fuentes.size()) {
        std::fprintf(stderr, "the package holds %zu WAV files\n", copias.size());
        fallo = 1;
      } else {
        double disco = 0, memoria = 0;
        for (int modo = 0; modo < 2; ++modo) {
          for (const auto& c : copias) soltar(c);
          for (std::size_t i = 0; i < copias.size(); ++i) {
            calentar(fuentes[i]);
            if (modo == 0) soltar(copias[i]);
            else calentar(copias[i]);
            t = std::chrono::steady_clock::now();
            auto iguales = vandrelico::escritura::son_identicos(fuentes[i], copias[i]);
            (modo == 0 ? disco : memoria) += segundos_desde(t);
            if (!iguales || !*iguales) fallo = 1;
          }
        }
        std::printf("read-back alone: %.2f s per GB from the disk, %.2f s per GB from the page cache\n",
                    disco / gb, memoria / gb);
      }
    }
    fs::remove_all(destino);
  }

  std::printf("audio: %.2f GB; %s cache\n", gb, frio ? "cold" : "warm");
  std::printf("cp -r + sync:  %.2f s (%.0f MB/s)\n", cp, total / 1e6 / cp);
  std::printf("package save:  %.2f s (%.0f MB/s); device read %.2fx the audio\n", guardado,
              total / 1e6 / guardado, proporcion);
  // Reported, not enforced: other work on the machine slows the many small syncs of the save more
  // than the one sync after cp.
  std::printf("ratio:         %.2f (limit 2)\n", guardado / cp);

  std::error_code ec;
  fs::remove_all(raiz, ec);
  return fallo;
}
