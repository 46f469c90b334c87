// What the audio, package-save and pedal operations of the workspace answer. Views sent to the
// front end are compact JSON objects with their keys in declaration order, every key always
// present and an absent value written as null.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "rc0_format/rc0.hpp"
#include "vandrelico/escritura/marca.hpp"
#include "vandrelico/escritura/operacion.hpp"
#include "vandrelico/escritura/volumen.hpp"
#include "vandrelico/frontera/vistas.hpp"
#include "vandrelico/paquete/manifiesto.hpp"
#include "vandrelico/paquete/target_pair.hpp"
#include "vandrelico/rejilla/rejilla.hpp"

namespace vandrelico::frontera {

// {"row", "proposal"}.
struct ImportOutcome {
  MemoryRow row;
  rejilla::ImportProposal proposal;

  friend bool operator==(const ImportOutcome&, const ImportOutcome&) = default;
};

// One audio file that a package save puts into the package.
struct CopiaDeAudio {
  std::filesystem::path source;  // the pending file, or the file in the scene's origin folder
  std::filesystem::path rel;     // "audio" / folder / export name, relative to the package
  std::filesystem::path dest;    // package / rel
  std::uint16_t index = 0;
  // Set when the source is a pedal memory's file: read only by the pedal rule.
  std::optional<validacion::PedalFile> source_in_pedal = std::nullopt;

  friend bool operator==(const CopiaDeAudio&, const CopiaDeAudio&) = default;
};

// Files of the package copied aside before a save over the scene's own package:
// (package-relative path, temporary copy), in copy order.
using Apartados = std::vector<std::pair<std::filesystem::path, std::filesystem::path>>;

// {"files", "total_bytes", "free_bytes"}.
struct AudioSavePlan {
  std::uint32_t files = 0;
  std::uint64_t total_bytes = 0;
  std::optional<std::uint64_t> free_bytes;

  friend bool operator==(const AudioSavePlan&, const AudioSavePlan&) = default;
};

// {"volume", "accepted", "reject", "counters", "interrupted_write", "identity",
//  "unsaved_changes"}.
struct PedalConnection {
  std::string volume;
  bool accepted = false;
  std::optional<escritura::RejectReason> reject;
  escritura::Contadores counters;
  std::optional<escritura::InterruptedWrite> interrupted_write;
  std::optional<escritura::PedalIdentity> identity;
  bool unsaved_changes = false;
};

// {"pairs", "audio_pending", "audio_unreadable", "audio"}.
struct PendingWrite {
  std::vector<paquete::TargetPair> pairs;
  std::vector<std::uint16_t> audio_pending;
  std::vector<std::uint16_t> audio_unreadable;
  escritura::AudioPlan audio;
};

// {"written", "unchanged", "identity", "audio_pending", "audio_unreadable"}.
struct WriteSummary {
  std::vector<escritura::WriteOutcome> written;
  std::vector<paquete::TargetPair> unchanged;
  std::optional<escritura::PedalIdentity> identity;
  std::vector<std::uint16_t> audio_pending;
  std::vector<std::uint16_t> audio_unreadable;
};

// One database pair as a write would leave it: memory first, then system.
struct CandidatoDeEscritura {
  paquete::TargetPair pair = paquete::TargetPair::Memory;
  rc0_format::Rc0File file;  // the live file's name, revision and counter, the scene's blocks
  bool escribir = false;     // differs from the pedal (or its marker's write redoes it) and is among the targets
  bool difiere = false;      // the scene's blocks differ from the live file's
};

void to_json(nlohmann::ordered_json& j, const ImportOutcome& v);
void to_json(nlohmann::ordered_json& j, const AudioSavePlan& v);
void to_json(nlohmann::ordered_json& j, const PedalConnection& v);
void to_json(nlohmann::ordered_json& j, const PendingWrite& v);
void to_json(nlohmann::ordered_json& j, const WriteSummary& v);

}  // namespace vandrelico::frontera
