// Feeds arbitrary bytes to the strict manifest reader; whatever reads must write and read back
// to the same manifest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vandrelico/paquete/manifiesto.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto leido = vandrelico::paquete::leer_manifiesto(bytes);
  if (!leido) return 0;
  auto otra = vandrelico::paquete::leer_manifiesto(vandrelico::paquete::escribir_manifiesto(*leido));
  if (!otra || !(*otra == *leido)) std::abort();
  return 0;
}
