/*
 * Exercises reading a profile from TOML: which keys may be left out, which alternative shapes are
 * accepted, and how refusals are reported. Test inputs are mostly made by gluing fragments onto a
 * minimal valid document, so the place where that document ends decides which table the added keys
 * fall into. Successful reads go through a helper that returns the profile, while refusals are a
 * table of broken documents checked by one loop. The remaining tests cover integer limits and the
 * line number of an error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_profiles/profile.hpp"

namespace device_profiles {
namespace {

// Two details of this text matter to the tests. It opens with a blank line, which shifts line
// numbers by one and gives the id line a newline before it. It also ends inside [audio], so a bare
// key appended to it belongs to audio until another table header follows.
const std::string kMinimal = R"(
id = "x"
display_name = "X"
memory_count = 3
track_count = 2
audio_filename_template = "{mem}.WAV"
audio_folder_template = "W"
[audio]
sample_rate = 48000
channels = 1
bit_depth = 16
padding_bytes = 1
)";

// Starts with its own header, so appending it closes [audio]; keys added after it land in
// storage_link.
const std::string kLink = R"(
[storage_link]
midi_port = "P"
model_id = [0, 0, 0, 118]
device_id = 16
edit_mode_address = [127, 112, 0, 0]
volume_label = "V"
volume_marker = "M/D"
timeout_ms = 10000
)";

// Failure is reported but not fatal, and the caller gets a default profile. Tests that go on to
// dereference or index therefore check with ASSERT first where an empty profile would not do.
DeviceProfile read_ok(const std::string& text) {
  auto r = DeviceProfile::from_toml(text);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().debug_text());
  return r.ok() ? *r : DeviceProfile{};
}

// The link, firmware and section keys may all be absent: the link is then an empty optional and
// the other two are empty lists.
TEST(ProfileRead, MinimalDocumentTakesDefaults) {
  DeviceProfile p = read_ok(kMinimal);
  EXPECT_EQ(p.id, "x");
  EXPECT_EQ(p.memory_count, 3);
  EXPECT_EQ(p.track_count, 2);
  EXPECT_EQ(p.audio, (AudioSpec{48000, 1, 16, 1}));
  EXPECT_FALSE(p.storage_link.has_value());
  EXPECT_TRUE(p.firmware.empty());
  EXPECT_TRUE(p.sections.empty());
}

// Covers the optional parts together, with one field that sets the bare minimum and one that sets
// everything. Reading does not cross-check values: the default lies far below min, and an int
// field may carry a values list.
TEST(ProfileRead, FullDocument) {
  DeviceProfile p = read_ok(kMinimal + kLink + R"(
[[firmware]]
version = "1.10"
notes = "n"
[[section]]
scope = "memory"
name = "EMPTY"
[[section]]
scope = "system"
name = "S"
description = "d"
[[section.field]]
name = "Bare"
kind = "raw"
[[section.field]]
name = "Full"
label = "FULL"
kind = "int"
role = "playback_tempo"
values = ["a", "b"]
min = -5
max = 9223372036854775807
default = -9223372036854775808
display_offset = 1
unit = "tenths_bpm"
verified = true
values_incomplete = true
notes = "help"
)");
  ASSERT_TRUE(p.storage_link.has_value());
  EXPECT_EQ(p.storage_link->model_id, (std::array<std::uint8_t, 4>{0, 0, 0, 118}));
  EXPECT_EQ(p.storage_link->edit_mode_address, (std::array<std::uint8_t, 4>{127, 112, 0, 0}));
  EXPECT_EQ(p.storage_link->device_id, 16);
  EXPECT_EQ(p.storage_link->timeout_ms, 10000u);
  ASSERT_EQ(p.firmware.size(), 1u);
  EXPECT_EQ(p.firmware[0].version, "1.10");
  ASSERT_EQ(p.sections.size(), 2u);
  // A section without any field entries is valid and keeps its place in the list.
  EXPECT_TRUE(p.sections[0].fields.empty());
  EXPECT_EQ(p.sections[0].description, "");
  EXPECT_EQ(p.sections[1].scope, SectionScope::System);
  const FieldDef& bare = p.sections[1].fields[0];
  // Comparing with a default FieldDef covers all the members that take part in equality at once,
  // so a default that differs after reading shows up without a line of its own.
  FieldDef expected_bare;
  expected_bare.name = "Bare";
  expected_bare.kind = FieldKind::Raw;
  EXPECT_EQ(bare, expected_bare);
  const FieldDef& full = p.sections[1].fields[1];
  EXPECT_EQ(full.label, std::optional<std::string>("FULL"));
  EXPECT_EQ(full.role, FieldRole::PlaybackTempo);
  EXPECT_EQ(full.values, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(full.min, -5);
  // The two extremes of a signed 64-bit integer must come through exactly, with no detour through
  // floating point.
  EXPECT_EQ(full.max, INT64_MAX);
  EXPECT_EQ(full.default_value, INT64_MIN);
  EXPECT_EQ(full.display_offset, 1);
  EXPECT_EQ(full.unit, std::optional<std::string>("tenths_bpm"));
  EXPECT_TRUE(full.verified);
  EXPECT_TRUE(full.values_incomplete);
  EXPECT_EQ(full.notes, std::optional<std::string>("help"));

  // Deep copy: changing the copy leaves the original alone.
  DeviceProfile copy = p;
  // Equality has to hold before the edits, or the checks that follow would prove nothing about the
  // copy.
  EXPECT_EQ(copy, p);
  copy.sections[1].fields[1].values[0] = "changed";
  copy.storage_link->midi_port = "other";
  EXPECT_EQ(p.sections[1].fields[1].values[0], "a");
  EXPECT_EQ(p.storage_link->midi_port, "P");
}

// One unknown key is placed at each level: color at the root, extra in audio, junk in
// storage_link, then more in firmware, section and field. The first is put in front of the
// document because anything appended would fall into [audio].
TEST(ProfileRead, UnknownKeysAreIgnoredEverywhere) {
  DeviceProfile p = read_ok("color = [1, {a = 2}]\n" + kMinimal + "extra = 1.5\n" + kLink + "junk = true\n" + R"(
[[firmware]]
version = "v"
notes = "n"
when = 1979-05-27
[[section]]
scope = "memory"
name = "S"
other = { deep = [1, 2] }
[[section.field]]
name = "F"
kind = "enum"
color = "red"
Kind = 12
)");
  ASSERT_EQ(p.sections.size(), 1u);
  // Keys are case-sensitive, so the numeric Kind is just another unknown key and does not disturb
  // kind.
  EXPECT_EQ(p.sections[0].fields[0].kind, FieldKind::Enum);
  EXPECT_EQ(p.audio.sample_rate, 48000u);
}

// In the positional form a section may stop after its name, and a field after its kind, with the
// rest taking defaults. The payload of a one-key enumeration may be an empty table or an empty
// array.
TEST(ProfileRead, AlternativeForms) {
  // Tables as arrays of their values in declaration order; enumerated values as a one-key table.
  DeviceProfile p = read_ok(R"(
id = "x"
display_name = "X"
memory_count = 1
track_count = 1
audio_filename_template = ""
audio_folder_template = ""
audio = [44100, 2, 32, 512]
storage_link = ["P", [0, 0, 0, 118, 5], 16, [1, 2, 3, 4], "V", "M", 0]
firmware = [["1", "n"]]
section = [
  ["memory", "A"],
  [{ system = {} }, "B", "desc", [["F", "L", { int = [] }], ["G", "M", "char", { name_char = {} }]]],
]
)");
  EXPECT_EQ(p.audio, (AudioSpec{44100, 2, 32, 512}));
  ASSERT_TRUE(p.storage_link);
  // Five bytes were given and the fifth is dropped. Too many elements are tolerated here, while
  // three are refused in the Refusals test.
  EXPECT_EQ(p.storage_link->model_id, (std::array<std::uint8_t, 4>{0, 0, 0, 118}));
  ASSERT_EQ(p.sections.size(), 2u);
  EXPECT_EQ(p.sections[0].description, "");
  EXPECT_EQ(p.sections[1].scope, SectionScope::System);
  ASSERT_EQ(p.sections[1].fields.size(), 2u);
  EXPECT_EQ(p.sections[1].fields[0].kind, FieldKind::Int);
  EXPECT_EQ(p.sections[1].fields[0].label, std::optional<std::string>("L"));
  EXPECT_EQ(p.sections[1].fields[1].role, FieldRole::NameChar);
}

// An empty in_message matches any message, since find("") returns 0, and an empty key_path means
// the path is not compared. Neither says that the real value is empty.
struct Refusal {
  const char* what;
  std::string text;
  std::string in_message;  // a part of the error message that must be there
  std::string key_path;
};

// Each row breaks one thing in an otherwise valid document, so that the refusal can be put down to
// it.
TEST(ProfileRead, Refusals) {
  // Adds a section with one open field table; body supplies the field's own lines and must end
  // each with a newline if more text is to follow.
  auto with_field = [](const std::string& body) {
    return kMinimal + "[[section]]\nscope = \"memory\"\nname = \"S\"\n[[section.field]]\n" + body;
  };
  // Removes the newline before the key and the line up to the next newline. Searching for newline,
  // key and space ties the match to the start of a line, so "id" cannot match inside another word;
  // for id it relies on the blank line that opens the minimal text. The key must be present,
  // because erase throws on a position that was not found.
  auto without = [](const std::string& key) {
    std::string t = kMinimal;
    auto at = t.find("\n" + key + " ");
    auto end = t.find('\n', at + 1);
    return t.erase(at, end - at);
  };
  // Only the first occurrence changes, and from must occur in the minimal text: replace throws if
  // the search finds nothing.
  auto replacing = [](const std::string& from, const std::string& to) {
    std::string t = kMinimal;
    return t.replace(t.find(from), from.size(), to);
  };
  // The path names the value at fault by index, as in section[0].field[0].kind, but for a missing
  // key it names the table that lacks it, as in audio for channels. Where audio is replaced by a
  // number or a short array, the added [other] header takes in the old audio keys, which are then
  // ignored as unknown. A repeated channels line counts as a duplicate because [audio] is still
  // open at that point.
  const std::vector<Refusal> cases = {
      {"syntax error", kMinimal + "x = \n", "", ""},
      {"key twice", kMinimal + "channels = 2\n", "", ""},
      {"field before any section", kMinimal + "[[section.field]]\nname = \"F\"\nkind = \"raw\"\n", "a sequence", "section"},
      {"field table then section", kMinimal + "[[section.field]]\nname = \"F\"\nkind = \"raw\"\n[[section]]\n", "", ""},
      {"missing id", without("id"), "missing field `id`", ""},
      {"missing audio", kMinimal.substr(0, kMinimal.find("[audio]")), "missing field `audio`", ""},
      {"missing channels", without("channels"), "missing field `channels`", "audio"},
      {"kind with capital", with_field("name = \"F\"\nkind = \"Enum\"\n"), "`Enum`", "section[0].field[0].kind"},
      {"kind list", with_field("name = \"F\"\nkind = \"Enum\"\n"), "`enum`, `int`, `char`, `raw`", ""},
      {"unknown role", with_field("name = \"F\"\nkind = \"raw\"\nrole = \"tempo\"\n"),
       "`name_char`, `playback_tempo`, `measure_count`, `audio_declared`, `audio_frames`, `time_signature`, "
       "`rhythm_pattern`",
       "section[0].field[0].role"},
      {"unknown scope", kMinimal + "[[section]]\nscope = \"global\"\nname = \"S\"\n", "`memory`, `system`",
       "section[0].scope"},
      {"kind is a number", with_field("name = \"F\"\nkind = 1\n"), "invalid type", "section[0].field[0].kind"},
      {"kind table with two keys", with_field("name = \"F\"\nkind = { enum = {}, int = {} }\n"), "", ""},
      {"kind table with a value", with_field("name = \"F\"\nkind = { enum = 1 }\n"), "", ""},
      {"kind table non-empty", with_field("name = \"F\"\nkind = { enum = [1] }\n"), "", ""},
      {"field without kind", with_field("name = \"F\"\n"), "missing field `kind`", "section[0].field[0]"},
      {"field without name", with_field("kind = \"raw\"\n"), "missing field `name`", ""},
      {"track count 256", replacing("track_count = 2", "track_count = 256"), "256", "track_count"},
      {"memory count -1", replacing("memory_count = 3", "memory_count = -1"), "-1", "memory_count"},
      {"memory count 65536", replacing("memory_count = 3", "memory_count = 65536"), "65536", "memory_count"},
      {"sample rate float", replacing("sample_rate = 48000", "sample_rate = 44100.0"), "invalid type",
       "audio.sample_rate"},
      {"sample rate string", replacing("sample_rate = 48000", "sample_rate = \"48000\""), "invalid type", ""},
      {"sample rate 2^32", replacing("sample_rate = 48000", "sample_rate = 4294967296"), "4294967296", ""},
      {"channels 65536", replacing("channels = 1", "channels = 65536"), "65536", "audio.channels"},
      {"padding negative", replacing("padding_bytes = 1", "padding_bytes = -1"), "-1", ""},
      {"id not a string", replacing("id = \"x\"", "id = 5"), "invalid type", "id"},
      {"audio not a table", replacing("[audio]", "audio = 5\n[other]"), "struct AudioSpec", "audio"},
      {"audio array too short", replacing("[audio]", "audio = [1, 2, 3]\n[other]"), "invalid length 3", "audio"},
      {"verified not a bool", with_field("name = \"F\"\nkind = \"raw\"\nverified = 1\n"), "invalid type", ""},
      {"values not a list", with_field("name = \"F\"\nkind = \"enum\"\nvalues = \"a\"\n"), "a sequence", ""},
      {"values of numbers", with_field("name = \"F\"\nkind = \"enum\"\nvalues = [1]\n"), "invalid type",
       "section[0].field[0].values[0]"},
      {"min a float", with_field("name = \"F\"\nkind = \"int\"\nmin = 1.0\n"), "invalid type", ""},
      {"sections a table", kMinimal + "[section]\nscope = \"memory\"\nname = \"S\"\n", "a sequence", "section"},
      {"firmware a table", kMinimal + "[firmware]\nversion = \"v\"\nnotes = \"n\"\n", "a sequence", "firmware"},
      {"firmware without notes", kMinimal + "[[firmware]]\nversion = \"v\"\n", "missing field `notes`", ""},
      {"section not a table", "section = [1]\n" + kMinimal, "struct SectionDef", "section[0]"},
      {"model id of three", kMinimal + "[storage_link]\nmidi_port = \"P\"\nmodel_id = [0, 0, 0]\ndevice_id = 1\n"
                                       "edit_mode_address = [0, 0, 0, 0]\nvolume_label = \"V\"\nvolume_marker = \"M\"\n"
                                       "timeout_ms = 1\n",
       "an array of length 4", "storage_link.model_id"},
      {"model id byte 256", kMinimal + "[storage_link]\nmidi_port = \"P\"\nmodel_id = [0, 0, 0, 256]\ndevice_id = 1\n"
                                       "edit_mode_address = [0, 0, 0, 0]\nvolume_label = \"V\"\nvolume_marker = \"M\"\n"
                                       "timeout_ms = 1\n",
       "256", "storage_link.model_id[3]"},
      {"device id 256", kMinimal + "[storage_link]\nmidi_port = \"P\"\nmodel_id = [0, 0, 0, 0]\ndevice_id = 256\n"
                                   "edit_mode_address = [0, 0, 0, 0]\nvolume_label = \"V\"\nvolume_marker = \"M\"\n"
                                   "timeout_ms = 1\n",
       "256", "storage_link.device_id"},
      {"timeout negative", kMinimal + "[storage_link]\nmidi_port = \"P\"\nmodel_id = [0, 0, 0, 0]\ndevice_id = 1\n"
                                      "edit_mode_address = [0, 0, 0, 0]\nvolume_label = \"V\"\nvolume_marker = \"M\"\n"
                                      "timeout_ms = -1\n",
       "-1", "storage_link.timeout_ms"},
      {"link without marker", kMinimal + "[storage_link]\nmidi_port = \"P\"\nmodel_id = [0, 0, 0, 0]\ndevice_id = 1\n"
                                         "edit_mode_address = [0, 0, 0, 0]\nvolume_label = \"V\"\ntimeout_ms = 1\n",
       "missing field `volume_marker`", "storage_link"},
      {"invalid UTF-8", kMinimal + "x = \"\xFF\"\n", "", ""},
  };
  for (const auto& c : cases) {
    // Adds the row's label to any failure below, since all rows share the same assertions.
    SCOPED_TRACE(c.what);
    auto r = DeviceProfile::from_toml(c.text);
    // A document that is wrongly accepted ends the whole test here, because error() has nothing to
    // give; later rows are not run.
    ASSERT_FALSE(r.ok());
    const ProfileError& e = r.error();
    // Syntax errors and well-formed TOML of the wrong shape are reported under the same kind.
    EXPECT_EQ(e.kind, ProfileError::Kind::Toml);
    EXPECT_FALSE(e.message.empty());
    EXPECT_NE(e.message.find(c.in_message), std::string::npos) << e.message;
    if (!c.key_path.empty()) {
      EXPECT_EQ(e.key_path, c.key_path);
    }
    // Lines count from 1, so even an error about something absent must point somewhere in the
    // text.
    EXPECT_GT(e.line, 0u);
    EXPECT_EQ(e.debug_text().rfind("Toml(", 0), 0u) << e.debug_text();
  }
}

// Takes three fields to the top of their accepted range; the Refusals rows use 65536 and
// 4294967296, one step past two of these limits. The timeout stops at the largest signed 64-bit
// value because that is as far as a TOML integer goes here.
TEST(ProfileRead, LargeIntegersFitTheirWidths) {
  std::string t = kMinimal + kLink;
  // The counts 16, 18 and 19 are the lengths of the searched texts. If the minimal document
  // changes, text and count must change together, or part of the old line stays behind.
  t.replace(t.find("memory_count = 3"), 16, "memory_count = 65535");
  t.replace(t.find("timeout_ms = 10000"), 18, "timeout_ms = 9223372036854775807");
  t.replace(t.find("sample_rate = 48000"), 19, "sample_rate = 4294967295");
  DeviceProfile p = read_ok(t);
  EXPECT_EQ(p.memory_count, 65535);
  EXPECT_EQ(p.audio.sample_rate, 4294967295u);
  EXPECT_EQ(p.storage_link->timeout_ms, 9223372036854775807u);
}

TEST(ProfileRead, ErrorNamesPosition) {
  auto r = DeviceProfile::from_toml(kMinimal + "[[section]]\nscope = \"memory\"\nname = 7\n");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().key_path, "section[0].name");
  EXPECT_EQ(r.error().line, 15u);  // the text opens with a blank line
  EXPECT_EQ(r.error().debug_text().find("Toml(") , 0u);
  EXPECT_NE(r.error().debug_text().find("section[0].name"), std::string::npos);
}

}  // namespace
}  // namespace device_profiles
