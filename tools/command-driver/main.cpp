// Drives the command layer without a window: one call per line on standard input,
//   {"id": 1, "cmd": "get_memory", "args": {"index": 3}}
// and one line per outcome on standard output, in the order they happen:
//   {"id": 1, "reply": <reply JSON>}   {"id": 1, "raw": "<base64>"}   {"id": 1, "reject": <value>}
//   {"event": "progreso-guardado", "payload": <payload>}
// A line that is not such a call is answered {"id": null, "reject": "<why>"}. At the end of input
// the driver waits for every pending call, releases the pedal as the program does at exit, and
// ends. Usage: command-driver [volumes folder]
#include <condition_variable>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_layer.hpp"
#include "device_profiles/profile.hpp"
#include "vandrelico_app/perfil_embebido.hpp"

namespace {

using nlohmann::json;
using vandrelico::commands::Reply;

std::string base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kAlfabeto[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int k = 18; k >= 0; k -= 6) out.push_back(kAlfabeto[(n >> k) & 63]);
  }
  if (const std::size_t resto = bytes.size() - i; resto > 0) {
    std::uint32_t n = bytes[i] << 16;
    if (resto == 2) n |= bytes[i + 1] << 8;
    out.push_back(kAlfabeto[(n >> 18) & 63]);
    out.push_back(kAlfabeto[(n >> 12) & 63]);
    out.push_back(resto == 2 ? kAlfabeto[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// Standard output is shared by the main thread and the workers; one line at a time.
class Salida {
 public:
  void linea(const std::string& texto) {
    std::lock_guard lock(mutex_);
    std::cout << texto << '\n' << std::flush;
  }

 private:
  std::mutex mutex_;
};

class Shell final : public vandrelico::commands::ShellServices {
 public:
  explicit Shell(Salida& salida) : salida_(salida) {}
  void emit(const std::string& event, const std::string& payload_json) override {
    salida_.linea("{\"event\":" + json(event).dump() + ",\"payload\":" + payload_json + "}");
  }
  void exit(int code) override { exit_code = code; }
  std::optional<std::string> set_menu_language(const std::string&) override { return std::nullopt; }

  int exit_code = 0;

 private:
  Salida& salida_;
};

constexpr int kProfundidadMaxima = 256;

std::string id_texto(const json& id) { return id.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string linea_de(const std::string& id, const Reply& reply) {
  switch (reply.kind) {
    case Reply::Kind::Json: return "{\"id\":" + id + ",\"reply\":" + reply.text + "}";
    case Reply::Kind::Raw: return "{\"id\":" + id + ",\"raw\":\"" + base64(reply.bytes) + "\"}";
    case Reply::Kind::Reject: break;
  }
  return "{\"id\":" + id + ",\"reject\":" + reply.text + "}";
}

}  // namespace

int main(int argc, char** argv) {
  auto perfil = device_profiles::DeviceProfile::from_toml(vandrelico_app::rc5_profile_text());
  if (!perfil) {
    std::cerr << "el perfil rc-5.toml embebido es válido: " << perfil.error().debug_text() << '\n';
    return 101;
  }
  Salida salida;
  Shell shell(salida);
  vandrelico::commands::Options opciones;
  if (argc > 1) opciones.volumes_folder = argv[1];
  vandrelico::commands::CommandLayer capa(std::move(perfil).value(), shell, std::move(opciones));

  std::string linea;
  while (std::getline(std::cin, linea)) {
    if (linea.find_first_not_of(" \t\r") == std::string::npos) continue;
    // Writing the arguments out again recurses into them: a call nested deeper than any real one
    // is refused here (the command layer itself takes any depth).
    bool hondo = false;
    const json llamada = json::parse(linea, [&hondo](int depth, json::parse_event_t, json&) {
      hondo = hondo || depth > kProfundidadMaxima;
      return !hondo;
    }, false);
    if (hondo) {
      salida.linea(R"({"id":null,"reject":"not a call: nested too deeply"})");
      continue;
    }
    if (!llamada.is_object() || !llamada.contains("cmd") || !llamada["cmd"].is_string()) {
      salida.linea(R"({"id":null,"reject":"not a call: {\"id\", \"cmd\", \"args\"} expected"})");
      continue;
    }
    const std::string id = id_texto(llamada.value("id", json(nullptr)));
    const std::string args = llamada.contains("args") ? llamada["args"].dump() : "{}";
    capa.dispatch(llamada["cmd"].get<std::string>(), args,
                  [&salida, id](Reply reply) { salida.linea(linea_de(id, reply)); });
  }
  capa.release_pedal_at_exit();
  return shell.exit_code;
}
