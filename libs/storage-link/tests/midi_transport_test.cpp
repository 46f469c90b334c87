#include "storage_link/midi_transport.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "inbox.hpp"
#include "rc5.hpp"

namespace {

using storage_link::LinkError;

// Opens RtMidi for real. Without a MIDI service (a build machine) that is a Midi error with the
// service's text; with one but without the pedal, NoPort. Never a crash or an exception.
TEST(MidiTransport, OpeningWithoutThePedalFailsAsAValue) {
  auto config = rc5_config();
  auto opened = storage_link::MidiTransport::open(config);
  ASSERT_FALSE(opened);
  const LinkError& e = opened.error();
  if (e.kind == LinkError::NoPort) {
    EXPECT_EQ(e.message(), "no hay ningún puerto MIDI BOSS_RC-5");
  } else {
    EXPECT_EQ(e.kind, LinkError::Midi);
    EXPECT_FALSE(e.detail.empty());
    EXPECT_EQ(e.message(), "fallo del sistema MIDI: " + e.detail);
  }
}

using namespace std::chrono_literals;

// The MIDI service's thread pushes while the caller waits; messages come out whole and in order.
TEST(Inbox, HandsMessagesAcrossThreadsInOrder) {
  auto inbox = std::make_shared<storage_link::Inbox>();
  std::thread service([inbox] {
    std::this_thread::sleep_for(20ms);
    for (std::uint8_t i = 0; i < 50; ++i) inbox->push({0xF0, i, 0xF7});
  });
  for (std::uint8_t i = 0; i < 50; ++i) {
    auto message = inbox->pop(5s);
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, (storage_link::Bytes{0xF0, i, 0xF7}));
  }
  service.join();
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(inbox->pop(30ms), std::nullopt);
  EXPECT_GE(std::chrono::steady_clock::now() - before, 30ms);
}

}  // namespace
