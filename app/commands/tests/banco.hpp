// The command layer on the embedded profile with the real pools, a shell that records what it is
// told, and calls that wait for their one answer.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_layer.hpp"
#include "commands_testing/pedal_de_ejemplo.hpp"
#include "vandrelico/testing/carpeta_de_pruebas.hpp"

namespace banco {

namespace fs = std::filesystem;
using vandrelico::commands::CommandLayer;
using vandrelico::commands::Options;
using vandrelico::commands::Reply;
using commands_testing::perfil;

class Shell final : public vandrelico::commands::ShellServices {
 public:
  void emit(const std::string& event, const std::string& payload) override {
    if (al_emitir) al_emitir(event, payload);
    std::lock_guard lock(mutex);
    registro.push_back("event " + event + " " + payload);
  }
  void exit(int code) override { salida = code; }
  std::optional<std::string> set_menu_language(const std::string& idioma) override {
    idiomas.push_back(idioma);
    return fallo_de_menu;
  }

  // Events and (through Banco::llamar) answers, in the order they came.
  std::mutex mutex;
  std::vector<std::string> registro;
  std::function<void(const std::string&, const std::string&)> al_emitir;
  std::optional<int> salida;
  std::vector<std::string> idiomas;
  std::optional<std::string> fallo_de_menu;

  std::vector<std::string> eventos() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& r : registro) {
      if (r.starts_with("event ")) out.push_back(r);
    }
    return out;
  }
};

// What an answer looks like in a test's expectations: "json <text>", "raw <n bytes>",
// "reject <text>".
inline std::string texto(const Reply& r) {
  switch (r.kind) {
    case Reply::Kind::Json: return "json " + r.text;
    case Reply::Kind::Raw: return "raw " + std::to_string(r.bytes.size()) + " bytes";
    case Reply::Kind::Reject: break;
  }
  return "reject " + r.text;
}

struct Banco {
  vandrelico::testing::CarpetaDePruebas carpeta{"commands"};
  Shell shell;
  std::atomic<int> respuestas{0};
  std::unique_ptr<CommandLayer> capa;

  explicit Banco(Options opciones = {}, device_profiles::DeviceProfile p = perfil()) {
    if (!opciones.volumes_folder) opciones.volumes_folder = volumenes();
    fs::create_directories(*opciones.volumes_folder);
    capa = std::make_unique<CommandLayer>(std::move(p), shell, std::move(opciones));
  }
  ~Banco() { capa.reset(); }

  fs::path volumenes() const { return carpeta.ruta / "Volumes"; }

  // Starts a call; the future holds its answer. A second answer fails the test.
  std::future<Reply> empezar(std::string_view nombre, std::string args = "{}") {
    auto promesa = std::make_shared<std::promise<Reply>>();
    auto veces = std::make_shared<std::atomic<int>>(0);
    auto futuro = promesa->get_future();
    capa->dispatch(nombre, args, [this, promesa, veces, n = std::string(nombre)](Reply r) {
      if (veces->fetch_add(1) > 0) {
        ADD_FAILURE() << n << " answered twice";
        return;
      }
      ++respuestas;
      {
        std::lock_guard lock(shell.mutex);
        shell.registro.push_back("answer " + n);
      }
      promesa->set_value(std::move(r));
    });
    return futuro;
  }

  Reply llamar(std::string_view nombre, std::string args = "{}") {
    auto f = empezar(nombre, std::move(args));
    if (f.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << nombre << " never answered";
      return Reply{Reply::Kind::Reject, "\"no answer\"", {}, {}};
    }
    return f.get();
  }
  std::string texto_de(std::string_view nombre, std::string args = "{}") {
    return texto(llamar(nombre, std::move(args)));
  }

  // A pedal folder of the test, built from scratch.
  fs::path pedal(const std::vector<std::uint16_t>& loops = {3, 7, 42}, std::string nombre = "pedal") {
    const fs::path raiz = carpeta.ruta / nombre;
    commands_testing::escribir_pedal(raiz, loops);
    return raiz;
  }

  static std::string json_de(const fs::path& p) {
    return nlohmann::json(p.string()).dump();
  }

  // Opens a fixture pedal as the scene; fails the test unless it opened.
  fs::path abrir(const std::vector<std::uint16_t>& loops = {3, 7, 42}) {
    const fs::path raiz = pedal(loops);
    const auto r = llamar("open_scene", R"({"path":)" + json_de(raiz) + "}");
    EXPECT_EQ(r.kind, Reply::Kind::Json) << r.text;
    return raiz;
  }
};

}  // namespace banco
