/*
 * Converts section scopes, field kinds and field roles to text and back. Each name list is ordered
 * by enumerator value, so to_string indexes it directly and find returns the matching position as
 * the enum. Both directions share one list, so what is written can be read back.
 */
#include <array>

#include "device_profiles/profile.hpp"

namespace device_profiles {
namespace {

constexpr std::array<std::string_view, 2> kScopes = {"memory", "system"};
constexpr std::array<std::string_view, 4> kKinds = {"enum", "int", "char", "raw"};
constexpr std::array<std::string_view, 7> kRoles = {"name_char",    "playback_tempo", "measure_count", "audio_declared",
                                                    "audio_frames", "time_signature", "rhythm_pattern"};
// Must keep the same order as kRoles; these names have no reverse lookup.
constexpr std::array<std::string_view, 7> kRoleDisplay = {"NameChar",    "PlaybackTempo", "MeasureCount", "AudioDeclared",
                                                          "AudioFrames", "TimeSignature", "RhythmPattern"};

// Exact match only: "raw" in kKinds gives index 3, "Raw" gives no value.
template <class E, std::size_t N>
std::optional<E> find(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace

// The index is not checked, so the argument must be a declared enumerator.
std::string_view to_string(SectionScope scope) { return kScopes[static_cast<std::size_t>(scope)]; }
std::string_view to_string(FieldKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }
std::string_view to_string(FieldRole role) { return kRoles[static_cast<std::size_t>(role)]; }
std::string_view display_name(FieldRole role) { return kRoleDisplay[static_cast<std::size_t>(role)]; }

std::optional<SectionScope> scope_from_string(std::string_view name) { return find<SectionScope>(kScopes, name); }
std::optional<FieldKind> kind_from_string(std::string_view name) { return find<FieldKind>(kKinds, name); }
std::optional<FieldRole> role_from_string(std::string_view name) { return find<FieldRole>(kRoles, name); }

}  // namespace device_profiles
