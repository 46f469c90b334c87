// Pedal folders, packages and WAV files built from scratch for the workspace tests, on the
// embedded RC-5 profile.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "device_profiles/profile.hpp"
#include "rc0_format/rc0.hpp"
#include "vandrelico/testing/carpeta_de_pruebas.hpp"
#include "vandrelico_app/perfil_embebido.hpp"

namespace prueba {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using device_profiles::DeviceProfile;

inline const DeviceProfile& perfil() {
  static const DeviceProfile p = [] {
    auto r = DeviceProfile::from_toml(vandrelico_app::rc5_profile_text());
    EXPECT_TRUE(r.ok());
    return std::move(r).value();
  }();
  return p;
}

// A scratch folder removed after the test.
struct Carpeta : vandrelico::testing::CarpetaDePruebas {
  Carpeta() : CarpetaDePruebas("frontera") {}
};

// Points the system's temporary folder (imports, audio set aside) at a folder of the test.
struct TemporalPropio {
  Carpeta carpeta;
  std::optional<std::string> antes;
  TemporalPropio() {
    if (const char* t = std::getenv("TMPDIR")) antes = t;
    ::setenv("TMPDIR", carpeta.ruta.c_str(), 1);
  }
  ~TemporalPropio() {
    if (antes) ::setenv("TMPDIR", antes->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
};

inline Bytes leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void escribir(const fs::path& p, const Bytes& b) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline void escribir(const fs::path& p, const std::string& s) { escribir(p, Bytes(s.begin(), s.end())); }

inline void le(Bytes& b, std::uint64_t v, int ancho) {
  for (int i = 0; i < ancho; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A WAV file of `frames` frames of a sine whose pitch depends on `semilla`. `bits` 8, 16 or 24 is
// PCM, 32 is float. `junk` bytes of a JUNK chunk follow the data.
inline Bytes wav(std::uint64_t frames, std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
                 int semilla = 1, std::uint32_t junk = 0) {
  const bool flotante = bits == 32;
  const std::uint32_t ancho = bits / 8;
  Bytes datos;
  datos.reserve(frames * channels * ancho);
  for (std::uint64_t i = 0; i < frames; ++i) {
    const double v = 0.5 * std::sin(static_cast<double>(i) * 0.01 * semilla);
    for (std::uint16_t c = 0; c < channels; ++c) {
      if (flotante) {
        float f = static_cast<float>(v);
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        le(datos, u, 4);
      } else if (bits == 8) {
        datos.push_back(static_cast<std::uint8_t>(128 + std::lround(v * 127)));
      } else {
        const long s = std::lround(v * ((1L << (bits - 1)) - 1));
        le(datos, static_cast<std::uint64_t>(s), static_cast<int>(ancho));
      }
    }
  }
  Bytes b;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  le(b, 0, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  le(b, 16, 4);
  le(b, flotante ? 3 : 1, 2);
  le(b, channels, 2);
  le(b, rate, 4);
  le(b, std::uint64_t{rate} * channels * ancho, 4);
  le(b, channels * ancho, 2);
  le(b, bits, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  le(b, datos.size(), 4);
  b.insert(b.end(), datos.begin(), datos.end());
  if (datos.size() % 2) b.push_back(0);
  if (junk) {
    b.insert(b.end(), {'J', 'U', 'N', 'K'});
    le(b, junk, 4);
    b.insert(b.end(), junk, 0);
  }
  const std::uint64_t riff = b.size() - 8;
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
  return b;
}

struct Memoria {
  std::string nombre;
  std::uint32_t tempo = 1200;  // tenths of BPM
  std::uint32_t compases = 2;
  std::optional<Bytes> audio;    // written as its track file, declared with its frame count
  std::uint64_t frames = 0;
  bool sin_wavlen = false;       // TRACK1 lacks the frame-count field
};

inline Memoria memoria(std::string nombre, std::uint32_t tempo = 1200, std::uint32_t compases = 2) {
  Memoria m;
  m.nombre = std::move(nombre);
  m.tempo = tempo;
  m.compases = compases;
  return m;
}

// The raw values of one section of the profile: the defaults, or the lower bound, or "0".
inline std::vector<rc0_format::Field> por_defecto(const device_profiles::SectionDef& s) {
  std::vector<rc0_format::Field> campos;
  for (const auto& f : s.fields) {
    std::string v = "0";
    if (f.default_value) v = std::to_string(*f.default_value);
    else if (f.min) v = std::to_string(*f.min);
    campos.emplace_back(f.name, v);
  }
  return campos;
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

inline rc0_format::Block bloque(std::uint16_t numero, const Memoria& m) {
  rc0_format::Block b;
  b.name = "mem";
  b.id = std::to_string(numero - 1);
  for (const auto* s : perfil().sections_of(device_profiles::SectionScope::Memory)) {
    b.sections.push_back({s->name, por_defecto(*s)});
  }
  for (int i = 0; i < 12; ++i) {
    char campo[16];
    std::snprintf(campo, sizeof campo, "C%02d", i + 1);
    const int c = i < static_cast<int>(m.nombre.size()) ? static_cast<unsigned char>(m.nombre[i]) : 32;
    poner(b.sections, "NAME", campo, std::to_string(c));
  }
  poner(b.sections, "MASTER", "Tempo", std::to_string(m.tempo));
  poner(b.sections, "RHYTHM", "Beat", "2");  // 4/4
  poner(b.sections, "TRACK1", "MeasLen", std::to_string(m.compases));
  poner(b.sections, "TRACK1", "WavStat", m.audio ? "1" : "0");
  poner(b.sections, "TRACK1", "WavLen", std::to_string(m.audio ? m.frames : 0));
  if (m.sin_wavlen) {
    for (auto& s : b.sections) {
      if (s.name != "TRACK1") continue;
      std::erase_if(s.fields, [](const rc0_format::Field& f) { return f.first == "WavLen"; });
    }
  }
  return b;
}

// A pedal folder with 99 memories (those in `memorias` as given, the others empty) and the
// counters of MEMORY1, MEMORY2, SYSTEM1, SYSTEM2.
inline void crear_pedal(const fs::path& raiz, const std::map<std::uint16_t, Memoria>& memorias = {},
                        std::array<std::uint32_t, 4> contadores = {5, 4, 2, 3}) {
  rc0_format::Rc0File mem{"MEMORY", "0", {}, 0};
  for (std::uint16_t n = 1; n <= 99; ++n) {
    auto it = memorias.find(n);
    const Memoria m = it == memorias.end() ? Memoria{} : it->second;
    mem.blocks.push_back(bloque(n, m));
    if (m.audio) {
      escribir(raiz / perfil().audio_path(n, 1), *m.audio);
    }
  }
  rc0_format::Rc0File sys{"SYSTEM", "0", {}, 0};
  rc0_format::Block s{"sys", std::nullopt, {}};
  for (const auto* sec : perfil().sections_of(device_profiles::SectionScope::System)) {
    s.sections.push_back({sec->name, por_defecto(*sec)});
  }
  sys.blocks.push_back(s);
  const fs::path datos = raiz / "ROLAND" / "DATA";
  fs::create_directories(datos);
  fs::create_directories(raiz / "ROLAND" / "WAVE");
  mem.write_counter = contadores[0];
  escribir(datos / "MEMORY1.RC0", rc0_format::serialize(mem));
  mem.write_counter = contadores[1];
  escribir(datos / "MEMORY2.RC0", rc0_format::serialize(mem));
  sys.write_counter = contadores[2];
  escribir(datos / "SYSTEM1.RC0", rc0_format::serialize(sys));
  sys.write_counter = contadores[3];
  escribir(datos / "SYSTEM2.RC0", rc0_format::serialize(sys));
}

// A memory with `segundos` of 32-bit float audio at the pedal's own format.
inline Memoria con_audio(std::string nombre, double segundos, int semilla, std::uint32_t tempo = 1200) {
  Memoria m;
  m.nombre = std::move(nombre);
  m.tempo = tempo;
  m.frames = static_cast<std::uint64_t>(segundos * 44100);
  m.audio = wav(m.frames, 44100, 2, 32, semilla);
  return m;
}

}  // namespace prueba
