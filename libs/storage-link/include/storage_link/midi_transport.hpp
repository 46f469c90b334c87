// The Transport over the system MIDI service (ALSA on Linux, CoreMIDI on macOS).
#pragma once

#include <memory>

#include "storage_link/link.hpp"

class RtMidiIn;
class RtMidiOut;

namespace storage_link {

class Inbox;

class MidiTransport final : public Transport {
 public:
  // Opens the first input and output ports whose names contain the config's midi_port.
  static vandrelico::Result<MidiTransport, LinkError> open(const LinkConfig& config);

  MidiTransport(MidiTransport&&) noexcept;
  // No assignment: replacing the inbox while the old input connection still feeds it would
  // leave the MIDI thread writing into freed memory.
  MidiTransport& operator=(MidiTransport&&) = delete;
  ~MidiTransport() override;

  vandrelico::Result<void, LinkError> send(std::span<const std::uint8_t> message) override;
  std::optional<Bytes> recv(Duration wait) override;

  struct ErrorSlot;

 private:
  MidiTransport();

  // The inbox is shared with the input callback, which runs on the MIDI service's thread; the
  // input connection is closed first on destruction so that no callback outlives it.
  std::shared_ptr<Inbox> inbox_;
  std::unique_ptr<ErrorSlot> out_errors_;
  std::unique_ptr<RtMidiOut> out_;
  std::unique_ptr<ErrorSlot> in_errors_;
  std::unique_ptr<RtMidiIn> in_;
};

}  // namespace storage_link
