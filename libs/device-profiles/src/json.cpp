// JSON forms for the front end: every key written in a fixed order, null for absent values.
#include "device_profiles/json.hpp"

namespace device_profiles {
namespace {

using nlohmann::ordered_json;

// The explicit ordered_json in both branches gives the conditional a single type; an absent value
// becomes JSON null, so the caller still writes its key.
template <class T>
ordered_json or_null(const std::optional<T>& v) {
  return v ? ordered_json(*v) : ordered_json(nullptr);
}

// The bytes are stored as JSON numbers, not as text: {1, 0, 16, 255} becomes [1,0,16,255].
ordered_json bytes4(const std::array<std::uint8_t, 4>& b) {
  ordered_json a = ordered_json::array();
  for (std::uint8_t x : b) a.push_back(x);
  return a;
}

std::string compact(const ordered_json& j) {
  // Texts read from TOML are valid UTF-8; a profile built in code with a bad byte must not
  // make this throw (writing the JSON form cannot fail), so such a byte becomes U+FFFD.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

// ordered_json keeps keys in insertion order, so moving an assignment here changes the output.
ordered_json to_json_value(const FieldDef& f) {
  ordered_json j = ordered_json::object();
  j["name"] = f.name;
  j["label"] = or_null(f.label);
  j["kind"] = std::string(to_string(f.kind));
  // The role is turned into its text before being stored; the enum itself would be written as a
  // number.
  j["role"] = f.role ? ordered_json(std::string(to_string(*f.role))) : ordered_json(nullptr);
  // Created before the loop so that a field without values gives [] and not null.
  j["values"] = ordered_json::array();
  for (const auto& v : f.values) j["values"].push_back(v);
  j["min"] = or_null(f.min);
  j["max"] = or_null(f.max);
  j["default"] = or_null(f.default_value);
  j["display_offset"] = or_null(f.display_offset);
  j["unit"] = or_null(f.unit);
  j["verified"] = f.verified;
  j["values_incomplete"] = f.values_incomplete;
  j["notes"] = or_null(f.notes);
  return j;
}

ordered_json to_json_value(const SectionDef& s) {
  ordered_json j = ordered_json::object();
  j["scope"] = std::string(to_string(s.scope));
  j["name"] = s.name;
  j["description"] = s.description;
  j["fields"] = ordered_json::array();
  for (const auto& f : s.fields) j["fields"].push_back(to_json_value(f));
  return j;
}

// Strings are copied in unchecked. Bad UTF-8 only matters when the value is dumped, so a caller
// that dumps it with the default error handler gets an exception that compact avoids.
ordered_json to_json_value(const DeviceProfile& p) {
  ordered_json j = ordered_json::object();
  j["id"] = p.id;
  j["display_name"] = p.display_name;
  j["memory_count"] = p.memory_count;
  j["track_count"] = p.track_count;
  j["audio_filename_template"] = p.audio_filename_template;
  j["audio_folder_template"] = p.audio_folder_template;
  ordered_json audio = ordered_json::object();
  audio["sample_rate"] = p.audio.sample_rate;
  audio["channels"] = p.audio.channels;
  audio["bit_depth"] = p.audio.bit_depth;
  audio["padding_bytes"] = p.audio.padding_bytes;
  j["audio"] = std::move(audio);
  if (p.storage_link) {
    const StorageLinkSpec& l = *p.storage_link;
    ordered_json link = ordered_json::object();
    link["midi_port"] = l.midi_port;
    link["model_id"] = bytes4(l.model_id);
    link["device_id"] = l.device_id;
    link["edit_mode_address"] = bytes4(l.edit_mode_address);
    link["volume_label"] = l.volume_label;
    link["volume_marker"] = l.volume_marker;
    link["timeout_ms"] = l.timeout_ms;
    j["storage_link"] = std::move(link);
  } else {
    // The key stays present without a link, so readers test for null and not for a missing key.
    j["storage_link"] = nullptr;
  }
  j["firmware"] = ordered_json::array();
  for (const auto& n : p.firmware) {
    ordered_json note = ordered_json::object();
    note["version"] = n.version;
    note["notes"] = n.notes;
    j["firmware"].push_back(std::move(note));
  }
  j["sections"] = ordered_json::array();
  for (const auto& s : p.sections) j["sections"].push_back(to_json_value(s));
  return j;
}

std::string to_json(const DeviceProfile& profile) { return compact(to_json_value(profile)); }

// Starting from array() makes an empty list come out as "[]".
std::string sections_to_json(const std::vector<SectionDef>& sections) {
  ordered_json a = ordered_json::array();
  for (const auto& s : sections) a.push_back(to_json_value(s));
  return compact(a);
}

// Takes the pointer lists that sections_of and track_sections return. Each pointer is
// dereferenced, so none may be null and the owning profile must still be alive.
std::string sections_to_json(const std::vector<const SectionDef*>& sections) {
  ordered_json a = ordered_json::array();
  for (const auto* s : sections) a.push_back(to_json_value(*s));
  return compact(a);
}

}  // namespace device_profiles
