// The tempo grid of an imported loop: which (measures, tempo) pairs the pedal can store fit the
// recording's length, which of them is nearest to a tempo written in the file name or set on the
// memory, and how far the memory's current settings are off. Pure computation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "device_profiles/profile.hpp"
#include "vandrelico/audio/audio.hpp"

namespace vandrelico::rejilla {

// One measure count with the storable tempo that fits it best.
struct Candidate {
  std::uint32_t measures = 0;
  std::uint32_t tempo_tenths = 0;  // the stored tempo value (tenths of BPM for the RC-5)
  double drift = 0.0;              // relative length difference, 0 = exact

  friend bool operator==(const Candidate&, const Candidate&) = default;
};

// {"measures", "tempo_tenths", "drift"}, in this order.
void to_json(nlohmann::ordered_json& j, const Candidate& c);

// Where the anchor tempo came from: "filename" or "memory".
enum class AnchorSource { Filename, Memory };

struct ImportProposal {
  double duration_seconds = 0.0;
  std::optional<std::uint32_t> anchor_tenths;
  std::optional<AnchorSource> anchor_source;
  std::optional<std::uint32_t> current_tempo_tenths;
  std::optional<std::uint32_t> current_measures;
  std::optional<double> current_drift;
  std::vector<Candidate> candidates;  // ascending measure count
  std::optional<std::size_t> best;    // index into candidates: the one nearest to the anchor
  bool far_from_anchor = true;
  audio::SilenceReport silence;

  friend bool operator==(const ImportProposal&, const ImportProposal&) = default;
};

// Keys in the order of the fields above; absent values are null, "silence" is
// {"leading", "trailing"}.
void to_json(nlohmann::ordered_json& j, const ImportProposal& p);

struct ProposalInput {
  std::optional<std::uint32_t> current_tempo_tenths;
  std::optional<std::uint32_t> current_measures;
  std::optional<std::uint32_t> filename_anchor;  // anchor_from_filename of the source
  // The profile's fields with the roles "measure_count" and "playback_tempo"; they point into
  // the profile. A null field gives no candidates.
  const device_profiles::FieldDef* measure_field = nullptr;
  const device_profiles::FieldDef* tempo_field = nullptr;
  double duration_seconds = 0.0;
  double quarter_notes = 0.0;  // per measure; 0 when unknown
  audio::SilenceReport silence;
};

// For every allowed measure count, the storable tempo whose grid is nearest to the recording's
// length, with its drift. Counts whose tempo the tempo field refuses are left out.
std::vector<Candidate> candidates(const device_profiles::FieldDef& measure_field,
                                  const device_profiles::FieldDef& tempo_field, double duration_seconds,
                                  double quarter_notes);

// A tempo written in the file name ("loop_92,5bpm", "Beat 120 BPM"), as the tempo field's stored
// value; empty when the name holds none that the field accepts.
std::optional<std::uint32_t> anchor_from_filename(const std::filesystem::path& path,
                                                  const device_profiles::FieldDef& tempo_field);

ImportProposal propose(const ProposalInput& input);

}  // namespace vandrelico::rejilla
