// The pedal's two database pairs. Wherever both are handled in turn, memory comes first.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "vandrelico/result.hpp"

namespace vandrelico::paquete {

enum class TargetPair : std::uint8_t { Memory, System };

// Both pairs in handling order.
inline constexpr std::array<TargetPair, 2> kTodosLosPares{TargetPair::Memory, TargetPair::System};

// "memory" / "system": the JSON text.
std::string_view texto_json(TargetPair p);
// "memoria" / "sistema": the name in Spanish messages.
std::string_view nombre_es(TargetPair p);
// Spanish names joined with ", " ("memoria, sistema").
std::string nombres_es(const std::vector<TargetPair>& pares);
// The two files of the pair in "ROLAND/DATA" on the pedal ("MEMORY1.RC0", "MEMORY2.RC0").
std::array<std::string_view, 2> archivos_en_pedal(TargetPair p);
// The file of the pair in a package's "data" folder ("MEMORY.RC0").
std::string_view archivo_en_paquete(TargetPair p);

// Exactly "memory" or "system"; anything else is none.
std::optional<TargetPair> target_pair_desde_texto(std::string_view texto);

// Reads one pair from an already parsed JSON value (a command's list argument, the marker file).
// The error text says what was met: "unknown variant `x`, expected `memory` or `system`" or
// "invalid type: ..., expected variant identifier".
Result<TargetPair, std::string> leer_target_pair(const nlohmann::json& j);
Result<TargetPair, std::string> leer_target_pair(const nlohmann::ordered_json& j);

// A pair's JSON form is its text; a list of pairs is an array of texts.
void to_json(nlohmann::json& j, TargetPair p);
void to_json(nlohmann::ordered_json& j, TargetPair p);

}  // namespace vandrelico::paquete
