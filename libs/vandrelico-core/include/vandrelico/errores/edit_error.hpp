// Why an edit of the open scene (a field, a name, a batch, a grid fit, a song) was refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "device_profiles/profile.hpp"
#include "vandrelico/errores/coded_failure.hpp"
#include "vandrelico/familia_de_errores.hpp"

namespace vandrelico::errores {

// The variants of EditError, declared outside it so that their member initialisers are usable
// inside the variant.
struct EditNoSuchMemory {
  std::uint16_t memory = 0;
  friend bool operator==(const EditNoSuchMemory&, const EditNoSuchMemory&) = default;
};
struct EditUnknownField {
  std::string section;
  std::string field;
  friend bool operator==(const EditUnknownField&, const EditUnknownField&) = default;
};
struct EditInvalidValue {
  std::string section;
  std::string field;
  std::string value;
  friend bool operator==(const EditInvalidValue&, const EditInvalidValue&) = default;
};
struct EditNameTooLong {
  std::size_t max = 0;
  friend bool operator==(const EditNameTooLong&, const EditNameTooLong&) = default;
};
struct EditNoScene {
  friend bool operator==(const EditNoScene&, const EditNoScene&) = default;
};
struct EditNoSuchSong {
  std::uint32_t id = 0;
  friend bool operator==(const EditNoSuchSong&, const EditNoSuchSong&) = default;
};
struct EditInvalidRange {
  std::uint16_t first = 0;
  std::uint16_t last = 0;
  friend bool operator==(const EditInvalidRange&, const EditInvalidRange&) = default;
};
struct EditMissingRole {
  device_profiles::FieldRole role = device_profiles::FieldRole::NameChar;
  friend bool operator==(const EditMissingRole&, const EditMissingRole&) = default;
};
// Song ids come from the package's manifest; when the highest one leaves no room for the ids a
// creation needs, the creation is refused rather than wrapping around to ids already in use.
struct EditSongIdsExhausted {
  friend bool operator==(const EditSongIdsExhausted&, const EditSongIdsExhausted&) = default;
};

struct EditError
    : FamiliaDeErrores<EditNoSuchMemory, EditUnknownField, EditInvalidValue, EditNameTooLong,
                       EditNoScene, EditNoSuchSong, EditInvalidRange, EditMissingRole,
                       EditSongIdsExhausted> {
  using FamiliaDeErrores::FamiliaDeErrores;

  using NoSuchMemory = EditNoSuchMemory;
  using UnknownField = EditUnknownField;
  using InvalidValue = EditInvalidValue;
  using NameTooLong = EditNameTooLong;
  using NoScene = EditNoScene;
  using NoSuchSong = EditNoSuchSong;
  using InvalidRange = EditInvalidRange;
  using MissingRole = EditMissingRole;
  using SongIdsExhausted = EditSongIdsExhausted;

  std::string_view codigo() const;
  std::string mensaje() const;
  CodedFailure para_la_interfaz() const { return errores::para_la_interfaz(*this); }
};

}  // namespace vandrelico::errores
