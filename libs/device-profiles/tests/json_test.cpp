/*
 * Pins the JSON text written for a profile, its sections and its storage link. Profiles come
 * either from TOML or from fields set by hand, and the output is compared as a string, so key
 * order, nulls and spacing all count. A final case feeds in bytes that are not UTF-8.
 */
#include <gtest/gtest.h>

#include <string>

#include "device_profiles/json.hpp"
#include "device_profiles/profile.hpp"

namespace device_profiles {
namespace {

// Field F sets only the two required keys and G sets them all, so the pair shows both the null and
// the filled form of each optional key. A missing section description is written as an empty
// string, not null.
TEST(ProfileJson, EveryKeyInOrderWithNulls) {
  auto r = DeviceProfile::from_toml(R"(
id = "x"
display_name = "X \"quoted\""
memory_count = 2
track_count = 1
audio_filename_template = "{mem}.WAV"
audio_folder_template = "W"
audio = [44100, 2, 32, 512]
[[firmware]]
version = "1"
notes = "ñ"
[[section]]
scope = "system"
name = "S"
[[section.field]]
name = "F"
kind = "int"
[[section.field]]
name = "G"
label = "L"
kind = "enum"
role = "time_signature"
values = ["a", "b"]
min = -1
max = 2
default = 0
display_offset = -10
unit = "u"
verified = true
values_incomplete = true
notes = "n"
)");
  ASSERT_TRUE(r.ok()) << r.error().debug_text();
  const std::string expected =
      R"({"id":"x","display_name":"X \"quoted\"","memory_count":2,"track_count":1,)"
      R"("audio_filename_template":"{mem}.WAV","audio_folder_template":"W",)"
      R"("audio":{"sample_rate":44100,"channels":2,"bit_depth":32,"padding_bytes":512},"storage_link":null,)"
      R"("firmware":[{"version":"1","notes":"ñ"}],"sections":[{"scope":"system","name":"S","description":"","fields":[)"
      R"({"name":"F","label":null,"kind":"int","role":null,"values":[],"min":null,"max":null,"default":null,)"
      R"("display_offset":null,"unit":null,"verified":false,"values_incomplete":false,"notes":null},)"
      R"({"name":"G","label":"L","kind":"enum","role":"time_signature","values":["a","b"],"min":-1,"max":2,)"
      R"("default":0,"display_offset":-10,"unit":"u","verified":true,"values_incomplete":true,"notes":"n"}]}]})";
  EXPECT_EQ(to_json(*r), expected);

  const std::string section = R"([{"scope":"system","name":"S","description":"","fields":[)";
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(sections_to_json(r->sections).rfind(section, 0), 0u);
  // The list of sections and the list of pointers from sections_of must serialize alike.
  EXPECT_EQ(sections_to_json(r->sections_of(SectionScope::System)), sections_to_json(r->sections));
  EXPECT_EQ(sections_to_json(r->sections_of(SectionScope::Memory)), "[]");
}

TEST(ProfileJson, StorageLink) {
  DeviceProfile p;
  // Braces fill the members by position, so reordering the struct changes what this builds. The
  // hexadecimal bytes come out in decimal: 0x76 as 118 and 0x7F as 127.
  p.storage_link = StorageLinkSpec{"BOSS_RC-5", {0, 0, 0, 0x76}, 0x10, {0x7F, 0x70, 0, 0}, "BOSS RC-5", "ROLAND/DATA", 10000};
  nlohmann::ordered_json j = to_json_value(p);
  EXPECT_EQ(j["storage_link"].dump(),
            R"({"midi_port":"BOSS_RC-5","model_id":[0,0,0,118],"device_id":16,"edit_mode_address":[127,112,0,0],)"
            R"("volume_label":"BOSS RC-5","volume_marker":"ROLAND/DATA","timeout_ms":10000})");
}

// The byte FF cannot occur in UTF-8, and nlohmann's dump throws on such text by default. Only the
// absence of an exception is required here; the text produced is left open.
TEST(ProfileJson, InvalidUtf8DoesNotThrow) {
  DeviceProfile p;
  p.id = "bad\xFF";
  EXPECT_NO_THROW((void)to_json(p));
}

}  // namespace
}  // namespace device_profiles
