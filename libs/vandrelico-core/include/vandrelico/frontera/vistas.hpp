// What the front end sees of the workspace: rows, fields, songs, the edit state and the results of
// opens, edits and undo. Each is sent as a compact JSON object with its keys in declaration order,
// every key always present and an absent value written as null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "vandrelico/validacion/validacion.hpp"

namespace vandrelico::frontera {

struct MemoryRow {
  std::uint16_t index = 0;
  std::string name;
  bool has_audio = false;
  std::optional<std::uint32_t> tempo_tenths;
  std::optional<std::uint32_t> measure_length;  // raw, without display offset
  std::optional<std::string> pattern;
  std::optional<double> duration_seconds;
  bool needs_review = false;
  std::optional<validacion::AudioIssue> audio_issue;

  friend bool operator==(const MemoryRow&, const MemoryRow&) = default;
};

struct FieldValue {
  std::string section;
  std::string name;
  std::string raw;
  std::optional<std::string> display;

  friend bool operator==(const FieldValue&, const FieldValue&) = default;
};

struct MemoryDetail {
  std::uint16_t index = 0;
  std::vector<FieldValue> fields;

  friend bool operator==(const MemoryDetail&, const MemoryDetail&) = default;
};

struct SongView {
  std::uint32_t id = 0;
  std::string name;
  std::uint16_t first = 0;
  std::uint16_t last = 0;

  friend bool operator==(const SongView&, const SongView&) = default;
};

struct EditState {
  bool can_undo = false;
  bool can_redo = false;
  bool dirty = false;

  friend bool operator==(const EditState&, const EditState&) = default;
};

struct SceneSummary {
  std::string name;
  std::size_t memory_count = 0;
  validacion::ValidationReport validation;

  friend bool operator==(const SceneSummary&, const SceneSummary&) = default;
};

// What an undo or redo changed. JSON keys: "memories", "system_changed", "songs_changed".
struct UndoOutcome {
  std::vector<std::uint16_t> memories;
  bool system_changed = false;
  bool songs_changed = false;

  friend bool operator==(const UndoOutcome&, const UndoOutcome&) = default;
};

// JSON keys: "changed", then "rows".
struct BatchSummary {
  std::vector<MemoryRow> rows;  // ascending memory number
  std::size_t changed = 0;      // always rows.size()

  friend bool operator==(const BatchSummary&, const BatchSummary&) = default;
};

struct SongCreated {
  SongView song;
  friend bool operator==(const SongCreated&, const SongCreated&) = default;
};
struct SongConflict {
  std::vector<SongView> affected;  // in the scene's song order
  friend bool operator==(const SongConflict&, const SongConflict&) = default;
};

// {"status": "created", "song": …} or {"status": "conflict", "affected": […]}.
struct CreateSongOutcome {
  using Created = SongCreated;
  using Conflict = SongConflict;

  std::variant<Created, Conflict> v;

  friend bool operator==(const CreateSongOutcome&, const CreateSongOutcome&) = default;
};

void to_json(nlohmann::ordered_json& j, const MemoryRow& v);
void to_json(nlohmann::ordered_json& j, const FieldValue& v);
void to_json(nlohmann::ordered_json& j, const MemoryDetail& v);
void to_json(nlohmann::ordered_json& j, const SongView& v);
void to_json(nlohmann::ordered_json& j, const EditState& v);
void to_json(nlohmann::ordered_json& j, const SceneSummary& v);
void to_json(nlohmann::ordered_json& j, const UndoOutcome& v);
void to_json(nlohmann::ordered_json& j, const BatchSummary& v);
void to_json(nlohmann::ordered_json& j, const CreateSongOutcome& v);

}  // namespace vandrelico::frontera
