// Times, on a scene of 99 memories opened from a pedal folder written here:
//   - list_memories through the dispatcher (all 99 rows written as JSON);
//   - one edit and the front end's reload after it: edit_memory_field, list_memories,
//     get_memory and edit_state, each through the dispatcher;
//   - the same 99 rows written with nlohmann directly (the workspace's rows, converted and dumped),
//     the floor that the dispatcher adds to.
// The machine is shared: the rounds of the figures that are compared run interleaved, and each
// figure is the fastest round (the one least disturbed by others), beside the median.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_layer.hpp"
#include "commands_testing/pedal_de_ejemplo.hpp"
#include "vandrelico/frontera/workspace.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vandrelico::commands::Reply;

class Shell final : public vandrelico::commands::ShellServices {
 public:
  void emit(const std::string&, const std::string&) override {}
  void exit(int) override {}
  std::optional<std::string> set_menu_language(const std::string&) override { return std::nullopt; }
};

std::size_t sumidero = 0;  // keeps the work from being optimised away

struct Figura {
  const char* nombre;
  std::function<void()> f;
  int por_ronda;
  std::vector<double> rondas;  // microseconds per call

  double minimo() const { return *std::min_element(rondas.begin(), rondas.end()); }
  double mediana() const {
    auto t = rondas;
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
  }
};

// Rounds of every figure in turn, so that a busy moment of the machine hits them all alike.
void medir(std::vector<Figura>& figuras, int rondas = 15) {
  for (auto& f : figuras) {
    for (int i = 0; i < f.por_ronda / 10; ++i) f.f();
  }
  for (int r = 0; r < rondas; ++r) {
    for (auto& f : figuras) {
      const auto t0 = Clock::now();
      for (int i = 0; i < f.por_ronda; ++i) f.f();
      f.rondas.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / f.por_ronda);
    }
  }
}

}  // namespace

int main() {
  const fs::path carpeta = fs::temp_directory_path() / ("bench_commands-" + std::to_string(::getpid()));
  fs::remove_all(carpeta);
  std::vector<std::uint16_t> loops;
  for (std::uint16_t n = 1; n <= 99; n += 3) loops.push_back(n);
  commands_testing::escribir_pedal(carpeta, loops);

  Shell shell;
  vandrelico::commands::CommandLayer capa(commands_testing::perfil(), shell);
  Reply ultima{};
  const auto llamar = [&](std::string_view nombre, const std::string& args) {
    capa.dispatch(nombre, args, [&](Reply r) { ultima = std::move(r); });
    sumidero += ultima.text.size();
  };
  capa.dispatch("open_scene", nlohmann::json{{"path", carpeta.string()}}.dump(), [&](Reply r) { ultima = std::move(r); });
  capa.wait_until_idle();
  if (ultima.kind != Reply::Kind::Json) {
    std::fprintf(stderr, "the scene did not open: %s\n", ultima.text.c_str());
    return 1;
  }

  // The floor: the same rows from a workspace of its own, converted and written by nlohmann.
  vandrelico::frontera::Workspace ws(commands_testing::perfil());
  if (!ws.open_scene(carpeta)) return 1;
  const auto filas = ws.list_memories();
  int n = 0;
  std::vector<Figura> figuras = {
      {"99 rows written by nlohmann alone", [&] {
         nlohmann::ordered_json j = filas;
         sumidero += j.dump().size();
       }, 1000, {}},
      {"99 rows built by the workspace + nlohmann", [&] {
         nlohmann::ordered_json j = ws.list_memories();
         sumidero += j.dump().size();
       }, 1000, {}},
      {"list_memories through the dispatcher", [&] { llamar("list_memories", "{}"); }, 1000, {}},
      {"edit + reload (4 commands)", [&] {
        const std::string tempo = std::to_string(100 + n % 50) + ".0";
        const std::string index = std::to_string(1 + n % 99);
        ++n;
        llamar("edit_memory_field",
               R"({"index":)" + index + R"(,"section":"MASTER","field":"Tempo","value":")" + tempo + R"("})");
        llamar("list_memories", "{}");
        llamar("get_memory", R"({"index":)" + index + "}");
        llamar("edit_state", "{}");
       }, 500, {}},
  };
  medir(figuras);

  std::printf("99-memory scene; microseconds per call, fastest and median of %zu rounds\n",
              figuras[0].rondas.size());
  for (const auto& f : figuras) {
    std::printf("  %-44s %8.1f %8.1f\n", f.nombre, f.minimo(), f.mediana());
  }
  const auto sobre = [&](const Figura& a, const Figura& b) { return 100.0 * (a.minimo() - b.minimo()) / b.minimo(); };
  std::printf("list_memories through the dispatcher: %+.0f %% over nlohmann alone, %+.0f %% over the "
              "workspace + nlohmann\n",
              sobre(figuras[2], figuras[0]), sobre(figuras[2], figuras[1]));
  std::printf("(%zu)\n", sumidero % 10);
  fs::remove_all(carpeta);
  return 0;
}
