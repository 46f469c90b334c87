// WriteError: every way a step of the pedal write can fail, each with its Spanish text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>

#include "rc0_format/rc0.hpp"
#include "vandrelico/escritura/volumen.hpp"

namespace vandrelico::escritura {

struct WriteError {
  struct Rejected { RejectReason reason; };
  struct Io { std::filesystem::path path; std::error_code error; };
  struct InvalidRc0 { std::string file; rc0_format::Rc0Error error; };
  struct Marker { std::error_code error; };
  struct Symlink { std::filesystem::path path; };
  struct Verification { std::string file; std::string detail; };
  struct WrittenUnreadable { std::string file; std::error_code error; };
  struct WrittenMismatch { std::string file; std::string detail; };
  struct CounterAtMax { std::string file; };
  struct NotContent { std::string found; bool system_pair = false; };
  struct AmbiguousAudio { std::uint16_t memory = 0; };
  struct NoSpace { std::uint64_t needed = 0; std::uint64_t available = 0; };
  struct AudioInterrupted { std::uint16_t memory = 0; std::error_code error; };
  struct BadAudioName { std::uint16_t memory = 0; std::string name; };
  struct AudioRenamed { std::filesystem::path path; std::error_code error; };

  using Variante = std::variant<Rejected, Io, InvalidRc0, Marker, Symlink, Verification,
                                WrittenUnreadable, WrittenMismatch, CounterAtMax, NotContent,
                                AmbiguousAudio, NoSpace, AudioInterrupted, BadAudioName,
                                AudioRenamed>;
  Variante v;

  WriteError() = default;
  template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, WriteError>>>
  WriteError(T&& alternativa) : v(std::forward<T>(alternativa)) {}

  template <class T>
  bool es() const { return std::holds_alternative<T>(v); }
  template <class T>
  const T* como() const { return std::get_if<T>(&v); }

  std::string mensaje() const;
};

// A path as shown in messages: its text, invalid UTF-8 replaced by U+FFFD.
std::string texto_de_ruta(const std::filesystem::path& ruta);

}  // namespace vandrelico::escritura
