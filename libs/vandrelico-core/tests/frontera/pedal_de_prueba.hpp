// Pedal folders and WAV files built from scratch for the workspace tests, on the embedded RC-5
// profile: memories described by name, tempo, measures and audio.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "device_profiles/profile.hpp"
#include "fixtures.hpp"
#include "rc0_format/rc0.hpp"
#include "vandrelico/testing/pedal_sintetico.hpp"

namespace prueba {

namespace fs = std::filesystem;
namespace vt = vandrelico::testing;
using Bytes = std::vector<std::uint8_t>;
using device_profiles::DeviceProfile;
using vt::escribir;
using vt::leer;

using fx::Carpeta;  // a scratch folder removed after the test
using fx::perfil;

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

// A WAV file of `frames` frames of a sine whose pitch depends on `semilla`. `bits` 8, 16 or 24 is
// PCM, 32 is float. `junk` bytes of a JUNK chunk follow the data.
inline Bytes wav(std::uint64_t frames, std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
                 int semilla = 1, std::uint32_t junk = 0) {
  const auto seno = [semilla](std::uint64_t i, std::uint16_t) {
    return 0.5 * std::sin(static_cast<double>(i) * 0.01 * semilla);
  };
  return vt::wav(frames, rate, channels, bits, seno, junk);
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

inline rc0_format::Block bloque(std::uint16_t numero, const Memoria& m) {
  rc0_format::Block b = vt::memoria_de_fabrica(perfil(), numero);
  vt::nombrar(b, m.nombre);
  vt::poner(b, "MASTER", "Tempo", std::to_string(m.tempo));
  vt::poner(b, "RHYTHM", "Beat", "2");  // 4/4
  vt::poner(b, "TRACK1", "MeasLen", std::to_string(m.compases));
  vt::poner(b, "TRACK1", "WavStat", m.audio ? "1" : "0");
  vt::poner(b, "TRACK1", "WavLen", std::to_string(m.audio ? m.frames : 0));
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
  std::vector<rc0_format::Block> bloques;
  for (std::uint16_t n = 1; n <= 99; ++n) {
    auto it = memorias.find(n);
    const Memoria m = it == memorias.end() ? Memoria{} : it->second;
    bloques.push_back(bloque(n, m));
    if (m.audio) vt::escribir_audio(raiz, perfil(), n, *m.audio);
  }
  fs::create_directories(raiz / "ROLAND" / "WAVE");
  vt::escribir_bases(raiz, bloques, vt::sistema_de_fabrica(perfil(), std::nullopt), contadores, "0");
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

// Every file below `raiz` (links not followed) with a checksum of its bytes, and every link with
// its target: what a test compares before and after.
inline std::map<std::string, std::string> huellas(const fs::path& raiz) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(raiz); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string rel = fs::relative(it->path(), raiz).string();
    if (it->is_symlink()) {
      out[rel] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      const Bytes b = leer(it->path());
      out[rel] = std::to_string(std::hash<std::string_view>{}(
          std::string_view(reinterpret_cast<const char*>(b.data()), b.size())));
    }
  }
  return out;
}

}  // namespace prueba
