// WriteError: every way a step of the pedal write can fail, each with its Spanish text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "rc0_format/rc0.hpp"
#include "vandrelico/escritura/volumen.hpp"
#include "vandrelico/familia_de_errores.hpp"

namespace vandrelico::escritura {

// The variants of WriteError, declared outside it so that their member initialisers are usable
// inside the variant. They carry the whole family name: WriteMarker is the marker file's record.
struct WriteErrorRejected { RejectReason reason; };
struct WriteErrorIo { std::filesystem::path path; std::error_code error; };
struct WriteErrorInvalidRc0 { std::string file; rc0_format::Rc0Error error; };
struct WriteErrorMarker { std::error_code error; };
struct WriteErrorSymlink { std::filesystem::path path; };
struct WriteErrorVerification { std::string file; std::string detail; };
struct WriteErrorWrittenUnreadable { std::string file; std::error_code error; };
struct WriteErrorWrittenMismatch { std::string file; std::string detail; };
struct WriteErrorCounterAtMax { std::string file; };
struct WriteErrorNotContent { std::string found; bool system_pair = false; };
struct WriteErrorAmbiguousAudio { std::uint16_t memory = 0; };
struct WriteErrorNoSpace { std::uint64_t needed = 0; std::uint64_t available = 0; };
struct WriteErrorAudioInterrupted { std::uint16_t memory = 0; std::error_code error; };
struct WriteErrorBadAudioName { std::uint16_t memory = 0; std::string name; };
struct WriteErrorAudioRenamed { std::filesystem::path path; std::error_code error; };

struct WriteError
    : FamiliaDeErrores<WriteErrorRejected, WriteErrorIo, WriteErrorInvalidRc0, WriteErrorMarker,
                       WriteErrorSymlink, WriteErrorVerification, WriteErrorWrittenUnreadable,
                       WriteErrorWrittenMismatch, WriteErrorCounterAtMax, WriteErrorNotContent,
                       WriteErrorAmbiguousAudio, WriteErrorNoSpace, WriteErrorAudioInterrupted,
                       WriteErrorBadAudioName, WriteErrorAudioRenamed> {
  using FamiliaDeErrores::FamiliaDeErrores;

  using Rejected = WriteErrorRejected;
  using Io = WriteErrorIo;
  using InvalidRc0 = WriteErrorInvalidRc0;
  using Marker = WriteErrorMarker;
  using Symlink = WriteErrorSymlink;
  using Verification = WriteErrorVerification;
  using WrittenUnreadable = WriteErrorWrittenUnreadable;
  using WrittenMismatch = WriteErrorWrittenMismatch;
  using CounterAtMax = WriteErrorCounterAtMax;
  using NotContent = WriteErrorNotContent;
  using AmbiguousAudio = WriteErrorAmbiguousAudio;
  using NoSpace = WriteErrorNoSpace;
  using AudioInterrupted = WriteErrorAudioInterrupted;
  using BadAudioName = WriteErrorBadAudioName;
  using AudioRenamed = WriteErrorAudioRenamed;

  std::string mensaje() const;
};

// A path as shown in messages: its text, invalid UTF-8 replaced by U+FFFD.
std::string texto_de_ruta(const std::filesystem::path& ruta);

}  // namespace vandrelico::escritura
