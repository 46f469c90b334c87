// Every call of a write that changes the volume, in turn. The write is recorded once through the
// file primitives' seam; then it is killed (_exit in a child process) just before each recorded
// call, and the volume must be diagnosed as what it holds, recover by following the diagnosis and
// writing the same scene again, and end holding the new scene with no trace of the protocol.
// The same recording drives a power-loss model: for each prefix of the calls, the volume as it
// would be if only folder entries flushed so far survived, with each file as last synced.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "escena_de_choque.hpp"
#include "vandrelico/escritura/pruebas.hpp"

namespace {

using namespace choque;

const char* nombre_de(Accion a) {
  switch (a) {
    case Accion::Escribir: return "write";
    case Accion::Sincronizar: return "sync";
    case Accion::Renombrar: return "rename";
    case Accion::Borrar: return "remove";
    case Accion::Crear: return "create";
    case Accion::CrearCarpeta: return "mkdir";
  }
  return "?";
}

// The power-loss model. Files and folders are nodes, followed through renames by their path;
// a folder's durable entries are those it held at its last flush, a file's durable bytes those
// it held at its last sync (none: it comes back empty).
class Grabadora : public Interceptor {
 public:
  struct Llamada {
    Accion accion;
    fs::path ruta, destino;
  };

  explicit Grabadora(const fs::path& volumen) : raiz_(volumen) {
    raiz_id_ = nuevo(true);
    id_de_[raiz_.string()] = raiz_id_;
    inicial(raiz_, raiz_id_);
    instalar_interceptor(this);
  }
  ~Grabadora() override { instalar_interceptor(nullptr); }

  int antes(Accion a, const fs::path& ruta) override {
    Evento ev;
    const std::string r = ruta.string();
    switch (a) {
      case Accion::Crear:
        if (!id_de_.count(r)) id_de_[r] = nuevo(false);
        break;
      case Accion::CrearCarpeta: id_de_[r] = nuevo(true); break;
      case Accion::Borrar: id_de_.erase(r); break;
      case Accion::Sincronizar: {
        EXPECT_TRUE(id_de_.count(r)) << "a sync of something the write never made: " << r;
        ev.nodo = id_de_[r];
        if (fs::is_directory(ruta)) {
          ev.entradas = listar(ruta);
        } else {
          ev.bytes = fixtures::leer(ruta);
        }
        break;
      }
      default: break;
    }
    llamadas.push_back({a, ruta, {}});
    eventos_.push_back(std::move(ev));
    return 0;
  }

  int antes_de_renombrar(const fs::path& desde, const fs::path& hacia) override {
    EXPECT_TRUE(id_de_.count(desde.string())) << desde;
    id_de_[hacia.string()] = id_de_[desde.string()];
    id_de_.erase(desde.string());
    llamadas.push_back({Accion::Renombrar, desde, hacia});
    eventos_.push_back({});
    return 0;
  }

  // The volume after a power loss with the first `n` calls done, laid out at `destino`.
  void tras_apagon(std::size_t n, const fs::path& destino) const {
    auto entradas = entradas_iniciales_;
    auto bytes = bytes_iniciales_;
    for (std::size_t i = 0; i < n; ++i) {
      const Evento& ev = eventos_[i];
      if (ev.entradas) entradas[ev.nodo] = *ev.entradas;
      if (ev.bytes) bytes[ev.nodo] = *ev.bytes;
    }
    fs::create_directories(destino);
    poner(raiz_id_, destino, entradas, bytes);
  }

  std::vector<Llamada> llamadas;

 private:
  using Entradas = std::map<std::string, int>;
  struct Evento {
    int nodo = -1;
    std::optional<Entradas> entradas;
    std::optional<Bytes> bytes;
  };

  int nuevo(bool carpeta) {
    es_carpeta_.push_back(carpeta);
    return static_cast<int>(es_carpeta_.size()) - 1;
  }

  void inicial(const fs::path& carpeta, int id) {
    Entradas e;
    for (const auto& h : fs::directory_iterator(carpeta)) {
      const bool dir = h.is_directory();
      const int hijo = nuevo(dir);
      id_de_[h.path().string()] = hijo;
      e[h.path().filename().string()] = hijo;
      if (dir) {
        inicial(h.path(), hijo);
      } else {
        bytes_iniciales_[hijo] = fixtures::leer(h.path());
      }
    }
    entradas_iniciales_[id] = e;
  }

  // Every entry must be one the write made through the seam, or the model would miss it.
  Entradas listar(const fs::path& carpeta) const {
    Entradas e;
    for (const auto& h : fs::directory_iterator(carpeta)) {
      auto it = id_de_.find(h.path().string());
      EXPECT_NE(it, id_de_.end()) << "made outside the seam: " << h.path();
      if (it != id_de_.end()) e[h.path().filename().string()] = it->second;
    }
    return e;
  }

  void poner(int id, const fs::path& aqui, const std::map<int, Entradas>& entradas,
             const std::map<int, Bytes>& bytes) const {
    auto it = entradas.find(id);
    if (it == entradas.end()) return;  // a folder never flushed comes back empty
    for (const auto& [nombre, hijo] : it->second) {
      if (es_carpeta_[static_cast<std::size_t>(hijo)]) {
        fs::create_directory(aqui / nombre);
        poner(hijo, aqui / nombre, entradas, bytes);
      } else {
        auto b = bytes.find(hijo);
        fixtures::escribir(aqui / nombre, b == bytes.end() ? Bytes{} : b->second);
      }
    }
  }

  fs::path raiz_;
  int raiz_id_ = 0;
  std::vector<bool> es_carpeta_;
  std::map<std::string, int> id_de_;
  std::map<int, Entradas> entradas_iniciales_;
  std::map<int, Bytes> bytes_iniciales_;
  std::vector<Evento> eventos_;
};

std::vector<Grabadora::Llamada> grabar() {
  Escena e;
  Grabadora g(e.v);
  auto r = e.escribir();
  EXPECT_TRUE(r.ok()) << r.error().mensaje();
  return g.llamadas;
}

// Ends the process just before the n-th call.
struct Matar : Interceptor {
  std::size_t objetivo;
  std::size_t vistos = 0;
  explicit Matar(std::size_t n) : objetivo(n) { instalar_interceptor(this); }
  ~Matar() override { instalar_interceptor(nullptr); }
  int antes(Accion, const fs::path&) override {
    if (++vistos == objetivo) ::_exit(9);
    return 0;
  }
};

TEST(EscrituraChoque, MatadaAntesDeCadaLlamadaSeDiagnosticaYSeRecupera) {
  const auto llamadas = grabar();
  ASSERT_GT(llamadas.size(), 40u);
  std::map<std::string, int> diagnosticos;
  for (std::size_t k = 1; k <= llamadas.size(); ++k) {
    const auto& ll = llamadas[k - 1];
    const std::string ctx = "killed before call " + std::to_string(k) + " (" + nombre_de(ll.accion) +
                            " " + ll.ruta.filename().string() +
                            (ll.destino.empty() ? "" : " -> " + ll.destino.filename().string()) + ")";
    Escena e;
    pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      Matar matar(k);
      ::_exit(e.escribir().ok() ? 2 : 3);
    }
    int estado = 0;
    ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
    ASSERT_TRUE(WIFEXITED(estado)) << ctx;
    ASSERT_EQ(WEXITSTATUS(estado), 9) << ctx << ": the recorded call was not reached";

    const auto estado_dicho = juzgar(e, e.v, ctx);
    ++diagnosticos[estado_dicho ? texto_de_estado(*estado_dicho) : "none"];
    if (estado_dicho == S::NoChange) {
      auto quitados = limpiar_restos_sin_cambio(e.v);
      ASSERT_TRUE(quitados.ok()) << ctx;
      EXPECT_TRUE(std::holds_alternative<Ranura::Ausente>(leer_ranura(e.v).v)) << ctx;
      EXPECT_TRUE(contenido(e, e.v, ctx).todo_viejo()) << ctx;
    }
    auto r = e.escribir();
    ASSERT_TRUE(r.ok()) << ctx << ": the recovery write failed: " << r.error().mensaje();
    EXPECT_TRUE(contenido(e, e.v, ctx).todo_nuevo()) << ctx;
    EXPECT_TRUE(contenido(e, e.v, ctx).wav3_intacto) << ctx;
    EXPECT_EQ(rastros(e.v), std::vector<std::string>{}) << ctx;
    EXPECT_TRUE(std::holds_alternative<Ranura::Ausente>(leer_ranura(e.v).v)) << ctx;
  }
  // The kills reach every verdict a write of two pairs with audio can leave.
  for (const char* s : {"none", "noChange", "audioChanged", "partial", "completed"}) {
    EXPECT_GT(diagnosticos[s], 0) << s;
  }
}

TEST(EscrituraChoque, TrasUnApagonSoloSobreviveLoSincronizado) {
  Escena e;
  Grabadora g(e.v);
  {
    auto r = e.escribir();
    ASSERT_TRUE(r.ok()) << r.error().mensaje();
  }
  instalar_interceptor(nullptr);
  const std::size_t n = g.llamadas.size();
  ASSERT_GT(n, 40u);
  for (std::size_t k = 0; k <= n; ++k) {
    const std::string ctx =
        "power lost after " + std::to_string(k) + " calls" +
        (k == 0 ? std::string()
                : " (last: " + std::string(nombre_de(g.llamadas[k - 1].accion)) + " " +
                      g.llamadas[k - 1].ruta.filename().string() + ")");
    const fs::path v = e.carpeta.ruta / ("apagon-" + std::to_string(k));
    g.tras_apagon(k, v);
    const auto dicho = juzgar(e, v, ctx);
    if (k == n) {
      // The write had returned: the new scene, whole and durable, and nothing else.
      EXPECT_FALSE(dicho) << ctx;
      EXPECT_TRUE(contenido(e, v, ctx).todo_nuevo()) << ctx;
      EXPECT_EQ(rastros(v), std::vector<std::string>{}) << ctx;
    }
    fs::remove_all(v);
  }
}

}  // namespace
