/*
 * Gives each edit error a fixed code and a Spanish sentence built from the values it carries. Both
 * methods visit the variant `v` and pick the branch at compile time, so a new alternative needs
 * one in each of them.
 */
#include "vandrelico/errores/edit_error.hpp"

#include <type_traits>

namespace vandrelico::errores {

// Every variant needs its branch below: without one, the lambda would end without a value and
// the build fails.
std::string_view EditError::codigo() const {
  // The views returned point at string literals, so they stay valid after the error is gone.
  return std::visit(
      [](const auto& e) -> std::string_view {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, NoSuchMemory>) return "edit.noSuchMemory";
        else if constexpr (std::is_same_v<T, UnknownField>) return "edit.unknownField";
        else if constexpr (std::is_same_v<T, InvalidValue>) return "edit.invalidValue";
        else if constexpr (std::is_same_v<T, NameTooLong>) return "edit.nameTooLong";
        else if constexpr (std::is_same_v<T, NoScene>) return "edit.noScene";
        else if constexpr (std::is_same_v<T, NoSuchSong>) return "edit.noSuchSong";
        else if constexpr (std::is_same_v<T, InvalidRange>) return "edit.invalidRange";
        else if constexpr (std::is_same_v<T, MissingRole>) return "edit.missingRole";
        else if constexpr (std::is_same_v<T, SongIdsExhausted>) return "edit.songIdsExhausted";
      },
      v);
}

// Returns an owned string, since most sentences are put together from the error's own fields.
std::string EditError::mensaje() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, NoSuchMemory>) {
          return "no existe la memoria " + std::to_string(e.memory);
        } else if constexpr (std::is_same_v<T, UnknownField>) {
          return "no existe el campo " + e.section + "/" + e.field + " en el perfil";
        } else if constexpr (std::is_same_v<T, InvalidValue>) {
          // The rejected value is quoted as given, before the field's section/field path: value
          // 200 for field B of section A reads "«200» no es un valor válido para A/B".
          return "«" + e.value + "» no es un valor válido para " + e.section + "/" + e.field;
        } else if constexpr (std::is_same_v<T, NameTooLong>) {
          return "el nombre no puede superar los " + std::to_string(e.max) + " caracteres ASCII";
        } else if constexpr (std::is_same_v<T, NoScene>) {
          return std::string(kSinEscena);
        } else if constexpr (std::is_same_v<T, NoSuchSong>) {
          return "no existe la canción " + std::to_string(e.id);
        } else if constexpr (std::is_same_v<T, InvalidRange>) {
          // Both ends are printed in the order they were given, so first 5 and last 3 reads "el
          // rango 5–3 no es válido".
          return "el rango " + std::to_string(e.first) + "–" + std::to_string(e.last) +
                 " no es válido";
        } else if constexpr (std::is_same_v<T, MissingRole>) {
          return "el perfil no declara ningún campo con el papel " +
                 std::string(device_profiles::display_name(e.role));
        } else if constexpr (std::is_same_v<T, SongIdsExhausted>) {
          // The text ties running out to the highest number being in use, not to how many songs
          // exist.
          return "no quedan números de canción libres: ya se usa el más alto";
        }
      },
      v);
}

}  // namespace vandrelico::errores
