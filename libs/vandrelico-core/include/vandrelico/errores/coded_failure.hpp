// The form in which every failure of the workspace reaches the front end: a fixed code ("area.name")
// and the Spanish sentence that explains it.
#pragma once

#include <concepts>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vandrelico::errores {

struct CodedFailure {
  std::string code;    // area word, a dot, a camelCase name: "open.notAPedalFolder"
  std::string detail;  // the complete Spanish message

  static CodedFailure nuevo(std::string_view code, std::string_view detail);

  friend bool operator==(const CodedFailure&, const CodedFailure&) = default;
};

// {"code", "detail"} in this order.
void to_json(nlohmann::ordered_json& j, const CodedFailure& f);

// The message every family gives its "no scene" variant.
inline constexpr std::string_view kSinEscena = "no hay ninguna escena abierta";

// An error family that the command layer can hand to the front end: every variant has a fixed
// code, and the detail is the family's own message.
template <class E>
concept ConCodigo = requires(const E& e) {
  { e.codigo() } -> std::convertible_to<std::string_view>;
  { e.mensaje() } -> std::convertible_to<std::string>;
};

template <ConCodigo E>
CodedFailure para_la_interfaz(const E& error) {
  return CodedFailure{std::string(error.codigo()), error.mensaje()};
}

}  // namespace vandrelico::errores
