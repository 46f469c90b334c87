/*
 * Writes view structs as JSON objects whose keys follow the order of the assignments, because
 * ordered_json preserves insertion order. nlohmann/json picks the overload by type, so a nested
 * struct is converted by its own to_json. Empty optionals passed through o_null become null, which
 * keeps the set of keys fixed; CreateSongOutcome is the exception, as its keys depend on the
 * result.
 */
#include "vandrelico/frontera/vistas.hpp"

#include <nlohmann/json.hpp>

namespace vandrelico::frontera {

using nlohmann::ordered_json;

namespace {

// Naming ordered_json in both branches gives the conditional a single type; T must itself be
// convertible to JSON.
template <class T>
ordered_json o_null(const std::optional<T>& v) {
  return v ? ordered_json(*v) : ordered_json(nullptr);
}

}  // namespace

void to_json(ordered_json& j, const MemoryRow& v) {
  j = ordered_json::object();
  j["index"] = v.index;
  j["name"] = v.name;
  j["has_audio"] = v.has_audio;
  j["tempo_tenths"] = o_null(v.tempo_tenths);
  j["measure_length"] = o_null(v.measure_length);
  j["pattern"] = o_null(v.pattern);
  j["duration_seconds"] = o_null(v.duration_seconds);
  j["needs_review"] = v.needs_review;
  j["audio_issue"] = validacion::issue_json(v.audio_issue);
}

void to_json(ordered_json& j, const FieldValue& v) {
  j = ordered_json::object();
  j["section"] = v.section;
  j["name"] = v.name;
  j["raw"] = v.raw;
  // Null when there is no display text; raw still carries the field's own text.
  j["display"] = o_null(v.display);
}

void to_json(ordered_json& j, const MemoryDetail& v) {
  j = ordered_json::object();
  j["index"] = v.index;
  j["fields"] = v.fields;
}

void to_json(ordered_json& j, const SongView& v) {
  j = ordered_json::object();
  j["id"] = v.id;
  j["name"] = v.name;
  j["first"] = v.first;
  j["last"] = v.last;
}

void to_json(ordered_json& j, const EditState& v) {
  j = ordered_json::object();
  j["can_undo"] = v.can_undo;
  j["can_redo"] = v.can_redo;
  j["dirty"] = v.dirty;
}

void to_json(ordered_json& j, const SceneSummary& v) {
  j = ordered_json::object();
  j["name"] = v.name;
  j["memory_count"] = v.memory_count;
  j["validation"] = v.validation;
}

void to_json(ordered_json& j, const UndoOutcome& v) {
  j = ordered_json::object();
  j["memories"] = v.memories;
  j["system_changed"] = v.system_changed;
  j["songs_changed"] = v.songs_changed;
}

void to_json(ordered_json& j, const BatchSummary& v) {
  j = ordered_json::object();
  j["changed"] = v.changed;
  j["rows"] = v.rows;
}

void to_json(ordered_json& j, const CreateSongOutcome& v) {
  j = ordered_json::object();
  // get_if gives null when the variant holds another alternative, so the else branch handles
  // SongConflict; std::get would throw on anything else. Readers must look at status first: song
  // comes only with created, affected only with conflict.
  if (const auto* c = std::get_if<SongCreated>(&v.v)) {
    j["status"] = "created";
    j["song"] = c->song;
  } else {
    j["status"] = "conflict";
    j["affected"] = std::get<SongConflict>(v.v).affected;
  }
}

}  // namespace vandrelico::frontera
