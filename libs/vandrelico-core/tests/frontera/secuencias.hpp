// What the sequence tests share: the pedal as files and hashes, the difference between two of
// its states, the folder a walk works in, and the size of a walk (VANDRELICO_SEQUENCES_SAMPLE).
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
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

// The marker's time of writing, and the times of the files it names (those of each run's own
// files), are not part of what it says: two steps that leave the same files and the same marker
// but for those times are one state. A marker that is no JSON (edited by hand) is taken as it is,
// less its line of time.
inline std::string sin_hora(const std::string& marca) {
  auto j = nlohmann::ordered_json::parse(marca, nullptr, false);
  if (j.is_object()) {
    for (const char* clave : {"started_at", "set_aside_modified", "placed_modified"}) j.erase(clave);
    return j.dump();
  }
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

// ---- the judge
//
// Both sequence tables judge every pedal a step leaves, on disk, by these rules:
//  (a) every loop the user has is byte for byte in its memory's track folder, live or set aside.
//      What the user has changes only when a memory database lands: to the loops that write gives
//      the memories it changed (its entry, or a loop it copied; the user's own write, to the loops
//      it gives the memories it edited);
//  (b) what Connect says is true: a marker on disk exactly when Connect tells one, no temporary
//      without a marker; "noChange" only when every file but the leftovers is as the user last knew
//      the pedal whole (Understood then leaves it so); "audioChanged" only when no database moved,
//      naming every memory whose folder changed (judged by the WAV name rule of validation), each
//      with its previous loop still there, and (where the table knows what earlier writes left)
//      no other;
//      "completed" only when the memory database is a new one (where the stopped write's own plan
//      is known: every pair of it the live file it wrote; "partial" when some are); nothing else;
//  (c) every set-aside loop (".vandrelico-old", numbered or not) a write made is named: by
//      Connect's notice of moved audio for its memory, or as that memory's audio in the pedal's
//      own scene;
//  (d) a step (a write, or a clearing) goes to its end, and then leaves no marker, no temporary,
//      no set-aside loop but those what the table did keeps (an error injected, a marker without
//      its record or edited by hand, a WAV of the user's in the way, the user's own loop), and a
//      marker only to name those; a notice that asks for a write can be followed (the pedal's own
//      scene and the user's each plan a write); where the write's reply and the pedal's own scene
//      are read: no set-aside loop left unnamed, the reply telling none as left or kept but those,
//      and every memory plays what its entry declares and the loop the user has;
//  (e) no file that no marker named is moved, deleted or taken as a memory's audio;
//  (f) whatever a marker says (edited by hand), nothing outside the pedal's track folders is moved
//      or deleted; a marker whose moved files are not a track folder's under the write's names is
//      told as unreadable, and put back as it is by the write that follows.
//
// Each table feeds the checks below what it has. The user's write with every recovery
// (write_sequences_test.cpp) follows no write's own plan, reads no write's reply, makes no file of
// the user's and edits no marker: (c), (e), (f) and the plan's and reply's parts of (b) and (d)
// are judged by the writes of several kinds (write_kinds_test.cpp) alone, each check saying so by
// an optional input; it judges instead, of every memory "audioChanged" names, that its previous
// WAV is set aside under the set-aside name.

using Violar = std::function<void(const std::string&)>;

// (a) Whether loop `h` is in memory `m`'s track folder, live or set aside.
inline bool en_su_carpeta(const Contenido& ahora, std::uint16_t m, Hash h) {
  for (const auto& [rel, hash] : ahora) {
    if (en_carpeta(rel, m) && hash == h) return true;
  }
  return false;
}

// (a) Loop `h` the user has in memory `m` (`nombre`, as the table calls it) is still there.
inline bool juzgar_loop(const Contenido& ahora, std::uint16_t m, Hash h, const std::string& nombre,
                        const Violar& violar) {
  if (en_su_carpeta(ahora, m, h)) return true;
  violar("(a) memory " + std::to_string(m) + "'s " + nombre + " is gone from the pedal");
  return false;
}

// (b) A marker on disk exactly when Connect tells one; no temporary without a marker.
inline void juzgar_marca(const Disco& disco, const std::optional<InterruptedWrite>& aviso, const Violar& violar) {
  const bool marca = disco.count(kMarca) > 0;
  if (marca != aviso.has_value()) violar("(b) a marker on disk, and Connect does not say so");
  if (!marca && hay_temporales(disco)) violar("(b) temporaries are left with no marker to clear them");
}

// (b) "noChange": as the user last knew the pedal whole (`conocido`), to the byte; a superseded
// loop a write's settle removed is a change, told.
inline void juzgar_sin_cambio(const Contenido& ahora, const Contenido& conocido, const std::string& dice,
                              const Violar& violar) {
  if (ahora != conocido) {
    violar(dice + " (\"Nothing was written. The pedal is as it was.\"), but:" + diferencia(ahora, conocido).texto());
  }
}

// (b) "audioChanged": no database moved (`propias`: where the table follows the stopped write's own
// plan, whether a pair of it landed, and what of it did), and every memory whose folder changed is
// named.
struct PlanPropio {
  bool alguno = false;
  std::string llegaron;
};

inline void juzgar_audio_cambiado(const Diferencia& cambio, const InterruptedWrite& aviso,
                                  const std::optional<PlanPropio>& propios, const std::string& dice,
                                  const Violar& violar) {
  if (cambio.bases || (propios && propios->alguno)) {
    violar(dice + ", but a database changed" + (propios ? ":" + propios->llegaron : std::string()));
  }
  const auto& tocadas = aviso.audio_touched;
  for (const auto m : cambio.memorias) {
    if (std::find(tocadas.begin(), tocadas.end(), m) == tocadas.end()) {
      violar(dice + ", but does not name memory " + std::to_string(m) + ", whose folder changed");
    }
  }
}

// (b) Understood, on "noChange", leaves the pedal as the user last knew it whole (`conocido`,
// before the stopped write), but for what a settle of an earlier write removed or put back.
inline void juzgar_entendido(const Contenido& ahora, const Contenido& conocido, const Violar& violar) {
  if (ahora != sin_superados(ahora, conocido)) {
    violar("(b) after Understood the pedal is not as it was before the stopped write");
  }
}

// (d) A step went to its end, unless it was made to fail (`puede_fallar`: an error injected).
inline void juzgar_que_termino(const detenida::Desenlace& d, bool puede_fallar, const Violar& violar) {
  if (d.fin == Fin::Fallida && !puede_fallar) violar("(d) the step failed: " + d.donde);
}

// (d) After a step that ended, no marker and no temporary. `sin_marca`, `sin_temporales`: false
// where the step's reply or an injected error tells the next Connect of what it left (the writes of
// several kinds read them; the user's write with every recovery holds every step to both).
inline void juzgar_sin_restos(const Disco& disco, bool sin_marca, bool sin_temporales, const Violar& violar) {
  if (sin_marca && disco.count(kMarca)) violar("(d) a marker is left after the step ended");
  if (sin_temporales && hay_temporales(disco)) violar("(d) temporaries are left after the step ended");
}

// (d) What a write that went to its end may leave, as the table knows from what it did, never from
// its reply (whose own words excuse nothing): the loops set aside whose removal an error injected
// there made fail (`sin_quitar`, as "set_aside_left"), and those nothing shows are no longer needed
// (`guardados`, as "set_aside_kept"), each relative to the pedal; with an error injected, a marker
// (`marca`) and temporaries (`temporales`).
struct PuedenQuedar {
  std::set<std::string> sin_quitar, guardados;
  bool marca = false, temporales = false;
};

// (d) After a write that ended, no set-aside loop (but the user's own files, `ajenos`) beyond what
// `pueden` allows, no temporary unless allowed, and a marker only where allowed or to name the
// ones left that the write's reply names (`dice`, where the table reads it: each as `pueden` has
// it, and nothing else).
inline void juzgar_lo_que_queda(const Disco& disco, const PuedenQuedar& pueden, const detenida::Quedan* dice,
                                const std::map<std::string, Hash>& ajenos, const Violar& violar) {
  const auto en = [](const std::vector<std::string>& v, const std::string& rel) {
    return std::find(v.begin(), v.end(), rel) != v.end();
  };
  bool nombrados = false;
  for (const auto& [rel, a] : disco) {
    if (!memoria_de(rel) || !rel.ends_with(".vandrelico-old") || ajenos.count(rel)) continue;
    if (!pueden.sin_quitar.count(rel) && !pueden.guardados.count(rel)) {
      violar("(d) " + rel + " is left set aside after the write ended, and nothing it did keeps it");
    } else if (dice && (en(dice->sin_quitar, rel) || en(dice->guardados, rel))) {
      nombrados = true;
    }
  }
  if (dice) {
    for (const auto& rel : dice->sin_quitar) {
      if (!pueden.sin_quitar.count(rel)) {
        violar("(d) the write's reply says it could not remove " + rel + ", and no error was injected there");
      }
    }
    for (const auto& rel : dice->guardados) {
      if (!pueden.guardados.count(rel)) violar("(d) the write's reply keeps " + rel + ", which nothing shows is needed");
    }
  }
  juzgar_sin_restos(disco, !pueden.marca && !nombrados, !pueden.temporales, violar);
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
