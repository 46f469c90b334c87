// Heap cost of the undo history: a full pedal whose 99 memories all have audio is opened through
// the workspace, one memory is renamed 1,000 times, and the heap growth per edit is read from
// mallinfo2 (the history should hold only what each edit changed: under 2 KB per edit). Then
// every edit is undone, and the scene must be the first one again, memory objects included.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "../comun/pedal_sintetico.hpp"
#include "vandrelico/frontera/workspace.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kEdiciones = 1000;

std::size_t en_uso() {
  const struct mallinfo2 m = ::mallinfo2();
  return m.uordblks + m.hblkhd;
}

}  // namespace

int main() {
  const fs::path raiz = fs::temp_directory_path() / ("vandrelico-bench-undo-" + std::to_string(::getpid()));
  fs::remove_all(raiz);
  auto perfil = banco::perfil_rc5();
  banco::crear_pedal(raiz, perfil, 4096);

  int fallo = 0;
  {
    vandrelico::frontera::Workspace w(std::move(perfil));
    if (!w.open_scene(raiz).ok() || w.scene()->audio.size() != 99) {
      std::fprintf(stderr, "the pedal folder did not open with 99 audio references\n");
      return 1;
    }
    const vandrelico::modelo::Scene primera = *w.scene();

    const std::size_t antes = en_uso();
    for (int i = 0; i < kEdiciones; ++i) {
      if (!w.edit_memory_field(1, "NAME", "C01", "Take " + std::to_string(i)).ok()) {
        std::fprintf(stderr, "edit %d refused\n", i);
        return 1;
      }
    }
    const std::size_t despues = en_uso();
    const double por_edicion = static_cast<double>(despues - antes) / kEdiciones;
    std::printf("%d renames of memory 1 (99 memories, 99 audio references)\n", kEdiciones);
    std::printf("heap growth:      %.0f bytes in all, %.0f bytes per edit (limit 2048)\n",
                static_cast<double>(despues - antes), por_edicion);
    if (por_edicion >= 2048) fallo = 1;

    int deshechas = 0;
    while (!w.undo().memories.empty()) ++deshechas;
    const bool igual = *w.scene() == primera && !w.dirty();
    std::printf("undone:           %d edits; first scene restored exactly: %s\n", deshechas,
                igual ? "yes" : "NO");
    if (deshechas != kEdiciones || !igual) fallo = 1;
  }
  std::error_code ec;
  fs::remove_all(raiz, ec);
  return fallo;
}
