#include "storage_link/midi_transport.hpp"

#include <RtMidi.h>

#include <mutex>

#include "inbox.hpp"

namespace storage_link {

using vandrelico::err;
using vandrelico::Result;

namespace {

#ifdef __APPLE__
constexpr RtMidi::Api kApi = RtMidi::MACOSX_CORE;
#else
constexpr RtMidi::Api kApi = RtMidi::LINUX_ALSA;
#endif

LinkError midi_error(std::string text) { return LinkError{LinkError::Midi, std::move(text)}; }

}  // namespace

// RtMidi reports problems through this callback instead of printing or throwing once it is set;
// each operation takes what was reported during it. Input errors may come from the service's
// thread, hence the lock.
struct MidiTransport::ErrorSlot {
  std::mutex mutex;
  std::optional<std::string> reported;

  static void on_error(RtMidiError::Type, const std::string& text, void* user) {
    auto* slot = static_cast<ErrorSlot*>(user);
    std::lock_guard lock(slot->mutex);
    if (!slot->reported) slot->reported = text;
  }

  std::optional<std::string> take() {
    std::lock_guard lock(mutex);
    return std::exchange(reported, std::nullopt);
  }
};

namespace {

void on_message(double /*timestamp*/, std::vector<unsigned char>* message, void* user) {
  if (message == nullptr) return;
  static_cast<Inbox*>(user)->push(Bytes(message->begin(), message->end()));
}

// The first port whose name contains `wanted`; ports whose name cannot be read are skipped.
std::optional<unsigned> find_port(RtMidi& midi, MidiTransport::ErrorSlot& errors,
                                  const std::string& wanted) {
  const unsigned count = midi.getPortCount();
  errors.take();
  for (unsigned i = 0; i < count; ++i) {
    std::string name = midi.getPortName(i);
    if (errors.take()) continue;
    if (name.find(wanted) != std::string::npos) return i;
  }
  return std::nullopt;
}

}  // namespace

MidiTransport::MidiTransport()
    : inbox_(std::make_shared<Inbox>()),
      out_errors_(std::make_unique<ErrorSlot>()),
      in_errors_(std::make_unique<ErrorSlot>()) {}

MidiTransport::MidiTransport(MidiTransport&&) noexcept = default;

MidiTransport::~MidiTransport() {
  // Closing the input first stops the callback before the inbox can go.
  in_.reset();
  out_.reset();
}

Result<MidiTransport, LinkError> MidiTransport::open(const LinkConfig& config) {
  MidiTransport t;
  // RtMidi throws until an error callback is set (and from its constructors); no exception may
  // leave this library.
  try {
    t.in_ = std::make_unique<RtMidiIn>(kApi, "vandrelico-in");
    t.in_->setErrorCallback(&ErrorSlot::on_error, t.in_errors_.get());
    auto in_port = find_port(*t.in_, *t.in_errors_, config.midi_port);
    if (!in_port) return err(LinkError{LinkError::NoPort, config.midi_port});
    // SysEx is what the pedal answers in; RtMidi drops it unless told otherwise.
    t.in_->ignoreTypes(false, true, true);
    t.in_->setCallback(&on_message, t.inbox_.get());
    t.in_->openPort(*in_port, "vandrelico");
    if (auto e = t.in_errors_->take()) return err(midi_error(*e));

    t.out_ = std::make_unique<RtMidiOut>(kApi, "vandrelico-out");
    t.out_->setErrorCallback(&ErrorSlot::on_error, t.out_errors_.get());
    auto out_port = find_port(*t.out_, *t.out_errors_, config.midi_port);
    if (!out_port) return err(LinkError{LinkError::NoPort, config.midi_port});
    t.out_->openPort(*out_port, "vandrelico");
    if (auto e = t.out_errors_->take()) return err(midi_error(*e));
  } catch (const RtMidiError& e) {
    return err(midi_error(e.getMessage()));
  } catch (const std::exception& e) {
    return err(midi_error(e.what()));
  }
  return t;
}

Result<void, LinkError> MidiTransport::send(std::span<const std::uint8_t> message) {
  if (!out_) return err(midi_error("la conexión MIDI está cerrada"));
  try {
    out_errors_->take();
    out_->sendMessage(message.data(), message.size());
    if (auto e = out_errors_->take()) return err(midi_error(*e));
  } catch (const RtMidiError& e) {
    return err(midi_error(e.getMessage()));
  } catch (const std::exception& e) {
    return err(midi_error(e.what()));
  }
  return {};
}

std::optional<Bytes> MidiTransport::recv(Duration wait) {
  if (!inbox_) return std::nullopt;
  return inbox_->pop(wait);
}

}  // namespace storage_link
