/*
 * Reopens a temporary copy by path and compares it with its still-open source, reporting an
 * unreadable copy separately from a differing one.
 */
#include "vandrelico/escritura/temporal.hpp"

#include "vandrelico/escritura/audio.hpp"

namespace vandrelico::escritura {

Result<void, FalloDeCopia> comprobar_copia(const Descriptor& origen,
                                           const std::filesystem::path& temporal) {
  auto copia = abrir_para_leer(temporal);
  if (!copia) return err(FalloDeCopia(CopiaIlegible{copia.error()}));
  auto iguales = son_identicos(origen, *copia);
  if (!iguales) return err(FalloDeCopia(CopiaIlegible{iguales.error()}));
  // The comparison itself ran, so false here means a mismatch, not an error.
  if (!*iguales) return err(FalloDeCopia(CopiaDistinta{}));
  return {};
}

}  // namespace vandrelico::escritura
