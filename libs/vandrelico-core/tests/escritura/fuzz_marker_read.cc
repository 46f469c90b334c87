// The readers of what comes from outside: the marker file found on a volume and the identity the
// front end sends back. Neither may crash, and what the marker reader accepts must survive a
// write and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "vandrelico/escritura/marca.hpp"
#include "vandrelico/escritura/volumen.hpp"

using namespace vandrelico::escritura;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  if (auto m = leer_marca(bytes)) {
    const std::string texto = serializar_marca(*m);
    auto otra = leer_marca(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()));
    if (!otra || !(*otra == *m)) std::abort();
    (void)diagnose_marker(*m, m->counters);
    (void)diagnose_marker(*m, std::nullopt);
  }
  std::string_view texto(reinterpret_cast<const char*>(data), size);
  if (auto id = PedalIdentity::from_json_text(texto)) {
    auto otra = PedalIdentity::from_json_text(id->to_json().dump());
    if (!otra || !(*otra == *id)) std::abort();
  }
  return 0;
}
