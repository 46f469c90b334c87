// A command body that ends abnormally while it holds the application state leaves the state
// marked broken: every later user answers as the state's users must, and the process goes on.
#include <gtest/gtest.h>

#include "banco.hpp"
#include "rc5.hpp"
#include "sistema_falso.hpp"

namespace {

using banco::Banco;
using banco::Options;
namespace fs = std::filesystem;

const std::string kBloqueado =
    R"(reject {"code":"app.locked","detail":"el estado interno de la aplicación quedó bloqueado"})";
const std::string kBloqueadoAlEscribir =
    R"(reject {"code":"write.app","detail":"el estado interno de la aplicación quedó bloqueado","identity":null,"partial":null})";

struct Roto {
  std::shared_ptr<banco::SistemaFalso> sistema = std::make_shared<banco::SistemaFalso>(rc5_config());
  std::string que_rompe;
  std::unique_ptr<Banco> b;
  fs::path pedal;

  // The scene is opened first; then the command named breaks the state.
  explicit Roto(std::string comando) {
    Options o;
    o.pedal_system = sistema;
    o.while_locked_for_tests = [this](std::string_view c) {
      if (c == que_rompe) throw std::logic_error("assertion failed");
    };
    b = std::make_unique<Banco>(std::move(o));
    pedal = b->abrir();
    que_rompe = std::move(comando);
  }
};

TEST(Bloqueo, ASyncBodyThatThrowsBreaksTheStateForEveryLaterUser) {
  Roto r("undo");
  auto& b = *r.b;
  // The pedal's volume, connected before the state breaks.
  const auto v = b.volumenes() / "BOSS RC-5";
  commands_testing::escribir_pedal(v, {});
  r.sistema->montados.insert(v);
  ASSERT_NE(b.texto_de("connect_pedal", R"({"path":)" + Banco::json_de(v) + "}").find(R"("accepted":true)"),
            std::string::npos);
  EXPECT_EQ(b.texto_de("undo"), kBloqueado);
  r.que_rompe.clear();

  const auto ruta = Banco::json_de(r.pedal);
  const auto paquete = Banco::json_de(b.carpeta.ruta / "p.vandrelico");
  struct Caso {
    const char* comando;
    std::string args;
    const std::string& esperado;
  };
  const Caso casos[] = {
      {"list_memories", "{}", kBloqueado},
      {"get_memory", R"({"index":1})", kBloqueado},
      {"get_profile", "{}", kBloqueado},
      {"get_system_profile", "{}", kBloqueado},
      {"edit_state", "{}", kBloqueado},
      {"edit_memory_field", R"({"index":1,"section":"NAME","field":"NAME","value":"A"})", kBloqueado},
      {"create_song", R"({"first":1,"last":2,"name":"A","confirm":true})", kBloqueado},
      {"ungroup_song", R"({"id":1})", kBloqueado},
      {"close_scene", "{}", kBloqueado},
      {"open_scene", R"({"path":)" + ruta + "}", kBloqueado},
      {"save_scene", R"({"path":)" + paquete + "}", kBloqueado},
      {"plan_pedal_scene", R"({"volume":)" + ruta + R"(,"name":"a","path":)" + paquete + "}", kBloqueado},
      {"save_pedal_scene", R"({"volume":)" + ruta + R"(,"name":"a","path":)" + paquete + "}", kBloqueado},
      {"get_audio_preview", R"({"index":3})", kBloqueado},
      {"connect_pedal", R"({"path":)" + ruta + "}", kBloqueado},
      {"find_pedal", "{}", kBloqueado},
      {"pending_write", R"({"path":)" + ruta + "}", kBloqueadoAlEscribir},
      {"write_scene_to_pedal", R"({"path":)" + ruta + "}", kBloqueadoAlEscribir},
      {"clear_leftovers", R"({"path":)" + ruta + "}", kBloqueadoAlEscribir},
  };
  for (const auto& c : casos) EXPECT_EQ(b.texto_de(c.comando, c.args), c.esperado) << c.comando;
  // Nothing was read or written, no save progressed.
  EXPECT_FALSE(fs::exists(b.carpeta.ruta / "p.vandrelico"));
  EXPECT_TRUE(b.shell.eventos().empty());

  // The commands that need no state go on.
  b.capa->open_documents({"file:///x/A.vandrelico"});
  EXPECT_EQ(b.texto_de("take_opened_scene"), R"(json "/x/A.vandrelico")");
  EXPECT_EQ(b.texto_de("set_menu_language", R"({"idioma":"es"})"), "json null");
  EXPECT_EQ(b.texto_de("close_app"), "json null");
  // disconnect_pedal goes on without link settings: it ejects the pedal's volume, answers false.
  EXPECT_EQ(b.texto_de("disconnect_pedal", R"({"path":)" + Banco::json_de(v) + "}"), "json false");
  EXPECT_EQ(r.sistema->expulsados, std::vector<fs::path>{v});
  // And the release at exit does nothing.
  b.capa->release_pedal_at_exit();
  EXPECT_EQ(r.sistema->abiertos, 0);
}

TEST(Bloqueo, AnAsyncBodyThatThrowsAnswersAndBreaksTheStateToo) {
  for (const char* comando : {"open_scene", "write_scene_to_pedal", "save_pedal_scene"}) {
    Roto r(comando);
    auto& b = *r.b;
    const auto ruta = Banco::json_de(r.pedal);
    const auto paquete = Banco::json_de(b.carpeta.ruta / "p.vandrelico");
    const std::string args = std::string(comando) == "save_pedal_scene"
                                 ? R"({"volume":)" + ruta + R"(,"name":"a","path":)" + paquete + "}"
                                 : R"({"path":)" + ruta + "}";
    EXPECT_EQ(b.texto_de(comando, args),
              std::string(comando) == "write_scene_to_pedal" ? kBloqueadoAlEscribir : kBloqueado);
    r.que_rompe.clear();
    EXPECT_EQ(b.texto_de("edit_state"), kBloqueado) << comando;
  }
}

}  // namespace
