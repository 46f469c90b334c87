// Why an audio import, a preview or an export of a memory's audio failed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "device_profiles/profile.hpp"
#include "vandrelico/audio/audio.hpp"
#include "vandrelico/errores/coded_failure.hpp"
#include "vandrelico/familia_de_errores.hpp"

namespace vandrelico::errores {

// Paths are kept as shown in messages: invalid UTF-8 already replaced by U+FFFD.

// The variants of ImportError, declared outside it so that their member initialisers are usable
// inside the variant.
struct ImportNoScene {
  friend bool operator==(const ImportNoScene&, const ImportNoScene&) = default;
};
struct ImportNoSuchMemory {
  std::uint16_t memory = 0;
  friend bool operator==(const ImportNoSuchMemory&, const ImportNoSuchMemory&) = default;
};
struct ImportProfileWithoutTrack {
  friend bool operator==(const ImportProfileWithoutTrack&, const ImportProfileWithoutTrack&) = default;
};
struct ImportEmptyAudio {
  std::string path;
  friend bool operator==(const ImportEmptyAudio&, const ImportEmptyAudio&) = default;
};
struct ImportMissingField {
  device_profiles::FieldRole role = device_profiles::FieldRole::AudioDeclared;
  friend bool operator==(const ImportMissingField&, const ImportMissingField&) = default;
};
struct ImportAudio {
  audio::AudioError error;
  friend bool operator==(const ImportAudio&, const ImportAudio&) = default;
};
struct ImportIo {
  std::string path;
  std::error_code error;
  friend bool operator==(const ImportIo&, const ImportIo&) = default;
};

struct ImportError
    : FamiliaDeErrores<ImportNoScene, ImportNoSuchMemory, ImportProfileWithoutTrack,
                       ImportEmptyAudio, ImportMissingField, ImportAudio, ImportIo> {
  using FamiliaDeErrores::FamiliaDeErrores;

  using NoScene = ImportNoScene;
  using NoSuchMemory = ImportNoSuchMemory;
  using ProfileWithoutTrack = ImportProfileWithoutTrack;
  using EmptyAudio = ImportEmptyAudio;
  using MissingField = ImportMissingField;
  using Audio = ImportAudio;
  using Io = ImportIo;

  std::string_view codigo() const;
  std::string mensaje() const;
  CodedFailure para_la_interfaz() const { return errores::para_la_interfaz(*this); }
};

// The variants of PreviewError, declared outside it so that their member initialisers are usable
// inside the variant.
struct PreviewNoScene {
  friend bool operator==(const PreviewNoScene&, const PreviewNoScene&) = default;
};
struct PreviewNoAudio {
  std::uint16_t memory = 0;
  friend bool operator==(const PreviewNoAudio&, const PreviewNoAudio&) = default;
};
struct PreviewAudio {
  audio::AudioError error;
  friend bool operator==(const PreviewAudio&, const PreviewAudio&) = default;
};

struct PreviewError : FamiliaDeErrores<PreviewNoScene, PreviewNoAudio, PreviewAudio> {
  using FamiliaDeErrores::FamiliaDeErrores;

  using NoScene = PreviewNoScene;
  using NoAudio = PreviewNoAudio;
  using Audio = PreviewAudio;

  std::string_view codigo() const;
  std::string mensaje() const;
  CodedFailure para_la_interfaz() const { return errores::para_la_interfaz(*this); }
};

// The variants of ExportError, declared outside it so that their member initialisers are usable
// inside the variant.
struct ExportNoScene {
  friend bool operator==(const ExportNoScene&, const ExportNoScene&) = default;
};
struct ExportNoAudio {
  std::uint16_t memory = 0;
  friend bool operator==(const ExportNoAudio&, const ExportNoAudio&) = default;
};
// A file already stands at the export's name: an export never replaces one.
struct ExportExists {
  std::string path;
  friend bool operator==(const ExportExists&, const ExportExists&) = default;
};
struct ExportIo {
  std::string path;
  std::error_code error;
  friend bool operator==(const ExportIo&, const ExportIo&) = default;
};

struct ExportError : FamiliaDeErrores<ExportNoScene, ExportNoAudio, ExportExists, ExportIo> {
  using FamiliaDeErrores::FamiliaDeErrores;

  using NoScene = ExportNoScene;
  using NoAudio = ExportNoAudio;
  using Exists = ExportExists;
  using Io = ExportIo;

  std::string_view codigo() const;
  std::string mensaje() const;
  CodedFailure para_la_interfaz() const { return errores::para_la_interfaz(*this); }
};

// The code of a WAV reader's failure: "audio.io", "audio.notAWav", "audio.unsupportedFormat".
std::string_view codigo_de_audio(const audio::AudioError& error);

}  // namespace vandrelico::errores
