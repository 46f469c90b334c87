#include "vandrelico/escritura/temporal.hpp"

#include "vandrelico/escritura/audio.hpp"

namespace vandrelico::escritura {

Result<void, FalloDeCopia> comprobar_copia(const std::filesystem::path& origen,
                                           const std::filesystem::path& temporal) {
  auto iguales = son_identicos(origen, temporal);
  if (!iguales) return err(FalloDeCopia(CopiaIlegible{iguales.error()}));
  if (!*iguales) return err(FalloDeCopia(CopiaDistinta{}));
  return {};
}

}  // namespace vandrelico::escritura
