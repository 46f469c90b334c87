/*
 * Turns a failure to open a scene or a pedal folder into a fixed code and a Spanish sentence with
 * the details. Both are worked out on demand from the one variant the error holds, with std::visit
 * choosing the branch by the stored type. The type alone decides the code, except for an .RC0
 * parse error, where the kind of the inner error decides.
 */
#include "vandrelico/errores/open_error.hpp"

#include <type_traits>

namespace vandrelico::errores {

namespace {

// An empty list gives "[]" and the names A and B give ["A", "B"]; the separator goes before every
// name but the first, so none trails.
std::string lista(const std::vector<std::string>& nombres) {
  std::string out = "[";
  for (std::size_t i = 0; i < nombres.size(); ++i) {
    if (i) out += ", ";
    out += '"';
    out += nombres[i];
    out += '"';
  }
  return out + "]";
}

}  // namespace

// Both parameters have the same type, so swapped arguments would compile and report the found
// sections as the expected ones. Found A against expected A and B reads: secciones ["A"], se
// esperaban ["A", "B"].
std::string detalle_secciones(const std::vector<std::string>& encontradas,
                              const std::vector<std::string>& esperadas) {
  return "secciones " + lista(encontradas) + ", se esperaban " + lista(esperadas);
}

// Every variant needs its branch below: without one, the lambda would end without a value and
// the build fails.
std::string_view OpenError::codigo() const {
  // The lambda receives a const reference, and decay_t strips that so is_same_v can match the bare
  // type. Each branch returns a string literal, so the view outlives the error.
  return std::visit(
      [](const auto& e) -> std::string_view {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, NotAPedalFolder>) {
          return "open.notAPedalFolder";
        } else if constexpr (std::is_same_v<T, Io>) {
          return "open.io";
        } else if constexpr (std::is_same_v<T, Rc0>) {
          switch (e.error.kind) {
            case rc0_format::Rc0Error::Kind::Truncated: return "rc0.truncated";
            case rc0_format::Rc0Error::Kind::NonAscii: return "rc0.notAscii";
            case rc0_format::Rc0Error::Kind::Unexpected: return "rc0.unexpectedLine";
            case rc0_format::Rc0Error::Kind::TrailingBytes: return "rc0.trailingBytes";
          }
          // Reached only when kind holds none of the four values above; it shares the code of
          // Unexpected.
          return "rc0.unexpectedLine";
        } else if constexpr (std::is_same_v<T, ProfileMismatch>) {
          return "open.profileMismatch";
        } else if constexpr (std::is_same_v<T, Manifest>) {
          return "open.manifest";
        } else if constexpr (std::is_same_v<T, NewerSchema>) {
          return "open.newerSchema";
        } else if constexpr (std::is_same_v<T, OtherDevice>) {
          return "open.otherDevice";
        } else if constexpr (std::is_same_v<T, ManifestAudio>) {
          return "open.manifestAudio";
        }
      },
      v);
}

std::string OpenError::mensaje() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, NotAPedalFolder>) {
          return "la carpeta no tiene ROLAND/DATA/ con los cuatro archivos .RC0: no es un pedal";
        } else if constexpr (std::is_same_v<T, Io>) {
          return "no se pudo leer " + e.path + ": " + e.error.message();
        } else if constexpr (std::is_same_v<T, Rc0>) {
          return e.file + " no es un .RC0 válido: " + e.error.message();
        } else if constexpr (std::is_same_v<T, ProfileMismatch>) {
          return e.label + " no tiene la forma esperada por el perfil " + e.profile + ": " +
                 e.detail;
        } else if constexpr (std::is_same_v<T, Manifest>) {
          return "el manifiesto de la escena no se pudo leer: " + e.error;
        } else if constexpr (std::is_same_v<T, NewerSchema>) {
          // With found 5 and supported 3 the text ends "(esquema 5, esta versión entiende hasta la
          // 3)".
          return "esta escena se guardó con una versión más nueva de Vandrelico (esquema " +
                 std::to_string(e.found) + ", esta versión entiende hasta la " +
                 std::to_string(e.supported) + ")";
        } else if constexpr (std::is_same_v<T, OtherDevice>) {
          return "esta escena es de un " + e.found + " y esta versión solo abre " + e.expected;
        } else if constexpr (std::is_same_v<T, ManifestAudio>) {
          return "el manifiesto apunta el audio de la memoria " + std::to_string(e.memory) +
                 " a «" + e.path + "», que sale del paquete o de las memorias del pedal: no se abre";
        }
      },
      v);
}

}  // namespace vandrelico::errores
