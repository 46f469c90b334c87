// Why an edit of the open scene (a field, a name, a batch, a grid fit, a song) was refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "device_profiles/profile.hpp"
#include "vandrelico/errores/coded_failure.hpp"

namespace vandrelico::errores {

struct EditError {
  struct NoSuchMemory {
    std::uint16_t memory = 0;
    friend bool operator==(const NoSuchMemory&, const NoSuchMemory&) = default;
  };
  struct UnknownField {
    std::string section;
    std::string field;
    friend bool operator==(const UnknownField&, const UnknownField&) = default;
  };
  struct InvalidValue {
    std::string section;
    std::string field;
    std::string value;
    friend bool operator==(const InvalidValue&, const InvalidValue&) = default;
  };
  struct NameTooLong {
    std::size_t max = 0;
    friend bool operator==(const NameTooLong&, const NameTooLong&) = default;
  };
  struct NoScene {
    friend bool operator==(const NoScene&, const NoScene&) = default;
  };
  struct NoSuchSong {
    std::uint32_t id = 0;
    friend bool operator==(const NoSuchSong&, const NoSuchSong&) = default;
  };
  struct InvalidRange {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    friend bool operator==(const InvalidRange&, const InvalidRange&) = default;
  };
  struct MissingRole {
    device_profiles::FieldRole role = device_profiles::FieldRole::NameChar;
    friend bool operator==(const MissingRole&, const MissingRole&) = default;
  };
  // Song ids come from the package's manifest; when the highest one leaves no room for the ids a
  // creation needs, the creation is refused rather than wrapping around to ids already in use.
  struct SongIdsExhausted {
    friend bool operator==(const SongIdsExhausted&, const SongIdsExhausted&) = default;
  };

  using Variante = std::variant<NoSuchMemory, UnknownField, InvalidValue, NameTooLong, NoScene,
                                NoSuchSong, InvalidRange, MissingRole, SongIdsExhausted>;
  Variante v;

  EditError() = default;
  template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, EditError>>>
  EditError(T&& alternativa) : v(std::forward<T>(alternativa)) {}

  template <class T>
  bool es() const { return std::holds_alternative<T>(v); }
  template <class T>
  const T* como() const { return std::get_if<T>(&v); }

  std::string_view codigo() const;
  std::string mensaje() const;
  CodedFailure para_la_interfaz() const { return errores::para_la_interfaz(*this); }

  friend bool operator==(const EditError&, const EditError&) = default;
};

}  // namespace vandrelico::errores
