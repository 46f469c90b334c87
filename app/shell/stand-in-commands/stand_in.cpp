// TEMPORARY stand-in for the command layer, removed when the real layer is merged.
#include <thread>

#include "commands/command_layer.hpp"

namespace vandrelico::commands {

CommandLayer::CommandLayer(device_profiles::DeviceProfile, ShellServices& shell, Options)
    : shell_(shell) {}
CommandLayer::~CommandLayer() = default;

void CommandLayer::dispatch(std::string_view name, std::string_view args_json, ReplyFn reply) {
  if (name == "close_app") {
    shell_.exit(0);
    reply({Reply::Kind::Json, "null", {}});
    return;
  }
  if (name == "set_menu_language") {
    auto pos = args_json.find("\"idioma\":\"");
    std::string idioma;
    if (pos != std::string_view::npos) {
      // The searched text is 10 characters long, so this is the first letter of the value. In
      // {"idioma":"fr"} pos is 1, start is 11 and the closing quote is at 13, which gives "fr".
      auto start = pos + 10;
      idioma = std::string(args_json.substr(start, args_json.find('"', start) - start));
    }
    auto fallo = shell_.set_menu_language(idioma);
    if (fallo) {
      reply({Reply::Kind::Reject, "\"" + *fallo + "\"", {}});
      return;
    }
    reply({Reply::Kind::Json, "null", {}});
    return;
  }
  if (name == "edit_state") {
    reply({Reply::Kind::Json, R"({"canUndo":false,"canRedo":false,"dirty":false})", {}});
    return;
  }
  if (name == "get_audio_preview") {
    // The preview is answered from its own thread after dispatch has returned. The lambda holds a
    // copy of reply, because the parameter is gone by then.
    std::thread([reply] {
      // 44 + 60 * 44100 * 4 is 10,584,044 bytes, each of value 7.
      std::vector<std::uint8_t> b(44 + 60 * 44100 * 4, 7);
      reply({Reply::Kind::Raw, {}, std::move(b)});
    }).detach();
    return;
  }
  reply({Reply::Kind::Reject, "\"Command " + std::string(name) + " not found\"", {}});
}

void CommandLayer::open_documents(const std::vector<std::string>& urls) {
  // One event goes out for the whole list, however many URLs it holds, and none for an empty list.
  if (!urls.empty()) shell_.emit("scene-opened", "null");
}
void CommandLayer::release_pedal_at_exit() {}

}  // namespace vandrelico::commands
