// Why an audio import, a preview or an export of a memory's audio failed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <variant>

#include "device_profiles/profile.hpp"
#include "vandrelico/audio/audio.hpp"
#include "vandrelico/errores/coded_failure.hpp"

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

struct ImportError {
  using NoScene = ImportNoScene;
  using NoSuchMemory = ImportNoSuchMemory;
  using ProfileWithoutTrack = ImportProfileWithoutTrack;
  using EmptyAudio = ImportEmptyAudio;
  using MissingField = ImportMissingField;
  using Audio = ImportAudio;
  using Io = ImportIo;

  using Variante =
      std::variant<NoScene, NoSuchMemory, ProfileWithoutTrack, EmptyAudio, MissingField, Audio, Io>;
  Variante v;

  ImportError() = default;
  template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, ImportError>>>
  ImportError(T&& alternativa) : v(std::forward<T>(alternativa)) {}

  template <class T>
  bool es() const { return std::holds_alternative<T>(v); }
  template <class T>
  const T* como() const { return std::get_if<T>(&v); }

  std::string_view codigo() const;
  std::string mensaje() const;
  CodedFailure para_la_interfaz() const { return errores::para_la_interfaz(*this); }

  friend bool operator==(const ImportError&, const ImportError&) = default;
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

struct PreviewError {
  using NoScene = PreviewNoScene;
  using NoAudio = PreviewNoAudio;
  using Audio = PreviewAudio;

  using Variante = std::variant<NoScene, NoAudio, Audio>;
  Variante v;

  PreviewError() = default;
  template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, PreviewError>>>
  PreviewError(T&& alternativa) : v(std::forward<T>(alternativa)) {}

  template <class T>
  bool es() const { return std::holds_alternative<T>(v); }
  template <class T>
  const T* como() const { return std::get_if<T>(&v); }

  std::string_view codigo() const;
  std::string mensaje() const;
  CodedFailure para_la_interfaz() const { return errores::para_la_interfaz(*this); }

  friend bool operator==(const PreviewError&, const PreviewError&) = default;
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
struct ExportIo {
  std::string path;
  std::error_code error;
  friend bool operator==(const ExportIo&, const ExportIo&) = default;
};

struct ExportError {
  using NoScene = ExportNoScene;
  using NoAudio = ExportNoAudio;
  using Io = ExportIo;

  using Variante = std::variant<NoScene, NoAudio, Io>;
  Variante v;

  ExportError() = default;
  template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, ExportError>>>
  ExportError(T&& alternativa) : v(std::forward<T>(alternativa)) {}

  template <class T>
  bool es() const { return std::holds_alternative<T>(v); }
  template <class T>
  const T* como() const { return std::get_if<T>(&v); }

  std::string_view codigo() const;
  std::string mensaje() const;
  CodedFailure para_la_interfaz() const { return errores::para_la_interfaz(*this); }

  friend bool operator==(const ExportError&, const ExportError&) = default;
};

// The code of a WAV reader's failure: "audio.io", "audio.notAWav", "audio.unsupportedFormat".
std::string_view codigo_de_audio(const audio::AudioError& error);

}  // namespace vandrelico::errores
