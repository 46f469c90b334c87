/*
 * Checks the lookups and text expansion that a parsed profile offers, against one small TOML
 * document built around repeated names and roles. The tests that need it parse the document afresh
 * through a shared helper, so a test that edits its copy cannot disturb another. Lookups are
 * asserted by section name, role and scope, and then templates are expanded alone and joined into
 * audio paths. The last test pins the text spellings of the enumerations.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_profiles/profile.hpp"

namespace device_profiles {
namespace {

// Names repeated across sections and scopes, a role held twice and a second section with
// the same name: the cases where "first match in profile order" decides.
const char* kProfile = R"(
id = "t"
display_name = "T"
memory_count = 99
track_count = 2
audio_filename_template = "{mem:03}_{track}.WAV"
audio_folder_template = "ROLAND/WAVE/{mem:03}_{track}"
audio = [44100, 2, 32, 512]

[[section]]
scope = "memory"
name = "NAME"
[[section.field]]
name = "C01"
kind = "char"
role = "name_char"
[[section.field]]
name = "C02"
kind = "char"
role = "name_char"
[[section.field]]
name = "Other"
kind = "raw"

[[section]]
scope = "system"
name = "SYS"
[[section.field]]
name = "Level"
kind = "enum"
role = "audio_declared"

[[section]]
scope = "memory"
name = "TRACK1"
[[section.field]]
name = "Level"
kind = "raw"
[[section.field]]
name = "WavStat"
kind = "enum"
role = "audio_declared"
[[section.field]]
name = "Frames"
kind = "raw"
role = "audio_frames"

[[section]]
scope = "memory"
name = "RHYTHM"
[[section.field]]
name = "Level"
kind = "int"

[[section]]
scope = "system"
name = "RHYTHM"
[[section.field]]
name = "Only"
kind = "int"
)";

// A parse failure is recorded without stopping the test, and an empty profile comes back, so the
// caller's own assertions then fail on missing sections as well. The conditional in the message
// keeps error() from being called on a successful result.
DeviceProfile profile() {
  auto r = DeviceProfile::from_toml(kProfile);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().debug_text());
  return r.ok() ? *r : DeviceProfile{};
}

// Copies the names out in list order, so a comparison checks both which sections were returned and
// their order. The pointers are followed without a null check.
std::vector<std::string> names(const std::vector<const SectionDef*>& sections) {
  std::vector<std::string> out;
  for (const auto* s : sections) out.push_back(s->name);
  return out;
}

// Three sections have a field called Level, each with a different kind, so the kind that comes
// back proves which section was searched. A section that exists without the field and a section
// that does not exist both give nullptr.
TEST(ProfileLookup, FieldBySectionAndName) {
  DeviceProfile p = profile();
  const FieldDef* level = p.field("RHYTHM", "Level");
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->kind, FieldKind::Int);
  EXPECT_EQ(p.field("TRACK1", "Level")->kind, FieldKind::Raw);
  EXPECT_EQ(p.field("SYS", "Level")->kind, FieldKind::Enum);
  EXPECT_EQ(p.field("rhythm", "Level"), nullptr);  // case counts
  EXPECT_EQ(p.field("RHYTHM", "level"), nullptr);
  EXPECT_EQ(p.field("RHYTHM ", "Level"), nullptr);  // no trimming
  EXPECT_EQ(p.field("NAME", "Level"), nullptr);
  EXPECT_EQ(p.field("MISSING", "Level"), nullptr);
  // Only the first RHYTHM is searched, though the second one holds Only.
  EXPECT_EQ(p.field("RHYTHM", "Only"), nullptr);
}

// The profile-wide lookup yields a section and field pair in an optional, while the lookup on one
// section yields a plain pointer that is null when nothing matches.
TEST(ProfileLookup, ByRoleTakesTheFirstInProfileOrder) {
  DeviceProfile p = profile();
  auto name = p.section_with_role(FieldRole::NameChar);
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(name->section->name, "NAME");
  EXPECT_EQ(name->field->name, "C01");
  // Whatever the scope: the system section comes first.
  auto declared = p.section_with_role(FieldRole::AudioDeclared);
  // Two fields hold this role: Level in SYS, the second section, and WavStat in TRACK1, the third.
  // SYS wins by position alone.
  ASSERT_TRUE(declared.has_value());
  EXPECT_EQ(declared->section->name, "SYS");
  EXPECT_EQ(p.section_with_role(FieldRole::AudioFrames)->field->name, "Frames");
  EXPECT_FALSE(p.section_with_role(FieldRole::PlaybackTempo).has_value());

  // Index 0 is NAME, because sections keep the order of the document.
  const SectionDef& name_section = p.sections[0];
  EXPECT_EQ(name_section.field_with_role(FieldRole::NameChar)->name, "C01");
  // The role exists elsewhere in the profile, but a lookup on one section does not reach beyond
  // it.
  EXPECT_EQ(name_section.field_with_role(FieldRole::AudioDeclared), nullptr);
  // The plural form returns all the holders in field order, where the singular one stops at C01.
  // With no holder it gives an empty list.
  auto chars = name_section.fields_with_role(FieldRole::NameChar);
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(chars[0]->name, "C01");
  EXPECT_EQ(chars[1]->name, "C02");
  EXPECT_TRUE(name_section.fields_with_role(FieldRole::RhythmPattern).empty());
}

// Order within a scope follows the document, and RHYTHM appears under both scopes because sections
// are told apart by position, not name. The track sections here are exactly the two with an
// audio_declared field, so SYS counts despite its scope and RHYTHM does not.
TEST(ProfileLookup, SectionsByScopeAndTrackSections) {
  DeviceProfile p = profile();
  EXPECT_EQ(names(p.sections_of(SectionScope::Memory)), (std::vector<std::string>{"NAME", "TRACK1", "RHYTHM"}));
  EXPECT_EQ(names(p.sections_of(SectionScope::System)), (std::vector<std::string>{"SYS", "RHYTHM"}));
  EXPECT_EQ(names(p.track_sections()), (std::vector<std::string>{"SYS", "TRACK1"}));
  DeviceProfile empty;
  EXPECT_TRUE(empty.track_sections().empty());
  EXPECT_FALSE(empty.section_with_role(FieldRole::NameChar).has_value());
}

TEST(ProfileTemplates, Expandir) {
  // The number types match the ranges being tested: 65535 and 255 are the largest values these two
  // can hold.
  struct Case {
    const char* plantilla;
    std::uint16_t mem;
    std::uint8_t track;
    const char* expected;
  };
  // A width is a minimum filled with zeros, so 7 at width 3 gives 007 but 1000 stays whole. The
  // width is what follows the first 0 after the colon: "003" leaves "03", which reads as 3, and
  // text that does not read gives width 0. Without that 0, or with an unknown name, the
  // placeholder is copied unchanged. In "{{mem}" the name runs from the first brace, so it is
  // "{mem" and matches nothing.
  const std::vector<Case> cases = {
      {"{mem:03}_{track}.WAV", 7, 1, "007_1.WAV"},
      {"{mem:03}_{track}.WAV", 123, 1, "123_1.WAV"},
      {"{mem:03}_{track}.WAV", 1000, 1, "1000_1.WAV"},
      {"{mem:03}_{track}.WAV", 65535, 255, "65535_255.WAV"},
      {"{mem}", 7, 1, "7"},
      {"{mem:0}", 7, 1, "7"},
      {"{mem:003}", 7, 1, "007"},
      {"{mem:0+3}", 7, 1, "007"},
      {"{mem:0-3}", 7, 1, "7"},
      {"{mem:0+}", 7, 1, "7"},
      {"{mem:03x}", 7, 1, "7"},
      {"{mem:099999999999999999999999}", 7, 1, "7"},  // overflow reads as width 0
      {"{mem:3}", 7, 1, "{mem:3}"},
      {"{MEM:03}", 7, 1, "{MEM:03}"},
      {"{ mem}", 7, 1, "{ mem}"},
      {"{other}/x", 7, 1, "{other}/x"},
      {"{}", 7, 1, "{}"},
      {"a{mem", 7, 1, "a{mem"},
      {"{mem}}", 7, 1, "7}"},
      {"{{mem}", 7, 1, "{{mem}"},
      {"{track:04}-{mem}", 7, 12, "0012-7"},
      {"{mem:03:04}", 7, 1, "7"},  // width text "3:04" does not read: width 0
      {"ñ{mem}é", 5, 1, "ñ5é"},
      {"", 1, 1, ""},
      {"plain", 1, 1, "plain"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(expandir(c.plantilla, c.mem, c.track), c.expected) << c.plantilla;
  }
  // Widths are capped, so a huge one costs 64 KiB, not the machine's memory.
  EXPECT_EQ(expandir("{mem:0100000}", 7, 1).size(), 65535u);
}

// The same memory and track numbers fill both templates, so 7 and 1 appear in the folder and again
// in the file name. generic_string() gives forward slashes on any platform, which keeps the
// expected text portable.
TEST(ProfileTemplates, AudioPath) {
  DeviceProfile p = profile();
  EXPECT_EQ(p.audio_path(7, 1).generic_string(), "ROLAND/WAVE/007_1/007_1.WAV");
  EXPECT_EQ(p.audio_path(42, 2).generic_string(), "ROLAND/WAVE/042_2/042_2.WAV");
  struct Case {
    const char* folder;
    const char* file;
    const char* expected;
  };
  // The joins behave like std::filesystem::path: an empty folder adds no leading slash, a trailing
  // slash is not doubled, and a file name that starts at the root replaces the folder.
  const std::vector<Case> joins = {
      {"", "{mem}.WAV", "3.WAV"},
      {"A/", "{mem}.WAV", "A/3.WAV"},
      {"A", "{mem}.WAV", "A/3.WAV"},
      {"A", "/abs/{mem}.WAV", "/abs/3.WAV"},
  };
  for (const auto& j : joins) {
    // Changing the templates on the same object takes effect at the next call, so audio_path must
    // keep reading them each time rather than hold on to an earlier result.
    p.audio_folder_template = j.folder;
    p.audio_filename_template = j.file;
    EXPECT_EQ(p.audio_path(3, 1).generic_string(), j.expected);
  }
}

TEST(ProfileNames, RoleNamesAndDisplayNames) {
  // Row order is part of the test: row i must describe the FieldRole whose numeric value is i. A
  // role inserted in the middle of the enumeration needs its row at the same place.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"name_char", "NameChar"},         {"playback_tempo", "PlaybackTempo"}, {"measure_count", "MeasureCount"},
      {"audio_declared", "AudioDeclared"}, {"audio_frames", "AudioFrames"},   {"time_signature", "TimeSignature"},
      {"rhythm_pattern", "RhythmPattern"},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    auto role = static_cast<FieldRole>(i);
    EXPECT_EQ(to_string(role), expected[i].first);
    EXPECT_EQ(display_name(role), expected[i].second);
    EXPECT_EQ(role_from_string(expected[i].first), role);
  }
  // Only the snake_case spelling reads back; the display name is output only.
  EXPECT_FALSE(role_from_string("NameChar").has_value());
  EXPECT_EQ(kind_from_string("char"), FieldKind::Char);
  EXPECT_FALSE(kind_from_string("Char").has_value());
  EXPECT_EQ(scope_from_string("system"), SectionScope::System);
  EXPECT_EQ(to_string(SectionScope::Memory), "memory");
  EXPECT_EQ(to_string(FieldKind::Raw), "raw");
}

}  // namespace
}  // namespace device_profiles
