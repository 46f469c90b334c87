/*
 * Turns the argument text of one call into typed values, or into the plain-text refusal that ends
 * the call. The text is parsed once on construction; each reader then looks up its key, checks the
 * JSON type and range, and throws through one shared function when the value does not fit. The
 * state never changes after construction, so the order in which a body calls the readers only
 * decides which bad argument is reported first. The free functions at the top shape the refusal
 * texts and keep quoted input short.
 */
#include "argumentos.hpp"

#include <charconv>
#include <limits>
#include <string>

#include "commands/command_layer.hpp"

namespace vandrelico::commands {

using nlohmann::json;

namespace {

// The replace handler matters: by default dump() throws on bytes that are not UTF-8, and a refusal
// must not fail while it is being written.
std::string como_json(const std::string& s) {
  return json(s).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string flotante(double d) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
  if (ec != std::errc{}) return "?";
  std::string s(buffer, end);
  // to_chars writes 3.0 as "3" and 1e3 as "1000"; the suffix makes them "3.0" and "1000.0", so
  // they do not read as integers.
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";  // "n": inf, nan
  return s;
}

std::string invalid_type(const json& v, std::string_view esperado) {
  return "invalid type: " + describir(v) + ", expected " + std::string(esperado);
}

}  // namespace

// The mark is added after the cut, so the result can be three bytes longer than the limit. With 63
// ASCII bytes followed by a two-byte character, byte 64 is a continuation byte, so the cut moves
// back to 63 and the character is dropped whole.
std::string recortar(std::string_view texto, std::size_t maximo) {
  if (texto.size() <= maximo) return std::string(texto);
  std::size_t corte = maximo;
  // Back to the start of a UTF-8 character.
  while (corte > 0 && (static_cast<unsigned char>(texto[corte]) & 0xC0) == 0x80) --corte;
  return std::string(texto.substr(0, corte)) + "\u2026";
}

std::string comando_desconocido(std::string_view nombre) {
  return "Command " + recortar(nombre) + " not found";
}

std::string argumentos_demasiado_grandes(std::string_view comando, std::size_t bytes) {
  return "invalid args for command `" + std::string(comando) + "`: " + std::to_string(bytes) +
         " bytes of arguments, more than the " + std::to_string(kMaxArgumentBytes) + " a call may carry";
}

std::string describir(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case json::value_t::number_float: return "floating point `" + flotante(v.get<double>()) + "`";
    case json::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      // The same 64 as the default of recortar, so a byte count appears exactly when the text was
      // cut.
      if (s.size() <= 64) return "string " + como_json(s);
      return "string " + como_json(recortar(s)) + " (" + std::to_string(s.size()) + " bytes)";
    }
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

Argumentos::Argumentos(std::string_view comando, std::string_view texto)
    : comando_(comando), valor_(json::parse(texto, nullptr, /*allow_exceptions=*/false)) {
  // A discarded value becomes null, so a command without arguments still runs, and one with a
  // required key reports that key as missing.
  if (valor_.is_discarded()) valor_ = nullptr;
}

void Argumentos::rechazar(std::string_view clave, const std::string& razon) const {
  // The readers of pairs and identities quote what they met too: no reason echoes a long value.
  throw Rechazo{"invalid args `" + std::string(clave) + "` for command `" + comando_ + "`: " +
                recortar(razon, 256)};
}

// The pointer leads into valor_ and lives as long as this object. A key holding null gives a
// pointer to a null value, not nullptr, so the required readers refuse it for its type rather than
// as missing.
const json* Argumentos::opcional(std::string_view clave) const {
  if (!valor_.is_object()) return nullptr;
  auto it = valor_.find(clave);
  return it == valor_.end() ? nullptr : &*it;
}

const json& Argumentos::requerido(std::string_view clave) const {
  const json* v = opcional(clave);
  if (!v) rechazar(clave, "command " + comando_ + " missing required key " + std::string(clave));
  return *v;
}

template <class T>
T Argumentos::entero(std::string_view clave, const json& v, std::string_view tipo) const {
  // Only integers written without fraction or exponent: nlohmann reads those as integers and
  // everything else (3.0 included) as floating point.
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n <= std::numeric_limits<T>::max()) return static_cast<T>(n);
  } else if (!v.is_number_integer()) {
    rechazar(clave, invalid_type(v, tipo));
  }
  // Reached by integers of the right kind but out of range: 70000 or -1 for a u16 gives "invalid
  // value", while 3.0 was already refused above as "invalid type".
  rechazar(clave, "invalid value: " + describir(v) + ", expected " + std::string(tipo));
}

std::uint16_t Argumentos::u16(std::string_view clave) const {
  return entero<std::uint16_t>(clave, requerido(clave), "u16");
}

std::uint32_t Argumentos::u32(std::string_view clave) const {
  return entero<std::uint32_t>(clave, requerido(clave), "u32");
}

bool Argumentos::booleano(std::string_view clave) const {
  const json& v = requerido(clave);
  if (!v.is_boolean()) rechazar(clave, invalid_type(v, "a boolean"));
  return v.get<bool>();
}

std::string Argumentos::texto(std::string_view clave) const {
  const json& v = requerido(clave);
  if (!v.is_string()) rechazar(clave, invalid_type(v, "a string"));
  return v.get<std::string>();
}

std::vector<std::uint16_t> Argumentos::lista_u16(std::string_view clave) const {
  const json& v = requerido(clave);
  if (!v.is_array()) rechazar(clave, invalid_type(v, "a sequence of u16"));
  std::vector<std::uint16_t> out;
  out.reserve(v.size());
  // One bad element refuses the whole list under the list's key; order and duplicates are kept.
  for (const json& e : v) out.push_back(entero<std::uint16_t>(clave, e, "u16"));
  return out;
}

std::optional<std::vector<paquete::TargetPair>> Argumentos::pares(std::string_view clave) const {
  const json* v = opcional(clave);
  // Not given differs from an empty list, which comes back as a vector without elements.
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_array()) rechazar(clave, invalid_type(*v, "a sequence of \"memory\" or \"system\""));
  std::vector<paquete::TargetPair> out;
  for (const json& e : *v) {
    // A pair also comes as an object whose one key names it, with nothing (null) inside.
    const bool con_clave = e.is_object() && e.size() == 1 && e.begin().value().is_null();
    auto par = paquete::leer_target_pair(con_clave ? json(e.begin().key()) : e);
    if (!par) rechazar(clave, par.error());
    out.push_back(*par);
  }
  return out;
}

std::optional<escritura::PedalIdentity> Argumentos::identidad(std::string_view clave) const {
  const json* v = opcional(clave);
  if (!v || v->is_null()) return std::nullopt;
  auto id = escritura::PedalIdentity::from_json(*v);
  if (!id) rechazar(clave, id.error());
  return std::move(id).value();
}

}  // namespace vandrelico::commands
