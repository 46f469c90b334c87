// The naming rules of a memory's audio, shared by the import, the export, the package save and
// the write to the pedal, and the setting of a memory field found by its role.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device_profiles/profile.hpp"
#include "vandrelico/errores/audio_errors.hpp"
#include "vandrelico/frontera/vistas.hpp"
#include "vandrelico/modelo/scene.hpp"
#include "vandrelico/result.hpp"

namespace vandrelico::frontera {

// Sets the section's first field with `role` in a memory's sections. MissingField when the
// profile section has no such field or the memory lacks it.
Result<void, errores::ImportError> fijar_por_papel(std::vector<modelo::RawSection>& sections,
                                                   const device_profiles::SectionDef& section,
                                                   device_profiles::FieldRole role,
                                                   std::string raw);

// "007 Intro- A_120-5bpm.WAV": number, cleaned name, tempo, and the extension of `file_name`.
// Without a row, `file_name` itself.
std::string nombre_de_exportacion(std::string_view file_name, const std::optional<MemoryRow>& row);

// The pedal's file name for a memory's track 1 ("007_1.WAV").
std::string nombre_de_archivo(const device_profiles::DeviceProfile& profile, std::uint16_t index);
// The pedal's folder name for a memory's track 1 ("007_1").
std::string nombre_de_carpeta(const device_profiles::DeviceProfile& profile, std::uint16_t index);

}  // namespace vandrelico::frontera
