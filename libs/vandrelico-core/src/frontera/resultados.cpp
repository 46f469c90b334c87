/*
 * Turns outcome structs into JSON objects for nlohmann/json, which finds each to_json by argument
 * type when a struct is assigned to an ordered_json. Keys keep their insertion order, so the order
 * of the assignments is the order of the output. Every overload starts from an empty object and
 * writes all its keys, so an empty optional shows up as null instead of a missing key.
 */
#include "vandrelico/frontera/resultados.hpp"

#include <nlohmann/json.hpp>

namespace vandrelico::frontera {

using nlohmann::ordered_json;

namespace {

ordered_json numeros(const std::vector<std::uint16_t>& v) {
  // Starting from array() makes an empty list come out as []; a default ordered_json would be
  // null.
  ordered_json a = ordered_json::array();
  for (auto n : v) a.push_back(n);
  return a;
}

ordered_json pares(const std::vector<paquete::TargetPair>& v) {
  ordered_json a = ordered_json::array();
  for (auto p : v) a.push_back(paquete::texto_json(p));
  return a;
}

ordered_json identidad(const std::optional<escritura::PedalIdentity>& id) {
  // A default-constructed ordered_json is null.
  return id ? id->to_json() : ordered_json();
}

}  // namespace

void to_json(ordered_json& j, const ImportOutcome& v) {
  j = ordered_json::object();
  j["row"] = v.row;
  j["proposal"] = v.proposal;
}

void to_json(ordered_json& j, const AudioSavePlan& v) {
  j = ordered_json::object();
  j["files"] = v.files;
  j["total_bytes"] = v.total_bytes;
  // The explicit ordered_json around the number gives both branches of the conditional the same
  // type.
  j["free_bytes"] = v.free_bytes ? ordered_json(*v.free_bytes) : ordered_json();
}

void to_json(ordered_json& j, const PedalConnection& v) {
  j = ordered_json::object();
  j["volume"] = v.volume;
  j["accepted"] = v.accepted;
  j["reject"] = v.reject ? v.reject->to_json() : ordered_json();
  // Set before the loop so that a connection without counters still gives {}.
  j["counters"] = ordered_json::object();
  for (const auto& [archivo, contador] : v.counters) j["counters"][archivo] = contador;
  j["interrupted_write"] = v.interrupted_write ? v.interrupted_write->to_json() : ordered_json();
  j["identity"] = identidad(v.identity);
  j["unsaved_changes"] = v.unsaved_changes;
}

void to_json(ordered_json& j, const PendingWrite& v) {
  j = ordered_json::object();
  j["pairs"] = pares(v.pairs);
  j["audio_pending"] = numeros(v.audio_pending);
  j["audio_unreadable"] = numeros(v.audio_unreadable);
  j["audio"] = v.audio.to_json();
}

void to_json(ordered_json& j, const WriteSummary& v) {
  j = ordered_json::object();
  j["written"] = ordered_json::array();
  for (const auto& w : v.written) j["written"].push_back(w.to_json());
  j["unchanged"] = pares(v.unchanged);
  j["identity"] = identidad(v.identity);
  j["audio_pending"] = numeros(v.audio_pending);
  j["audio_unreadable"] = numeros(v.audio_unreadable);
}

}  // namespace vandrelico::frontera
