// Pedal folders and scene packages built from scratch for the workspace tests: RC0 files written
// with the RC0 writer, WAV files with the WAV writer, and a scratch folder removed after each test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "device_profiles/profile.hpp"
#include "rc0_format/rc0.hpp"
#include "vandrelico/testing/carpeta_de_pruebas.hpp"
#include "vandrelico/audio/audio.hpp"
#include "vandrelico/frontera/workspace.hpp"
#include "vandrelico/paquete/manifiesto.hpp"
#include "vandrelico_app/perfil_embebido.hpp"

namespace fx {

namespace fs = std::filesystem;
using device_profiles::DeviceProfile;
using device_profiles::SectionScope;

inline const DeviceProfile& perfil() {
  static const DeviceProfile p = [] {
    auto r = DeviceProfile::from_toml(vandrelico_app::rc5_profile_text());
    if (!r) std::abort();
    return std::move(*r);
  }();
  return p;
}

inline vandrelico::frontera::Workspace nuevo() { return vandrelico::frontera::Workspace(perfil()); }

inline fs::path carpeta_de_pruebas() { return vandrelico::testing::carpeta_de_pruebas("frontera"); }

struct Carpeta : vandrelico::testing::CarpetaDePruebas {
  Carpeta() : CarpetaDePruebas("frontera") {}
};

inline void escribir(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void escribir(const fs::path& p, const std::vector<std::uint8_t>& b) {
  escribir(p, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

// A field's factory value as raw text: its default, else the lowest allowed number, else "0".
inline std::string raw_de_fabrica(const device_profiles::FieldDef& f) {
  if (f.default_value) return std::to_string(*f.default_value);
  if (f.min) return std::to_string(*f.min);
  return "0";
}

inline std::vector<rc0_format::Section> secciones(SectionScope scope) {
  std::vector<rc0_format::Section> out;
  for (const auto* s : perfil().sections_of(scope)) {
    rc0_format::Section sec{s->name, {}};
    for (const auto& f : s->fields) sec.fields.emplace_back(f.name, raw_de_fabrica(f));
    out.push_back(std::move(sec));
  }
  return out;
}

inline void poner(rc0_format::Block& b, std::string_view seccion, std::string_view campo,
                  std::string valor) {
  for (auto& s : b.sections) {
    if (s.name != seccion) continue;
    for (auto& [n, v] : s.fields) {
      if (n == campo) {
        v = std::move(valor);
        return;
      }
    }
  }
  ADD_FAILURE() << "no field " << seccion << "/" << campo;
}

// Writes `nombre` into C01..C12 the way the pedal stores it: codes, then spaces.
inline void nombrar(rc0_format::Block& b, std::string_view nombre) {
  for (int i = 0; i < 12; ++i) {
    char campo[16];
    std::snprintf(campo, sizeof campo, "C%02d", i + 1);
    unsigned c = i < static_cast<int>(nombre.size()) ? static_cast<unsigned char>(nombre[i]) : 32u;
    poner(b, "NAME", campo, std::to_string(c));
  }
}

// Memory `numero` (block id numero - 1), named "MEM<numero>".
inline rc0_format::Block memoria(std::uint16_t numero) {
  rc0_format::Block b{"mem", std::to_string(numero - 1), secciones(SectionScope::Memory)};
  nombrar(b, "MEM" + std::to_string(numero));
  return b;
}

inline rc0_format::Block sistema() { return rc0_format::Block{"sys", "0", secciones(SectionScope::System)}; }

// A loop of one 4/4 measure at 240 BPM: one second, 44100 frames.
inline constexpr std::uint64_t kFramesLoop = 44100;
inline void con_audio(rc0_format::Block& b, std::uint64_t frames = kFramesLoop) {
  poner(b, "TRACK1", "WavStat", "1");
  poner(b, "TRACK1", "WavLen", std::to_string(frames));
  poner(b, "TRACK1", "MeasLen", "1");
  poner(b, "MASTER", "Tempo", "2400");
  poner(b, "RHYTHM", "Beat", "2");
}

inline rc0_format::Rc0File base(std::string nombre, std::vector<rc0_format::Block> bloques,
                                std::uint32_t contador) {
  rc0_format::Rc0File f;
  f.name = std::move(nombre);
  f.revision = "1";
  f.blocks = std::move(bloques);
  f.write_counter = contador;
  return f;
}

inline void escribir_rc0(const fs::path& p, const rc0_format::Rc0File& f) {
  escribir(p, rc0_format::serialize(f));
}

inline std::vector<std::uint8_t> wav(std::uint64_t frames) {
  vandrelico::audio::AudioBuffer a;
  a.sample_rate = 44100;
  a.channels = 2;
  a.samples.assign(frames * 2, 0.25f);
  auto bytes = vandrelico::audio::codificar_float("x.wav", a, 512, 0);
  if (!bytes) std::abort();
  return std::move(*bytes);
}

inline std::vector<std::uint16_t> sin_loops() { return {}; }

// A pedal folder: 99 memories (loops in the given ones), both pairs with the given counters.
struct Pedal {
  std::vector<rc0_format::Block> memorias;
  rc0_format::Block sis = sistema();
  std::uint32_t contadores[4] = {1, 1, 1, 1};
  std::vector<std::uint16_t> loops;

  explicit Pedal(std::vector<std::uint16_t> con_loops = {3, 7, 42}) : loops(std::move(con_loops)) {
    for (std::uint16_t n = 1; n <= 99; ++n) memorias.push_back(memoria(n));
    for (std::uint16_t n : loops) con_audio(memorias[n - 1]);
  }

  rc0_format::Block& operator[](std::uint16_t n) { return memorias[n - 1]; }

  void escribir_en(const fs::path& raiz) const {
    const fs::path d = raiz / "ROLAND" / "DATA";
    escribir_rc0(d / "MEMORY1.RC0", base("MEMORY", memorias, contadores[0]));
    escribir_rc0(d / "MEMORY2.RC0", base("MEMORY", memorias, contadores[1]));
    escribir_rc0(d / "SYSTEM1.RC0", base("SYSTEM", {sis}, contadores[2]));
    escribir_rc0(d / "SYSTEM2.RC0", base("SYSTEM", {sis}, contadores[3]));
    for (std::uint16_t n : loops) {
      char nombre[32];
      std::snprintf(nombre, sizeof nombre, "ROLAND/WAVE/%03u_1/%03u_1.WAV", n, n);
      escribir(raiz / nombre, wav(kFramesLoop));
    }
  }
};

// A scene package: the manifest, "data" with both databases, and audio for the manifest's entries.
struct Paquete {
  vandrelico::paquete::Manifiesto manifiesto;
  std::vector<rc0_format::Block> memorias;
  std::vector<rc0_format::Block> sis{sistema()};

  Paquete() {
    manifiesto.name = "Ensayo";
    manifiesto.captured_at = "unix:1700000000";
    manifiesto.device_profile = "rc-5";
    for (std::uint16_t n = 1; n <= 99; ++n) memorias.push_back(memoria(n));
  }

  void escribir_en(const fs::path& raiz) const {
    escribir(raiz / "escena.json", vandrelico::paquete::escribir_manifiesto(manifiesto));
    escribir_rc0(raiz / "data" / "MEMORY.RC0", base("MEMORY", memorias, 5));
    escribir_rc0(raiz / "data" / "SYSTEM.RC0", base("SYSTEM", sis, 5));
  }
};

inline vandrelico::paquete::AudioGuardado entrada(std::uint16_t slot, std::string ruta,
                                                  std::uint64_t bytes = 0) {
  vandrelico::paquete::AudioGuardado a;
  a.slot = slot;
  a.origin = vandrelico::paquete::OrigenGuardado::Embedded;
  a.path = std::move(ruta);
  a.size_bytes = bytes;
  a.declared_frames = kFramesLoop;
  return a;
}

// The raw text of a field of memory `n` in the open scene.
inline std::string raw(const vandrelico::frontera::Workspace& w, std::uint16_t n,
                       std::string_view seccion, std::string_view campo) {
  auto d = w.get_memory(n);
  if (!d) return "<no memory>";
  for (const auto& f : d->fields) {
    if (f.section == seccion && f.name == campo) return f.raw;
  }
  return "<no field>";
}

}  // namespace fx
