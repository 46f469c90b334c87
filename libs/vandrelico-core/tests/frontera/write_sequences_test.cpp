// Sequences of interrupted writes and recoveries, explored state by state and judged on disk:
// first one write of the user's with every recovery the window offers; then writes of several
// kinds in a row (write_kinds_test.cpp), which feed the same judge more of what a write did.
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
// After each step the pedal is judged by the rules in secuencias.hpp, with what this table has.
#include "secuencias.hpp"

namespace {

using namespace secuencias;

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
    fx::copiar_pedal(s.pedal, pedal);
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
      // (d) the write a notice asks for can be started from the window.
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
    if (sin_nada_que_escribir) d.donde = kNadaQueEscribir;  // judged as a notice not followed, not as a write
    if (auto t = registrar(s, a, pedal, inodos_antes, detenida::inodos_de(pedal), d)) {
      ++cuentas.recuperaciones;
      if (sin_nada_que_escribir) {
        violacion(*t, std::string("(d) Connect said ") + texto_de_estado(s.aviso->state) +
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
    const Violar violar = [&](const std::string& que) { violacion(t, que); };

    // (a) every loop the user had is still in its memory's folder; told once, where it went.
    for (auto& [m, hs] : t.debidos) {
      for (auto h = hs.begin(); h != hs.end();) {
        if (juzgar_loop(ahora, m, *h, loop(*h), violar)) {
          ++h;
        } else {
          h = hs.erase(h);
        }
      }
    }

    // (b) what Connect says is true. This table follows no write's own plan.
    juzgar_marca(t.disco, t.aviso, violar);
    if (t.aviso) {
      const auto estado = t.aviso->state;
      const std::string dice = std::string("(b) Connect says ") + texto_de_estado(estado);
      const Diferencia cambio = diferencia(ahora, conocido), desde_limpio = diferencia(ahora, s.limpio);
      if (estado == S::NoChange) {
        juzgar_sin_cambio(ahora, s.conocido, dice, violar);
      } else if (estado == S::AudioChanged) {
        juzgar_audio_cambiado(cambio, *t.aviso, std::nullopt, dice, violar);
        // "The previous audio is still on the pedal, in that memory's folder, ending in .vandrelico-old."
        for (const auto m : cambio.memorias) {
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

    // (d) a write or a clearing goes to its end, and leaves nothing to diagnose.
    juzgar_que_termino(d, false, violar);
    if (d.fin == Fin::Escrita && d.donde != kNadaQueEscribir) {
      juzgar_lo_que_queda(t.disco, {}, nullptr, {}, violar);
      if (a == Accion::Entendido) juzgar_entendido(ahora, s.conocido, violar);
    }
  }
};

// ---- the table

struct Largo {
  const char* nombre;
  std::uint64_t frames;
  float valor;
};


void PrintTo(const Largo& l, std::ostream* os) { *os << "new loop " << l.nombre; }

const Largo kLargos[] = {
    {"shorter", kPrevio / 2, 0.5f},
    {"equal", kPrevio, 0.5f},
    {"longer", kPrevio * 2, 0.5f},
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
  fx::copiar_pedal(pedal, prueba);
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


}  // namespace
