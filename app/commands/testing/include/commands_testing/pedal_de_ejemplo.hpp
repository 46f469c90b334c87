// A pedal folder written from scratch on the embedded RC-5 profile, for the command layer's
// tests, its fuzz target and its benchmark: 99 memories named "MEM<n>" with factory values, a
// one-second loop (one 4/4 measure at 240 BPM) in the chosen memories, both database pairs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "device_profiles/profile.hpp"
#include "rc0_format/rc0.hpp"
#include "vandrelico/audio/audio.hpp"
#include "vandrelico_app/perfil_embebido.hpp"

namespace commands_testing {

namespace fs = std::filesystem;

inline const device_profiles::DeviceProfile& perfil() {
  static const device_profiles::DeviceProfile p = [] {
    auto r = device_profiles::DeviceProfile::from_toml(vandrelico_app::rc5_profile_text());
    if (!r) std::abort();
    return std::move(r).value();
  }();
  return p;
}

inline void escribir(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline constexpr std::uint64_t kFramesLoop = 44100;

// `frames` stereo frames at 44.1 kHz, every sample 0.25, in the pedal's float format.
inline std::vector<std::uint8_t> wav(std::uint64_t frames) {
  vandrelico::audio::AudioBuffer a;
  a.sample_rate = 44100;
  a.channels = 2;
  a.samples.assign(frames * 2, 0.25f);
  auto bytes = vandrelico::audio::codificar_float("x.wav", a, 512, 0);
  if (!bytes) std::abort();
  return std::move(bytes).value();
}

inline std::vector<rc0_format::Section> secciones(device_profiles::SectionScope scope) {
  std::vector<rc0_format::Section> out;
  for (const auto* s : perfil().sections_of(scope)) {
    rc0_format::Section sec{s->name, {}};
    for (const auto& f : s->fields) {
      const auto raw = f.default_value ? *f.default_value : f.min ? *f.min : 0;
      sec.fields.emplace_back(f.name, std::to_string(raw));
    }
    out.push_back(std::move(sec));
  }
  return out;
}

inline void poner(rc0_format::Block& b, std::string_view seccion, std::string_view campo,
                  const std::string& valor) {
  for (auto& s : b.sections) {
    if (s.name != seccion) continue;
    for (auto& [nombre, raw] : s.fields) {
      if (nombre == campo) raw = valor;
    }
  }
}

inline rc0_format::Block memoria(std::uint16_t numero, bool con_loop) {
  rc0_format::Block b{"mem", std::to_string(numero - 1), secciones(device_profiles::SectionScope::Memory)};
  const std::string nombre = "MEM" + std::to_string(numero);
  for (int i = 0; i < 12; ++i) {
    char campo[16];
    std::snprintf(campo, sizeof campo, "C%02d", i + 1);
    const unsigned c = i < static_cast<int>(nombre.size()) ? static_cast<unsigned char>(nombre[i]) : 32u;
    poner(b, "NAME", campo, std::to_string(c));
  }
  if (con_loop) {
    poner(b, "TRACK1", "WavStat", "1");
    poner(b, "TRACK1", "WavLen", std::to_string(kFramesLoop));
    poner(b, "TRACK1", "MeasLen", "1");
    poner(b, "MASTER", "Tempo", "2400");
    poner(b, "RHYTHM", "Beat", "2");
  }
  return b;
}

// Writes the pedal folder under `raiz` ("ROLAND/DATA" and "ROLAND/WAVE").
inline void escribir_pedal(const fs::path& raiz, const std::vector<std::uint16_t>& loops = {3, 7, 42}) {
  std::vector<rc0_format::Block> memorias;
  for (std::uint16_t n = 1; n <= perfil().memory_count; ++n) {
    bool con_loop = false;
    for (auto l : loops) con_loop = con_loop || l == n;
    memorias.push_back(memoria(n, con_loop));
  }
  const rc0_format::Block sistema{"sys", "0", secciones(device_profiles::SectionScope::System)};
  const auto archivo = [](std::string nombre, std::vector<rc0_format::Block> bloques) {
    rc0_format::Rc0File f;
    f.name = std::move(nombre);
    f.revision = "1";
    f.blocks = std::move(bloques);
    f.write_counter = 1;
    return rc0_format::serialize(f);
  };
  const fs::path datos = raiz / "ROLAND" / "DATA";
  escribir(datos / "MEMORY1.RC0", archivo("MEMORY", memorias));
  escribir(datos / "MEMORY2.RC0", archivo("MEMORY", memorias));
  escribir(datos / "SYSTEM1.RC0", archivo("SYSTEM", {sistema}));
  escribir(datos / "SYSTEM2.RC0", archivo("SYSTEM", {sistema}));
  const auto audio = wav(kFramesLoop);
  for (auto n : loops) {
    char ruta[40];
    std::snprintf(ruta, sizeof ruta, "ROLAND/WAVE/%03u_1/%03u_1.WAV", unsigned{n}, unsigned{n});
    escribir(raiz / ruta, audio);
  }
}

}  // namespace commands_testing
