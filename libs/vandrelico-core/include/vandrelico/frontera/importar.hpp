// The naming rules of a memory's audio, shared by the import, the export, the package save and
// the write to the pedal, and the setting of a memory field found by its role.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "device_profiles/profile.hpp"
#include "vandrelico/errores/audio_errors.hpp"
#include "vandrelico/escritura/archivos.hpp"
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

// The private folder of this process inside the system's temporary folder, where converted
// imports and audio set aside by a package save are kept.
std::filesystem::path carpeta_temporal_del_proceso();

// Creates the private temporary folder (mode 0700) when missing. Refused unless it is a real
// folder owned by this user; group and other permissions are taken away.
std::error_code preparar_carpeta_privada(const std::filesystem::path& folder);

// Creates or replaces a file for writing without ever following a link at its name: whatever
// stands there is unlinked first and the file is created exclusively.
Result<escritura::Descriptor, std::error_code> crear_sin_enlaces(const std::filesystem::path& path,
                                                                 unsigned mode);

// Copies a file through crear_sin_enlaces; the error names the side that failed.
struct FalloDeCopia {
  std::filesystem::path path;
  std::error_code error;
  bool al_abrir_el_origen = false;  // the source could not be opened: nothing was created
};
Result<std::uint64_t, FalloDeCopia> copiar_sin_enlaces(const std::filesystem::path& source,
                                                       const std::filesystem::path& dest,
                                                       unsigned mode, bool sync);

// Asks the system to start reading a regular file into its cache, without waiting: a file that is
// copied next is then read while the current one is still being synced and checked. A hint only.
void anticipar_lectura(const std::filesystem::path& path);

}  // namespace vandrelico::frontera
