// Why a scene package could not be saved or planned.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "vandrelico/errores/coded_failure.hpp"
#include "vandrelico/familia_de_errores.hpp"

namespace vandrelico::errores {

// The variants of SaveError, declared outside it so that their member initialisers are usable
// inside the variant.
struct SaveNoScene {
  friend bool operator==(const SaveNoScene&, const SaveNoScene&) = default;
};
struct SaveIo {
  std::string path;  // as shown: invalid UTF-8 already replaced
  std::error_code error;
  friend bool operator==(const SaveIo&, const SaveIo&) = default;
};
struct SaveManifest {
  std::string path;
  std::string error;
  friend bool operator==(const SaveManifest&, const SaveManifest&) = default;
};
struct SaveAudioGone {
  std::uint16_t memory = 0;
  friend bool operator==(const SaveAudioGone&, const SaveAudioGone&) = default;
};
struct SaveNoSpace {
  std::uint64_t needed = 0;
  std::uint64_t available = 0;
  friend bool operator==(const SaveNoSpace&, const SaveNoSpace&) = default;
};
struct SaveAudioMismatch {
  std::uint16_t memory = 0;
  friend bool operator==(const SaveAudioMismatch&, const SaveAudioMismatch&) = default;
};

struct SaveError
    : FamiliaDeErrores<SaveNoScene, SaveIo, SaveManifest, SaveAudioGone, SaveNoSpace,
                       SaveAudioMismatch> {
  using FamiliaDeErrores::FamiliaDeErrores;

  using NoScene = SaveNoScene;
  using Io = SaveIo;
  using Manifest = SaveManifest;
  using AudioGone = SaveAudioGone;
  using NoSpace = SaveNoSpace;
  using AudioMismatch = SaveAudioMismatch;

  std::string_view codigo() const;
  std::string mensaje() const;
  CodedFailure para_la_interfaz() const { return errores::para_la_interfaz(*this); }
};

}  // namespace vandrelico::errores
