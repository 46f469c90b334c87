// The command layer: the 36 named commands through which the front end reaches the back end.
// Plain C++ without Qt: the shell only hands each call of the page to dispatch() and carries the
// reply back, so every command, reply and rejection can be driven without a window.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device_profiles/profile.hpp"
#include "storage_link/volume.hpp"

namespace vandrelico::commands {

struct Reply {
  enum class Kind { Json, Raw, Reject };
  Kind kind;
  std::string text;                 // Json: the reply's JSON text; Reject: the rejection as JSON text (object or JSON string)
  std::vector<std::uint8_t> bytes;  // Raw: the WAV bytes (only get_audio_preview)
  std::optional<int> memory;        // Raw: the memory the preview is of, so the shell need not read the arguments
};
using ReplyFn = std::function<void(Reply)>;  // called exactly once, possibly on a worker thread

class ShellServices {  // implemented by the Qt shell; faked in tests and by tools/command-driver
 public:
  virtual ~ShellServices() = default;
  virtual void emit(const std::string& event, const std::string& payload_json) = 0;  // may be called on any thread
  virtual void exit(int code) = 0;                                                     // close_app (main thread)
  virtual std::optional<std::string> set_menu_language(const std::string& idioma) = 0;  // nullopt: done; text: the plain-text failure
};

class PedalSystem;  // commands/pedal_system.hpp
struct Comando;     // the layer's own command table
class Respuesta;

struct Options {
  std::optional<std::filesystem::path> volumes_folder;  // the pedal link's one volumes folder in place of the platform's

  // Additions to the shell's contract; the shell leaves them at their defaults.
  // The MIDI ports, the clock of the link's waits and the eject tool; default: the real ones.
  std::shared_ptr<PedalSystem> pedal_system;
  // How long an eject's tool may run; the eject, its look at the pedal's files included, is given
  // up a little later (disconnect_pedal fails with "link.eject", the release at exit ends) and
  // never acts afterwards. At exit it stays within the link's 3000 ms cap there.
  std::chrono::milliseconds eject_time_limit{storage_link::kEjectTimeLimit};
  // Tests only: called with the command's name while a command holds the application state.
  std::function<void(std::string_view command)> while_locked_for_tests;
};

// The longest argument text that a call may carry; a longer one is refused before it is read.
inline constexpr std::size_t kMaxArgumentBytes = std::size_t{1} << 20;

// The names of the 36 commands, in the command table's order: the argument tests check the table
// against them and the fuzzer draws the command it calls from them.
std::vector<std::string_view> command_names();

class CommandLayer {
 public:
  // Parses nothing: the shell parsed the embedded profile at start-up (failure there = exit 101).
  CommandLayer(device_profiles::DeviceProfile profile, ShellServices& shell, Options options = {});
  ~CommandLayer();  // waits for running tasks
  CommandLayer(const CommandLayer&) = delete;
  CommandLayer& operator=(const CommandLayer&) = delete;

  // Called on the main thread, one call at a time. Unknown name -> reply Reject with the JSON string "Command {name} not found".
  // Arguments longer than kMaxArgumentBytes -> a plain-text refusal, before they are read.
  // Sync commands reply before returning, unless the application state is busy (a save, an
  // import, a write holds it) or earlier sync calls still wait for it: then the call waits on a
  // serial worker and replies from there, after those earlier calls; this thread never waits for
  // the state. Async ones reply later from a pool thread. The shell delivers replies in the order
  // in which ReplyFn is called.
  void dispatch(std::string_view name, std::string_view args_json, ReplyFn reply);
  // The operating system's open-documents event: URLs in order; stores the first ".vandrelico" path in EscenaPorAbrir, emits "scene-opened" (null payload).
  void open_documents(const std::vector<std::string>& urls);
  // The release of the pedal at exit (3000 ms cap); waits first for running package saves and link tasks.
  void release_pedal_at_exit();

  // The scene that the workspace holds, for a page that was loaded again (its renderer ended), so
  // it shows that scene rather than the welcome screen: {"summary": SceneSummary, "origin": {"kind": "pedal" or "package", "path"},
  // "saved_as_package"}, or null when no scene is open. Answers like a synchronous command: at
  // once, or after the running save, import or write, never waiting on the calling thread.
  void held_scene(ReplyFn reply);

  // Blocks until every task started so far has answered: the release at exit waits here first, and
  // the tests, the fuzzer and the benchmark before they read what the tasks did.
  void wait_until_idle();

  struct Capa;  // the inside, private to the library's sources

 private:
  void sincrono(const Comando& comando, std::string_view args_json,
                const std::shared_ptr<Respuesta>& respuesta);

  std::unique_ptr<Capa> capa_;
};

}  // namespace vandrelico::commands
