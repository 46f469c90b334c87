// Taking a command's arguments from the page's JSON object, in the command table's order. The
// first argument that cannot be taken ends the call with a plain-text refusal, thrown as
// `Rechazo` and turned into the rejection by the dispatcher before the command runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vandrelico/escritura/volumen.hpp"
#include "vandrelico/paquete/target_pair.hpp"

namespace vandrelico::commands {

// A refusal at dispatch: the complete plain text of the rejection.
struct Rechazo {
  std::string texto;
};

// "Command {} not found", a long name cut to its first bytes.
std::string comando_desconocido(std::string_view nombre);

// The refusal of an argument text longer than kMaxArgumentBytes.
std::string argumentos_demasiado_grandes(std::string_view comando, std::size_t bytes);

// A text quoted in a refusal: at most `maximo` bytes of it (whole UTF-8 characters), then "…".
std::string recortar(std::string_view texto, std::size_t maximo = 64);

// How a refusal names the value it met. Every reason "invalid type: {}, expected {}" and
// "invalid value: {}, expected {}" is written with these forms:
//   null                      null
//   true / false              boolean `true`
//   3, -1, 70000              integer `70000`
//   3.0, 1.5, 1e3             floating point `3.0`   (shortest form that reads back, ".0" kept)
//   "3"                       string "3"             (as a JSON string; a long one cut to its
//                                                     first 64 bytes and "…", with its length)
//   [...]                     sequence
//   {...}                     map
// and the type it wanted as: u16, u32, a boolean, a string, a sequence of u16,
// a sequence of "memory" or "system"; a pedal identity's own parts give the identity reader's
// reasons, a pair's the pair reader's ("unknown variant `x`, expected `memory` or `system`").
std::string describir(const nlohmann::json& valor);

class Argumentos {
 public:
  // Text that is not JSON counts as a value that is not an object: it has no keys.
  Argumentos(std::string_view comando, std::string_view json);

  std::uint16_t u16(std::string_view clave) const;
  std::uint32_t u32(std::string_view clave) const;
  bool booleano(std::string_view clave) const;
  std::string texto(std::string_view clave) const;
  std::vector<std::uint16_t> lista_u16(std::string_view clave) const;
  // Optional: absent and null are both "not given".
  std::optional<std::vector<paquete::TargetPair>> pares(std::string_view clave) const;
  std::optional<escritura::PedalIdentity> identidad(std::string_view clave) const;

 private:
  const nlohmann::json& requerido(std::string_view clave) const;
  const nlohmann::json* opcional(std::string_view clave) const;
  [[noreturn]] void rechazar(std::string_view clave, const std::string& razon) const;
  template <class T>
  T entero(std::string_view clave, const nlohmann::json& v, std::string_view tipo) const;

  std::string comando_;
  nlohmann::json valor_;
};

}  // namespace vandrelico::commands
