/*
 * Maps each TargetPair to its JSON word, its Spanish name and its file names, and parses the JSON
 * word back. Reading from a JSON value goes through one template shared by both nlohmann types,
 * which returns the pair or a message worded like those of the manifest reader.
 */
#include "vandrelico/paquete/target_pair.hpp"

#include <nlohmann/json.hpp>

namespace vandrelico::paquete {

std::string_view texto_json(TargetPair p) {
  return p == TargetPair::Memory ? "memory" : "system";
}

std::string_view nombre_es(TargetPair p) {
  return p == TargetPair::Memory ? "memoria" : "sistema";
}

// Joins in the given order and keeps duplicates: Memory then System gives "memoria, sistema", and
// an empty list gives an empty text.
std::string nombres_es(const std::vector<TargetPair>& pares) {
  std::string out;
  for (TargetPair p : pares) {
    if (!out.empty()) out += ", ";
    out += nombre_es(p);
  }
  return out;
}

// One pair is two numbered files on the pedal but a single file in the package, named by
// archivo_en_paquete. The views point to literals, so they stay valid.
std::array<std::string_view, 2> archivos_en_pedal(TargetPair p) {
  if (p == TargetPair::Memory) return {"MEMORY1.RC0", "MEMORY2.RC0"};
  return {"SYSTEM1.RC0", "SYSTEM2.RC0"};
}

std::string_view archivo_en_paquete(TargetPair p) {
  return p == TargetPair::Memory ? "MEMORY.RC0" : "SYSTEM.RC0";
}

// The inverse of texto_json. The match is exact: "Memory" gives nothing.
std::optional<TargetPair> target_pair_desde_texto(std::string_view texto) {
  if (texto == "memory") return TargetPair::Memory;
  if (texto == "system") return TargetPair::System;
  return std::nullopt;
}

namespace {

template <class J>
std::string describir(const J& j) {
  if (j.is_null()) return "null";
  if (j.is_boolean()) return std::string("boolean `") + (j.template get<bool>() ? "true" : "false") + "`";
  // Must precede the is_number test, which is also true for floats.
  if (j.is_number_float()) return "floating point `" + j.dump() + "`";
  if (j.is_number()) return "integer `" + j.dump() + "`";
  if (j.is_string()) return "string " + j.dump(-1, ' ', false, J::error_handler_t::replace);
  if (j.is_array()) return "sequence";
  if (j.is_object()) return "map";
  return "value";
}

template <class J>
Result<TargetPair, std::string> leer(const J& j) {
  if (!j.is_string()) return err("invalid type: " + describir(j) + ", expected variant identifier");
  // The reference avoids a copy and is valid only because is_string was checked; get_ref throws on
  // another type.
  const auto& texto = j.template get_ref<const std::string&>();
  if (auto p = target_pair_desde_texto(texto)) return *p;
  return err("unknown variant `" + texto + "`, expected `memory` or `system`");
}

}  // namespace

Result<TargetPair, std::string> leer_target_pair(const nlohmann::json& j) { return leer(j); }
Result<TargetPair, std::string> leer_target_pair(const nlohmann::ordered_json& j) { return leer(j); }

// nlohmann finds these overloads by argument-dependent lookup, so they must stay in the namespace
// of TargetPair.
void to_json(nlohmann::json& j, TargetPair p) { j = std::string(texto_json(p)); }
void to_json(nlohmann::ordered_json& j, TargetPair p) { j = std::string(texto_json(p)); }

}  // namespace vandrelico::paquete
