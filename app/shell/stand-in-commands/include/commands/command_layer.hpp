// TEMPORARY stand-in for the command layer's header, removed when the real layer is merged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device_profiles/profile.hpp"

namespace vandrelico::commands {

// Kind decides which field counts: dispatch fills text for Json and Reject, and bytes for Raw.
struct Reply {
  enum class Kind { Json, Raw, Reject };
  Kind kind;
  std::string text;
  std::vector<std::uint8_t> bytes;
};
using ReplyFn = std::function<void(Reply)>;

class ShellServices {
 public:
  virtual ~ShellServices() = default;
  virtual void emit(const std::string& event, const std::string& payload_json) = 0;
  virtual void exit(int code) = 0;
  // Nothing means success; a text is the failure that dispatch turns into a Reject.
  virtual std::optional<std::string> set_menu_language(const std::string& idioma) = 0;
};

struct Options {
  std::optional<std::filesystem::path> volumes_folder;
};

class CommandLayer {
 public:
  // The layer keeps only a reference to shell, so the services must outlive it.
  CommandLayer(device_profiles::DeviceProfile profile, ShellServices& shell, Options options = {});
  ~CommandLayer();
  // reply may run before dispatch returns or later on another thread, as the audio preview does.
  void dispatch(std::string_view name, std::string_view args_json, ReplyFn reply);
  void open_documents(const std::vector<std::string>& urls);
  void release_pedal_at_exit();

 private:
  ShellServices& shell_;
};

}  // namespace vandrelico::commands
