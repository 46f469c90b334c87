/*
 * Gives each failure to save a scene a fixed code and a Spanish message, both chosen by the type
 * stored in the variant. The two functions are independent visits over the same alternatives, so a
 * new one needs a branch in each.
 */
#include "vandrelico/errores/save_error.hpp"

namespace vandrelico::errores {

// The codes depend on the type alone; paths, memory numbers and sizes appear only in mensaje(). A
// type with no branch fails the static_assert at compile time.
std::string_view SaveError::codigo() const {
  return std::visit(
      [](const auto& e) -> std::string_view {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, NoScene>) return "save.noScene";
        else if constexpr (std::is_same_v<T, Io>) return "save.io";
        else if constexpr (std::is_same_v<T, Manifest>) return "save.manifest";
        else if constexpr (std::is_same_v<T, AudioGone>) return "save.audioGone";
        else if constexpr (std::is_same_v<T, NoSpace>) return "save.noSpace";
        else if constexpr (std::is_same_v<T, AudioMismatch>) return "save.audioMismatch";
        else static_assert(!sizeof(T*), "a variant without its case");
      },
      v);
}

std::string SaveError::mensaje() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, NoScene>) {
          return std::string(kSinEscena);
        } else if constexpr (std::is_same_v<T, Io>) {
          // The path comes from the error itself, and the reason is the text of its error code.
          return "no se pudo escribir " + e.path + ": " + e.error.message();
        } else if constexpr (std::is_same_v<T, Manifest>) {
          return "no se pudo escribir el manifiesto " + e.path + ": " + e.error;
        } else if constexpr (std::is_same_v<T, AudioGone>) {
          return "el audio incrustado de la memoria " + std::to_string(e.memory) +
                 " ya no está donde estaba";
        } else if constexpr (std::is_same_v<T, NoSpace>) {
          // Both amounts are printed as raw bytes, unrounded: needed 2048 and available 512 read
          // "hacen falta 2048 bytes y hay 512".
          return "no hay espacio para el audio de la escena: hacen falta " +
                 std::to_string(e.needed) + " bytes y hay " + std::to_string(e.available);
        } else if constexpr (std::is_same_v<T, AudioMismatch>) {
          return "la copia del audio de la memoria " + std::to_string(e.memory) +
                 " no coincide con el original al releerla";
        } else {
          static_assert(!sizeof(T*), "a variant without its case");
        }
      },
      v);
}

}  // namespace vandrelico::errores
