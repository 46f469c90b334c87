// A full pedal folder for the benchmarks, on the embedded RC-5 profile: 99 memories whose track
// declares audio, each with a 32-bit float stereo WAV of about `bytes_por_wav` bytes whose samples
// differ per memory, and both database pairs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device_profiles/profile.hpp"
#include "wav.hpp"
#include "rc0_format/rc0.hpp"
#include "vandrelico_app/perfil_embebido.hpp"

namespace banco {

namespace fs = std::filesystem;

inline device_profiles::DeviceProfile perfil_rc5() {
  auto r = device_profiles::DeviceProfile::from_toml(vandrelico_app::rc5_profile_text());
  if (!r.ok()) {
    std::fprintf(stderr, "the embedded profile does not parse\n");
    std::exit(2);
  }
  return std::move(r).value();
}

inline void escribir(const fs::path& p, const char* datos, std::size_t n) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(datos, static_cast<std::streamsize>(n));
}

inline void poner(std::vector<rc0_format::Section>& secciones, const std::string& seccion,
                  const std::string& campo, const std::string& valor) {
  for (auto& s : secciones) {
    if (s.name != seccion) continue;
    for (auto& [n, v] : s.fields) {
      if (n == campo) v = valor;
    }
  }
}

// Every field of a section at its default, its lower bound or "0".
inline rc0_format::Section por_defecto(const device_profiles::SectionDef& s) {
  rc0_format::Section out{s.name, {}};
  for (const auto& f : s.fields) {
    std::string v = "0";
    if (f.default_value) v = std::to_string(*f.default_value);
    else if (f.min) v = std::to_string(*f.min);
    out.fields.emplace_back(f.name, v);
  }
  return out;
}

// Writes the pedal folder and returns the paths of its WAV files, memory 1 first.
inline std::vector<fs::path> crear_pedal(const fs::path& raiz, const device_profiles::DeviceProfile& perfil,
                                         std::size_t bytes_por_wav) {
  std::vector<fs::path> wavs;
  rc0_format::Rc0File mem{"MEMORY", "0", {}, 0};
  for (std::uint16_t n = 1; n <= 99; ++n) {
    rc0_format::Block b{"mem", std::to_string(n - 1), {}};
    for (const auto* s : perfil.sections_of(device_profiles::SectionScope::Memory)) {
      b.sections.push_back(por_defecto(*s));
    }
    char nombre[13];
    std::snprintf(nombre, sizeof nombre, "Loop %-7d", n);
    for (int i = 0; i < 12; ++i) {
      char campo[8];
      std::snprintf(campo, sizeof campo, "C%02d", i + 1);
      poner(b.sections, "NAME", campo, std::to_string(static_cast<unsigned char>(nombre[i])));
    }
    const auto datos = wav(bytes_por_wav, n);
    poner(b.sections, "TRACK1", "WavStat", "1");
    poner(b.sections, "TRACK1", "WavLen", std::to_string((datos.size() - 44) / 8));
    mem.blocks.push_back(std::move(b));
    wavs.push_back(raiz / perfil.audio_path(n, 1));
    escribir(wavs.back(), datos.data(), datos.size());
  }
  rc0_format::Rc0File sys{"SYSTEM", "0", {}, 0};
  rc0_format::Block s{"sys", std::nullopt, {}};
  for (const auto* sec : perfil.sections_of(device_profiles::SectionScope::System)) {
    s.sections.push_back(por_defecto(*sec));
  }
  sys.blocks.push_back(std::move(s));
  const fs::path datos = raiz / "ROLAND" / "DATA";
  const std::uint32_t contadores[] = {5, 4, 2, 3};
  const char* nombres[] = {"MEMORY1.RC0", "MEMORY2.RC0", "SYSTEM1.RC0", "SYSTEM2.RC0"};
  for (int i = 0; i < 4; ++i) {
    rc0_format::Rc0File& f = i < 2 ? mem : sys;
    f.write_counter = contadores[i];
    const auto bytes = rc0_format::serialize(f);
    escribir(datos / nombres[i], reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return wavs;
}

}  // namespace banco
