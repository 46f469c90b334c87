#include "storage_link/midi_transport.hpp"

#include <gtest/gtest.h>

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

}  // namespace
