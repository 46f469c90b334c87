// Why a folder could not be opened as a scene.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "rc0_format/rc0.hpp"
#include "vandrelico/errores/coded_failure.hpp"
#include "vandrelico/familia_de_errores.hpp"

namespace vandrelico::errores {

// The variants of OpenError, declared outside it so that their member initialisers are usable
// inside the variant.
struct OpenNotAPedalFolder {
  friend bool operator==(const OpenNotAPedalFolder&, const OpenNotAPedalFolder&) = default;
};
struct OpenIo {
  std::string path;  // as shown: bytes that are not UTF-8 already replaced by U+FFFD
  std::error_code error;
  friend bool operator==(const OpenIo&, const OpenIo&) = default;
};
struct OpenRc0 {
  std::string file;  // "MEMORY2.RC0", "SYSTEM.RC0"
  rc0_format::Rc0Error error;
  friend bool operator==(const OpenRc0&, const OpenRc0&) = default;
};
struct OpenProfileMismatch {
  std::string label;  // "MEMORY" / "SYSTEM"
  std::string profile;
  std::string detail;
  friend bool operator==(const OpenProfileMismatch&, const OpenProfileMismatch&) = default;
};
struct OpenManifest {
  std::string error;
  friend bool operator==(const OpenManifest&, const OpenManifest&) = default;
};
struct OpenNewerSchema {
  std::uint32_t found = 0;
  std::uint32_t supported = 0;
  friend bool operator==(const OpenNewerSchema&, const OpenNewerSchema&) = default;
};
struct OpenOtherDevice {
  std::string found;
  std::string expected;
  friend bool operator==(const OpenOtherDevice&, const OpenOtherDevice&) = default;
};
struct OpenManifestAudio {
  std::uint16_t memory = 0;
  std::string path;
  friend bool operator==(const OpenManifestAudio&, const OpenManifestAudio&) = default;
};

struct OpenError
    : FamiliaDeErrores<OpenNotAPedalFolder, OpenIo, OpenRc0, OpenProfileMismatch, OpenManifest,
                       OpenNewerSchema, OpenOtherDevice, OpenManifestAudio> {
  using FamiliaDeErrores::FamiliaDeErrores;

  using NotAPedalFolder = OpenNotAPedalFolder;
  using Io = OpenIo;
  using Rc0 = OpenRc0;
  using ProfileMismatch = OpenProfileMismatch;
  using Manifest = OpenManifest;
  using NewerSchema = OpenNewerSchema;
  using OtherDevice = OpenOtherDevice;
  using ManifestAudio = OpenManifestAudio;

  std::string_view codigo() const;
  std::string mensaje() const;
  CodedFailure para_la_interfaz() const { return errores::para_la_interfaz(*this); }
};

// The details of OpenError::ProfileMismatch.
inline constexpr std::string_view kBloqueSinId = "un bloque <mem> sin id numérico";
inline constexpr std::string_view kFaltaSys = "falta el bloque <sys>";
// "secciones [\"A\", \"B\"], se esperaban [\"A\", \"B\", \"C\"]".
std::string detalle_secciones(const std::vector<std::string>& encontradas,
                              const std::vector<std::string>& esperadas);

// The highest manifest schema this program reads.
inline constexpr std::uint32_t kEsquemaMaximo = 2;

}  // namespace vandrelico::errores
