// The pieces of a package save that the pedal write shares: crash-safe file writes inside a
// package, the clean-up of its audio folders, path text and equality, and the RC0 blocks of the
// scene.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rc0_format/rc0.hpp"
#include "vandrelico/errores/save_error.hpp"
#include "vandrelico/frontera/resultados.hpp"
#include "vandrelico/modelo/scene.hpp"
#include "vandrelico/result.hpp"

namespace vandrelico::frontera {

// True when the copy's destination already holds its source: the same file, or equal bytes.
bool no_hay_que_escribir(const CopiaDeAudio& copy);

// folder/name through ".name.tmp" beside it: created without following links, synced, renamed.
Result<void, errores::SaveError> escribir(const std::filesystem::path& folder, std::string_view name,
                                          std::span<const std::uint8_t> bytes);

// Removes the other WAV files beside a file just written; one that is the same file under another
// name takes the written file's name. Files listed in `keep` are left alone.
Result<void, errores::SaveError> retirar_otros_wav(const std::filesystem::path& written,
                                                   const std::vector<std::filesystem::path>& keep = {});

// Removes every sub-folder of the package's "audio" folder that is not in `keep`. A link is
// removed itself, never followed into the folder it names.
Result<void, errores::SaveError> limpiar_huerfanas(const std::filesystem::path& audio_folder,
                                                   const std::vector<std::filesystem::path>& keep);

// The components joined with "/" (the root as "/"), invalid UTF-8 replaced.
std::string ruta_como_texto(const std::filesystem::path& path);
// Equal once both are made canonical, or as given when either cannot be; compared component by
// component.
bool es_la_misma_ruta(const std::filesystem::path& a, const std::filesystem::path& b);
// Component-by-component equality (repeated and trailing separators do not count).
bool mismos_componentes(const std::filesystem::path& a, const std::filesystem::path& b);

// <mem id="number - 1"> with the memory's sections.
rc0_format::Block bloque_de_memoria(const modelo::Memory& memory);
// <sys> with the given sections.
rc0_format::Block bloque_de_sistema(const std::vector<modelo::RawSection>& sections);

}  // namespace vandrelico::frontera
