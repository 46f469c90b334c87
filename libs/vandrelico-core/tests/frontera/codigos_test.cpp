// The code and the complete Spanish detail that each failure of a package save or of a memory's
// audio reaches the front end with.
#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "device_profiles/profile.hpp"
#include "vandrelico/audio/audio.hpp"
#include "vandrelico/errores/audio_errors.hpp"
#include "vandrelico/errores/coded_failure.hpp"
#include "vandrelico/errores/save_error.hpp"

namespace {

using vandrelico::audio::AudioError;
using vandrelico::errores::CodedFailure;
using vandrelico::errores::ExportError;
using vandrelico::errores::ImportError;
using vandrelico::errores::PreviewError;
using vandrelico::errores::SaveError;

// One error code serves the save, import and export cases, so their expected endings are all built
// from the same system message.
const std::error_code kSinPermiso = std::make_error_code(std::errc::permission_denied);
// The wording of a system message depends on the standard library, so it is asked for here instead
// of being typed into the expected texts.
const std::string kTextoSinPermiso = kSinPermiso.message();

// Each row pairs an error with the whole CodedFailure expected from it, so a change in either the
// code or the text fails the row. The NoSpace row uses the largest unsigned 64-bit number, which
// must be printed in full and without a sign, next to a zero.
TEST(SaveError, EveryVariantHasItsCodeAndText) {
  const std::pair<SaveError, CodedFailure> casos[] = {
      {SaveError::NoScene{}, {"save.noScene", "no hay ninguna escena abierta"}},
      {SaveError::Io{"/p/E.vandrelico/data/MEMORY.RC0", kSinPermiso},
       {"save.io", "no se pudo escribir /p/E.vandrelico/data/MEMORY.RC0: " + kTextoSinPermiso}},
      {SaveError::Manifest{"/p/E.vandrelico/escena.json", "número no válido"},
       {"save.manifest",
        "no se pudo escribir el manifiesto /p/E.vandrelico/escena.json: número no válido"}},
      {SaveError::AudioGone{7},
       {"save.audioGone", "el audio incrustado de la memoria 7 ya no está donde estaba"}},
      {SaveError::NoSpace{18446744073709551615u, 0},
       {"save.noSpace", "no hay espacio para el audio de la escena: hacen falta "
                        "18446744073709551615 bytes y hay 0"}},
      {SaveError::AudioMismatch{99},
       {"save.audioMismatch",
        "la copia del audio de la memoria 99 no coincide con el original al releerla"}},
  };
  // EXPECT lets the remaining rows run after one fails, so a single run shows every text that
  // differs.
  for (const auto& [error, esperado] : casos) EXPECT_EQ(error.para_la_interfaz(), esperado);
}

// A failure of the WAV reader keeps the reader's own code and text in every family that carries it.
TEST(AudioErrors, EveryVariantOfImportPreviewAndExportHasItsCodeAndText) {
  // The path holds a space on purpose: the texts must show it as it is, without quotes or escapes.
  const std::string wav = "/fuentes/bucle 1.wav";
  const AudioError lectura = AudioError::lectura(wav, "No such file or directory");
  const AudioError no_es_wav = AudioError::no_es_wav(wav, "no tiene bloque data");
  const AudioError no_soportado = AudioError::no_soportado(wav, "12 bits por muestra");
  // These rows are kept apart because each is used twice below, once inside an ImportError and
  // once inside a PreviewError.
  const std::pair<AudioError, CodedFailure> del_lector[] = {
      {lectura, {"audio.io", "no se pudo leer /fuentes/bucle 1.wav: No such file or directory"}},
      {no_es_wav, {"audio.notAWav", "/fuentes/bucle 1.wav no es un WAV: no tiene bloque data"}},
      {no_soportado,
       {"audio.unsupportedFormat", "/fuentes/bucle 1.wav usa un formato de WAV que Vandrelico no "
                                   "sabe leer: 12 bits por muestra"}},
  };

  // The three error families are different types, so each one is converted to a CodedFailure here
  // and the pairs hold the obtained value first and the expected one second. It is a vector
  // because the reader's failures are appended afterwards.
  std::vector<std::pair<CodedFailure, CodedFailure>> casos = {
      {ImportError(ImportError::NoScene{}).para_la_interfaz(),
       {"import.noScene", "no hay ninguna escena abierta"}},
      {ImportError(ImportError::NoSuchMemory{100}).para_la_interfaz(),
       {"import.noSuchMemory", "no existe la memoria 100"}},
      {ImportError(ImportError::ProfileWithoutTrack{}).para_la_interfaz(),
       {"import.profileWithoutTrack", "el perfil del dispositivo no declara ninguna pista"}},
      {ImportError(ImportError::EmptyAudio{wav}).para_la_interfaz(),
       {"import.emptyAudio", "/fuentes/bucle 1.wav no tiene ni un frame de audio"}},
      {ImportError(ImportError::MissingField{device_profiles::FieldRole::MeasureCount})
           .para_la_interfaz(),
       {"import.missingField", "la memoria no declara el campo con papel MeasureCount"}},
      {ImportError(ImportError::Io{"/tmp/vandrelico-import-1/007-0-1.WAV", kSinPermiso})
           .para_la_interfaz(),
       {"import.io", "no se pudo escribir /tmp/vandrelico-import-1/007-0-1.WAV: " + kTextoSinPermiso}},
      {PreviewError(PreviewError::NoScene{}).para_la_interfaz(),
       {"preview.noScene", "no hay ninguna escena abierta"}},
      {PreviewError(PreviewError::NoAudio{9}).para_la_interfaz(),
       {"preview.noAudio", "la memoria 9 no tiene audio que escuchar"}},
      {ExportError(ExportError::NoScene{}).para_la_interfaz(),
       {"export.noScene", "no hay ninguna escena abierta"}},
      {ExportError(ExportError::NoAudio{9}).para_la_interfaz(),
       {"export.noAudio", "la memoria 9 no tiene audio que exportar"}},
      {ExportError(ExportError::Exists{"/exportes/009.WAV"}).para_la_interfaz(),
       {"export.exists", "ya existe /exportes/009.WAV y no se reemplaza"}},
      {ExportError(ExportError::Io{"/exportes/009.WAV", kSinPermiso}).para_la_interfaz(),
       {"export.io", "no se pudo escribir /exportes/009.WAV: " + kTextoSinPermiso}},
  };
  // Wrapping must not alter the failure: a read error carried by an ImportError stays "audio.io"
  // and does not become "import.io". Three reader errors in two families add 6 rows to the 12
  // above.
  for (const auto& [error, esperado] : del_lector) {
    casos.emplace_back(ImportError(ImportError::Audio{error}).para_la_interfaz(), esperado);
    casos.emplace_back(PreviewError(PreviewError::Audio{error}).para_la_interfaz(), esperado);
  }
  // Runs after the appending loop, so it covers the wrapped reader failures as well as the
  // families' own.
  for (const auto& [obtenido, esperado] : casos) EXPECT_EQ(obtenido, esperado);
}

}  // namespace
