// The scene: the one editable document, with memories shared between the scene and its undo
// snapshots and replaced copy-on-write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vandrelico::modelo {

// One section of an RC0 block: its name and its (field, raw value) pairs, exactly as in the file.
struct RawSection {
  std::string name;
  std::vector<std::pair<std::string, std::string>> fields;

  friend bool operator==(const RawSection&, const RawSection&) = default;
};

struct SystemSettings {
  std::vector<RawSection> sections;

  friend bool operator==(const SystemSettings&, const SystemSettings&) = default;
};

// One memory of the pedal. Always held through `MemoryPtr`; a memory that is shared is never
// changed (see Scene::edit_memory).
struct Memory {
  std::string name;
  std::vector<RawSection> sections;
  std::uint16_t number = 0;

  friend bool operator==(const Memory&, const Memory&) = default;
};

using MemoryPtr = std::shared_ptr<const Memory>;

// Shares a new memory. Memories must be created as non-const objects (this, or
// std::make_shared<Memory>), because Scene::edit_memory changes an unshared one in place.
inline MemoryPtr compartir(Memory m) { return std::make_shared<Memory>(std::move(m)); }

struct Song {
  std::uint32_t id = 0;
  std::string name;
  std::uint16_t first = 0;
  std::uint16_t last = 0;

  friend bool operator==(const Song&, const Song&) = default;
};

// Where a saved or referenced audio file lives; the package manifest shares this type.
enum class OrigenGuardado : std::uint8_t { Device, Embedded };

// The states of an AudioRef, declared outside it so that their member initialisers are usable
// inside the variant.
struct AudioRefPresent {
  std::uint64_t size_bytes = 0;
  std::uint64_t declared_frames = 0;  // 0 when the memory declares none or it is not a number
  friend bool operator==(const AudioRefPresent&, const AudioRefPresent&) = default;
};
struct AudioRefMissing {
  friend bool operator==(const AudioRefMissing&, const AudioRefMissing&) = default;
};
struct AudioRefSeveral {
  friend bool operator==(const AudioRefSeveral&, const AudioRefSeveral&) = default;
};

struct AudioRefState {
  using Present = AudioRefPresent;  // one WAV file found, recorded or imported
  using Missing = AudioRefMissing;  // audio declared, no WAV file in the track folder
  using Several = AudioRefSeveral;  // two or more WAV files in the track folder

  std::variant<Present, Missing, Several> v;

  friend bool operator==(const AudioRefState&, const AudioRefState&) = default;
};

struct AudioRef {
  AudioRefState state;
  std::filesystem::path path;                    // relative to the scene's root
  std::optional<std::filesystem::path> pending;  // when present, holds the audio's bytes
  std::optional<std::string> file_name;
  std::uint16_t slot = 0;
  OrigenGuardado origin = OrigenGuardado::Device;

  friend bool operator==(const AudioRef&, const AudioRef&) = default;
};

struct OrphanAudio {
  std::uint16_t slot = 0;
  std::filesystem::path path;  // relative to the scene's root
  std::uint64_t size_bytes = 0;

  friend bool operator==(const OrphanAudio&, const OrphanAudio&) = default;
};

// {"slot", "path", "size_bytes"} in this order.
void to_json(nlohmann::ordered_json& j, const OrphanAudio& o);

struct Scene {
  std::string name;
  std::string captured_at;
  std::string device_profile;
  std::optional<std::string> firmware;
  std::optional<std::string> device_id;
  SystemSettings system;
  std::vector<MemoryPtr> memories;
  std::map<std::uint16_t, AudioRef> audio;
  std::vector<Song> songs;
  std::vector<OrphanAudio> orphans;

  // Runs `change` on the first memory numbered `number`, after giving the scene a private copy
  // of it when anything else (a snapshot, a saved-state record) still holds it. False, without
  // running the change, when no memory has that number.
  bool edit_memory(std::uint16_t number, const std::function<void(Memory&)>& change);

  // Memories compare by identity: two scenes are equal only when they hold the same objects.
  friend bool operator==(const Scene&, const Scene&) = default;
};

// Sets the first `field` pair of the first section named `section`. Later sections of the same
// name are not searched. False (and nothing changes) when that pair does not exist.
bool set_field_in(std::vector<RawSection>& sections, std::string_view section,
                  std::string_view field, std::string value);

}  // namespace vandrelico::modelo
