// JSON forms of the profile as the front end receives them: every key always written, in a
// fixed order, null for an absent optional value.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "device_profiles/profile.hpp"

namespace device_profiles {

nlohmann::ordered_json to_json_value(const DeviceProfile& profile);
nlohmann::ordered_json to_json_value(const SectionDef& section);
nlohmann::ordered_json to_json_value(const FieldDef& field);

// Compact UTF-8 text of the whole profile.
std::string to_json(const DeviceProfile& profile);
// Compact JSON array of the given sections, each in its section form (the system-sections
// reply lists the profile's sections of scope "system" this way).
std::string sections_to_json(const std::vector<SectionDef>& sections);
std::string sections_to_json(const std::vector<const SectionDef*>& sections);

}  // namespace device_profiles
