// Strict JSON reading for what comes from outside (the marker file, the identity sent back by the
// front end): a key given twice is an error, and only white space may follow the value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vandrelico/result.hpp"

namespace vandrelico::escritura::detalle {

Result<nlohmann::json, std::string> parse_estricto(std::string_view texto);

// "null", "a string", "an integer"...: what a value is, for messages.
std::string tipo_de(const nlohmann::json& v);

// A non-negative whole number that fits in `max`; none otherwise (fractions and negatives too).
std::optional<std::uint64_t> entero_sin_signo(const nlohmann::json& v, std::uint64_t max);

}  // namespace vandrelico::escritura::detalle
