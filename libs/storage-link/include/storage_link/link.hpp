// Switching the pedal into and out of its USB storage mode with Roland SysEx messages on the
// pedal's mode parameter. Nothing here keeps state between calls.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vandrelico/result.hpp"

namespace storage_link {

using Bytes = std::vector<std::uint8_t>;
using Duration = std::chrono::milliseconds;

// The link settings for one operation, copied by the command layer from the device profile.
struct LinkConfig {
  std::string midi_port;      // the ports used are the first whose name contains this
  std::string volume_label;   // the volume's folder name in the volumes folder
  std::string volume_marker;  // a folder inside the volume that shows its content is readable
  Duration timeout{0};        // deadline for entering or leaving storage mode (profile's timeout_ms)
  Duration poll_interval{250};
  std::array<std::uint8_t, 4> model_id{};
  std::array<std::uint8_t, 4> edit_mode_address{};
  std::uint8_t device_id = 0;
};

struct LinkError {
  enum Kind { NoPort, NoResponse, Busy, VolumeMissing, Eject, Midi };
  Kind kind;
  // The port text (NoPort), the volume label (VolumeMissing), the tool's or system's text
  // (Eject, Midi); empty otherwise.
  std::string detail;

  std::string message() const;
  bool operator==(const LinkError&) const = default;
};

// The pedal's modes, the one data byte at the mode address.
inline constexpr std::uint8_t kModePlay = 0;
inline constexpr std::uint8_t kModeStorage = 1;
inline constexpr std::uint8_t kModeBusy = 2;

inline constexpr std::uint8_t kRq1 = 0x11;  // data request
inline constexpr std::uint8_t kDt1 = 0x12;  // data set

// F0, 41 (Roland), device id, model id, command.
std::array<std::uint8_t, 8> header(const LinkConfig& config, std::uint8_t command);
// header, body, checksum of the body, F7.
Bytes sysex(const LinkConfig& config, std::uint8_t command, std::span<const std::uint8_t> body);
// RQ1 for one byte at the mode address.
Bytes ask_message(const LinkConfig& config);
// DT1 of `mode` at the mode address.
Bytes set_message(const LinkConfig& config, std::uint8_t mode);
// The mode byte of a DT1 reply for the mode address; none for any other message. The checksum
// is not checked.
std::optional<std::uint8_t> parse_mode(const LinkConfig& config, std::span<const std::uint8_t> message);

// What the mode logic needs from a MIDI connection.
class Transport {
 public:
  virtual ~Transport() = default;
  // Sends one complete SysEx message.
  virtual vandrelico::Result<void, LinkError> send(std::span<const std::uint8_t> message) = 0;
  // The next incoming message, waiting at most `wait`; none when nothing came in time.
  virtual std::optional<Bytes> recv(Duration wait) = 0;
};

// Time as the mode logic sees it, so that tests can run waits of seconds in no time.
class Clock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual time_point now() = 0;
  virtual void sleep(Duration d) = 0;
};

// The steady clock and real sleeps.
Clock& steady_clock();

using Probe = std::function<std::optional<std::filesystem::path>()>;

// Asks the pedal's mode; none when it did not answer within the answer window.
vandrelico::Result<std::optional<std::uint8_t>, LinkError> edit_mode(
    Transport& transport, const LinkConfig& config, Clock& clock = steady_clock());

// Puts the pedal into storage mode and waits for `probe` to find its volume.
vandrelico::Result<std::filesystem::path, LinkError> enter_storage(
    Transport& transport, const LinkConfig& config, const Probe& probe,
    Clock& clock = steady_clock());

// Puts the pedal back into play mode and waits until it says so.
vandrelico::Result<void, LinkError> leave_storage(Transport& transport, const LinkConfig& config,
                                                  Clock& clock = steady_clock());

}  // namespace storage_link
