/*
 * Defines functions with the same signatures as those in manifiesto.cpp, nombres.cpp and
 * target_pair.cpp, but with fixed or pass-through results. They are ordinary external definitions,
 * so one program can link either these or the others, not both.
 */
#include <nlohmann/json.hpp>

#include "vandrelico/paquete/manifiesto.hpp"
#include "vandrelico/paquete/nombres.hpp"
#include "vandrelico/paquete/target_pair.hpp"

namespace vandrelico::paquete {

// This, nombre_es and the to_json overloads give the same results as in target_pair.cpp; most of
// the rest ignore their arguments.
std::string_view texto_json(TargetPair p) { return p == TargetPair::Memory ? "memory" : "system"; }
std::string_view nombre_es(TargetPair p) { return p == TargetPair::Memory ? "memoria" : "sistema"; }
std::string nombres_es(const std::vector<TargetPair>&) { return {}; }
std::array<std::string_view, 2> archivos_en_pedal(TargetPair) { return {}; }
std::string_view archivo_en_paquete(TargetPair) { return {}; }
// Every text yields an empty optional here, "memory" and "system" included, so callers must test
// before dereferencing.
std::optional<TargetPair> target_pair_desde_texto(std::string_view) { return std::nullopt; }
Result<TargetPair, std::string> leer_target_pair(const nlohmann::json&) { return err(std::string()); }
Result<TargetPair, std::string> leer_target_pair(const nlohmann::ordered_json&) { return err(std::string()); }
void to_json(nlohmann::json& j, TargetPair p) { j = std::string(texto_json(p)); }
void to_json(nlohmann::ordered_json& j, TargetPair p) { j = std::string(texto_json(p)); }
std::string_view texto_json(OrigenGuardado) { return {}; }
std::string escribir_manifiesto(const Manifiesto&) { return {}; }
// Reading ends in the error branch whatever the input.
Result<Manifiesto, ErrorManifiesto> leer_manifiesto(std::string_view) { return err(ErrorManifiesto{}); }
std::vector<CancionGuardada> canciones_guardadas(const std::vector<modelo::Song>&) { return {}; }
std::vector<modelo::Song> canciones_de_escena(const std::vector<CancionGuardada>&) { return {}; }
// Returns an unchanged copy, with no character replaced.
std::string sanear(std::string_view t) { return std::string(t); }
std::filesystem::path destino(const std::filesystem::path& e, std::string_view) { return e; }
std::optional<std::filesystem::path> ruta_relativa_segura(std::string_view) { return std::nullopt; }

}  // namespace vandrelico::paquete
