// What the sequence tests share: the pedal as files and hashes, the difference between two of
// its states, the folder a walk works in, and the size of a walk (VANDRELICO_SEQUENCES_SAMPLE).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "escritura_detenida.hpp"
#include "fixtures.hpp"
#include "vandrelico/escritura/marca.hpp"
#include "vandrelico/escritura/operacion.hpp"
#include "vandrelico/validacion/validacion.hpp"


namespace secuencias {


namespace fs = std::filesystem;
using detenida::Fin;
using vandrelico::escritura::InterruptedWrite;
using vandrelico::escritura::texto_de_estado;
using S = vandrelico::escritura::InterruptedWriteState;
using Hash = std::uint64_t;

inline const std::string kMarca(vandrelico::escritura::kNombreMarca);
inline const std::string kNadaQueEscribir = "nothing to write";

// ---- the walk's size
//
// VANDRELICO_SEQUENCES_SAMPLE=N walks a seeded sample of N of each walk's first steps (each with
// all that follows from it) instead of all: the sanitizer pass runs one, the plain pass the full
// walk. The seed is VANDRELICO_SEQUENCES_SEED, else a fresh one; it is printed so a failing
// sample can be replayed.

inline std::uint64_t de_entorno(const char* nombre, std::uint64_t si_no) {
  const char* v = std::getenv(nombre);
  return v && *v ? std::strtoull(v, nullptr, 10) : si_no;
}

inline std::uint64_t semilla_de_la_prueba() {
  const auto ahora = std::chrono::system_clock::now().time_since_epoch().count();
  return de_entorno("VANDRELICO_SEQUENCES_SEED", static_cast<std::uint64_t>(ahora));
}

// Whether a sample was asked for (and of how many steps).
inline std::optional<std::size_t> tamano_de_muestra() {
  const char* v = std::getenv("VANDRELICO_SEQUENCES_SAMPLE");
  if (!v || !*v) return std::nullopt;
  return static_cast<std::size_t>(std::strtoull(v, nullptr, 10));
}

// Keeps a seeded sample of the steps (in their order), or all of them when none was asked for.
template <class T>
inline void muestrear(std::vector<T>& pasos, std::uint64_t semilla, const std::function<void(T&)>& descartar = {}) {
  const auto n = tamano_de_muestra();
  if (!n) return;
  const std::size_t total = pasos.size();
  std::vector<std::size_t> orden(total);
  for (std::size_t i = 0; i < total; ++i) orden[i] = i;
  std::mt19937_64 azar(semilla);
  std::shuffle(orden.begin(), orden.end(), azar);
  std::vector<char> elegido(total, 0);
  for (std::size_t i = 0; i < std::min(*n, total); ++i) elegido[orden[i]] = 1;
  std::vector<T> quedan;
  for (std::size_t i = 0; i < total; ++i) {
    if (elegido[i]) {
      quedan.push_back(std::move(pasos[i]));
    } else if (descartar) {
      descartar(pasos[i]);
    }
  }
  pasos = std::move(quedan);
  std::cout << "[ sequences ] sample of " << pasos.size() << " of " << total << ", seed " << semilla
            << " (VANDRELICO_SEQUENCES_SEED=" << semilla << " replays it)\n";
}

// ---- the pedal as files

struct Archivo {
  Hash hash = 0;
  ino_t inodo = 0;
};
using Disco = std::map<std::string, Archivo>;  // path relative to the pedal → file
using Contenido = std::map<std::string, Hash>;

inline Hash hash_de(const std::string& bytes) { return std::hash<std::string>{}(bytes); }

inline std::string leer(const fs::path& p) {
  const auto b = fx::vt::leer(p);
  return std::string(b.begin(), b.end());
}

// The marker's time of writing is not part of what it says.
inline std::string sin_hora(const std::string& marca) {
  std::istringstream in(marca);
  std::string out;
  for (std::string linea; std::getline(in, linea);) {
    if (linea.find("\"started_at\"") == std::string::npos) out += linea + "\n";
  }
  return out;
}

inline Disco leer_disco(const fs::path& pedal) {
  Disco d;
  for (const auto& e : fs::recursive_directory_iterator(pedal)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = e.path().lexically_relative(pedal).generic_string();
    const std::string bytes = leer(e.path());
    d[rel] = {hash_de(rel == kMarca ? sin_hora(bytes) : bytes), 0};
  }
  return d;
}

inline bool es_resto(const std::string& rel) { return rel == kMarca || rel.ends_with(".vandrelico-tmp"); }

inline Contenido sin_restos(const Disco& d) {
  Contenido c;
  for (const auto& [rel, a] : d) {
    if (!es_resto(rel)) c[rel] = a.hash;
  }
  return c;
}

inline bool hay_temporales(const Disco& d) {
  for (const auto& [rel, a] : d) {
    if (rel.ends_with(".vandrelico-tmp")) return true;
  }
  return false;
}

inline std::string carpeta_de(std::uint16_t m) {
  char b[32];
  std::snprintf(b, sizeof b, "ROLAND/WAVE/%03u_1/", static_cast<unsigned>(m));
  return b;
}

inline std::string wav_de(std::uint16_t m) {
  char b[16];
  std::snprintf(b, sizeof b, "%03u_1.WAV", static_cast<unsigned>(m));
  return carpeta_de(m) + b;
}

// The memory number of a file in a track folder, else 0.
inline std::uint16_t memoria_de(const std::string& rel) {
  unsigned m = 0;
  if (std::sscanf(rel.c_str(), "ROLAND/WAVE/%3u_1/", &m) != 1) return 0;
  return static_cast<std::uint16_t>(m);
}

inline bool en_carpeta(const std::string& rel, std::uint16_t m) { return rel.rfind(carpeta_de(m), 0) == 0; }

inline bool es_base_de_datos(const std::string& rel) { return rel.starts_with("ROLAND/DATA/") && rel.ends_with(".RC0"); }

// The files directly in memory `m`'s track folder that validation takes for audio.
inline std::vector<std::pair<std::string, Hash>> vivos(const Contenido& c, std::uint16_t m) {
  std::vector<std::pair<std::string, Hash>> out;
  for (const auto& [rel, h] : c) {
    if (!en_carpeta(rel, m)) continue;
    const std::string nombre = rel.substr(carpeta_de(m).size());
    if (nombre.find('/') == std::string::npos && vandrelico::validacion::es_nombre_de_wav(nombre)) {
      out.emplace_back(rel, h);
    }
  }
  return out;
}

// What differs between two pedals: the memories whose folders changed, and whether a database did.
struct Diferencia {
  std::set<std::uint16_t> memorias;
  bool bases = false;

  std::string texto() const {
    std::string que;
    for (const auto m : memorias) que += " memory " + std::to_string(m) + "'s folder changed;";
    if (bases) que += " a database changed;";
    return que;
  }
};

inline Diferencia diferencia(const Contenido& ahora, const Contenido& antes) {
  Diferencia d;
  for (const auto& c : {std::pair(&ahora, &antes), std::pair(&antes, &ahora)}) {
    for (const auto& [rel, h] : *c.first) {
      const auto otro = c.second->find(rel);
      if (otro != c.second->end() && otro->second == h) continue;
      if (es_base_de_datos(rel)) d.bases = true;
      if (const auto m = memoria_de(rel)) d.memorias.insert(m);
    }
  }
  return d;
}

// The pedal as the user knew it, but for what a later write does before anything else to settle
// an earlier one: it removes the loops a completed write set aside (the database in place declares
// what replaced them; the WAV in place is unchanged), and puts back under its name a loop set aside
// where that database put nothing in place, removing the WAV no entry declares.
inline Contenido sin_superados(const Contenido& ahora, Contenido conocido) {
  const Contenido antes = conocido;
  std::erase_if(conocido, [&](const auto& e) {
    const auto m = memoria_de(e.first);
    if (!m || !e.first.ends_with(".vandrelico-old") || ahora.count(e.first)) return false;
    const auto vivo = vivos(ahora, m);
    return !vivo.empty() && vivo == vivos(antes, m);
  });
  for (const auto& [rel, h] : antes) {
    const std::string nombre = rel.ends_with(".vandrelico-old") ? rel.substr(0, rel.size() - 15) : "";
    const auto devuelto = ahora.find(nombre);
    if (!nombre.empty() && !ahora.count(rel) && !antes.count(nombre) && devuelto != ahora.end() &&
        devuelto->second == h) {
      conocido.erase(rel);
      for (const auto& [vivo, _] : vivos(antes, memoria_de(rel))) {
        if (!ahora.count(vivo)) conocido.erase(vivo);
      }
      conocido[nombre] = h;
    }
  }
  return conocido;
}

constexpr std::uint64_t kPrevio = fx::kFramesLoop / 16;  // small loops keep the walk fast

// The walk writes and syncs thousands of small files, and what it judges is which files a stop
// leaves, not what a sync keeps: in memory where the system offers it (the crash and power-loss
// tests keep the syncs' guarantees, on disk).
struct Recorrido {
  fs::path ruta;
  std::optional<fx::Carpeta> en_disco;
  Recorrido() {
    std::error_code ec;
    const fs::path memoria = "/dev/shm";
    if (fs::is_directory(memoria, ec) && ::access(memoria.c_str(), W_OK) == 0) {
      ruta = fx::vt::carpeta_de_pruebas("frontera", memoria);
    } else {
      ruta = en_disco.emplace().ruta;
    }
  }
  ~Recorrido() {
    std::error_code ec;
    if (!en_disco) fs::remove_all(ruta, ec);
  }
};

}  // namespace secuencias
