// Lookups scan in profile order and take the first match; no index is kept (the profile is
// small and lookups are rare next to what callers do with the result).
#include <algorithm>

#include "device_profiles/profile.hpp"
#include "numeros.hpp"

namespace device_profiles {
namespace {

// Widths come from the compiled-in profile, but a huge one would ask for gigabytes of "0":
// they are capped at 65535.
constexpr std::uint64_t kMaxWidth = 65535;

std::string padded(std::uint64_t number, std::uint64_t width) {
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, static_cast<std::size_t>(width - digits.size()), '0');
  return digits;
}

}  // namespace

const FieldDef* SectionDef::field_with_role(FieldRole wanted) const {
  for (const FieldDef& f : fields) {
    if (f.role == wanted) return &f;
  }
  return nullptr;
}

std::vector<const FieldDef*> SectionDef::fields_with_role(FieldRole wanted) const {
  std::vector<const FieldDef*> out;
  for (const FieldDef& f : fields) {
    if (f.role == wanted) out.push_back(&f);
  }
  return out;
}

const FieldDef* DeviceProfile::field(std::string_view section_name, std::string_view field_name) const {
  auto section = std::find_if(sections.begin(), sections.end(), [&](const SectionDef& s) { return s.name == section_name; });
  if (section == sections.end()) return nullptr;
  for (const FieldDef& f : section->fields) {
    if (f.name == field_name) return &f;
  }
  return nullptr;
}

std::optional<SectionField> DeviceProfile::section_with_role(FieldRole role) const {
  for (const SectionDef& s : sections) {
    if (const FieldDef* f = s.field_with_role(role)) return SectionField{&s, f};
  }
  return std::nullopt;
}

std::vector<const SectionDef*> DeviceProfile::sections_of(SectionScope scope) const {
  std::vector<const SectionDef*> out;
  for (const SectionDef& s : sections) {
    if (s.scope == scope) out.push_back(&s);
  }
  return out;
}

std::vector<const SectionDef*> DeviceProfile::track_sections() const {
  std::vector<const SectionDef*> out;
  for (const SectionDef& s : sections) {
    if (s.field_with_role(FieldRole::AudioDeclared)) out.push_back(&s);
  }
  return out;
}

std::filesystem::path DeviceProfile::audio_path(std::uint16_t memory, std::uint8_t track) const {
  // Path joining: no separator added after an empty or "/"-ended folder; an absolute file
  // part replaces the folder.
  return std::filesystem::path(expandir(audio_folder_template, memory, track)) /
         expandir(audio_filename_template, memory, track);
}

std::string expandir(std::string_view plantilla, std::uint16_t memory, std::uint8_t track) {
  std::string out;
  std::string_view rest = plantilla;
  for (;;) {
    std::size_t open = rest.find('{');
    if (open == std::string_view::npos) {
      out += rest;
      return out;
    }
    out += rest.substr(0, open);
    std::size_t close = rest.find('}', open + 1);
    if (close == std::string_view::npos) {
      out += rest.substr(open);
      return out;
    }
    std::string_view inner = rest.substr(open + 1, close - open - 1);
    std::string_view name = inner;
    std::uint64_t width = 0;
    if (std::size_t sep = inner.find(":0"); sep != std::string_view::npos) {
      name = inner.substr(0, sep);
      width = std::min(detail::read_unsigned(inner.substr(sep + 2)).value_or(0), kMaxWidth);
    }
    if (name == "mem") {
      out += padded(memory, width);
    } else if (name == "track") {
      out += padded(track, width);
    } else {
      out += '{';
      out += inner;
      out += '}';
    }
    rest = rest.substr(close + 1);
  }
}

}  // namespace device_profiles
