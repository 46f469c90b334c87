/*
 * Supplies bodies that ignore their arguments and return an empty, null or failed result, so code
 * using the profile interface links without the real work being done. The lookups, name
 * conversions, JSON functions, expandir and from_toml also have bodies in the sibling sources, so
 * one program can link only one of the two sets.
 */
#include "device_profiles/json.hpp"
#include "device_profiles/profile.hpp"

namespace device_profiles {
std::string_view to_string(SectionScope) { return {}; }
std::string_view to_string(FieldKind) { return {}; }
std::string_view to_string(FieldRole) { return {}; }
std::string_view display_name(FieldRole) { return {}; }
std::optional<SectionScope> scope_from_string(std::string_view) { return {}; }
std::optional<FieldKind> kind_from_string(std::string_view) { return {}; }
std::optional<FieldRole> role_from_string(std::string_view) { return {}; }
// The braces give an optional without a value, not one holding an empty string.
std::optional<std::string> FieldDef::display_value(std::string_view) const { return {}; }
std::optional<std::string> FieldDef::parse_display(std::string_view) const { return {}; }
const FieldDef* SectionDef::field_with_role(FieldRole) const { return nullptr; }
std::vector<const FieldDef*> SectionDef::fields_with_role(FieldRole) const { return {}; }
std::string ProfileError::debug_text() const { return {}; }
// Fails with a default error, so no caller takes an empty profile for a loaded one.
vandrelico::Result<DeviceProfile, ProfileError> DeviceProfile::from_toml(std::string_view) {
  return vandrelico::err(ProfileError{});
}
const FieldDef* DeviceProfile::field(std::string_view, std::string_view) const { return nullptr; }
std::optional<SectionField> DeviceProfile::section_with_role(FieldRole) const { return {}; }
std::vector<const SectionDef*> DeviceProfile::sections_of(SectionScope) const { return {}; }
std::vector<const SectionDef*> DeviceProfile::track_sections() const { return {}; }
std::filesystem::path DeviceProfile::audio_path(std::uint16_t, std::uint8_t) const { return {}; }
std::string expandir(std::string_view, std::uint16_t, std::uint8_t) { return {}; }
// A default-built ordered_json is null, not an empty object.
nlohmann::ordered_json to_json_value(const DeviceProfile&) { return {}; }
nlohmann::ordered_json to_json_value(const SectionDef&) { return {}; }
nlohmann::ordered_json to_json_value(const FieldDef&) { return {}; }
// Gives an empty string, which is not valid JSON text.
std::string to_json(const DeviceProfile&) { return {}; }
std::string sections_to_json(const std::vector<SectionDef>&) { return {}; }
std::string sections_to_json(const std::vector<const SectionDef*>&) { return {}; }
}  // namespace device_profiles
