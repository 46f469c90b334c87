// The pieces a scene is opened from: the databases of a pedal folder or a package, the memories
// and system settings built from their blocks, and the audio found in a pedal folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "device_profiles/profile.hpp"
#include "rc0_format/rc0.hpp"
#include "vandrelico/errores/open_error.hpp"
#include "vandrelico/frontera/workspace.hpp"
#include "vandrelico/modelo/scene.hpp"
#include "vandrelico/paquete/target_pair.hpp"
#include "vandrelico/result.hpp"

namespace vandrelico::frontera {

// The live copy of one of a pedal folder's pairs. Both copies must read and parse (file 1
// first); the one with the higher write counter is kept, file 1 on a tie.
Result<ParDeArchivos, OpenError> leer_par(const std::filesystem::path& pedal_folder,
                                          paquete::TargetPair pair, std::string_view label);

// One database file of a package, labelled with its name.
Result<ParDeArchivos, OpenError> leer_suelto(const std::filesystem::path& folder,
                                             std::string_view name);

// One memory per "mem" block, in block order; every block must have a numeric id and exactly the
// profile's memory sections.
Result<std::vector<modelo::MemoryPtr>, OpenError> memorias_desde_bloque(
    const std::vector<rc0_format::Block>& blocks, const device_profiles::DeviceProfile& profile);

// The sections of the first "sys" block, which must be exactly the profile's system sections.
Result<std::vector<modelo::RawSection>, OpenError> sistema_desde_bloque(
    const std::vector<rc0_format::Block>& blocks, const device_profiles::DeviceProfile& profile);

// The audio each memory declares, as found in the pedal folder's track folders.
std::map<std::uint16_t, modelo::AudioRef> referencias_del_pedal(
    const std::vector<modelo::MemoryPtr>& memories, const device_profiles::DeviceProfile& profile,
    const std::filesystem::path& pedal_folder);

// The scene name of a pedal folder: its last name, "Escena" when it has none.
std::string nombre_de_la_ruta(const std::filesystem::path& path);

// "unix:" and the whole seconds since 1970 ("unix:0" for a clock set earlier).
std::string marca_temporal_actual();

}  // namespace vandrelico::frontera
