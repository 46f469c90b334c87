// Sequences of interrupted writes and recoveries, explored state by state and judged on disk:
// first one write of the user's with every recovery the window offers; then writes of several
// kinds in a row ("writes of several kinds in a row" below), judged by stricter rules.
//
// The user's write replaces memory 1's loop (E) by a new one (Q: shorter, as long as, or longer
// than E) and adds a loop to memory 4. It is stopped at each of its stop points (after each named
// step of the write protocol, and before each file its close removes). From every pedal that an
// interrupted write leaves, each recovery the window offers is followed to its end: Understood
// (where Connect says nothing was written), the pedal's own scene written as it is (where the
// notice asks for a write), the pedal opened and memory 9 renamed, a package saved from the pedal
// then reopened (memory 9 renamed), and the user's own scene written again. The writes of the
// last three are also stopped at each of their stop points, for a second interruption, and the
// user's scene again for a third; each pedal reached is explored once.
//
// After each step, on disk:
//  (a) every loop the user had is in its memory's track folder, live or set aside, unless a
//      database put in place by a write that changed that memory (copied its loop, or gave it
//      another entry), or by the user's own write of a memory it edited, replaced it;
//  (b) what Connect says is true: "noChange" only when every file but the leftovers is as it was
//      at the last moment no marker was on the pedal; "audioChanged" only when no database moved,
//      with every memory whose folder changed announced and its previous loop set aside;
//      "completed" only when the memory database is a new one; nothing else in these sequences;
//  (c) a notice that asks for a write can be followed: the pedal's own scene and the user's scene
//      each plan a write, and that write ends the notice;
//  (d) after a write or a clearing that succeeded, no marker and no temporary.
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

namespace {

namespace fs = std::filesystem;
using detenida::Fin;
using vandrelico::escritura::InterruptedWrite;
using vandrelico::escritura::texto_de_estado;
using S = vandrelico::escritura::InterruptedWriteState;
using Hash = std::uint64_t;

const std::string kMarca(vandrelico::escritura::kNombreMarca);
const std::string kNadaQueEscribir = "nothing to write";

// ---- the walk's size
//
// VANDRELICO_SEQUENCES_SAMPLE=N walks a seeded sample of N of each walk's first steps (each with
// all that follows from it) instead of all: the sanitizer pass runs one, the plain pass the full
// walk. The seed is VANDRELICO_SEQUENCES_SEED, else a fresh one; it is printed so a failing
// sample can be replayed.

std::uint64_t de_entorno(const char* nombre, std::uint64_t si_no) {
  const char* v = std::getenv(nombre);
  return v && *v ? std::strtoull(v, nullptr, 10) : si_no;
}

std::uint64_t semilla_de_la_prueba() {
  const auto ahora = std::chrono::system_clock::now().time_since_epoch().count();
  return de_entorno("VANDRELICO_SEQUENCES_SEED", static_cast<std::uint64_t>(ahora));
}

// Whether a sample was asked for (and of how many steps).
std::optional<std::size_t> tamano_de_muestra() {
  const char* v = std::getenv("VANDRELICO_SEQUENCES_SAMPLE");
  if (!v || !*v) return std::nullopt;
  return static_cast<std::size_t>(std::strtoull(v, nullptr, 10));
}

// Keeps a seeded sample of the steps (in their order), or all of them when none was asked for.
template <class T>
void muestrear(std::vector<T>& pasos, std::uint64_t semilla, const std::function<void(T&)>& descartar = {}) {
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

Hash hash_de(const std::string& bytes) { return std::hash<std::string>{}(bytes); }

std::string leer(const fs::path& p) {
  const auto b = fx::vt::leer(p);
  return std::string(b.begin(), b.end());
}

// The marker's time of writing is not part of what it says.
std::string sin_hora(const std::string& marca) {
  std::istringstream in(marca);
  std::string out;
  for (std::string linea; std::getline(in, linea);) {
    if (linea.find("\"started_at\"") == std::string::npos) out += linea + "\n";
  }
  return out;
}

Disco leer_disco(const fs::path& pedal) {
  Disco d;
  for (const auto& e : fs::recursive_directory_iterator(pedal)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = e.path().lexically_relative(pedal).generic_string();
    const std::string bytes = leer(e.path());
    d[rel] = {hash_de(rel == kMarca ? sin_hora(bytes) : bytes), 0};
  }
  return d;
}

bool es_resto(const std::string& rel) { return rel == kMarca || rel.ends_with(".vandrelico-tmp"); }

Contenido sin_restos(const Disco& d) {
  Contenido c;
  for (const auto& [rel, a] : d) {
    if (!es_resto(rel)) c[rel] = a.hash;
  }
  return c;
}

bool hay_temporales(const Disco& d) {
  for (const auto& [rel, a] : d) {
    if (rel.ends_with(".vandrelico-tmp")) return true;
  }
  return false;
}

std::string carpeta_de(std::uint16_t m) {
  char b[32];
  std::snprintf(b, sizeof b, "ROLAND/WAVE/%03u_1/", static_cast<unsigned>(m));
  return b;
}

std::string wav_de(std::uint16_t m) {
  char b[16];
  std::snprintf(b, sizeof b, "%03u_1.WAV", static_cast<unsigned>(m));
  return carpeta_de(m) + b;
}

// The memory number of a file in a track folder, else 0.
std::uint16_t memoria_de(const std::string& rel) {
  unsigned m = 0;
  if (std::sscanf(rel.c_str(), "ROLAND/WAVE/%3u_1/", &m) != 1) return 0;
  return static_cast<std::uint16_t>(m);
}

bool en_carpeta(const std::string& rel, std::uint16_t m) { return rel.rfind(carpeta_de(m), 0) == 0; }

bool es_base_de_datos(const std::string& rel) { return rel.starts_with("ROLAND/DATA/") && rel.ends_with(".RC0"); }

// The files directly in memory `m`'s track folder that validation takes for audio.
std::vector<std::pair<std::string, Hash>> vivos(const Contenido& c, std::uint16_t m) {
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

Diferencia diferencia(const Contenido& ahora, const Contenido& antes) {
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
Contenido sin_superados(const Contenido& ahora, Contenido conocido) {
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

// ---- the model

enum class Accion { Entendido, DeNuevo, TalComoEsta, SinEditar, Guardado };

const char* nombre_de(Accion a) {
  switch (a) {
    case Accion::Entendido: return "Understood";
    case Accion::DeNuevo: return "Write again (the user's scene)";
    case Accion::TalComoEsta: return "the pedal opened, memory 9 renamed, written";
    case Accion::SinEditar: return "the pedal's own scene written as it is";
    case Accion::Guardado: return "a package saved from the pedal, reopened, memory 9 renamed, written";
  }
  return "?";
}

// A notice that asks the user to write again.
bool pide_escribir(const std::optional<InterruptedWrite>& aviso) {
  if (!aviso) return false;
  return aviso->state == S::AudioChanged || aviso->state == S::Completed || aviso->state == S::Partial ||
         aviso->state == S::WrittenUnverified;
}

struct Estado {
  fs::path pedal;
  Disco disco;
  Contenido limpio;                                  // the last time no marker was on the pedal
  Contenido conocido;  // the last time the user knew it whole: no marker, or "completed" (true)
  std::map<std::uint16_t, std::set<Hash>> debidos;   // memory → the loops the user had there
  std::optional<InterruptedWrite> aviso;             // what Connect says
  std::string historia;
  int interrupciones = 0;

  std::string clave() const {
    std::ostringstream k;
    for (const auto& [rel, a] : disco) k << rel << '=' << a.hash << ';';
    k << '|';
    for (const auto& [rel, h] : limpio) k << rel << '=' << h << ';';
    k << '|';
    for (const auto& [rel, h] : conocido) k << rel << '=' << h << ';';
    k << '|';
    for (const auto& [m, hs] : debidos) {
      k << m << ':';
      for (Hash h : hs) k << h << ',';
    }
    return k.str();
  }
};

struct Cuentas {
  int estados = 0, interrumpidas = 0, recuperaciones = 0;
  std::map<int, int> por_profundidad;
};

class Exploracion {
 public:
  Exploracion(const fs::path& trabajo, vandrelico::frontera::Workspace& escena,
              std::map<Hash, std::string> nombres)
      : trabajo_(trabajo), escena_(escena), nombres_(std::move(nombres)) {}

  std::vector<std::string> violaciones;
  Cuentas cuentas;

  Estado inicial(const fs::path& pedal, std::map<std::uint16_t, std::set<Hash>> debidos) {
    Estado s;
    s.pedal = pedal;
    s.disco = leer_disco(pedal);
    s.limpio = sin_restos(s.disco);
    s.conocido = s.limpio;
    s.debidos = std::move(debidos);
    return s;
  }

  // Breadth first: each pedal state once; from each, every recovery followed to its end, and the
  // writes that may be interrupted once more also stopped at each of their stop points.
  // With a sample asked for, a sample of the pedals the first write's stops leave.
  void explorar(const Estado& raiz, int hasta, std::uint64_t semilla) {
    std::deque<Estado> cola;
    seguir(raiz, Accion::DeNuevo, &cola);
    std::vector<Estado> primeras(std::make_move_iterator(cola.begin()), std::make_move_iterator(cola.end()));
    muestrear<Estado>(primeras, semilla, [](Estado& s) { fs::remove_all(s.pedal); });
    cola.assign(std::make_move_iterator(primeras.begin()), std::make_move_iterator(primeras.end()));
    while (!cola.empty()) {
      Estado s = std::move(cola.front());
      cola.pop_front();
      const auto parar = s.interrupciones < hasta ? interruptoras(s.interrupciones) : std::vector<Accion>{};
      for (Accion a : {Accion::Entendido, Accion::SinEditar, Accion::DeNuevo, Accion::TalComoEsta,
                       Accion::Guardado}) {
        const bool tambien_parada = std::find(parar.begin(), parar.end(), a) != parar.end();
        seguir(s, a, tambien_parada ? &cola : nullptr);
      }
      fs::remove_all(s.pedal);
    }
  }

 private:
  fs::path trabajo_;
  vandrelico::frontera::Workspace& escena_;
  std::map<Hash, std::string> nombres_;
  std::set<std::string> vistos_;
  std::set<std::uint16_t> editadas_{1, 4};  // the memories the user's scene gives new loops
  int carpetas_ = 0;

  // After the user's write, the second may be any write the window offers after a notice; the
  // third, the user's again.
  static std::vector<Accion> interruptoras(int hechas) {
    if (hechas == 1) return {Accion::DeNuevo, Accion::TalComoEsta, Accion::Guardado};
    return {Accion::DeNuevo};
  }

  fs::path nueva_carpeta(const char* que) { return trabajo_ / (que + std::to_string(carpetas_++)); }

  std::string loop(Hash h) const {
    auto it = nombres_.find(h);
    return it != nombres_.end() ? it->second : "an unknown loop";
  }

  void violacion(const Estado& s, const std::string& que) {
    violaciones.push_back(s.historia + "\n      " + que);
  }

  static void renombrar_9(vandrelico::frontera::Workspace& w) {
    const auto antes = fx::raw(w, 9, "NAME", "C01");
    for (const char* nombre : {"Q", "R"}) {
      if (!w.edit_memory_field(9, "NAME", "C01", nombre).ok()) ADD_FAILURE() << "memory 9 not renamed";
      if (fx::raw(w, 9, "NAME", "C01") != antes) return;
    }
  }

  // The pedal saved as a package, the package reopened and memory 9 renamed.
  vandrelico::frontera::Workspace desde_un_paquete(const Estado& s) {
    const fs::path paquete = nueva_carpeta("p") += ".vandrelico";
    {
      auto desde = fx::nuevo();
      if (!desde.open_scene(s.pedal).ok() ||
          !desde.save_scene_con_progreso(paquete, [](std::uint32_t, std::uint32_t) {}).ok()) {
        ADD_FAILURE() << s.historia << ": the pedal could not be saved as a package";
      }
    }
    auto w = fx::nuevo();
    if (!w.open_scene(paquete).ok()) ADD_FAILURE() << s.historia << ": the package does not open";
    renombrar_9(w);
    return w;
  }

  // `a` from `s`, to its end; with `cola`, also each of its stop points, the pedals not seen
  // before queued. Each pedal reached is judged.
  void seguir(const Estado& s, Accion a, std::deque<Estado>* cola) {
    if (a == Accion::Entendido && !(s.aviso && s.aviso->state == S::NoChange)) return;
    if (a == Accion::SinEditar && !pide_escribir(s.aviso)) return;
    const fs::path pedal = nueva_carpeta("s");
    fs::copy(s.pedal, pedal, fs::copy_options::recursive);
    const auto inodos_antes = detenida::inodos_de(pedal);

    std::optional<vandrelico::frontera::Workspace> propia;
    vandrelico::frontera::Workspace* w = nullptr;
    switch (a) {
      case Accion::Entendido: break;
      case Accion::DeNuevo: w = &escena_; break;
      case Accion::TalComoEsta:
      case Accion::SinEditar:
        propia.emplace(fx::nuevo());
        if (!propia->open_scene(pedal).ok()) ADD_FAILURE() << s.historia << ": the pedal does not open";
        if (a == Accion::TalComoEsta) renombrar_9(*propia);
        w = &*propia;
        break;
      case Accion::Guardado: w = &propia.emplace(desde_un_paquete(s)); break;
    }

    detenida::Desenlace d;
    std::vector<detenida::Foto> fotos;
    bool sin_nada_que_escribir = false;
    if (!w) {
      const auto r = fx::nuevo().clear_leftovers(pedal, std::nullopt);
      d.fin = r.ok() ? Fin::Escrita : Fin::Fallida;
      if (!r.ok()) d.donde = r.error().para_la_interfaz().code;
    } else {
      // (c) the write a notice asks for can be started from the window.
      if (pide_escribir(s.aviso) && (a == Accion::DeNuevo || a == Accion::SinEditar)) {
        const auto plan = w->pending_write(pedal, std::nullopt, std::nullopt);
        sin_nada_que_escribir = !plan.ok() || plan->pairs.empty();
      }
      if (cola) {
        d = detenida::escribir_fotografiando(*w, pedal, nueva_carpeta("f"), fotos);
      } else {
        const auto r = w->write_scene_to_pedal(pedal, std::nullopt, std::nullopt);
        d.fin = r.ok() ? Fin::Escrita : Fin::Fallida;
        if (!r.ok()) d.donde = r.error().para_la_interfaz().code;
      }
    }

    for (std::size_t i = 0; i < fotos.size(); ++i) {
      const detenida::Desenlace parada{Fin::Parada, "stopped at its stop point " + std::to_string(i + 1) +
                                                        " (" + fotos[i].donde + ")"};
      auto t = registrar(s, a, fotos[i].carpeta, inodos_antes, fotos[i].inodos, parada);
      if (t && t->aviso) {
        cola->push_back(std::move(*t));
      } else {
        fs::remove_all(fotos[i].carpeta);
      }
    }
    if (sin_nada_que_escribir) d.donde = kNadaQueEscribir;  // judged by (c), not as a write
    if (auto t = registrar(s, a, pedal, inodos_antes, detenida::inodos_de(pedal), d)) {
      ++cuentas.recuperaciones;
      if (sin_nada_que_escribir) {
        violacion(*t, std::string("(c) Connect said ") + texto_de_estado(s.aviso->state) +
                          ", whose notice asks for a write, and this scene has nothing to write");
      }
    }
    fs::remove_all(pedal);
  }

  // The pedal `carpeta` that step `a` from `s` left: judged, unless it was reached before.
  std::optional<Estado> registrar(const Estado& s, Accion a, const fs::path& carpeta,
                                  const std::map<std::string, ino_t>& inodos_antes,
                                  const std::map<std::string, ino_t>& inodos_despues,
                                  const detenida::Desenlace& d) {
    Estado t;
    t.pedal = carpeta;
    t.historia = s.historia + "\n    > " + nombre_de(a);
    t.interrupciones = s.interrupciones;
    if (d.fin == Fin::Parada) {
      ++t.interrupciones;
      ++cuentas.interrumpidas;
      t.historia += ", " + d.donde;
    }
    t.limpio = s.limpio;
    t.conocido = s.conocido;
    t.debidos = s.debidos;
    t.disco = leer_disco(carpeta);
    for (auto& [rel, archivo] : t.disco) {
      const auto i = inodos_despues.find(rel);
      archivo.inodo = i != inodos_despues.end() ? i->second : 0;
    }
    t.aviso = fx::nuevo().connect_pedal(carpeta).interrupted_write;

    // What the user had: a database put in place replaces the loops of the memories it changed,
    // by another entry or by a loop it copied (a rename gives the live file another inode).
    const auto base_antes = vandrelico::escritura::read_active(s.pedal, vandrelico::paquete::TargetPair::Memory);
    const auto base_despues = vandrelico::escritura::read_active(carpeta, vandrelico::paquete::TargetPair::Memory);
    if (base_antes.ok() && base_despues.ok() && base_antes->bytes != base_despues->bytes) {
      const auto& b0 = base_antes->parsed.blocks;
      const auto& b1 = base_despues->parsed.blocks;
      for (std::uint16_t m = 1; m <= 99; ++m) {
        const bool otra_entrada = m > b0.size() || m > b1.size() || !(b0[m - 1] == b1[m - 1]);
        const auto ahora = t.disco.find(wav_de(m));
        const auto antes = s.disco.find(wav_de(m));
        const auto inodo_antes = inodos_antes.find(wav_de(m));
        const bool copiado = ahora != t.disco.end() &&
                             (antes == s.disco.end() || antes->second.hash != ahora->second.hash ||
                              inodo_antes == inodos_antes.end() || inodo_antes->second != ahora->second.inodo);
        // The user's own scene means its edited memories to hold its loops, whatever it copies.
        const bool editada = a == Accion::DeNuevo && editadas_.count(m);
        if (!otra_entrada && !copiado && !editada) continue;
        t.debidos[m].clear();
        if (ahora != t.disco.end()) t.debidos[m].insert(ahora->second.hash);
      }
    }

    // Later notices speak of what changed since the user last knew the pedal whole: with no
    // marker on it, or once a write's database is in place ("completed", checked by (b)).
    if (!t.disco.count(kMarca)) t.limpio = sin_restos(t.disco);
    if (!t.disco.count(kMarca) || (t.aviso && t.aviso->state == S::Completed)) t.conocido = sin_restos(t.disco);
    if (d.fin == Fin::Parada && !vistos_.insert(t.clave()).second) return std::nullopt;  // judged before
    juzgar(s, a, d, t);
    ++cuentas.estados;
    ++cuentas.por_profundidad[t.interrupciones];
    return t;
  }

  void juzgar(const Estado& s, Accion a, const detenida::Desenlace& d, Estado& t) {
    const Contenido ahora = sin_restos(t.disco);
    const Contenido conocido = sin_superados(ahora, s.conocido);

    // (a) every loop the user had is still in its memory's folder; told once, where it went.
    for (auto& [m, hs] : t.debidos) {
      for (auto h = hs.begin(); h != hs.end();) {
        bool esta = false;
        for (const auto& [rel, hash] : ahora) esta = esta || (en_carpeta(rel, m) && hash == *h);
        if (esta) {
          ++h;
          continue;
        }
        violacion(t, "(a) memory " + std::to_string(m) + "'s " + loop(*h) + " is gone from the pedal");
        h = hs.erase(h);
      }
    }

    // (b) what Connect says is true.
    const bool marca = t.disco.count(kMarca) > 0;
    if (marca != t.aviso.has_value()) violacion(t, "(b) a marker on disk, and Connect does not say so");
    if (!marca && hay_temporales(t.disco)) violacion(t, "(b) temporaries are left with no marker to clear them");
    if (t.aviso) {
      const auto estado = t.aviso->state;
      const std::string dice = std::string("(b) Connect says ") + texto_de_estado(estado);
      const Diferencia cambio = diferencia(ahora, conocido), desde_limpio = diferencia(ahora, s.limpio);
      if (estado == S::NoChange) {
        if (ahora != conocido) {
          violacion(t, dice + " (\"Nothing was written. The pedal is as it was.\"), but:" + cambio.texto());
        }
      } else if (estado == S::AudioChanged) {
        if (cambio.bases) violacion(t, dice + ", but a database changed");
        const auto& tocadas = t.aviso->audio_touched;
        for (const auto m : cambio.memorias) {
          if (std::find(tocadas.begin(), tocadas.end(), m) == tocadas.end()) {
            violacion(t, dice + ", but does not name memory " + std::to_string(m) + ", whose folder changed");
          }
          // "The previous audio is still on the pedal, in that memory's folder, ending in .vandrelico-old."
          const auto previo = conocido.find(wav_de(m));
          const auto vivo = ahora.find(wav_de(m));
          if (previo == conocido.end() || (vivo != ahora.end() && vivo->second == previo->second)) continue;
          bool apartado = false;
          for (const auto& [rel, h] : ahora) {
            apartado = apartado || (en_carpeta(rel, m) && rel.ends_with(".vandrelico-old") && h == previo->second);
          }
          if (!apartado) {
            violacion(t, dice + ", but memory " + std::to_string(m) + "'s previous loop is not set aside in its folder");
          }
        }
      } else if (estado == S::Completed) {
        if (!desde_limpio.bases) violacion(t, dice + ", but the memory database is the one there was");
      } else {
        violacion(t, dice + ", which nothing in this sequence explains");
      }
    }

    // (c), (d): a write or a clearing that went to its end leaves nothing to diagnose.
    if (d.fin == Fin::Fallida) violacion(t, "(c) the step failed: " + d.donde);
    if (d.fin == Fin::Escrita && d.donde != kNadaQueEscribir) {
      if (marca) violacion(t, "(d) a marker is left after the step succeeded");
      if (hay_temporales(t.disco)) violacion(t, "(d) temporaries are left after the step succeeded");
      if (a == Accion::Entendido && ahora != conocido) {
        violacion(t, "(b) after Understood the pedal is not as it was before the interrupted write");
      }
    }
  }
};

// ---- the table

struct Largo {
  const char* nombre;
  std::uint64_t frames;
  float valor;
};

constexpr std::uint64_t kPrevio = fx::kFramesLoop / 16;  // small loops keep the walk fast

void PrintTo(const Largo& l, std::ostream* os) { *os << "new loop " << l.nombre; }

const Largo kLargos[] = {
    {"shorter", kPrevio / 2, 0.5f},
    {"equal", kPrevio, 0.5f},
    {"longer", kPrevio * 2, 0.5f},
};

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

class WriteSequences : public ::testing::TestWithParam<Largo> {};

TEST_P(WriteSequences, EveryStepLeavesThePedalAsConnectSaysWithEveryLoopTheUserHad) {
  const auto inicio = std::chrono::steady_clock::now();
  const Largo largo = GetParam();
  const Recorrido c;

  // The pedal before the user's write: memory 1 holds loop E, memory 4 none.
  const fs::path pedal = c.ruta / "pedal";
  fx::Pedal ejemplo({1});
  ejemplo.sis.id.reset();  // as the pedal writes it: the write changes the memory pair alone
  fx::con_audio(ejemplo[1], kPrevio);
  ejemplo.escribir_en(pedal);
  fx::escribir(pedal / wav_de(1), fx::wav(kPrevio));
  const Hash previo = hash_de(leer(pedal / wav_de(1)));

  // The user's scene: a new loop for memory 1, a first loop for memory 4.
  auto escena = fx::nuevo();
  ASSERT_TRUE(escena.open_scene(pedal).ok());
  fx::escribir(c.ruta / "q.wav", fx::wav(largo.frames, largo.valor));
  fx::escribir(c.ruta / "n.wav", fx::wav(kPrevio / 2, 0.75f));
  ASSERT_TRUE(escena.import_audio_to_memory(1, c.ruta / "q.wav").ok());
  ASSERT_TRUE(escena.import_audio_to_memory(4, c.ruta / "n.wav").ok());

  // Its loops as they land on the pedal, from a write that is not stopped.
  const fs::path prueba = c.ruta / "probe";
  fs::copy(pedal, prueba, fs::copy_options::recursive);
  ASSERT_TRUE(escena.write_scene_to_pedal(prueba, std::nullopt, std::nullopt).ok());
  const Hash nuevo = hash_de(leer(prueba / wav_de(1)));
  const Hash del_4 = hash_de(leer(prueba / wav_de(4)));
  ASSERT_NE(nuevo, previo);

  const fs::path trabajo = c.ruta / "walk";
  fs::create_directories(trabajo);
  Exploracion e(trabajo, escena,
                {{previo, "previous loop (E)"}, {nuevo, "new loop (Q)"}, {del_4, "new loop"}});
  Estado raiz = e.inicial(pedal, {{1, {previo}}});
  raiz.historia = std::string("new loop ") + largo.nombre + " than memory 1's:\n    the user's write";
  e.explorar(raiz, 3, semilla_de_la_prueba());

  const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  std::cout << "[ sequences ] new loop " << largo.nombre << ": " << e.cuentas.estados << " states judged ("
            << e.cuentas.interrumpidas << " interrupted writes, " << e.cuentas.recuperaciones
            << " recoveries to the end; by interruptions:";
  for (const auto& [k, v] : e.cuentas.por_profundidad) std::cout << " " << k << "→" << v;
  std::cout << "), " << e.violaciones.size() << " violations, " << segundos << " s\n";
  constexpr std::size_t kMostradas = 12;
  for (std::size_t i = 0; i < e.violaciones.size() && i < kMostradas; ++i) {
    ADD_FAILURE() << e.violaciones[i];
  }
  EXPECT_TRUE(e.violaciones.empty()) << e.violaciones.size() << " violations (the first " << kMostradas
                                      << " above)";
}

INSTANTIATE_TEST_SUITE_P(NewLoop, WriteSequences, ::testing::ValuesIn(kLargos),
                         [](const auto& caso) { return std::string(caso.param.nombre); });


// ---- writes of several kinds in a row
//
// Each write of a sequence is one of the kinds below, stopped at each of its stop points: every
// pair of kinds exhaustively, three in a row by a seeded sample, and the sequences that once hid
// a loop or told a write wrongly as rows of their own. After every step, on disk:
//  (a) every loop the user had is byte for byte in its memory's folder, under a WAV name or set
//      aside; what the user has is what the live memory database's entries declare: it changes
//      only when a write's own memory database lands, and then to the loops that write gives;
//  (b) Connect tells the write that stopped: "completed" only when every pair of its own plan is
//      the live file it wrote (not merely a new one), "partial" when some are; "noChange" only
//      when no file but the leftovers differs from the pedal the user last knew whole;
//      "audioChanged" only when no database moved, naming exactly the memories whose folders
//      differ (judged by the WAV name rule of validation), each with its previous loop still there;
//  (c) every set-aside loop (".vandrelico-old", numbered or not) is named: by Connect's notice of
//      moved audio for its memory, or as the audio of that memory in the pedal's own scene;
//  (d) after a write that ended: no marker, no temporary, no set-aside loop left unnamed, and
//      every memory plays what its entry declares (validation finds no missing or truncated
//      audio) and the loop the user has.

namespace kinds {

enum class Clase { Nombres, Reemplazar1, Reemplazar1y2, Anadir, MismoLargo, Propia, Paquete };

constexpr Clase kClases[] = {Clase::Nombres,    Clase::Reemplazar1, Clase::Reemplazar1y2, Clase::Anadir,
                             Clase::MismoLargo, Clase::Propia,      Clase::Paquete};

const char* nombre_de(Clase c) {
  switch (c) {
    case Clase::Nombres: return "memories 1 and 9 renamed";
    case Clase::Reemplazar1: return "memory 1 given a new loop (Q)";
    case Clase::Reemplazar1y2: return "memories 1 and 2 given new loops (Q, P)";
    case Clase::Anadir: return "a loop (N) added to memory 4";
    case Clase::MismoLargo: return "memory 1 given a loop as long as E (S)";
    case Clase::Propia: return "the pedal's own scene written as read";
    case Clase::Paquete: return "the kept package (a third loop R in memory 1)";
  }
  return "?";
}

// The pedal the sequences start from: memory 1 holds loop E, memory 2 loop F, memory 4 none.
// Or it holds, in memory 1's folder before the first write, a file no write made under a set-aside
// name: another loop, 0 bytes, a numbered one, or a folder.
enum class Variante { Comun, Minusculas, Ajeno, ApartadoAjeno, ApartadoVacio, ApartadoNumerado, ApartadoCarpeta };

const char* nombre_de(Variante v) {
  switch (v) {
    case Variante::Comun: return "";
    case Variante::Minusculas: return " (memory 1's loop stored as 001_1.wav)";
    case Variante::Ajeno: return " (a stray take.wav in memory 4's folder)";
    case Variante::ApartadoAjeno: return " (another loop set aside by hand in memory 1's folder)";
    case Variante::ApartadoVacio: return " (an empty 001_1.WAV.vandrelico-old in memory 1's folder)";
    case Variante::ApartadoNumerado: return " (a stray 001_1.WAV.7.vandrelico-old in memory 1's folder)";
    case Variante::ApartadoCarpeta: return " (a folder named 001_1.WAV.vandrelico-old in memory 1's folder)";
  }
  return "?";
}

// A pair's two files as they are: a write replaces one of them, and leaves the other as it was.
using Par = std::pair<Hash, Hash>;

Par par_en(const Disco& d, vandrelico::paquete::TargetPair par) {
  const std::string base = par == vandrelico::paquete::TargetPair::Memory ? "ROLAND/DATA/MEMORY" : "ROLAND/DATA/SYSTEM";
  const auto hash = [&](const char* n) {
    const auto it = d.find(base + n + ".RC0");
    return it != d.end() ? it->second.hash : 0;
  };
  return {hash("1"), hash("2")};
}

bool apartado(const std::string& rel) { return rel.ends_with(".vandrelico-old"); }

void renombrar(vandrelico::frontera::Workspace& w, std::uint16_t m) {
  const auto antes = fx::raw(w, m, "NAME", "C01");
  for (const char* nombre : {"Q", "R"}) {
    if (!w.edit_memory_field(m, "NAME", "C01", nombre).ok()) ADD_FAILURE() << "memory " << m << " not renamed";
    if (fx::raw(w, m, "NAME", "C01") != antes) return;
  }
}

struct Situacion {
  fs::path pedal;
  Disco disco;
  Contenido limpio;    // the last time no marker was on the pedal
  Contenido conocido;  // the last time the user knew it whole: no marker, or a true "completed"
  std::map<std::uint16_t, Hash> debidos;  // memory → the loop the user has there
  std::optional<InterruptedWrite> aviso;  // what Connect says
  std::string historia;
  int interrupciones = 0;
  bool nueva = true;  // not reached before

  std::string clave() const {
    std::ostringstream k;
    for (const auto& [rel, a] : disco) k << rel << '=' << a.hash << ';';
    for (const auto* c : {&limpio, &conocido}) {
      k << '|';
      for (const auto& [rel, h] : *c) k << rel << '=' << h << ';';
    }
    k << '|';
    for (const auto& [m, h] : debidos) k << m << ':' << h << ',';
    return k.str();
  }
};

// The loops each kind imports, the kept package, and the loops each kind leaves in the memories
// it gives audio (none: the memory declares no audio once that write's database is in place).
struct Materiales {
  std::map<Clase, std::map<std::uint16_t, fs::path>> importa;
  std::optional<vandrelico::frontera::Workspace> paquete;
  std::map<Clase, std::map<std::uint16_t, std::optional<Hash>>> deja;
  std::map<Hash, std::string> nombres;
  // The files no write made (relative to the pedal), as they must stay: the user's.
  std::map<std::string, Hash> ajenos;
};

struct Cuentas {
  int estados = 0, interrumpidas = 0, escrituras = 0;
  std::map<int, int> por_profundidad;
};

// One write from a pedal: its kind, its own plan and each planned pair's files before it and once
// it ended (what it wrote).
struct Escritura {
  std::optional<Clase> clase;  // none: Understood
  std::vector<vandrelico::paquete::TargetPair> plan;
  std::map<vandrelico::paquete::TargetPair, Par> antes, propias;
};

class Juez {
 public:
  Juez(fs::path trabajo, Materiales& mat) : trabajo_(std::move(trabajo)), mat_(mat) {}

  std::vector<std::string> violaciones;
  Cuentas cuentas;

  Situacion inicial(const fs::path& pedal, std::map<std::uint16_t, Hash> debidos, std::string historia) {
    Situacion s;
    s.pedal = pedal;
    s.disco = leer_disco(pedal);
    s.limpio = sin_restos(s.disco);
    s.conocido = s.limpio;
    s.debidos = std::move(debidos);
    s.historia = std::move(historia);
    return s;
  }

  struct Tras {
    std::vector<Situacion> paradas;  // the pedal each stop point left, in order
    std::vector<std::string> donde;  // the stop points
    Situacion final;                 // the pedal once it ended
  };

  // Writes kind `c` over a copy of `s`, with `paradas` also taking the pedal at each of its stop
  // points. Each pedal not reached before is judged; the folders are the caller's to remove.
  Tras escribir(const Situacion& s, Clase c, bool paradas) {
    Tras out;
    const fs::path pedal = nueva("s");
    fs::copy(s.pedal, pedal, fs::copy_options::recursive);
    std::optional<vandrelico::frontera::Workspace> propia;
    vandrelico::frontera::Workspace* w = abrir_para(c, pedal, s, propia);
    Escritura e{c, {}, {}, {}};
    if (const auto plan = w->pending_write(pedal, std::nullopt, std::nullopt); plan.ok()) e.plan = plan->pairs;
    for (const auto par : e.plan) e.antes[par] = par_en(s.disco, par);

    std::vector<detenida::Foto> fotos;
    detenida::Desenlace d;
    std::vector<std::string> quedan;  // the set-aside loops its reply says it could not remove
    if (paradas) {
      d = detenida::escribir_fotografiando(*w, pedal, nueva("f"), fotos);
    } else {
      const auto r = w->write_scene_to_pedal(pedal, std::nullopt, std::nullopt);
      d.fin = r.ok() ? Fin::Escrita : Fin::Fallida;
      if (!r.ok()) d.donde = r.error().para_la_interfaz().code;
      if (r.ok()) {
        for (const auto& o : r->written) quedan.insert(quedan.end(), o.set_aside_left.begin(), o.set_aside_left.end());
      }
    }
    ++cuentas.escrituras;
    const Disco al_final = leer_disco(pedal);
    for (const auto par : e.plan) e.propias[par] = par_en(al_final, par);

    bool con_su_marca = false;
    for (std::size_t i = 0; i < fotos.size(); ++i) {
      out.donde.push_back(fotos[i].donde);
      con_su_marca = con_su_marca || fotos[i].donde == detenida::nombre_del_paso(detenida::Paso::TrasMarca);
      const detenida::Desenlace parada{Fin::Parada, "stopped at its stop point " + std::to_string(i + 1) + " (" +
                                                        fotos[i].donde + ")"};
      out.paradas.push_back(registrar(s, e, fotos[i].carpeta, parada, con_su_marca));
    }
    out.final = registrar(s, e, pedal, d, true, quedan);
    return out;
  }

  // Writes kind `c` over copies of `s`, the n-th unlink or rename of each failing with EIO, for every
  // n the write reaches. A write may fail so; it may not lose a loop, tell wrongly what it left, or
  // touch a file of the user's, and a loop set aside that it could not remove is named in its reply.
  // The pedals are judged and removed; the number of writes made.
  int escribir_con_errores(const Situacion& s, Clase c) {
    int hechas = 0;
    for (int n = 1;; ++n) {
      const fs::path pedal = nueva("e");
      fs::copy(s.pedal, pedal, fs::copy_options::recursive);
      std::optional<vandrelico::frontera::Workspace> propia;
      vandrelico::frontera::Workspace* w = abrir_para(c, pedal, s, propia);
      Escritura e{c, {}, {}, {}};
      if (const auto plan = w->pending_write(pedal, std::nullopt, std::nullopt); plan.ok()) e.plan = plan->pairs;
      for (const auto par : e.plan) e.antes[par] = par_en(s.disco, par);
      struct stat marca_antes {};
      const bool con_marca_antes = ::lstat((pedal / kMarca).c_str(), &marca_antes) == 0;
      FallaLaEnesima falla(n);
      vandrelico::escritura::instalar_interceptor(&falla);
      const auto r = w->write_scene_to_pedal(pedal, std::nullopt, std::nullopt);
      vandrelico::escritura::instalar_interceptor(nullptr);
      ++hechas;
      ++cuentas.escrituras;
      detenida::Desenlace d;
      d.fin = r.ok() ? Fin::Escrita : Fin::Fallida;
      d.donde = std::string(kInyectado) + " at call " + std::to_string(n) + " (" + falla.donde + ")" +
                (r.ok() ? "" : ": " + r.error().para_la_interfaz().code);
      std::vector<std::string> quedan;
      if (r.ok()) {
        for (const auto& o : r->written) quedan.insert(quedan.end(), o.set_aside_left.begin(), o.set_aside_left.end());
      }
      const Disco al_final = leer_disco(pedal);
      for (const auto par : e.plan) e.propias[par] = par_en(al_final, par);
      // Its own marker was written unless the one there before is still there, the same file (a
      // marker is replaced by a rename, never rewritten in place).
      struct stat marca_despues {};
      const bool la_misma = con_marca_antes && ::lstat((pedal / kMarca).c_str(), &marca_despues) == 0 &&
                            marca_despues.st_ino == marca_antes.st_ino;
      if (falla.vistas >= n) registrar(s, e, pedal, d, !la_misma, quedan);
      fs::remove_all(pedal);
      if (falla.vistas < n) return hechas;  // the write made fewer calls: every one has failed once
    }
  }

  // Understood, on a notice that nothing was written: the window clears the write's leftovers, and
  // the pedal is as the user last knew it.
  void entender(const Situacion& s) {
    if (!s.aviso || s.aviso->state != S::NoChange) return;
    const fs::path pedal = nueva("u");
    fs::copy(s.pedal, pedal, fs::copy_options::recursive);
    const auto r = fx::nuevo().clear_leftovers(pedal, std::nullopt);
    detenida::Desenlace d;
    d.fin = r.ok() ? Fin::Escrita : Fin::Fallida;
    if (!r.ok()) d.donde = r.error().para_la_interfaz().code;
    const Situacion t = registrar(s, Escritura{std::nullopt, {}, {}, {}}, pedal, d, true);
    const Contenido ahora = sin_restos(t.disco);
    if (t.nueva && d.fin == Fin::Escrita && ahora != sin_superados(ahora, s.conocido)) {
      violacion(t, "(b) after Understood the pedal is not as it was before the stopped write");
    }
    fs::remove_all(pedal);
  }

 private:
  fs::path trabajo_;
  Materiales& mat_;
  std::set<std::string> vistos_;
  int carpetas_ = 0;

  fs::path nueva(const char* que) { return trabajo_ / (que + std::to_string(carpetas_++)); }

  static constexpr const char* kInyectado = "an I/O error injected";

  // Fails the n-th unlink or rename with EIO.
  struct FallaLaEnesima : vandrelico::escritura::Interceptor {
    explicit FallaLaEnesima(int enesima) : n(enesima) {}
    int n, vistas = 0;
    std::string donde;
    int antes(vandrelico::escritura::Accion a, const fs::path& ruta) override {
      using vandrelico::escritura::Accion;
      if (a != Accion::Renombrar && a != Accion::Borrar) return 0;
      if (++vistas != n) return 0;
      donde = std::string(a == Accion::Borrar ? "unlink of " : "rename of ") + ruta.filename().string();
      return EIO;
    }
  };

  // The workspace that writes kind `c` to `pedal` (a copy of `s`'s).
  vandrelico::frontera::Workspace* abrir_para(Clase c, const fs::path& pedal, const Situacion& s,
                                             std::optional<vandrelico::frontera::Workspace>& propia) {
    if (c == Clase::Paquete) return &*mat_.paquete;
    vandrelico::frontera::Workspace* w = &propia.emplace(fx::nuevo());
    if (!w->open_scene(pedal).ok()) ADD_FAILURE() << s.historia << ": the pedal does not open";
    if (c == Clase::Nombres) {
      renombrar(*w, 1);
      renombrar(*w, 9);
    }
    for (const auto& [m, fuente] : mat_.importa[c]) {
      if (!w->import_audio_to_memory(m, fuente).ok()) ADD_FAILURE() << s.historia << ": no import into " << m;
    }
    return w;
  }

  std::string loop(Hash h) const {
    auto it = mat_.nombres.find(h);
    return it != mat_.nombres.end() ? it->second : "an unknown loop";
  }

  void violacion(const Situacion& s, const std::string& que) { violaciones.push_back(s.historia + "\n      " + que); }

  // `con_su_marca`: the write had written its own marker (a stop before it leaves the one there).
  // `quedan`: the set-aside loops the write's reply says it could not remove.
  Situacion registrar(const Situacion& s, const Escritura& e, const fs::path& carpeta, const detenida::Desenlace& d,
                      bool con_su_marca, const std::vector<std::string>& quedan = {}) {
    Situacion t;
    t.pedal = carpeta;
    t.historia = s.historia + "\n    > " + (e.clase ? nombre_de(*e.clase) : "Understood");
    t.interrupciones = s.interrupciones;
    if (d.fin == Fin::Parada) {
      ++t.interrupciones;
      t.historia += ", " + d.donde;
    } else {
      const bool inyectado = d.donde.starts_with(kInyectado);
      t.historia += d.fin == Fin::Escrita ? (inyectado ? ", to its end despite " + d.donde : ", to its end")
                                          : ", failed: " + d.donde;
    }
    t.limpio = s.limpio;
    t.conocido = s.conocido;
    t.debidos = s.debidos;
    t.disco = leer_disco(carpeta);
    t.aviso = fx::nuevo().connect_pedal(carpeta).interrupted_write;

    // Which pairs of the write's own plan hold the file it wrote.
    std::set<vandrelico::paquete::TargetPair> llegados;
    for (const auto par : e.plan) {
      const Par ahora = par_en(t.disco, par);
      if (ahora == e.propias.at(par) && ahora != e.antes.at(par)) llegados.insert(par);
    }
    // Its memory database in place: the memories it gives audio hold that audio from now on.
    if (e.clase && llegados.count(vandrelico::paquete::TargetPair::Memory)) {
      for (const auto& [m, h] : mat_.deja[*e.clase]) {
        if (h) t.debidos[m] = *h;
        else t.debidos.erase(m);
      }
    }
    const bool todos = std::all_of(e.plan.begin(), e.plan.end(), [&](auto p) { return llegados.count(p) > 0; });
    if (!t.disco.count(kMarca)) t.limpio = sin_restos(t.disco);
    if (!t.disco.count(kMarca) || (t.aviso && t.aviso->state == S::Completed && todos)) {
      t.conocido = sin_restos(t.disco);
    }
    // A pedal a write ended on is judged as such, even when one of its stop points left the same.
    t.nueva = vistos_.insert(t.clave() + (d.fin == Fin::Parada ? "|stopped" : "|ended")).second;
    if (!t.nueva) return t;  // judged before
    juzgar(s, e, d, llegados, con_su_marca, quedan, t);
    ++cuentas.estados;
    if (d.fin == Fin::Parada) ++cuentas.interrumpidas;
    ++cuentas.por_profundidad[t.interrupciones];
    return t;
  }

  // Whether the set-aside file `rel` is named: by Connect's notice (its list of set-aside files, or
  // its memory's audio told as moved), or as that memory's audio in the pedal's own scene
  // (`escena`, opened on demand).
  bool nombrado(const Situacion& t, const std::string& rel, std::optional<vandrelico::frontera::Workspace>& escena) {
    const auto m = memoria_de(rel);
    if (t.aviso) {
      const auto& lista = t.aviso->set_aside;
      if (std::find(lista.begin(), lista.end(), rel) != lista.end()) return true;
    }
    if (t.aviso && t.aviso->state == S::AudioChanged) {
      const auto& tocadas = t.aviso->audio_touched;
      if (std::find(tocadas.begin(), tocadas.end(), m) != tocadas.end()) return true;
    }
    if (!escena) {
      escena.emplace(fx::nuevo());
      if (!escena->open_scene(t.pedal).ok()) return false;
    }
    if (!escena->scene()) return false;
    const auto& audio = escena->scene()->audio.valor();
    const auto a = audio.find(m);
    return a != audio.end() && a->second.path.generic_string() == rel;
  }

  void juzgar(const Situacion& s, const Escritura& e, const detenida::Desenlace& d,
              const std::set<vandrelico::paquete::TargetPair>& llegados, bool con_su_marca,
              const std::vector<std::string>& quedan, Situacion& t) {
    const Contenido ahora = sin_restos(t.disco);
    const Contenido conocido = sin_superados(ahora, s.conocido);
    const bool marca = t.disco.count(kMarca) > 0;
    std::optional<vandrelico::frontera::Workspace> escena;

    // (a) every loop the user had is still in its memory's folder.
    const auto buscar = [&](std::uint16_t m, Hash h) {
      for (const auto& [rel, hash] : ahora) {
        if (en_carpeta(rel, m) && hash == h) return true;
      }
      return false;
    };
    for (const auto& [m, h] : t.debidos) {
      if (!buscar(m, h)) violacion(t, "(a) memory " + std::to_string(m) + "'s " + loop(h) + " is gone from the pedal");
    }

    // (b) what Connect says is true of the write that stopped.
    if (marca != t.aviso.has_value()) violacion(t, "(b) a marker on disk, and Connect does not say so");
    if (!marca && hay_temporales(t.disco)) violacion(t, "(b) temporaries are left with no marker to clear them");
    if (t.aviso) {
      const auto estado = t.aviso->state;
      const std::string dice = std::string("(b) Connect says ") + texto_de_estado(estado);
      const bool alguno = !llegados.empty();
      const bool todos = llegados.size() == e.plan.size();
      const Diferencia cambio = diferencia(ahora, conocido);
      std::string llegaron;
      for (const auto par : e.plan) {
        llegaron += std::string(par == vandrelico::paquete::TargetPair::Memory ? " memory" : " system") +
                    (llegados.count(par) ? " pair written;" : " pair not written;");
      }
      if (llegaron.empty()) llegaron = " it planned no pair;";
      // Stopped before it wrote its own marker, the write has told nothing: the verdict on the
      // marker there is the one it had.
      const bool la_de_antes = !con_su_marca && s.aviso;
      if (la_de_antes) {
        if (estado != s.aviso->state) {
          violacion(t, dice + " of the marker there before the write, which it told as " +
                           texto_de_estado(s.aviso->state));
        }
      } else if (!e.plan.empty() && todos && estado != S::Completed) {
        violacion(t, dice + ", but every pair the stopped write planned is in place:" + llegaron);
      }
      if (la_de_antes) {
        // judged above
      } else if (estado == S::Completed) {
        if (!todos) violacion(t, dice + ", but the stopped write's own databases are not all in place:" + llegaron);
      } else if (estado == S::Partial) {
        if (!alguno || todos) violacion(t, dice + ", but:" + llegaron);
      } else if (estado == S::NoChange) {
        if (alguno) violacion(t, dice + ", but the stopped write's database is in place");
        if (ahora != conocido) {
          violacion(t, dice + " (\"Nothing was written. The pedal is as it was.\"), but:" + cambio.texto());
        }
      } else if (estado == S::AudioChanged) {
        if (alguno || cambio.bases) violacion(t, dice + ", but a database changed:" + llegaron);
        const auto& tocadas = t.aviso->audio_touched;
        // A folder an earlier unlanded write left half moved (a loop set aside, and the user's
        // loop not in place) is settled by this write before its marker, then moved again: it may
        // end as it was known, and only the user's loop there is its previous one.
        const auto a_medio_mover = [&](std::uint16_t m) {
          const auto debido = s.debidos.find(m);
          bool apartado = false, en_su_sitio = false;
          for (const auto& [rel, h] : conocido) {
            if (en_carpeta(rel, m) && rel.ends_with(".vandrelico-old")) apartado = true;
          }
          for (const auto& [rel, h] : vivos(conocido, m)) {
            en_su_sitio = en_su_sitio || (debido != s.debidos.end() && h == debido->second);
          }
          return apartado && !en_su_sitio;
        };
        // A memory whose folder holds a loop an earlier write set aside, still carried by the
        // marker, may be told: its previous loop is set aside there (one the user put in place by
        // hand since keeps it from going back).
        const auto con_apartado_carried = [&](std::uint16_t m) {
          for (const auto& [rel, h] : conocido) {
            if (en_carpeta(rel, m) && apartado(rel) && !mat_.ajenos.count(rel)) {
              for (const auto& [r, _] : mat_.ajenos) {
                if (en_carpeta(r, m)) return true;
              }
            }
          }
          return false;
        };
        for (const auto m : tocadas) {
          if (!cambio.memorias.count(m) && !a_medio_mover(m) && !con_apartado_carried(m)) {
            violacion(t, dice + " for memory " + std::to_string(m) + ", but nothing in its folder moved");
          }
        }
        for (const auto m : cambio.memorias) {
          if (std::find(tocadas.begin(), tocadas.end(), m) == tocadas.end()) {
            violacion(t, dice + ", but does not name memory " + std::to_string(m) + ", whose folder changed");
          }
          // "The previous audio is still on the pedal, in that memory's folder, ending in .vandrelico-old."
          for (const auto& [rel, previo] : vivos(conocido, m)) {
            const auto debido = s.debidos.find(m);
            if (a_medio_mover(m) && (debido == s.debidos.end() || previo != debido->second)) continue;
            bool esta = false;
            for (const auto& [r, h] : ahora) esta = esta || (en_carpeta(r, m) && h == previo);
            if (!esta) {
              violacion(t, dice + ", but memory " + std::to_string(m) + "'s previous " + loop(previo) + " is gone");
            }
          }
        }
      } else {
        violacion(t, dice + ", which nothing in these sequences explains");
      }
    }

    // (c) every set-aside loop a write made is named.
    for (const auto& [rel, h] : ahora) {
      if (apartado(rel) && !mat_.ajenos.count(rel) && !nombrado(t, rel, escena)) {
        violacion(t, "(c) " + rel + " (" + loop(h) + ") is set aside, and neither Connect's notice nor memory " +
                         std::to_string(memoria_de(rel)) + "'s audio names it" +
                         (t.aviso ? std::string(" (Connect says ") + texto_de_estado(t.aviso->state) + ")" : ""));
      }
    }

    // (e) no file that no marker named is moved, deleted or taken as a memory's audio.
    for (const auto& [rel, h] : mat_.ajenos) {
      const auto it = t.disco.find(rel);
      if (it == t.disco.end() || it->second.hash != h) violacion(t, "(e) the user's " + rel + " was moved or changed");
      if (!escena) {
        escena.emplace(fx::nuevo());
        if (!escena->open_scene(t.pedal).ok()) continue;
      }
      if (!escena->scene()) continue;
      for (const auto& [m, ref] : escena->scene()->audio.valor()) {
        if (ref.path.generic_string() == rel) {
          violacion(t, "(e) the pedal's own scene takes the user's " + rel + " as memory " + std::to_string(m) + "'s audio");
        }
      }
    }

    // (d) a write that ended leaves the pedal whole.
    if (d.fin == Fin::Fallida && !d.donde.starts_with(kInyectado)) violacion(t, "(d) the write failed: " + d.donde);
    if (d.fin != Fin::Escrita) return;
    // A loop set aside that the write could not remove stays, named by its reply and its marker.
    // A file the write could not remove under an I/O error stays, and the marker left names it to
    // the next Connect (judged by (b) and (c) above).
    const bool inyectado = d.donde.starts_with(kInyectado);
    // A marker left to name a set-aside loop that could not go back beside a WAV the user put
    // in place by hand is the next Connect's.
    const bool a_mano = std::any_of(mat_.ajenos.begin(), mat_.ajenos.end(), [](const auto& a) {
      return vandrelico::validacion::es_nombre_de_wav(fs::path(a.first).filename().string());
    });
    const bool nombra_apartados =
        a_mano && t.aviso && std::any_of(t.aviso->set_aside.begin(), t.aviso->set_aside.end(),
                               [&](const std::string& rel) { return !mat_.ajenos.count(rel); });
    if (marca && quedan.empty() && !inyectado && !nombra_apartados) {
      violacion(t, "(d) a marker is left after the write ended");
    }
    if (marca && nombra_apartados) return;
    if (marca && inyectado) return;
    if (!quedan.empty()) return;  // judged at the next Connect, which the marker left tells
    if (hay_temporales(t.disco)) violacion(t, "(d) temporaries are left after the write ended");
    if (!escena) {
      escena.emplace(fx::nuevo());
      if (!escena->open_scene(t.pedal).ok()) violacion(t, "(d) the pedal does not open");
    }
    for (const auto& [m, problema] : escena->report().issues) {
      if (!std::holds_alternative<vandrelico::validacion::AudioIssue::Ambiguous>(problema.v)) {
        violacion(t, "(d) memory " + std::to_string(m) + " does not play the loop its entry declares (" +
                         (std::holds_alternative<vandrelico::validacion::AudioIssue::Missing>(problema.v) ? "missing"
                                                                                                    : "truncated") +
                         " audio)");
      }
    }
    for (const auto& [m, h] : t.debidos) {
      bool suena = false;
      for (const auto& [rel, vivo] : vivos(ahora, m)) suena = suena || vivo == h;
      if (!suena) violacion(t, "(d) memory " + std::to_string(m) + " does not play " + loop(h));
    }
  }
};

}  // namespace kinds

namespace kinds {

// The pedal the sequences start from, the loops the kinds import, the kept package, and the loops
// each kind leaves where it gives audio (from a write of it to a copy of the pedal, not stopped).
struct Montaje {
  Recorrido c;
  fs::path pedal = c.ruta / "pedal";
  Materiales mat;
  std::map<std::uint16_t, Hash> debidos;

  explicit Montaje(Variante v) {
    fx::Pedal ejemplo({1, 2});
    ejemplo.sis.id.reset();  // as the pedal writes it: the writes change the memory pair alone
    fx::con_audio(ejemplo[1], kPrevio);
    fx::con_audio(ejemplo[2], kPrevio);
    ejemplo.escribir_en(pedal);
    const auto e = fx::wav(kPrevio), f = fx::wav(kPrevio, 0.3f);
    fx::escribir(pedal / wav_de(1), e);
    fx::escribir(pedal / wav_de(2), f);
    debidos = {{1, hash_de(leer(pedal / wav_de(1)))}, {2, hash_de(leer(pedal / wav_de(2)))}};
    mat.nombres = {{debidos[1], "loop E"}, {debidos[2], "loop F"}};
    if (v == Variante::Minusculas) fs::rename(pedal / wav_de(1), pedal / carpeta_de(1) / "001_1.wav");
    // The one WAV in a track folder is that memory's audio, whatever its name; a write that gives
    // the memory a loop tells the user it replaces it.
    const auto otro = fx::wav(kPrevio / 4, 0.2f);
    const std::string notas = "the user's notes";
    const std::map<Variante, std::pair<std::string, std::vector<std::uint8_t>>> ajenos = {
        {Variante::ApartadoAjeno, {"001_1.WAV.vandrelico-old", otro}},
        {Variante::ApartadoVacio, {"001_1.WAV.vandrelico-old", {}}},
        {Variante::ApartadoNumerado, {"001_1.WAV.7.vandrelico-old", otro}},
        {Variante::ApartadoCarpeta, {"001_1.WAV.vandrelico-old/notes.txt", {notas.begin(), notas.end()}}},
    };
    if (const auto a = ajenos.find(v); a != ajenos.end()) {
      const std::string rel = carpeta_de(1) + a->second.first;
      fx::escribir(pedal / rel, a->second.second);
      mat.ajenos[rel] = hash_de(leer(pedal / rel));
      mat.nombres[mat.ajenos[rel]] = "the user's " + a->second.first;
    }
    if (v == Variante::Ajeno) {
      const fs::path ajeno = pedal / carpeta_de(4) / "take.wav";
      fx::escribir(ajeno, fx::wav(kPrevio / 4, 0.1f));
      debidos[4] = hash_de(leer(ajeno));
      mat.nombres[debidos[4]] = "take.wav";
    }

    const auto fuente = [&](const char* nombre, std::uint64_t frames, float valor) {
      const fs::path p = c.ruta / nombre;
      fx::escribir(p, fx::wav(frames, valor));
      return p;
    };
    const fs::path q = fuente("q.wav", kPrevio / 2, 0.5f), p = fuente("p.wav", kPrevio * 2, 0.6f);
    mat.importa = {{Clase::Reemplazar1, {{1, q}}},
                   {Clase::Reemplazar1y2, {{1, q}, {2, p}}},
                   {Clase::Anadir, {{4, fuente("n.wav", kPrevio / 2, 0.75f)}}},
                   {Clase::MismoLargo, {{1, fuente("s.wav", kPrevio, 0.4f)}}}};

    // The package: the pedal as it is, with a third loop in memory 1, saved and opened once.
    const fs::path paquete = c.ruta / "kept.vandrelico";
    {
      auto w = fx::nuevo();
      EXPECT_TRUE(w.open_scene(pedal).ok());
      EXPECT_TRUE(w.import_audio_to_memory(1, fuente("r.wav", kPrevio * 2, 0.9f)).ok());
      EXPECT_TRUE(w.save_scene_con_progreso(paquete, [](std::uint32_t, std::uint32_t) {}).ok());
    }
    mat.paquete.emplace(fx::nuevo());
    EXPECT_TRUE(mat.paquete->open_scene(paquete).ok());

    const fs::path sondas = c.ruta / "probe";
    fs::create_directories(sondas);
    Juez sonda(sondas, mat);
    const Situacion raiz = sonda.inicial(pedal, debidos, "");
    const std::map<Clase, const char*> letra = {{Clase::Reemplazar1, "Q"}, {Clase::Reemplazar1y2, "Q"},
                                                {Clase::Anadir, "N"},      {Clase::MismoLargo, "S"},
                                                {Clase::Paquete, "R"}};
    for (const auto& [clase, importadas] : mat.importa) {
      const auto tras = sonda.escribir(raiz, clase, false);
      for (const auto& [m, _] : importadas) {
        const Hash h = hash_de(leer(tras.final.pedal / wav_de(m)));
        mat.deja[clase][m] = h;
        if (!mat.nombres.count(h)) mat.nombres[h] = std::string("loop ") + (m == 2 ? "P" : letra.at(clase));
      }
    }
    const auto tras = sonda.escribir(raiz, Clase::Paquete, false);
    const Hash r = hash_de(leer(tras.final.pedal / wav_de(1)));
    mat.deja[Clase::Paquete] = {{1, r}, {2, debidos[2]}, {4, std::nullopt}};
    mat.nombres[r] = "loop R";
  }
};

void informar(Juez& j, const std::string& que, double segundos) {
  std::cout << "[ sequences ] " << que << ": " << j.cuentas.estados << " states judged (" << j.cuentas.interrumpidas
            << " interrupted, " << j.cuentas.escrituras << " writes; by interruptions:";
  for (const auto& [k, v] : j.cuentas.por_profundidad) std::cout << " " << k << "→" << v;
  std::cout << "), " << j.violaciones.size() << " violations, " << segundos << " s\n";
  // How often each kind of violation came, its first sequence in full.
  std::map<std::string, std::pair<int, std::string>> por_clase;
  for (const auto& v : j.violaciones) {
    std::string clase = v.substr(v.rfind('\n') + 1);
    for (char& ch : clase) ch = std::isdigit(static_cast<unsigned char>(ch)) ? '#' : ch;
    auto& [veces, primera] = por_clase[clase];
    if (veces++ == 0) primera = v;
  }
  constexpr std::size_t kMostradas = 12;
  std::size_t mostradas = 0;
  for (const auto& [clase, c] : por_clase) {
    std::cout << "[ sequences ] " << c.first << " ×" << clase << "\n";
    if (mostradas++ < kMostradas) ADD_FAILURE() << c.second;
  }
  EXPECT_TRUE(j.violaciones.empty()) << j.violaciones.size() << " violations (the first of each kind above)";
}

double desde(std::chrono::steady_clock::time_point inicio) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

// Every pair of kinds, each write stopped at each of its stop points (the first also run to its
// end), then three in a row: a third write of a drawn kind from pedals drawn among those the
// second writes' stops left. VANDRELICO_SEQUENCES_SEED replays a draw, VANDRELICO_SEQUENCES_DRAWS
// lengthens it. On the pedals whose one memory folder is unusual, the kinds that touch it.
struct Recorrer {
  const char* nombre;
  Variante pedal;
  std::vector<Clase> clases;
  std::size_t sorteos;  // third writes drawn, unless the environment says otherwise
  int minimo;           // interrupted writes over the pairs, at the least
};

void PrintTo(const Recorrer& r, std::ostream* os) { *os << r.nombre; }

const Recorrer kRecorridos[] = {
    {"AsTheWritesLeaveIt", Variante::Comun, {std::begin(kClases), std::end(kClases)}, 24, 700},
    {"LoopNamedInLowerCase",
     Variante::Minusculas,
     {Clase::Nombres, Clase::Reemplazar1, Clase::MismoLargo, Clase::Propia, Clase::Paquete},
     12,
     250},
    {"StrayWavBesideMemory4",
     Variante::Ajeno,
     {Clase::Anadir, Clase::Reemplazar1y2, Clase::Propia, Clase::Paquete},
     12,
     350},
    // A file under a set-aside name that no write made is the user's: each write that touches
    // memory 1 passes over it.
    {"AnotherLoopSetAsideByHand", Variante::ApartadoAjeno, {Clase::Reemplazar1, Clase::Nombres, Clase::Propia, Clase::Paquete}, 8, 150},
    {"AnEmptySetAsideFile", Variante::ApartadoVacio, {Clase::Reemplazar1, Clase::Propia, Clase::Paquete}, 6, 100},
    {"ANumberedSetAsideFile", Variante::ApartadoNumerado, {Clase::Reemplazar1, Clase::Propia, Clase::Paquete}, 6, 100},
    {"AFolderUnderTheSetAsideName", Variante::ApartadoCarpeta, {Clase::Reemplazar1, Clase::Propia, Clase::Paquete}, 6, 100},
};

class EveryPairOfKinds : public ::testing::TestWithParam<Recorrer> {};

TEST_P(EveryPairOfKinds, EveryStepLeavesThePedalAsConnectSaysWithEveryLoopTheUserHad) {
  const auto inicio = std::chrono::steady_clock::now();
  const Recorrer& r = GetParam();
  Montaje m(r.pedal);
  const std::uint64_t semilla = semilla_de_la_prueba();
  const std::size_t sorteos = de_entorno("VANDRELICO_SEQUENCES_DRAWS", r.sorteos);
  std::cout << "[ sequences ] VANDRELICO_SEQUENCES_SEED=" << semilla << " VANDRELICO_SEQUENCES_DRAWS=" << sorteos
            << "\n";
  std::mt19937_64 azar(semilla);

  const fs::path trabajo = m.c.ruta / "walk";
  fs::create_directories(trabajo);
  Juez j(trabajo, m.mat);
  const Situacion raiz = j.inicial(m.pedal, m.debidos, std::string("the pedal") + nombre_de(r.pedal) + ":");

  std::vector<Situacion> sorteadas;  // a uniform draw among the new pedals the second writes' stops left
  std::size_t vistas = 0;
  // Breadth first, so that a pedal a first write leaves is explored even when a pair of writes
  // also leads to it.
  std::vector<Situacion> padres;
  // Each kind from the first pedal with an I/O error at each of its unlinks and renames.
  for (const Clase a : r.clases) j.escribir_con_errores(raiz, a);
  for (const Clase a : r.clases) {
    auto primera = j.escribir(raiz, a, true);
    for (auto& p : primera.paradas) padres.push_back(std::move(p));
    padres.push_back(std::move(primera.final));
  }
  muestrear<Situacion>(padres, semilla, [](Situacion& p) { fs::remove_all(p.pedal); });
  for (const auto& p : padres) {
    if (p.nueva) {
      j.entender(p);
      // The notice's own way out, with an I/O error at each of its unlinks and renames.
      if (p.aviso) j.escribir_con_errores(p, Clase::Propia);
      for (const Clase b : r.clases) {
        auto segunda = j.escribir(p, b, true);
        for (auto& q : segunda.paradas) {
          if (q.nueva) j.entender(q);
          if (!q.nueva) {
            fs::remove_all(q.pedal);
            continue;
          }
          const std::size_t k = vistas++;
          const std::size_t lugar = k < sorteos ? k : static_cast<std::size_t>(azar() % (k + 1));
          if (lugar >= sorteos) {
            fs::remove_all(q.pedal);
          } else if (lugar < sorteadas.size()) {
            fs::remove_all(sorteadas[lugar].pedal);
            sorteadas[lugar] = std::move(q);
          } else {
            sorteadas.push_back(std::move(q));
          }
        }
        fs::remove_all(segunda.final.pedal);
      }
    }
    fs::remove_all(p.pedal);
  }
  const int hasta_dos = j.cuentas.interrumpidas;
  for (const auto& q : sorteadas) {
    auto tercera = j.escribir(q, r.clases[azar() % r.clases.size()], true);
    for (const auto& t : tercera.paradas) {
      if (t.nueva) j.entender(t);
      fs::remove_all(t.pedal);
    }
    fs::remove_all(tercera.final.pedal);
    fs::remove_all(q.pedal);
  }

  informar(j, std::string("every pair of kinds") + nombre_de(r.pedal), desde(inicio));
  // A table whose writes stopped reaching their stop points would judge next to nothing.
  if (tamano_de_muestra()) return;
  EXPECT_GE(hasta_dos, r.minimo) << "interrupted writes over every pair of kinds";
  EXPECT_GE(j.cuentas.por_profundidad[3], static_cast<int>(sorteos / 2)) << "pedals left by a third interruption";
}

INSTANTIATE_TEST_SUITE_P(Pedal, EveryPairOfKinds, ::testing::ValuesIn(kRecorridos),
                         [](const auto& caso) { return std::string(caso.param.nombre); });

// ---- the sequences that once went wrong, each as a row: the writes before, each stopped at a
// named stop point (its n-th passage) or run to its end, then the last write stopped at each of
// its stop points, and from each the pedal's own scene written as the notice asks.

struct Paso {
  Clase clase;
  const char* parada = nullptr;  // nullptr: to its end
  int vez = 1;
  const char* a_mano = nullptr;  // a WAV the user then puts in memory 4's folder by hand
};

struct Secuencia {
  const char* nombre;
  Variante pedal;
  std::vector<Paso> antes;
  Clase ultima;
};

void PrintTo(const Secuencia& s, std::ostream* os) { *os << s.nombre; }

const Secuencia kSecuencias[] = {
    // A write whose database landed, stopped at its close; then one stopped before its own.
    {"RenamedThenNewLoop", Variante::Comun, {{Clase::Nombres, "database checked"}}, Clase::Reemplazar1},
    {"RenamedThenKeptPackage", Variante::Comun, {{Clase::Nombres, "database checked"}}, Clase::Paquete},
    {"NewLoopThenThirdLoop", Variante::Comun, {{Clase::Reemplazar1, "database checked"}}, Clase::Paquete},
    // The notice's write after a loop was set aside, or after the new one took its place.
    {"OldLoopSetAsideThenOwnScene", Variante::Comun, {{Clase::Reemplazar1, "audio rename", 1}}, Clase::Propia},
    {"NewLoopInPlaceThenOwnScene", Variante::Comun, {{Clase::Reemplazar1, "audio rename", 2}}, Clase::Propia},
    // Stops after the database and recoveries, again and again (each write giving memory 1 a loop
    // it does not hold): no set-aside loop piles up.
    {"FourStopsAndRecoveries",
     Variante::Comun,
     {{Clase::Reemplazar1, "database checked"},
      {Clase::Propia},
      {Clase::MismoLargo, "audio rename", 1},
      {Clase::Propia},
      {Clase::Paquete, "database checked"},
      {Clase::Propia},
      {Clase::MismoLargo, "audio rename", 2},
      {Clase::Propia}},
     Clase::Reemplazar1},
    // Stops before anything of a memory moved.
    {"LowerCaseLoopNotMoved", Variante::Minusculas, {}, Clase::Reemplazar1},
    {"StrayWavBesideATemporary", Variante::Ajeno, {{Clase::Anadir, "memory announced in the marker"}}, Clase::Anadir},
    // A loop set aside by a write whose database never landed, then another write's database landed
    // over memories it did not touch.
    {"StrayWavSetAsideThenOtherMemoriesWritten",
     Variante::Ajeno,
     {{Clase::Anadir, "audio rename", 2}, {Clase::Reemplazar1y2, "database renamed"}},
     Clase::Propia},
    {"StrayWavSetAsideThenOtherMemoriesThenTheSameLoop",
     Variante::Ajeno,
     {{Clase::Anadir, "audio rename", 2}, {Clase::Reemplazar1y2, "database renamed"}},
     Clase::Anadir},
    // Files no write made: a stale or stray set-aside is never taken for the stopped write's, nor
    // as the memory's audio; a WAV put in place by hand is never removed; something under the
    // set-aside name blocks nothing.
    {"AStraySetAsideIsNotTheStoppedWrites", Variante::ApartadoAjeno, {}, Clase::Reemplazar1},
    {"AnEmptyStraySetAsideIsNotTheStoppedWrites", Variante::ApartadoVacio, {}, Clase::Reemplazar1},
    {"ANumberedStraySetAsideAfterALandedDatabase", Variante::ApartadoNumerado, {{Clase::Reemplazar1, "database checked"}},
     Clase::Paquete},
    {"AFolderUnderTheSetAsideNameAfterALandedDatabase",
     Variante::ApartadoCarpeta,
     {{Clase::Reemplazar1, "database checked"}},
     Clase::Reemplazar1},
    {"AWavPutInPlaceByHandAfterAStop",
     Variante::Ajeno,
     {{Clase::Anadir, "audio rename", 1, "mano.wav"}},
     Clase::Propia},
    {"AWavPutInPlaceByHandUnderADatabaseWithoutAudio",
     Variante::Ajeno,
     {{Clase::Anadir, "audio rename", 2}, {Clase::Reemplazar1y2, "database renamed", 1, "mano.wav"}},
     Clase::Propia},
};

class Sequence : public ::testing::TestWithParam<Secuencia> {};

TEST_P(Sequence, EveryStepLeavesThePedalAsConnectSaysWithEveryLoopTheUserHad) {
  const auto inicio = std::chrono::steady_clock::now();
  const Secuencia& sec = GetParam();
  Montaje m(sec.pedal);
  const fs::path trabajo = m.c.ruta / "walk";
  fs::create_directories(trabajo);
  Juez j(trabajo, m.mat);
  Situacion s = j.inicial(m.pedal, m.debidos, std::string(sec.nombre) + nombre_de(sec.pedal) + ":");
  for (const Paso& paso : sec.antes) {
    auto tras = j.escribir(s, paso.clase, paso.parada != nullptr);
    std::optional<std::size_t> elegida;
    for (std::size_t i = 0, vez = 0; i < tras.donde.size() && !elegida; ++i) {
      if (paso.parada && tras.donde[i] == paso.parada && ++vez == static_cast<std::size_t>(paso.vez)) elegida = i;
    }
    ASSERT_TRUE(!paso.parada || elegida) << nombre_de(paso.clase) << " never reached \"" << paso.parada << "\" "
                                         << paso.vez << " times";
    Situacion siguiente = elegida ? tras.paradas[*elegida] : tras.final;
    for (const auto& t : tras.paradas) {
      if (t.pedal != siguiente.pedal) fs::remove_all(t.pedal);
    }
    if (tras.final.pedal != siguiente.pedal) fs::remove_all(tras.final.pedal);
    s = std::move(siguiente);
    if (paso.a_mano) {
      const std::string rel = carpeta_de(4) + paso.a_mano;
      fx::escribir(s.pedal / rel, fx::wav(kPrevio / 8, 0.15f));
      const Hash h = hash_de(leer(s.pedal / rel));
      m.mat.ajenos[rel] = h;
      m.mat.nombres[h] = std::string("the user's ") + paso.a_mano;
      s.disco = leer_disco(s.pedal);
      s.limpio[rel] = h;  // the user knows what they put there, and plays it
      s.conocido[rel] = h;
      s.debidos[4] = h;
      s.historia += "\n    > " + std::string(paso.a_mano) + " put in memory 4's folder by hand";
    }
  }
  auto ultima = j.escribir(s, sec.ultima, true);
  EXPECT_GE(ultima.paradas.size(), 4u) << "the last write's stop points";
  muestrear<Situacion>(ultima.paradas, semilla_de_la_prueba(), [](Situacion& t) { fs::remove_all(t.pedal); });
  for (const auto& t : ultima.paradas) {
    if (t.nueva) j.entender(t);
    if (t.aviso) {
      const auto arreglo = j.escribir(t, Clase::Propia, false);
      fs::remove_all(arreglo.final.pedal);
    }
    fs::remove_all(t.pedal);
  }
  fs::remove_all(ultima.final.pedal);
  informar(j, sec.nombre, desde(inicio));
}

INSTANTIATE_TEST_SUITE_P(Known, Sequence, ::testing::ValuesIn(kSecuencias),
                         [](const auto& caso) { return std::string(caso.param.nombre); });

}  // namespace kinds

}  // namespace
