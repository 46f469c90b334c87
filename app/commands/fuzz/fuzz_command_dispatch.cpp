// Feeds (command name, argument JSON) pairs to the dispatcher over an open scene of a pedal folder
// built at start. Every call must be answered exactly once and nothing may crash.
//
// Input: a first byte below 72 picks one of the 36 commands and the rest is the argument text;
// otherwise the name runs up to the first line break and the argument text follows it. Paths of
// the commands that write are moved into the fuzzer's own folder so that no input writes elsewhere.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_layer.hpp"
#include "commands/pedal_system.hpp"
#include "commands_testing/pedal_de_ejemplo.hpp"

namespace {

namespace fs = std::filesystem;
using vandrelico::commands::Reply;

const std::vector<std::string_view> kNombres = vandrelico::commands::command_names();

class Shell final : public vandrelico::commands::ShellServices {
 public:
  void emit(const std::string&, const std::string&) override {}
  void exit(int) override {}
  std::optional<std::string> set_menu_language(const std::string& idioma) override {
    if (idioma == "x") return "menu";
    return std::nullopt;
  }
};

// No MIDI port and nothing mounted: the link commands answer at once.
class SinPedal final : public vandrelico::commands::PedalSystem {
 public:
  vandrelico::Result<std::unique_ptr<storage_link::Transport>, storage_link::LinkError> open_midi(
      const storage_link::LinkConfig& c) override {
    return vandrelico::err(storage_link::LinkError{storage_link::LinkError::NoPort, c.midi_port});
  }
  storage_link::Clock& clock() override { return storage_link::steady_clock(); }
  vandrelico::Result<storage_link::PedalMount, storage_link::LinkError> record_mount(
      const fs::path& path, const std::string&, const std::vector<fs::path>&) override {
    return vandrelico::err(storage_link::LinkError{storage_link::LinkError::Eject, path.string()});
  }
  vandrelico::Result<void, storage_link::LinkError> eject(const storage_link::PedalMount&, std::chrono::milliseconds,
                                                          storage_link::EjectTicket&) override {
    std::abort();  // never reached: nothing is mounted
  }
};

struct Banco {
  fs::path carpeta = fs::temp_directory_path() / ("fuzz_command_dispatch-" + std::to_string(::getpid()));
  fs::path pedal = carpeta / "pedal";
  Shell shell;
  std::unique_ptr<vandrelico::commands::CommandLayer> capa;

  Banco() {
    fs::remove_all(carpeta);
    commands_testing::escribir_pedal(pedal);
    vandrelico::commands::Options o;
    o.volumes_folder = carpeta / "Volumes";
    o.pedal_system = std::make_shared<SinPedal>();
    capa = std::make_unique<vandrelico::commands::CommandLayer>(commands_testing::perfil(), shell, o);
    abrir();
  }
  ~Banco() {
    capa.reset();
    std::error_code ec;
    fs::remove_all(carpeta, ec);
  }

  void llamar(std::string_view nombre, const std::string& args) {
    auto veces = std::make_shared<std::atomic<int>>(0);
    capa->dispatch(nombre, args, [veces](Reply r) {
      if (r.kind == Reply::Kind::Json && nlohmann::json::parse(r.text, nullptr, false).is_discarded()) std::abort();
      if (r.kind == Reply::Kind::Reject && nlohmann::json::parse(r.text, nullptr, false).is_discarded()) std::abort();
      veces->fetch_add(1);
    });
    capa->wait_until_idle();
    if (veces->load() != 1) std::abort();
  }

  void abrir() { llamar("open_scene", nlohmann::json{{"path", pedal.string()}}.dump()); }

  // Paths of the commands that write, moved into the fuzzer's folder under a name of the input.
  std::string encerrar(std::string_view nombre, const std::string& args) {
    static constexpr std::string_view kEscriben[] = {"save_scene", "save_pedal_scene", "export_audio",
                                                     "write_scene_to_pedal", "clear_leftovers",
                                                     "import_audio_to_memory", "plan_pedal_scene"};
    bool escribe = false;
    for (auto e : kEscriben) escribe = escribe || e == nombre;
    if (!escribe) return args;
    auto j = nlohmann::json::parse(args, nullptr, false);
    if (!j.is_object()) return args;
    for (const char* clave : {"path", "destinationPath", "sourcePath", "volume"}) {
      auto it = j.find(clave);
      if (it == j.end() || !it->is_string()) continue;
      const auto s = it->get<std::string>();
      if (std::string_view(clave) == "volume") {
        *it = pedal.string();
      } else {
        *it = (carpeta / "salida" / std::to_string(std::hash<std::string>{}(s) % 4)).string() +
              (s.find('\0') != std::string::npos ? std::string("\0x", 2) : std::string());
      }
    }
    return j.dump();
  }
};

Banco& banco() {
  static Banco b;
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Banco& b = banco();
  std::string_view entrada(reinterpret_cast<const char*>(data), size);
  std::string_view nombre;
  std::string_view args;
  if (!entrada.empty() && static_cast<unsigned char>(entrada[0]) < 72) {
    nombre = kNombres[static_cast<unsigned char>(entrada[0]) % kNombres.size()];
    args = entrada.substr(1);
  } else {
    const auto salto = entrada.find('\n');
    nombre = entrada.substr(0, salto);
    args = salto == std::string_view::npos ? std::string_view{} : entrada.substr(salto + 1);
  }
  b.llamar(nombre, b.encerrar(nombre, std::string(args)));
  if (nombre == "close_scene" || nombre == "open_scene") b.abrir();
  return 0;
}
