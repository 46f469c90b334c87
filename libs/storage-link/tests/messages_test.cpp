/*
 * Pins the link's message layer at byte level: the messages it builds to ask for and set the mode,
 * how their checksum is formed, which incoming messages count as a mode, and the wording of link
 * errors. The message tests take their settings from rc5_config(), so a change there shifts the
 * expected bytes. Built messages are compared with literal bytes, while the parser is fed valid
 * replies and copies of one reply altered in a single place.
 */
#include <gtest/gtest.h>

#include "rc5.hpp"
#include "storage_link/link.hpp"

namespace {

using storage_link::Bytes;
using storage_link::LinkError;

TEST(Messages, Rc5BytesAreExact) {
  const auto c = rc5_config();
  EXPECT_EQ(storage_link::ask_message(c),
            (Bytes{0xF0, 0x41, 0x10, 0x00, 0x00, 0x00, 0x76, 0x11, 0x7F, 0x70, 0x00, 0x00, 0x00,
                   0x00, 0x00, 0x01, 0x10, 0xF7}));
  // The checksum brings the body's sum up to a multiple of 128: 0x7F + 0x70 = 239, 239 mod 128 =
  // 111, and 128 - 111 = 17 = 0x11. Mode 1 adds one to the sum, so its checksum drops to 0x10.
  EXPECT_EQ(storage_link::set_message(c, 0),
            (Bytes{0xF0, 0x41, 0x10, 0x00, 0x00, 0x00, 0x76, 0x12, 0x7F, 0x70, 0x00, 0x00, 0x00,
                   0x11, 0xF7}));
  EXPECT_EQ(storage_link::set_message(c, 1),
            (Bytes{0xF0, 0x41, 0x10, 0x00, 0x00, 0x00, 0x76, 0x12, 0x7F, 0x70, 0x00, 0x00, 0x01,
                   0x10, 0xF7}));
}

// The checksum is taken over the body alone and wraps to 0 when the sum is a multiple of 128.
TEST(Messages, ChecksumOfBodyOnly) {
  auto c = rc5_config();
  c.device_id = 0x7F;  // the header must not change the checksum
  const std::uint8_t to_128[] = {0x40, 0x40};
  const std::uint8_t to_129[] = {0x7F, 0x02};
  const std::uint8_t empty[] = {0};
  // Eight header bytes come first, so a two-byte body fills indexes 8 and 9 and the checksum sits
  // at 10.
  EXPECT_EQ(storage_link::sysex(c, storage_link::kDt1, to_128).at(10), 0x00);
  EXPECT_EQ(storage_link::sysex(c, storage_link::kDt1, to_129).at(10), 0x7F);
  auto single = storage_link::sysex(c, storage_link::kRq1, std::span(empty, 1));
  EXPECT_EQ(single, (Bytes{0xF0, 0x41, 0x7F, 0x00, 0x00, 0x00, 0x76, 0x11, 0x00, 0x00, 0xF7}));
}

// The default check byte is right for mode 1; rows with another mode pass their own.
Bytes reply(std::uint8_t mode, std::uint8_t check = 0x10) {
  return {0xF0, 0x41, 0x10, 0x00, 0x00, 0x00, 0x76, 0x12, 0x7F, 0x70, 0x00, 0x00, mode, check, 0xF7};
}

TEST(Messages, ParseModeTable) {
  const auto c = rc5_config();
  auto longer = reply(1);
  // Inserted ahead of F7, so the first 14 bytes and the closing byte stay those of a valid reply.
  longer.insert(longer.end() - 1, 0x00);
  auto other_address = reply(1);
  other_address[9] = 0x71;
  auto no_end = reply(1);
  no_end.back() = 0xF6;
  auto request = reply(1);
  request[7] = storage_link::kRq1;
  auto other_device = reply(1);
  other_device[2] = 0x11;
  auto shorter = reply(1);
  // Index 13 is the checksum; F7 still comes last.
  shorter.erase(shorter.begin() + 13);

  struct Case {
    const char* what;
    Bytes message;
    std::optional<std::uint8_t> mode;
  };
  const Case cases[] = {
      {"play", reply(0, 0x11), 0},
      {"storage", reply(1), 1},
      {"busy", reply(2, 0x0F), 2},
      {"unknown value is still a mode", reply(0x55, 0x3B), 0x55},
      {"wrong checksum is accepted", reply(1, 0x42), 1},
      {"16 bytes with the right prefix", longer, std::nullopt},
      {"14 bytes", shorter, std::nullopt},
      {"reply for another address", other_address, std::nullopt},
      {"last byte not F7", no_end, std::nullopt},
      {"a request, not a data set", request, std::nullopt},
      {"another device id", other_device, std::nullopt},
      {"empty", Bytes{}, std::nullopt},
      {"our own request echoed back", storage_link::ask_message(c), std::nullopt},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(storage_link::parse_mode(c, k.message), k.mode) << k.what;
  }
}

TEST(Messages, ErrorTexts) {
  struct Case {
    LinkError error;
    const char* text;
  };
  const Case cases[] = {
      {{LinkError::NoPort, "BOSS_RC-5"}, "no hay ningún puerto MIDI BOSS_RC-5"},
      {{LinkError::NoResponse, ""}, "el aparato no contesta por MIDI"},
      {{LinkError::Busy, ""}, "el aparato está ocupado y no entra en modo edición"},
      {{LinkError::VolumeMissing, "BOSS RC-5"},
       "el aparato entró en modo edición pero el volumen BOSS RC-5 no apareció"},
      {{LinkError::Eject, ""}, "no se pudo expulsar el volumen: "},
      {{LinkError::Midi, "sin servicio"}, "fallo del sistema MIDI: sin servicio"},
  };
  for (const auto& k : cases) EXPECT_EQ(k.error.message(), k.text);
}

}  // namespace
