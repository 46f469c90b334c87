/*
 * Checks the decoding rules with made-up replies and fake sources, then runs the real system calls
 * on the temporary folder. The fake sources are lambdas that record whether and with what path
 * they were called, so the path check can be seen from outside. Results from the real volume
 * differ between machines, so those tests assert only the form of an identity and that some space
 * is free.
 */
#include "volume_id/volume_id.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "volume_id/attr_reply.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The declared length and the real buffer size are set apart, so that a reply can lie about
// itself. The size must be at least 4, or size - 4 wraps; bytes past the UUID keep the 0xEE
// filler, which would show in the text if the decoder read too far.
Bytes reply(std::uint32_t length, const std::array<std::uint8_t, 16>& uuid, std::size_t size = 20) {
  Bytes out(size, 0xEE);
  std::memcpy(out.data(), &length, sizeof length);
  std::memcpy(out.data() + 4, uuid.data(), std::min<std::size_t>(16, size - 4));
  return out;
}

constexpr std::array<std::uint8_t, 16> kUuid = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71,
                                                0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0x09};

struct DecodeCase {
  const char* what;
  Bytes bytes;
  std::optional<std::string> expected;
};

TEST(VolumeIdDecode, FollowsTheReplyRules) {
  std::array<std::uint8_t, 16> zero{};
  std::array<std::uint8_t, 16> last_only{};
  last_only[15] = 1;
  // Still declares 20 bytes but holds 19, so only the check on the real size can refuse it.
  Bytes truncated = reply(20, kUuid);
  truncated.pop_back();
  const DecodeCase cases[] = {
      {"uuid, leading zeros kept, uppercase", reply(20, kUuid), "0A1B2C3D4E5F60718293A4B5C6D7E809"},
      {"longer reply in a 64-byte buffer", reply(24, kUuid, 64), "0A1B2C3D4E5F60718293A4B5C6D7E809"},
      {"declared length below 20", reply(19, kUuid), std::nullopt},
      {"declared length zero", reply(0, kUuid), std::nullopt},
      {"all sixteen bytes zero", reply(20, zero), std::nullopt},
      {"one non-zero byte is enough", reply(20, last_only), "00000000000000000000000000000001"},
      {"buffer shorter than it claims", truncated, std::nullopt},
      {"empty buffer", Bytes{}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(volume_id::decode_attr_reply(c.bytes), c.expected) << c.what;
  }
}

TEST(VolumeIdSource, PresentAndAbsentAnswers) {
  std::string asked;
  auto present = [&](const char* path) -> std::optional<Bytes> {
    asked = path;
    return reply(20, kUuid);
  };
  EXPECT_EQ(volume_id::volume_id_from("/Volumes/BOSS RC-5", present),
            "0A1B2C3D4E5F60718293A4B5C6D7E809");
  EXPECT_EQ(asked, "/Volumes/BOSS RC-5");

  auto failing = [](const char*) -> std::optional<Bytes> { return std::nullopt; };
  EXPECT_EQ(volume_id::volume_id_from("/Volumes/BOSS RC-5", failing), std::nullopt);
}

TEST(VolumeIdSource, PathWithNulNeverReachesTheSystem) {
  bool called = false;
  auto source = [&](const char*) -> std::optional<Bytes> {
    called = true;
    return reply(20, kUuid);
  };
  // The explicit length carries the text beyond the inner NUL; built from the literal alone, the
  // string would end after "RC-5" and the test would prove nothing.
  std::string with_nul("/Volumes/BOSS RC-5\0/../other", 29);
  EXPECT_EQ(volume_id::volume_id_from(with_nul, source), std::nullopt);
  EXPECT_FALSE(called);
  EXPECT_EQ(volume_id::free_space(with_nul), std::nullopt);
}

TEST(VolumeIdName, FileSystemUuidNames) {
  auto fat = volume_id::uuid_bytes_from_name("2F1C-0A3b");
  ASSERT_TRUE(fat);
  std::array<std::uint8_t, 16> fat_bytes{};
  fat_bytes[12] = 0x2F;
  fat_bytes[13] = 0x1C;
  fat_bytes[14] = 0x0A;
  fat_bytes[15] = 0x3B;
  EXPECT_EQ(*fat, fat_bytes);

  auto ext = volume_id::uuid_bytes_from_name("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e809");
  ASSERT_TRUE(ext);
  EXPECT_EQ(*ext, kUuid);

  // In turn: no digits, only a dash, an odd count, letters that are not hexadecimal, 34 digits,
  // and a name holding a backslash escape.
  for (const char* bad : {"", "-", "ABC", "not-a-uuid", "0a1b2c3d4e5f60718293a4b5c6d7e80900",
                          "AB\\x2fCD"}) {
    EXPECT_EQ(volume_id::uuid_bytes_from_name(bad), std::nullopt) << bad;
  }
}

// The real platform layer: whatever it finds, it is either nothing or 32 uppercase digits.
TEST(VolumeIdSystem, RealVolumeGivesWellFormedIdOrNone) {
  auto id = volume_id::volume_id(std::filesystem::temp_directory_path());
  if (id) {
    ASSERT_EQ(id->size(), 32u);
    for (char c : *id) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << *id;
    // An all-zero UUID must have been turned into none by the decoder.
    EXPECT_NE(*id, std::string(32, '0'));
  }
  EXPECT_EQ(volume_id::volume_id("/no/such/path/for/vandrelico"), std::nullopt);
}

TEST(FreeSpace, RealVolumeAndMissingPath) {
  auto space = volume_id::free_space(std::filesystem::temp_directory_path());
  ASSERT_TRUE(space);
  EXPECT_GT(*space, 0u);
  EXPECT_EQ(volume_id::free_space("/no/such/path/for/vandrelico"), std::nullopt);
}

TEST(FreeSpace, ProductThatDoesNotFitIsNone) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(volume_id::available_bytes(1000, 4096), 4096000u);
  // kMax / 4096 is 2^52 - 1, so the product is 2^64 - 4096 and still fits; one block more makes
  // exactly 2^64, which does not.
  EXPECT_EQ(volume_id::available_bytes(kMax / 4096, 4096), kMax / 4096 * 4096);
  EXPECT_EQ(volume_id::available_bytes(kMax / 4096 + 1, 4096), std::nullopt);
  EXPECT_EQ(volume_id::available_bytes(0, 0), 0u);
}

}  // namespace
