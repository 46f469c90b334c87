// What the workspace accepts from outside files: the largest manifest, database and WAV file it
// reads, the reasons it gives when a file or folder is refused, and the guard that turns a full
// memory into an operation's failure instead of an exception.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "vandrelico/result.hpp"

namespace vandrelico::frontera {

// A manifest lists at most a few hundred entries: a few KiB; a full RC-5 database is about
// 100 KiB. Anything far beyond is not one, and is refused before it is read.
inline constexpr std::uint64_t kTopeManifiesto = std::uint64_t{4} << 20;
inline constexpr std::uint64_t kTopeRc0 = std::uint64_t{8} << 20;
// A WAV file is one RIFF chunk, whose size field has 32 bits: 8 bytes of header and at most
// 2^32 - 1 more.
inline constexpr std::uint64_t kTopeWav = 8 + std::uint64_t{0xFFFFFFFF};

// Why the workspace refused a file or folder, shown after the path in "save.io", "open.io",
// "audio.io" and "export.io" details.
enum class Motivo {
  Enlace = 1,       // a symbolic link inside a package that is written
  Rc0Grande,        // larger than a database can be
  WavGrande,        // larger than a WAV file can be
  FueraDelPaquete,  // an embedded file that leads out of its package
  SinMemoria,       // the memory ran out while the file was handled
  NoEsPaquete,      // a save's destination that exists and is no package
};
std::error_code motivo(Motivo m);

// Runs `operacion` (which returns a Result) and turns an allocation failure escaping it into the
// operation's own failure, built by `fallo` from the reason: a huge file or a full memory must not
// leave the caller's state broken.
template <class Operacion, class Fallo>
auto sin_excepciones(Operacion&& operacion, Fallo&& fallo) -> decltype(operacion()) {
  try {
    return operacion();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return err(fallo(motivo(Motivo::SinMemoria)));
}

}  // namespace vandrelico::frontera
