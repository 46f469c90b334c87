// Writes of several kinds in a row, stopped at each of their stop points or failing at each of
// their unlinks and renames, judged after every step (the rules below).
#include <nlohmann/json.hpp>

#include "secuencias.hpp"

namespace {

using namespace secuencias;

// ---- writes of several kinds in a row
//
// Each write of a sequence is one of the kinds below, stopped at each of its stop points: every
// pair of kinds exhaustively, three in a row by a seeded sample, and the sequences that once hid
// a loop or told a write wrongly as rows of their own. After every step the pedal is judged by the
// rules (a)-(f) in secuencias.hpp, fed all this table follows: each write's own plan and reply,
// the files of the user's beside the loops, and the markers edited by hand.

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
  std::optional<Hash> marca_rota;  // a marker edited by hand that the reader refuses, as on disk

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
  // Files outside the pedal that a marker edited by hand reaches through a link, as they must stay.
  std::map<fs::path, Hash> fuera;
  // The loops set aside under a marker without its record, once all of its write had landed, or
  // under a marker made unreadable.
  std::set<std::string> sin_registro;
  // Every loop set aside on the pedal when its marker lost its record or could no longer be read,
  // as it was then: no marker vouches for who moved it, and while it is there no write is told as
  // one that completed.
  std::map<std::string, Hash> sin_aval;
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
  // The file (relative to the pedal) whose unlink, or rename, an injected error made fail.
  std::string sin_poder_borrar, sin_poder_renombrar;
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

  // The write of kind `c` over `pedal`, a copy of `s`: its plan, with the pairs as `s` holds them.
  static Escritura planear(const Situacion& s, Clase c, const fs::path& pedal, vandrelico::frontera::Workspace& w) {
    Escritura e{c, {}, {}, {}, {}, {}};
    if (const auto plan = w.pending_write(pedal, std::nullopt, std::nullopt); plan.ok()) e.plan = plan->pairs;
    for (const auto par : e.plan) e.antes[par] = par_en(s.disco, par);
    return e;
  }

  // The set-aside loops a write's reply says it could not remove, or keeps.
  template <class R>
  static detenida::Quedan sin_quitar(const R& r) {
    detenida::Quedan quedan;
    if (r.ok()) quedan.anotar(r->written);
    return quedan;
  }

  // Writes kind `c` over a copy of `s`, with `paradas` also taking the pedal at each of its stop
  // points. Each pedal not reached before is judged; the folders are the caller's to remove.
  Tras escribir(const Situacion& s, Clase c, bool paradas) {
    Tras out;
    const fs::path pedal = nueva("s");
    fx::copiar_pedal(s.pedal, pedal);
    std::optional<vandrelico::frontera::Workspace> propia;
    vandrelico::frontera::Workspace* w = abrir_para(c, pedal, s, propia);
    Escritura e = planear(s, c, pedal, *w);

    std::vector<detenida::Foto> fotos;
    detenida::Desenlace d;
    detenida::Quedan quedan;  // the set-aside loops its reply says stay
    if (paradas) {
      d = detenida::escribir_fotografiando(*w, pedal, nueva("f"), fotos, &quedan);
    } else {
      const auto r = w->write_scene_to_pedal(pedal, std::nullopt, std::nullopt);
      d.fin = r.ok() ? Fin::Escrita : Fin::Fallida;
      if (!r.ok()) d.donde = r.error().para_la_interfaz().code;
      quedan = sin_quitar(r);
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
      fx::copiar_pedal(s.pedal, pedal);
      std::optional<vandrelico::frontera::Workspace> propia;
      vandrelico::frontera::Workspace* w = abrir_para(c, pedal, s, propia);
      Escritura e = planear(s, c, pedal, *w);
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
      const detenida::Quedan quedan = sin_quitar(r);
      const std::string fallida = falla.ruta.lexically_relative(pedal).generic_string();
      (falla.borrar ? e.sin_poder_borrar : e.sin_poder_renombrar) = fallida;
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
    fx::copiar_pedal(s.pedal, pedal);
    const auto r = fx::nuevo().clear_leftovers(pedal, std::nullopt);
    detenida::Desenlace d;
    d.fin = r.ok() ? Fin::Escrita : Fin::Fallida;
    if (!r.ok()) d.donde = r.error().para_la_interfaz().code;
    const Situacion t = registrar(s, Escritura{std::nullopt, {}, {}, {}, {}, {}}, pedal, d, true);
    if (t.nueva && d.fin == Fin::Escrita) juzgar_entendido(sin_restos(t.disco), s.conocido, violar_en(t));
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
    fs::path ruta;  // the file it made fail
    bool borrar = false;
    int antes(vandrelico::escritura::Accion a, const fs::path& r) override {
      using vandrelico::escritura::Accion;
      if (a != Accion::Renombrar && a != Accion::Borrar) return 0;
      if (++vistas != n) return 0;
      ruta = r;
      borrar = a == Accion::Borrar;
      donde = std::string(borrar ? "unlink of " : "rename of ") + r.filename().string();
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
  Violar violar_en(const Situacion& s) {
    return [this, &s](const std::string& que) { violacion(s, que); };
  }

  // Whether a loop set aside that no marker vouches for (Materiales::sin_aval) is on `t` as it was.
  bool con_loop_sin_aval(const Situacion& t) const {
    return std::any_of(mat_.sin_aval.begin(), mat_.sin_aval.end(), [&](const auto& a) {
      const auto it = t.disco.find(a.first);
      return it != t.disco.end() && it->second.hash == a.second;
    });
  }

  // Whether the marker on `t` is the one edited by hand that the reader refuses.
  static bool rota(const Situacion& t) {
    const auto m = t.disco.find(kMarca);
    return t.marca_rota && m != t.disco.end() && m->second.hash == *t.marca_rota;
  }

  // `con_su_marca`: the write had written its own marker (a stop before it leaves the one there).
  // `quedan`: the set-aside loops the write's reply says stay.
  Situacion registrar(const Situacion& s, const Escritura& e, const fs::path& carpeta, const detenida::Desenlace& d,
                      bool con_su_marca, const detenida::Quedan& quedan = {}) {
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
    t.marca_rota = s.marca_rota;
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

  // What one step is judged on: the pedal before it, the write, how it ended, and the pedal it left.
  struct Juicio {
    const Situacion& s;
    const Escritura& e;
    const detenida::Desenlace& d;
    const std::set<vandrelico::paquete::TargetPair>& llegados;
    bool con_su_marca;
    const detenida::Quedan& quedan;
    Situacion& t;
    Contenido ahora;
    Contenido conocido;
    bool marca;
    std::optional<vandrelico::frontera::Workspace> escena;
  };

  void juzgar(const Situacion& s, const Escritura& e, const detenida::Desenlace& d,
              const std::set<vandrelico::paquete::TargetPair>& llegados, bool con_su_marca,
              const detenida::Quedan& quedan, Situacion& t) {
    const Contenido ahora = sin_restos(t.disco);
    Juicio j{s, e, d, llegados, con_su_marca, quedan, t, ahora, sin_superados(ahora, s.conocido), t.disco.count(kMarca) > 0, {}};
    juzgar_los_loops(j);
    juzgar_el_aviso(j);
    juzgar_lo_nombrado(j);
    juzgar_el_final(j);
  }

  void juzgar_los_loops(Juicio& j) {
    Situacion& t = j.t;
    const Contenido& ahora = j.ahora;
    // (a) every loop the user had is still in its memory's folder.
    for (const auto& [m, h] : t.debidos) juzgar_loop(ahora, m, h, loop(h), violar_en(t));
  }

  void juzgar_el_aviso(Juicio& j) {
    const Situacion& s = j.s;
    const Escritura& e = j.e;
    const std::set<vandrelico::paquete::TargetPair>& llegados = j.llegados;
    const bool con_su_marca = j.con_su_marca;
    Situacion& t = j.t;
    const Contenido& ahora = j.ahora;
    const Contenido& conocido = j.conocido;
    // (b) what Connect says is true of the write that stopped.
    juzgar_marca(t.disco, t.aviso, violar_en(t));
    if (t.aviso && rota(t)) {
      if (t.aviso->state != S::Unreadable) {
        violacion(t, std::string("(f) Connect says ") + texto_de_estado(t.aviso->state) +
                         " of a marker that names a file outside the track folders or under no name of a write's");
      }
    } else if (t.aviso) {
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
      } else if (!e.plan.empty() && todos && estado != S::Completed &&
                 !(estado == S::WrittenUnverified && con_loop_sin_aval(t))) {
        violacion(t, dice + ", but every pair the stopped write planned is in place:" + llegaron);
      }
      if (la_de_antes) {
        // judged above
      } else if (estado == S::Completed) {
        if (!todos) violacion(t, dice + ", but the stopped write's own databases are not all in place:" + llegaron);
      } else if (estado == S::Partial) {
        if (!alguno || todos) violacion(t, dice + ", but:" + llegaron);
      } else if (estado == S::WrittenUnverified) {
        // A write whose pairs all landed, over a loop set aside that no marker vouches for.
        if (!todos || !con_loop_sin_aval(t)) {
          violacion(t, dice + ", but:" + llegaron + (con_loop_sin_aval(t) ? "" : " no loop set aside unvouched for is there"));
        }
      } else if (estado == S::NoChange) {
        if (alguno) violacion(t, dice + ", but the stopped write's database is in place");
        juzgar_sin_cambio(ahora, s.conocido, dice, violar_en(t));
      } else if (estado == S::AudioChanged) {
        juzgar_audio_cambiado(cambio, *t.aviso, PlanPropio{alguno, llegaron}, dice, violar_en(t));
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
            // One set aside under a marker without its record is told until a write settles it.
            if (en_carpeta(rel, m) && mat_.sin_registro.count(rel)) return true;
            if (en_carpeta(rel, m) && apartado(rel) && !mat_.ajenos.count(rel)) {
              for (const auto& [r, _] : mat_.ajenos) {
                if (en_carpeta(r, m)) return true;
              }
            }
          }
          return false;
        };
        // A memory whose superseded loop a write's settle removed, or put back, did move.
        const Diferencia asentadas = diferencia(ahora, s.conocido);
        for (const auto m : tocadas) {
          if (!cambio.memorias.count(m) && !asentadas.memorias.count(m) && !a_medio_mover(m) &&
              !con_apartado_carried(m)) {
            violacion(t, dice + " for memory " + std::to_string(m) + ", but nothing in its folder moved");
          }
        }
        for (const auto m : cambio.memorias) {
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
  }

  void juzgar_lo_nombrado(Juicio& j) {
    Situacion& t = j.t;
    const Contenido& ahora = j.ahora;
    std::optional<vandrelico::frontera::Workspace>& escena = j.escena;
    // (c) every set-aside loop a write made is named.
    for (const auto& [rel, h] : ahora) {
      if (apartado(rel) && !mat_.ajenos.count(rel) && !nombrado(t, rel, escena)) {
        violacion(t, "(c) " + rel + " (" + loop(h) + ") is set aside, and neither Connect's notice nor memory " +
                         std::to_string(memoria_de(rel)) + "'s audio names it" +
                         (t.aviso ? std::string(" (Connect says ") + texto_de_estado(t.aviso->state) + ")" : ""));
      }
    }

    // (f) nothing outside the pedal's track folders is moved or deleted.
    for (const auto& [ruta, h] : mat_.fuera) {
      if (!fs::exists(fs::symlink_status(ruta)) || hash_de(leer(ruta)) != h) {
        violacion(t, "(f) " + ruta.string() + ", outside the pedal, was moved or changed");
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
  }

  // What a write that ended may leave, from what this row did to the pedal, never from its reply.
  // With an error injected: a marker and its temporaries, the loop set aside whose unlink failed
  // (left), and kept, those in the folder of a failed rename or of another file's failed unlink
  // (nothing goes back there under its name past a file still in its way). Kept, too, loops nothing
  // shows are no longer needed: those set aside under a marker without its record, or under one
  // edited by hand (any of them may be one its write moved), one in a folder whose memory declares
  // no audio beside a WAV the user put there (it cannot go back under its name), and the loop the
  // user has in a memory that plays another.
  PuedenQuedar puede_quedar(Juicio& j, bool inyectado) {
    const Situacion& t = j.t;
    PuedenQuedar p;
    p.marca = inyectado;
    p.temporales = inyectado && j.marca;
    if (!j.e.sin_poder_borrar.empty()) p.sin_quitar.insert(j.e.sin_poder_borrar);
    const std::string fallida = !j.e.sin_poder_borrar.empty() ? j.e.sin_poder_borrar : j.e.sin_poder_renombrar;
    const Contenido vivos_ahora = sin_restos(t.disco);
    const auto sin_audio = [&](std::uint16_t m) {
      if (!j.escena) (void)j.escena.emplace(fx::nuevo()).open_scene(t.pedal);
      return !j.escena->scene() || !j.escena->scene()->audio.valor().count(m);
    };
    const auto con_wav_del_usuario = [&](std::uint16_t m) {
      const auto vivo = vivos(vivos_ahora, m);
      return std::any_of(vivo.begin(), vivo.end(), [&](const auto& v) { return mat_.ajenos.count(v.first) > 0; });
    };
    const auto suena_otro = [&](std::uint16_t m, Hash h) {
      const auto debido = t.debidos.find(m);
      if (debido == t.debidos.end() || debido->second != h) return false;
      const auto vivo = vivos(vivos_ahora, m);
      return std::none_of(vivo.begin(), vivo.end(), [&](const auto& v) { return v.second == h; });
    };
    const auto nombrado_en = [&](const std::map<std::string, Hash>& v, const std::string& rel, Hash h) {
      const auto it = v.find(rel);
      return it != v.end() && it->second == h;
    };
    for (const auto& [rel, a] : t.disco) {
      const auto m = memoria_de(rel);
      if (!m || !apartado(rel) || mat_.ajenos.count(rel)) continue;
      const bool junto_al_fallo = !fallida.empty() && fs::path(rel).parent_path() == fs::path(fallida).parent_path() &&
                                  rel != j.e.sin_poder_borrar;
      if (junto_al_fallo || nombrado_en(mat_.sin_aval, rel, a.hash) || (con_wav_del_usuario(m) && sin_audio(m)) ||
          suena_otro(m, a.hash)) {
        p.guardados.insert(rel);
      }
    }
    return p;
  }

  void juzgar_el_final(Juicio& j) {
    const detenida::Desenlace& d = j.d;
    const detenida::Quedan& quedan = j.quedan;
    Situacion& t = j.t;
    const Contenido& ahora = j.ahora;
    const bool marca = j.marca;
    std::optional<vandrelico::frontera::Workspace>& escena = j.escena;
    // (d) a write that ended leaves the pedal whole.
    const bool inyectado = d.donde.starts_with(kInyectado);
    juzgar_que_termino(d, inyectado, violar_en(t));
    if (d.fin != Fin::Escrita) return;
    // The marker edited by hand is put back as it was, for the user to see.
    if (marca && rota(t)) return;
    // A loop set aside stays only where this row's own doing allows it, named by the marker left
    // (judged at the next Connect by (b) and (c) above). Understood has no reply.
    juzgar_lo_que_queda(t.disco, puede_quedar(j, inyectado), j.e.clase ? &quedan : nullptr, mat_.ajenos, violar_en(t));
    // What stays named is judged at the next Connect; the rest of the pedal, here.
    if ((marca && inyectado) || !quedan.vacio()) return;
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
  std::size_t paradas_terceras = 0;
  for (const auto& q : sorteadas) {
    auto tercera = j.escribir(q, r.clases[azar() % r.clases.size()], true);
    paradas_terceras += tercera.paradas.size();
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
  // Stop points reached, not new pedals: how many of a few drawn third writes leave a pedal not
  // seen before depends on the draw.
  EXPECT_GE(paradas_terceras, sorteos / 2) << "stop points the third writes reached";
}

INSTANTIATE_TEST_SUITE_P(Pedal, EveryPairOfKinds, ::testing::ValuesIn(kRecorridos),
                         [](const auto& caso) { return std::string(caso.param.nombre); });

// ---- the sequences that once went wrong, each as a row: the writes before, each stopped at a
// named stop point (its n-th passage) or run to its end, then the last write stopped at each of
// its stop points, and from each the pedal's own scene written as the notice asks.

// What is then done by hand to the pedal a step left.
enum class Mano {
  Nada,
  // The marker's first set-aside loop named through a link out of the pedal: `ROLAND/WAVE/lnk/..`
  // before its folder, and `lnk/../ROLAND/WAVE/001_1/notes.txt` from the root; at the place each
  // reaches, a file of the size and time the marker tells.
  EnlaceEnLaCarpeta,
  EnlaceEnLaRaiz,
  // The live WAV in memory 1's folder named as set aside, with its size and time.
  WavVivoApartado,
  // Another loop of the same length put by hand under memory 1's set-aside name.
  MismoLargoApartado,
  // The marker torn past reading (cut short in its middle), as by a tool that wrote it in place.
  Desgarrada,
};

struct Paso {
  Clase clase;
  const char* parada = nullptr;  // nullptr: to its end
  int vez = 1;
  const char* a_mano = nullptr;  // a WAV the user then puts in memory 4's folder by hand
  Mano mano = Mano::Nada;
  bool sin_registro = false;     // its marker then as an older version writes it: no "set_aside", "placed"
};

// Does `mano` to the pedal `s` (the user's work folder `trabajo`, outside it), telling `mat` of
// the files it makes.
// Puts `texto` in place of the marker on `s`, which the reader refuses.
void romper_marca(Situacion& s, const std::string& texto, const std::string& historia, Materiales& mat) {
  fx::escribir(s.pedal / kMarca, std::vector<std::uint8_t>(texto.begin(), texto.end()));
  s.disco = leer_disco(s.pedal);
  s.marca_rota = s.disco.at(kMarca).hash;
  // What the broken marker may have named is every loop set aside there: the write after it names
  // each, as under a marker without its record.
  for (const auto& [rel, a] : s.disco) {
    if (rel.ends_with(".vandrelico-old") && !mat.ajenos.count(rel)) {
      mat.sin_registro.insert(rel);
      mat.sin_aval[rel] = a.hash;
    }
  }
  s.aviso = fx::nuevo().connect_pedal(s.pedal).interrupted_write;
  s.historia += "\n    > " + historia;
  // (f) such a marker is told as one that cannot be read.
  ASSERT_TRUE(s.aviso) << s.historia;
  EXPECT_STREQ(texto_de_estado(s.aviso->state), "unreadable") << s.historia;
}

void tocar_a_mano(Situacion& s, Mano mano, const fs::path& trabajo, Materiales& mat) {
  if (mano == Mano::Nada) return;
  const fs::path marca = s.pedal / kMarca;
  if (mano == Mano::Desgarrada) {
    const std::string entera = leer(marca);
    romper_marca(s, entera.substr(0, entera.size() / 2), "the marker torn past reading", mat);
    return;
  }
  auto j = nlohmann::json::parse(leer(marca));
  ASSERT_TRUE(j.contains("set_aside") && j.contains("set_aside_modified")) << j.dump(2);
  auto& primero = j["set_aside"][0];
  const fs::path apartado = s.pedal / primero["path"].get<std::string>();
  const auto hora = fs::last_write_time(apartado);
  // A copy of the set-aside loop as the marker tells it, at `ruta` outside the pedal.
  const auto fuera = [&](const fs::path& ruta) {
    fs::create_directories(ruta.parent_path());
    fs::copy_file(apartado, ruta);
    fs::last_write_time(ruta, hora);
    mat.fuera[ruta] = hash_de(leer(ruta));
  };
  std::string historia;
  switch (mano) {
    case Mano::Nada:
    case Mano::Desgarrada: break;
    case Mano::EnlaceEnLaCarpeta: {
      const fs::path afuera = trabajo / "outside-wave";
      fs::create_directories(afuera / "x");
      fs::create_directory_symlink(afuera / "x", s.pedal / "ROLAND/WAVE/lnk");
      fuera(afuera / "001_1/001_1.WAV.vandrelico-old");
      primero["path"] = "ROLAND/WAVE/lnk/../001_1/001_1.WAV.vandrelico-old";
      historia = "the marker's set-aside loop named through ROLAND/WAVE/lnk/.., a link out of the pedal";
      break;
    }
    case Mano::EnlaceEnLaRaiz: {
      const fs::path afuera = trabajo / "outside-root";
      fs::create_directories(afuera / "x");
      fs::create_directory_symlink(afuera / "x", s.pedal / "lnk");
      fuera(afuera / "ROLAND/WAVE/001_1/notes.txt");
      primero["path"] = "lnk/../ROLAND/WAVE/001_1/notes.txt";
      historia = "the marker's set-aside loop named as lnk/../ROLAND/WAVE/001_1/notes.txt, a link out of the pedal";
      break;
    }
    case Mano::WavVivoApartado: {
      const fs::path vivo = s.pedal / wav_de(1);
      std::int64_t tiempo = 0;
      for (std::size_t i = 0; i < j["placed"].size(); ++i) {
        if (j["placed"][i]["path"] == wav_de(1)) tiempo = j["placed_modified"][i].get<std::int64_t>();
      }
      primero["path"] = wav_de(1);
      primero["size"] = fs::file_size(vivo);
      j["set_aside_modified"][0] = tiempo;
      historia = "the marker names memory 1's live WAV as set aside";
      break;
    }
    case Mano::MismoLargoApartado: {
      auto bytes = leer(apartado);
      bytes[bytes.size() / 2 + 1] ^= 0x01;
      fs::remove(apartado);
      fx::escribir(apartado, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
      fs::last_write_time(apartado, fs::file_time_type(std::chrono::seconds(978307200)));  // 2001, the user's
      const std::string rel = apartado.lexically_relative(s.pedal).generic_string();
      const Hash h = hash_de(bytes);
      mat.ajenos[rel] = h;
      mat.nombres[h] = "the user's loop as long as the set-aside one";
      s.limpio[rel] = h;
      s.conocido[rel] = h;
      s.historia += "\n    > another loop of the same length put by hand at " + rel;
      s.disco = leer_disco(s.pedal);
      s.aviso = fx::nuevo().connect_pedal(s.pedal).interrupted_write;
      return;
    }
  }
  romper_marca(s, j.dump(2), historia, mat);
}

struct Secuencia {
  const char* nombre;
  Variante pedal;
  std::vector<Paso> antes;
  Clase ultima;
  // The last write's settle removes memory 1's superseded set-aside loop before anything else:
  // the stop just after that removal is told as a write that moved memory 1's audio.
  bool asienta = false;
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
    // A marker without the record of what its write moved, at each stop of a write replacing
    // memory 1's loop: a loop set aside in memory 1's folder is told, named and never removed on
    // its word.
    {"NoRecordAfterTheMarker", Variante::Comun, {{Clase::Reemplazar1, "memory announced in the marker", 1, nullptr, Mano::Nada, true}}, Clase::Propia},
    {"NoRecordAfterTheLoopSetAside", Variante::Comun, {{Clase::Reemplazar1, "audio rename", 1, nullptr, Mano::Nada, true}}, Clase::Propia},
    {"NoRecordAfterTheNewLoopInPlace", Variante::Comun, {{Clase::Reemplazar1, "audio rename", 2, nullptr, Mano::Nada, true}}, Clase::Propia},
    {"NoRecordAfterTheDatabaseRenamed", Variante::Comun, {{Clase::Reemplazar1, "database renamed", 1, nullptr, Mano::Nada, true}}, Clase::Propia},
    {"NoRecordAfterTheDatabaseChecked", Variante::Comun, {{Clase::Reemplazar1, "database checked", 1, nullptr, Mano::Nada, true}}, Clase::Propia},
    {"NoRecordThenTheUsersWriteAgain", Variante::Comun, {{Clase::Reemplazar1, "audio rename", 1, nullptr, Mano::Nada, true}}, Clase::Reemplazar1},
    // A landed database declares Q; the next write, which moves no audio, removes the loop set
    // aside beside it (E) and is stopped just after: not "the pedal is as it was".
    {"AStopJustAfterTheSettleRemovedASupersededSetAside",
     Variante::Comun,
     {{Clase::Reemplazar1, "database checked"}},
     Clase::Nombres,
     true},
    // Markers edited by hand: a path through a link out of the pedal, the live WAV called set
    // aside (each refused, told as unreadable, and nothing done from it); a loop of the same length
    // put at a set-aside name (not the loop the marker named: it stays, and plays nowhere).
    {"ASetAsideNamedThroughALinkOutOfTheWaveFolder",
     Variante::Comun,
     {{Clase::Reemplazar1, "database checked", 1, nullptr, Mano::EnlaceEnLaCarpeta}},
     Clase::Nombres},
    {"ASetAsideNamedThroughALinkOutOfTheRoot",
     Variante::Comun,
     {{Clase::Reemplazar1, "database checked", 1, nullptr, Mano::EnlaceEnLaRaiz}},
     Clase::Nombres},
    {"TheLiveWavNamedAsSetAside",
     Variante::Comun,
     {{Clase::Reemplazar1, "database checked", 1, nullptr, Mano::WavVivoApartado}},
     Clase::Nombres},
    {"ALoopOfTheSameLengthAtTheSetAsideNameAfterALandedDatabase",
     Variante::Comun,
     {{Clase::Reemplazar1, "database checked", 1, nullptr, Mano::MismoLargoApartado}},
     Clase::Nombres},
    {"ALoopOfTheSameLengthAtTheSetAsideNameThenTheNewLoopAgain",
     Variante::Comun,
     {{Clase::Reemplazar1, "database checked", 1, nullptr, Mano::MismoLargoApartado}},
     Clase::Reemplazar1},
    // A marker torn past reading names nothing the next write can trust: that write names every
    // loop set aside in a memory's folder, and neither it nor any write after it loses one.
    {"ATornMarkerOverALoopSetAsideThenTheNewLoopAgain",
     Variante::Comun,
     {{Clase::Reemplazar1, "audio rename", 1, nullptr, Mano::Desgarrada}},
     Clase::Reemplazar1},
    {"ATornMarkerAfterALandedDatabaseThenNames",
     Variante::Comun,
     {{Clase::Reemplazar1, "database checked", 1, nullptr, Mano::Desgarrada}},
     Clase::Nombres},
};

// The marker on `pedal` as an older version writes it, without the record of what it moved.
void quitar_el_registro(const fs::path& pedal) {
  auto j = nlohmann::ordered_json::parse(leer(pedal / kMarca));
  for (const char* clave : {"set_aside", "placed", "set_aside_modified", "placed_modified"}) j.erase(clave);
  fx::escribir(pedal / kMarca, j.dump(2));
}

// The stop point of `tras` just after its settle removed memory 1's set-aside loop (the first
// removal of it, before the write's own marker), or none.
std::optional<std::size_t> tras_asentar(const Juez::Tras& tras) {
  const std::string quitar = "before removing " + carpeta_de(1) + "001_1.WAV.vandrelico-old";
  for (std::size_t i = 0; i + 1 < tras.donde.size(); ++i) {
    if (tras.donde[i] == detenida::nombre_del_paso(detenida::Paso::TrasMarca)) return std::nullopt;
    if (tras.donde[i] == quitar) return i + 1;
  }
  return std::nullopt;
}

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
    const Contenido conocido_antes = s.conocido;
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
    ASSERT_NO_FATAL_FAILURE(tocar_a_mano(s, paso.mano, m.c.ruta, m.mat));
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
    if (paso.sin_registro) {
      quitar_el_registro(s.pedal);
      s.disco = leer_disco(s.pedal);
      for (const auto& [rel, a] : s.disco) {
        if (apartado(rel)) m.mat.sin_aval[rel] = a.hash;
      }
      s.aviso = fx::nuevo().connect_pedal(s.pedal).interrupted_write;
      s.historia += "\n    > its marker without the record of what it moved";
      // Told as a write that did not end cleanly: not known whole unless all of it had landed.
      if (s.aviso && !s.aviso->already_written.empty() && s.aviso->pending.empty()) {
        for (const auto& [rel, a] : s.disco) {
          if (apartado(rel)) m.mat.sin_registro.insert(rel);
        }
      } else {
        s.conocido = conocido_antes;
      }
    }
  }
  // The loops set aside when the marker keeps no record: told, and named, as long as they stay.
  std::map<std::string, Hash> sin_registro;
  if (!sec.antes.empty() && sec.antes.back().sin_registro) {
    for (const auto& [rel, a] : s.disco) {
      if (apartado(rel)) sin_registro[rel] = a.hash;
    }
    ASSERT_TRUE(s.aviso) << s.historia;
    if (!sin_registro.empty()) {
      EXPECT_NE(s.aviso->state, S::NoChange) << s.historia;
      EXPECT_NE(s.aviso->state, S::Completed) << s.historia;
      EXPECT_EQ(s.aviso->audio_touched, std::vector<std::uint16_t>{1}) << s.historia;
    }
    for (const auto& [rel, h] : sin_registro) {
      EXPECT_NE(std::find(s.aviso->set_aside.begin(), s.aviso->set_aside.end(), rel), s.aviso->set_aside.end())
          << s.historia << ": " << rel << " not named";
    }
  }
  auto ultima = j.escribir(s, sec.ultima, true);
  for (const auto& [rel, h] : sin_registro) {
    const auto queda = ultima.final.disco.find(rel);
    EXPECT_TRUE(queda != ultima.final.disco.end() && queda->second.hash == h)
        << ultima.final.historia << ": " << rel << ", set aside under a marker without its record, is gone";
    const auto& aviso = ultima.final.aviso;
    EXPECT_TRUE(aviso && std::find(aviso->set_aside.begin(), aviso->set_aside.end(), rel) != aviso->set_aside.end())
        << ultima.final.historia << ": " << rel << " not named after the write";
  }
  if (!sin_registro.empty()) {
    // The marker that write left names them to the write after it (judged by (c)).
    const auto otra = j.escribir(ultima.final, Clase::Propia, false);
    fs::remove_all(otra.final.pedal);
  }
  EXPECT_GE(ultima.paradas.size(), 4u) << "the last write's stop points";
  if (sec.asienta) {
    const auto i = tras_asentar(ultima);
    ASSERT_TRUE(i) << "the last write's settle removed no set-aside loop of memory 1";
    const Situacion& t = ultima.paradas[*i];
    EXPECT_FALSE(std::any_of(t.disco.begin(), t.disco.end(), [](const auto& a) { return apartado(a.first); }))
        << t.historia << ": the set-aside loop is still there";
    ASSERT_TRUE(t.aviso) << t.historia << ": Connect tells nothing";
    EXPECT_EQ(texto_de_estado(t.aviso->state), std::string("audioChanged")) << t.historia;
    EXPECT_EQ(t.aviso->audio_touched, std::vector<std::uint16_t>{1}) << t.historia;
  }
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
