/*
 * Parses JSON into a tree while refusing repeated keys, and offers two helpers for checking the
 * values found in it. Failures come back as error strings, both for syntax errors and for
 * duplicates.
 */
#include "json_estricto.hpp"

#include <set>
#include <stdexcept>
#include <vector>

namespace vandrelico::escritura::detalle {

namespace {
// Thrown from inside the parser callback to abandon the parse at once; `parse_estricto` catches it
// itself.
struct ClaveRepetida : std::runtime_error {
  using std::runtime_error::runtime_error;
};
}  // namespace

Result<nlohmann::json, std::string> parse_estricto(std::string_view texto) {
  // nlohmann keeps the last of repeated keys silently; the callback sees each key as read.
  std::vector<std::set<std::string>> abiertos;
  auto vigilante = [&](int, nlohmann::json::parse_event_t ev, nlohmann::json& v) {
    using E = nlohmann::json::parse_event_t;
    // One key set per open object, innermost last, so {"a":{"a":1}} passes and {"a":1,"a":2}
    // fails.
    if (ev == E::object_start) {
      abiertos.emplace_back();
    } else if (ev == E::object_end) {
      if (!abiertos.empty()) abiertos.pop_back();
    } else if (ev == E::key && !abiertos.empty()) {
      const auto& k = v.get_ref<const std::string&>();
      if (!abiertos.back().insert(k).second) throw ClaveRepetida("duplicate field `" + k + "`");
    }
    // Returning false would make the parser drop the element from the result.
    return true;
  };
  try {
    // The last two arguments turn exceptions on and leave comments as syntax errors.
    return nlohmann::json::parse(texto.begin(), texto.end(), vigilante, true, false);
  } catch (const ClaveRepetida& e) {
    return err(std::string(e.what()));
  } catch (const nlohmann::json::exception& e) {
    return err(std::string(e.what()));
  }
}

std::string tipo_de(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "an integer";
    case nlohmann::json::value_t::number_float: return "a floating point number";
    case nlohmann::json::value_t::array: return "a sequence";
    case nlohmann::json::value_t::object: return "a map";
    default: return "a value";
  }
}

std::optional<std::uint64_t> entero_sin_signo(const nlohmann::json& v, std::uint64_t max) {
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n <= max) return n;
    return std::nullopt;
  }
  // Parsed non-negative integers are stored as unsigned; this branch serves signed values,
  // including those built in code.
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    // The sign is tested before the cast, which would turn -1 into 2^64 - 1.
    if (n >= 0 && static_cast<std::uint64_t>(n) <= max) return static_cast<std::uint64_t>(n);
  }
  return std::nullopt;
}

}  // namespace vandrelico::escritura::detalle
