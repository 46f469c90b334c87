// The example pedal folder of the shared builder on the embedded RC-5 profile, for the command
// layer's tests, its fuzz target and its benchmark: 99 memories named "MEM<n>" with factory
// values, a one-second loop (one 4/4 measure at 240 BPM) in the chosen memories, both database
// pairs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "device_profiles/profile.hpp"
#include "vandrelico/testing/pedal_sintetico.hpp"
#include "vandrelico_app/perfil_embebido.hpp"

namespace commands_testing {

namespace fs = std::filesystem;
using vandrelico::testing::escribir;
using vandrelico::testing::kFramesLoop;

inline const device_profiles::DeviceProfile& perfil() {
  static const device_profiles::DeviceProfile p =
      vandrelico::testing::leer_perfil(vandrelico_app::rc5_profile_text());
  return p;
}

// `frames` stereo frames at 44.1 kHz, every sample 0.25, in the pedal's float format.
inline std::vector<std::uint8_t> wav(std::uint64_t frames) { return vandrelico::testing::wav_del_pedal(frames); }

// Writes the pedal folder under `raiz` ("ROLAND/DATA" and "ROLAND/WAVE").
inline void escribir_pedal(const fs::path& raiz, const std::vector<std::uint16_t>& loops = {3, 7, 42}) {
  vandrelico::testing::PedalDeEjemplo(perfil(), loops).escribir_en(raiz);
}

}  // namespace commands_testing
