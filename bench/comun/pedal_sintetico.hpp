// A full pedal folder for the benchmarks, on the embedded RC-5 profile: 99 memories named
// "Loop <n>" whose track declares audio, each with a 32-bit float stereo WAV of a given size
// whose samples differ per memory, and both database pairs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "device_profiles/profile.hpp"
#include "wav.hpp"
#include "vandrelico/testing/pedal_sintetico.hpp"
#include "vandrelico_app/perfil_embebido.hpp"

namespace banco {

namespace fs = std::filesystem;
namespace vt = vandrelico::testing;

inline device_profiles::DeviceProfile perfil_rc5() { return vt::leer_perfil(vandrelico_app::rc5_profile_text()); }

// Writes the pedal folder and returns the paths of its WAV files, memory 1 first; memory n's
// WAV is about `bytes[n - 1]` bytes.
inline std::vector<fs::path> crear_pedal(const fs::path& raiz, const device_profiles::DeviceProfile& perfil,
                                         const std::vector<std::size_t>& bytes) {
  std::vector<fs::path> wavs;
  std::vector<rc0_format::Block> memorias;
  for (std::uint16_t n = 1; n <= 99; ++n) {
    rc0_format::Block b = vt::memoria_de_fabrica(perfil, n);
    vt::nombrar(b, "Loop " + std::to_string(n));
    const auto datos = wav(bytes[n - 1], n);
    vt::poner(b, "TRACK1", "WavStat", "1");
    vt::poner(b, "TRACK1", "WavLen", std::to_string((datos.size() - 44) / 8));
    memorias.push_back(std::move(b));
    wavs.push_back(vt::escribir_audio(raiz, perfil, n, datos));
  }
  vt::escribir_bases(raiz, memorias, vt::sistema_de_fabrica(perfil, std::nullopt), {5, 4, 2, 3}, "0");
  return wavs;
}

// Every WAV about the same size.
inline std::vector<fs::path> crear_pedal(const fs::path& raiz, const device_profiles::DeviceProfile& perfil,
                                         std::size_t bytes_por_wav) {
  return crear_pedal(raiz, perfil, std::vector<std::size_t>(99, bytes_por_wav));
}

}  // namespace banco
