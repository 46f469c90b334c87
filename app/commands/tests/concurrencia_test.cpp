// The real pools: async commands on the workspace one after the other, sync commands queued behind
// them without holding up the caller, the pedal-scene commands working without the lock, and the
// order of save progress.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "banco.hpp"

namespace {

using banco::Banco;
using banco::Options;
using banco::Reply;
using namespace std::chrono_literals;

// A gate that a test opens once.
struct Puerta {
  std::mutex m;
  std::condition_variable cv;
  bool abierta = false;
  void esperar() {
    std::unique_lock l(m);
    cv.wait(l, [&] { return abierta; });
  }
  void abrir() {
    {
      std::lock_guard l(m);
      abierta = true;
    }
    cv.notify_all();
  }
};

TEST(Concurrencia, AsyncCommandsOnTheWorkspaceRunOneAfterTheOther) {
  std::atomic<int> dentro{0}, maximo{0};
  Options o;
  o.while_locked_for_tests = [&](std::string_view) {
    const int n = ++dentro;
    int m = maximo.load();
    while (n > m && !maximo.compare_exchange_weak(m, n)) {
    }
    std::this_thread::sleep_for(20ms);
    --dentro;
  };
  Banco b(o);
  const auto ruta = Banco::json_de(b.pedal());
  std::vector<std::future<Reply>> pendientes;
  for (int i = 0; i < 3; ++i) {
    pendientes.push_back(b.empezar("open_scene", R"({"path":)" + ruta + "}"));
    pendientes.push_back(b.empezar("get_audio_preview", R"({"index":3})"));
    pendientes.push_back(b.empezar("connect_pedal", R"({"path":)" + ruta + "}"));
  }
  for (auto& p : pendientes) p.get();
  EXPECT_EQ(maximo.load(), 1);
}

TEST(Concurrencia, SyncCommandsNeverWaitOnTheCallerWhileASaveHoldsTheStateAndAnswerInOrder) {
  Banco b;
  b.abrir();
  Puerta empezo, sigue;
  b.shell.al_emitir = [&](const std::string& evento, const std::string&) {
    if (evento != "progreso-guardado") return;
    empezo.abrir();
    sigue.esperar();  // the save holds the state's lock here
  };
  auto guardado = b.empezar("save_scene", R"({"path":)" + Banco::json_de(b.carpeta.ruta / "a.vandrelico") + "}");
  empezo.esperar();
  // This thread stands for the window's: had any dispatch waited for the lock, the save (waiting
  // for `sigue`) and this test would never end.
  std::vector<std::future<Reply>> llamadas;
  llamadas.push_back(b.empezar("edit_memory_field", R"({"index":1,"section":"NAME","field":"NAME","value":"Otro"})"));
  llamadas.push_back(b.empezar("list_memories"));
  llamadas.push_back(b.empezar("edit_state"));
  llamadas.push_back(b.empezar("undo"));
  // Bodies that read the state on their own terms wait their turn too, never answering "locked".
  llamadas.push_back(b.empezar("get_profile"));
  llamadas.push_back(b.empezar("get_system_profile"));
  // A call that never takes the state answers at once; a refusal keeps its place in the order.
  auto tomada = b.empezar("take_opened_scene");
  EXPECT_EQ(tomada.wait_for(0s), std::future_status::ready);
  auto refusada = b.empezar("get_memory", R"({"index":-1})");
  std::this_thread::sleep_for(50ms);
  for (auto& l : llamadas) EXPECT_NE(l.wait_for(0s), std::future_status::ready);

  sigue.abrir();
  EXPECT_EQ(guardado.get().kind, Reply::Kind::Json);
  std::vector<std::string> textos;
  for (auto& l : llamadas) textos.push_back(banco::texto(l.get()));
  EXPECT_EQ(refusada.get().kind, Reply::Kind::Reject);
  // Each call saw the ones before it: the edit, then its memory, then dirty, then the undo.
  EXPECT_NE(textos[0].find(R"("name":"Otro")"), std::string::npos) << textos[0];
  EXPECT_NE(textos[1].find(R"({"index":1,"name":"Otro")"), std::string::npos) << textos[1].substr(0, 200);
  EXPECT_NE(textos[2].find(R"("can_undo":true,"can_redo":false,"dirty":true)"), std::string::npos) << textos[2];
  EXPECT_EQ(textos[3], R"(json {"memories":[1],"system_changed":false,"songs_changed":false})");
  EXPECT_TRUE(textos[4].starts_with("json {")) << textos[4].substr(0, 200);
  EXPECT_TRUE(textos[5].starts_with("json [")) << textos[5].substr(0, 200);
  {
    std::lock_guard l(b.shell.mutex);
    std::vector<std::string> orden;
    for (const auto& r : b.shell.registro) {
      if (r.starts_with("answer ") && r != "answer save_scene" && r != "answer open_scene") orden.push_back(r);
    }
    const std::vector<std::string> esperado = {"answer take_opened_scene", "answer edit_memory_field",
                                               "answer list_memories", "answer edit_state",
                                               "answer undo", "answer get_profile",
                                               "answer get_system_profile", "answer get_memory"};
    EXPECT_EQ(orden, esperado);
  }
  // Once nothing waits, a sync command answers inside the dispatch again.
  b.capa->wait_until_idle();
  EXPECT_EQ(b.empezar("edit_state").wait_for(0s), std::future_status::ready);
}

TEST(Concurrencia, PedalSceneSaveDoesNotHoldTheState) {
  Banco b;
  const auto raiz = b.abrir();
  Puerta empezo, sigue;
  b.shell.al_emitir = [&](const std::string& evento, const std::string&) {
    if (evento != "progreso-guardado") return;
    empezo.abrir();
    sigue.esperar();
  };
  auto guardado = b.empezar("save_pedal_scene", R"({"volume":)" + Banco::json_de(raiz) +
                                                    R"(,"name":"Copia","path":)" +
                                                    Banco::json_de(b.carpeta.ruta / "p.vandrelico") + "}");
  empezo.esperar();
  // The save is in the middle of its audio: the open scene is still free to read and edit.
  EXPECT_EQ(nlohmann::json::parse(b.llamar("list_memories").text).size(), 99u);
  EXPECT_EQ(b.llamar("edit_memory_field", R"({"index":1,"section":"NAME","field":"NAME","value":"Z"})").kind,
            Reply::Kind::Json);
  EXPECT_EQ(b.llamar("plan_pedal_scene", R"({"volume":)" + Banco::json_de(raiz) +
                                             R"(,"name":"x","path":)" +
                                             Banco::json_de(b.carpeta.ruta / "q.vandrelico") + "}")
                .kind,
            Reply::Kind::Json);
  sigue.abrir();
  const auto r = guardado.get();
  ASSERT_EQ(r.kind, Reply::Kind::Json) << r.text;
  EXPECT_EQ(r.text, Banco::json_de(b.carpeta.ruta / "p.vandrelico"));
  // The edit made meanwhile is still there.
  EXPECT_NE(banco::texto(b.llamar("edit_state")).find(R"("dirty":true)"), std::string::npos);
}

TEST(Concurrencia, SaveProgressComesInOrderBeforeTheReply) {
  Banco b;
  b.abrir({3, 7, 42});
  const auto r = b.llamar("save_scene", R"({"path":)" + Banco::json_de(b.carpeta.ruta / "s.vandrelico") + "}");
  ASSERT_EQ(r.kind, Reply::Kind::Json) << r.text;
  std::lock_guard l(b.shell.mutex);
  const std::vector<std::string> esperado = {
      "answer open_scene",
      R"(event progreso-guardado {"done":0,"total":3})",
      R"(event progreso-guardado {"done":1,"total":3})",
      R"(event progreso-guardado {"done":2,"total":3})",
      R"(event progreso-guardado {"done":3,"total":3})",
      "answer save_scene"};
  EXPECT_EQ(b.shell.registro, esperado);
}

TEST(Concurrencia, EveryPendingCallIsAnsweredBeforeTheLayerGoes) {
  auto b = std::make_unique<Banco>();
  const auto ruta = Banco::json_de(b->pedal());
  std::vector<std::future<Reply>> pendientes;
  for (int i = 0; i < 20; ++i) pendientes.push_back(b->empezar("open_scene", R"({"path":)" + ruta + "}"));
  b->capa.reset();
  for (auto& p : pendientes) {
    ASSERT_EQ(p.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(p.get().kind, Reply::Kind::Json);
  }
}

}  // namespace
