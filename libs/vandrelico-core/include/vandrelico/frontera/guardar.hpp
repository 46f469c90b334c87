// The pieces of a package save that the pedal write shares: path text and equality, and the RC0
// blocks of the scene.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "rc0_format/rc0.hpp"
#include "vandrelico/modelo/scene.hpp"

namespace vandrelico::frontera {

// The components joined with "/" (the root as "/"), invalid UTF-8 replaced.
std::string ruta_como_texto(const std::filesystem::path& path);
// Equal once both are made canonical, or as given when either cannot be; compared component by
// component.
bool es_la_misma_ruta(const std::filesystem::path& a, const std::filesystem::path& b);

// <mem id="number - 1"> with the memory's sections.
rc0_format::Block bloque_de_memoria(const modelo::Memory& memory);
// <sys> with the given sections.
rc0_format::Block bloque_de_sistema(const std::vector<modelo::RawSection>& sections);

}  // namespace vandrelico::frontera
