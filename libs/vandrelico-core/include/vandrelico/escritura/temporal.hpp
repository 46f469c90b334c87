// How every write puts a file in place: the new content goes into a temporary beside its
// destination, written and synced; the temporary is read back from the device and checked against
// what was meant; only then is it renamed over the destination, so that the destination holds its
// old content or the whole checked new one. A failure at any step removes the temporary.
//
// A package save runs the three steps one file at a time (`poner_por_temporal`; its databases and
// manifest are checked when the package is opened, not read back). The pedal write
// runs each step for all of its files before the next, with its marker between them (par.cpp:
// the pair's and the audio's temporaries, then every check, then the renames); its audio is
// checked by `comprobar_copia`, as a package's is.
#pragma once

#include <filesystem>
#include <system_error>
#include <utility>
#include <variant>

#include "vandrelico/escritura/archivos.hpp"
#include "vandrelico/result.hpp"

namespace vandrelico::escritura {

// What the check of a copy found: the temporary or its source could not be read back, or its
// bytes are not the source's.
struct CopiaIlegible {
  std::error_code error;
};
struct CopiaDistinta {};
using FalloDeCopia = std::variant<CopiaIlegible, CopiaDistinta>;

// The check of a copy: the temporary, as the device holds it, compared byte for byte with its
// source, already open (read again from its start): the file read is the one that was opened,
// whatever its name leads to by now.
Result<void, FalloDeCopia> comprobar_copia(const Descriptor& origen,
                                           const std::filesystem::path& temporal);

// The three steps for one file: `escribir()` makes the temporary (written and synced),
// `comprobar()` checks it, then it is renamed over `destino`; a failed rename is
// `al_no_renombrar(error)`. Both callables return Result<void, E>. On any failure the temporary
// is removed (only a regular file: nothing else at its name was made by the write).
template <class E, class Escribir, class Comprobar, class AlNoRenombrar>
Result<void, E> poner_por_temporal(const std::filesystem::path& temporal,
                                   const std::filesystem::path& destino, Escribir&& escribir,
                                   Comprobar&& comprobar, AlNoRenombrar&& al_no_renombrar) {
  Result<void, E> r = std::forward<Escribir>(escribir)();
  if (r) r = std::forward<Comprobar>(comprobar)();
  if (r) {
    if (auto e = renombrar(temporal, destino)) r = err(std::forward<AlNoRenombrar>(al_no_renombrar)(e));
  }
  if (!r) (void)borrar_si_es_archivo(temporal);
  return r;
}

}  // namespace vandrelico::escritura
