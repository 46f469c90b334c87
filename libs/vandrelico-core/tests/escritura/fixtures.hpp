// Pedal folders built from scratch for the write tests: four RC0 files with chosen counters,
// WAV-sized files of known bytes, and a scratch folder removed after each test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rc0_format/rc0.hpp"
#include "vandrelico/testing/carpeta_de_pruebas.hpp"
#include "vandrelico/escritura/archivos.hpp"
#include "vandrelico/escritura/operacion.hpp"
#include "vandrelico/escritura/trace.hpp"

namespace fixtures {

namespace fs = std::filesystem;
using vandrelico::escritura::Bytes;

// The scene of a protocol test, which has none: it declares each loop a write leaves on the pedal.
inline bool declares_every_loop(const fs::path&, std::uint16_t) { return true; }

// A memory's track folder as the RC-5 names it: ROLAND/WAVE/001_1 for memory 1.
inline vandrelico::escritura::CarpetasDeMemoria carpetas_de_memoria() {
  return [](std::uint16_t m) {
    char nombre[16];
    std::snprintf(nombre, sizeof nombre, "%03u_1", static_cast<unsigned>(m));
    return std::vector<fs::path>{fs::path("ROLAND/WAVE") / nombre};
  };
}

// The four write counters, in file order.
inline vandrelico::escritura::Contadores contadores(std::uint32_t m1, std::uint32_t m2, std::uint32_t s1,
                                                   std::uint32_t s2) {
  return {{"MEMORY1.RC0", m1}, {"MEMORY2.RC0", m2}, {"SYSTEM1.RC0", s1}, {"SYSTEM2.RC0", s2}};
}

inline fs::path carpeta_de_pruebas() { return vandrelico::testing::carpeta_de_pruebas("escritura"); }

struct Carpeta : vandrelico::testing::CarpetaDePruebas {
  Carpeta() : CarpetaDePruebas("escritura") {}
};

inline Bytes leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void escribir(const fs::path& p, const Bytes& b) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline void escribir(const fs::path& p, const std::string& s) { escribir(p, Bytes(s.begin(), s.end())); }

// The file `rel` of the volume named as a write names what it moves: as it is now (size and time),
// or, when there is none, as nothing there can match.
inline vandrelico::escritura::ArchivoMovido nombrado(const fs::path& volumen, std::uint16_t memoria, const fs::path& rel) {
  const auto visto = vandrelico::escritura::mirar_nombrado(volumen, rel);
  if (!visto || !visto->regular) return {memoria, rel, 0, -1};
  return {memoria, rel, visto->size, visto->modified};
}

// A database with one block per id, each with one section holding `valor`.
inline rc0_format::Rc0File rc0(const std::string& bloque, int bloques, const std::string& valor,
                               std::uint32_t contador) {
  rc0_format::Rc0File f;
  f.name = bloque == "sys" ? "SYSTEM" : "MEMORY";
  f.revision = "1";
  for (int i = 0; i < bloques; ++i) {
    rc0_format::Block b;
    b.name = bloque;
    if (bloque == "mem") b.id = std::to_string(i);
    b.sections.push_back({"NAME", {{"A", valor}, {"B", std::to_string(i)}}});
    f.blocks.push_back(b);
  }
  f.write_counter = contador;
  return f;
}

inline fs::path datos(const fs::path& v) { return v / "ROLAND" / "DATA"; }

// A pedal folder whose four files hold the given counters (in file order).
inline void pedal(const fs::path& v, std::array<std::uint32_t, 4> c, bool con_wave = true) {
  fs::create_directories(datos(v));
  if (con_wave) fs::create_directories(v / "ROLAND" / "WAVE");
  escribir(datos(v) / "MEMORY1.RC0", rc0_format::serialize(rc0("mem", 3, "viejo1", c[0])));
  escribir(datos(v) / "MEMORY2.RC0", rc0_format::serialize(rc0("mem", 3, "viejo2", c[1])));
  escribir(datos(v) / "SYSTEM1.RC0", rc0_format::serialize(rc0("sys", 1, "viejo1", c[2])));
  escribir(datos(v) / "SYSTEM2.RC0", rc0_format::serialize(rc0("sys", 1, "viejo2", c[3])));
}

// `n` bytes that differ with `semilla`, standing in for a WAV file.
inline Bytes audio(std::size_t n, std::uint8_t semilla) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(semilla + i * 7 + (i >> 9));
  return b;
}

inline std::uint32_t contador_de(const fs::path& archivo) {
  auto b = leer(archivo);
  auto r = rc0_format::parse(std::span<const std::uint8_t>(b));
  EXPECT_TRUE(r.ok()) << archivo;
  return r ? r->write_counter : 0;
}

inline std::vector<std::string> listado(const fs::path& carpeta) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(carpeta)) {
    out.push_back(fs::relative(e.path(), carpeta).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace fixtures
