// Pedal folders built from scratch for the tests, benchmarks, fuzz targets and tools, on a
// profile the caller passes (these helpers sit below the program that embeds its own): RC0
// blocks at the profile's factory values, the folder's layout ("ROLAND/DATA/MEMORY1.RC0" …,
// each track's audio at the profile's path) and the example pedal most tests start from.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device_profiles/profile.hpp"
#include "rc0_format/rc0.hpp"
#include "vandrelico/testing/wav_sintetico.hpp"

namespace vandrelico::testing {

namespace fs = std::filesystem;

// The profile the fixtures are built on. One that does not parse is a broken build: abort.
inline device_profiles::DeviceProfile leer_perfil(std::string_view toml) {
  auto r = device_profiles::DeviceProfile::from_toml(toml);
  if (!r.ok()) {
    std::fprintf(stderr, "the fixtures' profile does not parse\n");
    std::abort();
  }
  return std::move(r).value();
}

// Writes `bytes` to `p`, creating its folder.
inline void escribir(const fs::path& p, std::string_view bytes) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void escribir(const fs::path& p, const Bytes& b) {
  escribir(p, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

inline Bytes leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary | std::ios::ate);
  if (!f) return {};
  Bytes b(static_cast<std::size_t>(f.tellg()));
  f.seekg(0);
  f.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
  if (!f) return {};
  return b;
}

// A field's factory value as raw text: its default, else the lowest allowed number, else "0".
inline std::string raw_de_fabrica(const device_profiles::FieldDef& f) {
  if (f.default_value) return std::to_string(*f.default_value);
  if (f.min) return std::to_string(*f.min);
  return "0";
}

inline rc0_format::Section seccion_de_fabrica(const device_profiles::SectionDef& s) {
  rc0_format::Section out{s.name, {}};
  for (const auto& f : s.fields) out.fields.emplace_back(f.name, raw_de_fabrica(f));
  return out;
}

inline std::vector<rc0_format::Section> secciones_de_fabrica(const device_profiles::DeviceProfile& perfil,
                                                             device_profiles::SectionScope scope) {
  std::vector<rc0_format::Section> out;
  for (const auto* s : perfil.sections_of(scope)) out.push_back(seccion_de_fabrica(*s));
  return out;
}

// Sets a field's raw text; false when the block has no such field.
inline bool poner(std::vector<rc0_format::Section>& secciones, std::string_view seccion,
                  std::string_view campo, std::string valor) {
  for (auto& s : secciones) {
    if (s.name != seccion) continue;
    for (auto& [n, v] : s.fields) {
      if (n == campo) {
        v = std::move(valor);
        return true;
      }
    }
  }
  return false;
}

inline bool poner(rc0_format::Block& b, std::string_view seccion, std::string_view campo, std::string valor) {
  return poner(b.sections, seccion, campo, std::move(valor));
}

// Writes `nombre` into NAME C01..C12 the way the pedal stores it: character codes, then spaces.
inline bool nombrar(rc0_format::Block& b, std::string_view nombre) {
  bool todos = true;
  for (int i = 0; i < 12; ++i) {
    char campo[16];
    std::snprintf(campo, sizeof campo, "C%02d", i + 1);
    const unsigned c = i < static_cast<int>(nombre.size()) ? static_cast<unsigned char>(nombre[i]) : 32u;
    todos = poner(b, "NAME", campo, std::to_string(c)) && todos;
  }
  return todos;
}

// Memory `numero` (block id numero - 1) at factory values.
inline rc0_format::Block memoria_de_fabrica(const device_profiles::DeviceProfile& perfil, std::uint16_t numero) {
  return rc0_format::Block{"mem", std::to_string(numero - 1),
                           secciones_de_fabrica(perfil, device_profiles::SectionScope::Memory)};
}

inline rc0_format::Block sistema_de_fabrica(const device_profiles::DeviceProfile& perfil,
                                            std::optional<std::string> id) {
  return rc0_format::Block{"sys", std::move(id), secciones_de_fabrica(perfil, device_profiles::SectionScope::System)};
}

inline rc0_format::Rc0File base_de_datos(std::string nombre, std::string revision,
                                         std::vector<rc0_format::Block> bloques, std::uint32_t contador) {
  rc0_format::Rc0File f;
  f.name = std::move(nombre);
  f.revision = std::move(revision);
  f.blocks = std::move(bloques);
  f.write_counter = contador;
  return f;
}

// Both database pairs of a pedal folder, ROLAND/DATA/MEMORY1.RC0, MEMORY2.RC0 (the memories),
// SYSTEM1.RC0 and SYSTEM2.RC0 (the system block), with their write counters in that order.
inline void escribir_bases(const fs::path& raiz, const std::vector<rc0_format::Block>& memorias,
                           const rc0_format::Block& sistema, const std::array<std::uint32_t, 4>& contadores,
                           const std::string& revision) {
  const fs::path d = raiz / "ROLAND" / "DATA";
  escribir(d / "MEMORY1.RC0", rc0_format::serialize(base_de_datos("MEMORY", revision, memorias, contadores[0])));
  escribir(d / "MEMORY2.RC0", rc0_format::serialize(base_de_datos("MEMORY", revision, memorias, contadores[1])));
  escribir(d / "SYSTEM1.RC0", rc0_format::serialize(base_de_datos("SYSTEM", revision, {sistema}, contadores[2])));
  escribir(d / "SYSTEM2.RC0", rc0_format::serialize(base_de_datos("SYSTEM", revision, {sistema}, contadores[3])));
}

// Writes the audio of memory `numero`'s first track at its place in the folder; gives that path.
inline fs::path escribir_audio(const fs::path& raiz, const device_profiles::DeviceProfile& perfil,
                               std::uint16_t numero, const Bytes& wav) {
  fs::path p = raiz / perfil.audio_path(numero, 1);
  escribir(p, wav);
  return p;
}

// ---- The example pedal ------------------------------------------------------------------------

// A loop of one 4/4 measure at 240 BPM: one second, 44100 frames.
inline constexpr std::uint64_t kFramesLoop = 44100;

// Memory `numero` at factory values, named "MEM<numero>".
inline rc0_format::Block memoria_de_ejemplo(const device_profiles::DeviceProfile& perfil, std::uint16_t numero) {
  rc0_format::Block b = memoria_de_fabrica(perfil, numero);
  nombrar(b, "MEM" + std::to_string(numero));
  return b;
}

// Declares `frames` frames of audio on track 1, one measure of 4/4 at 240 BPM; false when a
// field is missing.
inline bool con_audio(rc0_format::Block& b, std::uint64_t frames = kFramesLoop) {
  bool todos = poner(b, "TRACK1", "WavStat", "1");
  todos = poner(b, "TRACK1", "WavLen", std::to_string(frames)) && todos;
  todos = poner(b, "TRACK1", "MeasLen", "1") && todos;
  todos = poner(b, "MASTER", "Tempo", "2400") && todos;
  return poner(b, "RHYTHM", "Beat", "2") && todos;
}

// Every memory named "MEM<n>" at factory values, a one-second loop (kFramesLoop frames of
// wav_del_pedal) in the memories of `loops`, both database pairs at revision "1".
struct PedalDeEjemplo {
  std::vector<rc0_format::Block> memorias;
  rc0_format::Block sis;
  std::array<std::uint32_t, 4> contadores = {1, 1, 1, 1};  // MEMORY1, MEMORY2, SYSTEM1, SYSTEM2
  std::vector<std::uint16_t> loops;

  explicit PedalDeEjemplo(const device_profiles::DeviceProfile& perfil,
                          std::vector<std::uint16_t> con_loops = {3, 7, 42})
      : sis(sistema_de_fabrica(perfil, "0")), loops(std::move(con_loops)), perfil_(&perfil) {
    for (std::uint16_t n = 1; n <= perfil.memory_count; ++n) memorias.push_back(memoria_de_ejemplo(perfil, n));
    for (std::uint16_t n : loops) con_audio(memorias[n - 1]);
  }

  rc0_format::Block& operator[](std::uint16_t n) { return memorias[n - 1]; }

  void escribir_en(const fs::path& raiz) const {
    escribir_bases(raiz, memorias, sis, contadores, "1");
    if (loops.empty()) return;
    const Bytes audio = wav_del_pedal(kFramesLoop);
    for (std::uint16_t n : loops) escribir_audio(raiz, *perfil_, n, audio);
  }

 private:
  const device_profiles::DeviceProfile* perfil_;
};

}  // namespace vandrelico::testing
