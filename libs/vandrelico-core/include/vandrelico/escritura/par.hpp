// The crash-safe write of one database pair (and, with the memory pair, the memories' audio).
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

#include "rc0_format/rc0.hpp"
#include "vandrelico/escritura/audio.hpp"
#include "vandrelico/escritura/marca.hpp"
#include "vandrelico/escritura/operacion.hpp"

namespace vandrelico::escritura {

// Re-reads a written RC0 file and checks that it holds exactly what was meant.
Result<void, WriteError> verificar(const std::filesystem::path& ruta,
                                   std::span<const std::uint8_t> esperados,
                                   const rc0_format::Rc0File& esperado, std::string_view nombre);

// Writes `content` (its write counter ignored) into the pair's file that is not live, with a
// counter one above the live one's. Called once per pair of the operation's plan, in order.
Result<WriteOutcome, WriteError> write_pair_of_operation(
    const std::filesystem::path& volume, TargetPair pair, const rc0_format::Rc0File& content,
    Operacion& operacion, const FuenteDeVolumen& fuente = fuente_del_sistema());

}  // namespace vandrelico::escritura
