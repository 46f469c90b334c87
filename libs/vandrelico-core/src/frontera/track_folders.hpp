// A memory's track folders on a pedal, by the device profile's folder template.
#pragma once

#include <filesystem>
#include <vector>

#include "device_profiles/profile.hpp"
#include "vandrelico/escritura/operacion.hpp"
#include "vandrelico/validacion/validacion.hpp"

namespace vandrelico::frontera {

inline escritura::CarpetasDeMemoria carpetas_de_memoria(const device_profiles::DeviceProfile& profile) {
  return [&profile](std::uint16_t numero) {
    std::vector<std::filesystem::path> out;
    for (const auto& pista : validacion::secciones_de_pista(profile)) {
      out.push_back(validacion::carpeta_de_audio(profile, numero, pista.second));
    }
    return out;
  };
}

}  // namespace vandrelico::frontera
