// Every call of a write that changes the volume, in turn. The write is recorded once through the
// file primitives' seam; then it is killed (_exit in a child process) just before each recorded
// call, and the volume must be diagnosed as what it holds, recover by following the diagnosis and
// writing the same scene again, and end holding the new scene with no trace of the protocol.
// The same recording drives a power-loss model: for each prefix of the calls, the volume as it
// would be if only folder entries flushed so far survived, with each file as last synced.
// The write works on several audio files at once: each matrix runs with the write on one thread
// (the same order of calls every run, so that call n is the recorded one) and with its threads
// (the n-th call of whatever order that run takes; the power-loss model over several recorded
// orders).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "escena_de_choque.hpp"
#include "grabadora.hpp"
#include "vandrelico/escritura/pruebas.hpp"

namespace {

using namespace choque;
using grabadora::Grabadora;
using grabadora::nombre_de;

// Sets how many threads the writes use, for one test.
struct Hilos {
  explicit Hilos(unsigned n) { puntos_de_prueba::pedir_hilos(n); }
  ~Hilos() { puntos_de_prueba::pedir_hilos(0); }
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

void matar_antes_de_cada_llamada(unsigned hilos) {
  const Hilos con(hilos);
  const auto llamadas = grabar();
  ASSERT_GT(llamadas.size(), 40u);
  std::map<std::string, int> diagnosticos;
  for (std::size_t k = 1; k <= llamadas.size(); ++k) {
    const auto& ll = llamadas[k - 1];
    const std::string ctx = "killed before call " + std::to_string(k) +
                            (hilos != 1 ? " of a run on threads"
                                        : " (" + std::string(nombre_de(ll.accion)) + " " +
                                              ll.ruta.filename().string() +
                                              (ll.destino.empty() ? "" : " -> " + ll.destino.filename().string()) +
                                              ")");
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

TEST(EscrituraChoque, MatadaAntesDeCadaLlamadaSeDiagnosticaYSeRecupera) {
  matar_antes_de_cada_llamada(1);
}

TEST(EscrituraChoque, MatadaConVariosArchivosAlaVezSeDiagnosticaYSeRecupera) {
  matar_antes_de_cada_llamada(0);
}

void apagon_tras_cada_llamada(unsigned hilos) {
  const Hilos con(hilos);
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

TEST(EscrituraChoque, TrasUnApagonSoloSobreviveLoSincronizado) {
  apagon_tras_cada_llamada(1);
  // Each run on threads may order the calls of different files differently.
  for (int vez = 0; vez < 3; ++vez) {
    SCOPED_TRACE("run on threads " + std::to_string(vez + 1));
    apagon_tras_cada_llamada(0);
  }
}

}  // namespace
