// The device description: what the pedal stores, where, in which format, and every section
// and field of its memory and system settings. Read once from TOML, never changed after.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vandrelico/result.hpp"

namespace device_profiles {

// Which database block a section lives in: each memory block, or the one system block.
enum class SectionScope { Memory, System };

// How a raw value text is read and shown. Declaration order matters (it is the order
// listed in error messages).
enum class FieldKind { Enum, Int, Char, Raw };

// What a field means to the core, so that it can be found without naming it.
enum class FieldRole {
  NameChar,
  PlaybackTempo,
  MeasureCount,
  AudioDeclared,
  AudioFrames,
  TimeSignature,
  RhythmPattern,
};

// Names used in TOML and JSON ("memory", "enum", "name_char", ...).
std::string_view to_string(SectionScope scope);
std::string_view to_string(FieldKind kind);
std::string_view to_string(FieldRole role);
// How a role is printed inside messages ("NameChar", "PlaybackTempo", ...).
std::string_view display_name(FieldRole role);
// Inverse of to_string: exact, case-sensitive match; empty when the name is unknown.
std::optional<SectionScope> scope_from_string(std::string_view name);
std::optional<FieldKind> kind_from_string(std::string_view name);
std::optional<FieldRole> role_from_string(std::string_view name);

struct AudioSpec {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  std::uint16_t bit_depth = 0;
  // Audio files are padded so that their size is a multiple of this many bytes.
  std::uint32_t padding_bytes = 0;

  bool operator==(const AudioSpec&) const = default;
};

struct StorageLinkSpec {
  std::string midi_port;  // text contained in the pedal's MIDI port names
  std::array<std::uint8_t, 4> model_id{};
  std::uint8_t device_id = 0;
  std::array<std::uint8_t, 4> edit_mode_address{};
  std::string volume_label;
  std::string volume_marker;  // relative folder inside the volume that shows it is readable
  std::uint64_t timeout_ms = 0;

  bool operator==(const StorageLinkSpec&) const = default;
};

struct FirmwareNote {
  std::string version;
  std::string notes;

  bool operator==(const FirmwareNote&) const = default;
};

struct FieldDef {
  std::string name;  // element name inside the RC0 section
  std::optional<std::string> label;
  FieldKind kind = FieldKind::Raw;
  std::optional<FieldRole> role;
  std::vector<std::string> values;  // "enum": display text of raw index 0, 1, ...
  std::optional<std::int64_t> min;  // inclusive bounds of the raw number ("int")
  std::optional<std::int64_t> max;
  // The factory value in raw form; TOML and JSON key "default" (a C++ keyword).
  std::optional<std::int64_t> default_value;
  std::optional<std::int64_t> display_offset;  // displayed number = raw number + offset
  std::optional<std::string> unit;             // "tenths_bpm" changes the display form
  bool verified = false;
  bool values_incomplete = false;
  std::optional<std::string> notes;

  // Raw text as stored in the RC0 file -> text the user sees. Empty when the raw text
  // does not read for this kind, or for a "raw" field.
  std::optional<std::string> display_value(std::string_view raw) const;
  // Text the user typed -> canonical raw text. Empty when it does not parse, lies outside
  // min..max, or the field is "raw".
  std::optional<std::string> parse_display(std::string_view text) const;

  bool operator==(const FieldDef&) const = default;
};

struct SectionDef {
  SectionScope scope = SectionScope::Memory;
  std::string name;  // element name of the RC0 section ("TRACK1")
  std::string description;
  std::vector<FieldDef> fields;

  // First field of this section with the role; nullptr when none has it.
  const FieldDef* field_with_role(FieldRole role) const;
  // Every field of this section with the role, in section order.
  std::vector<const FieldDef*> fields_with_role(FieldRole role) const;

  bool operator==(const SectionDef&) const = default;
};

// A field found by role, with the section that holds it. Both point into the profile.
struct SectionField {
  const SectionDef* section = nullptr;
  const FieldDef* field = nullptr;
};

// The one failure of DeviceProfile::from_toml: the TOML reader refused the text, or the
// text does not map onto the profile (missing key, wrong type, out of range, unknown name).
struct ProfileError {
  enum class Kind { Toml };
  Kind kind = Kind::Toml;
  std::string message;   // what is wrong, naming the key or the accepted names
  std::string key_path;  // keys leading to the fault ("section[1].field[3].kind"), may be empty
  std::uint32_t line = 0;    // 1-based position in the text; 0 when unknown
  std::uint32_t column = 0;

  // "Toml(...)": the only text form of the error.
  std::string debug_text() const;
};

struct DeviceProfile {
  std::string id;
  std::string display_name;
  std::uint16_t memory_count = 0;
  std::uint8_t track_count = 0;
  std::string audio_filename_template;
  std::string audio_folder_template;  // relative to the root of the storage volume
  AudioSpec audio;
  std::optional<StorageLinkSpec> storage_link;
  std::vector<FirmwareNote> firmware;
  std::vector<SectionDef> sections;

  // Reads the whole text as one TOML document. Pure; never throws.
  static vandrelico::Result<DeviceProfile, ProfileError> from_toml(std::string_view text);

  // Lookups scan in profile order, take the first match and compare names byte for byte.
  // Only the first section named `section` is searched; nullptr when absent.
  const FieldDef* field(std::string_view section, std::string_view field) const;
  // First field holding the role over all sections (any scope), with its section.
  std::optional<SectionField> section_with_role(FieldRole role) const;
  std::vector<const SectionDef*> sections_of(SectionScope scope) const;
  // Sections holding at least one "audio_declared" field, whatever their scope.
  std::vector<const SectionDef*> track_sections() const;

  // Relative path of one memory track's audio file: the expanded folder template joined
  // with the expanded file template (memory 7, track 1 -> "ROLAND/WAVE/007_1/007_1.WAV").
  std::filesystem::path audio_path(std::uint16_t memory, std::uint8_t track) const;

  bool operator==(const DeviceProfile&) const = default;
};

// Expands "{mem}", "{mem:0N}", "{track}" and "{track:0N}" in a template; any other
// placeholder, and an unclosed brace, is copied unchanged.
std::string expandir(std::string_view plantilla, std::uint16_t memory, std::uint8_t track);

}  // namespace device_profiles
