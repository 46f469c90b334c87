// A path text with a NUL would be cut there by the system and name another file: every command
// that takes a path refuses it with its own io failure before anything touches the disk.
#include <gtest/gtest.h>

#include "banco.hpp"

namespace {

using banco::Banco;
namespace fs = std::filesystem;

TEST(RutasConNul, ANulInAPathIsRefusedWithTheCommandsOwnIoFailure) {
  Banco b;
  const auto raiz = b.abrir();
  const auto bueno = Banco::json_de(raiz);
  // "<folder>/a\0b": the system would act on "<folder>/a".
  const std::string corta = (b.carpeta.ruta / "a").string();
  const std::string mala = nlohmann::json(corta + std::string("\0b", 2)).dump();
  struct Caso {
    const char* comando;
    std::string args;
    const char* codigo;
  };
  const Caso casos[] = {
      {"open_scene", R"({"path":)" + mala + "}", "open.io"},
      {"plan_audio_save", R"({"path":)" + mala + "}", "save.io"},
      {"save_scene", R"({"path":)" + mala + "}", "save.io"},
      {"plan_pedal_scene", R"({"volume":)" + mala + R"(,"name":"n","path":)" + bueno + "}", "open.io"},
      {"save_pedal_scene", R"({"volume":)" + bueno + R"(,"name":"n","path":)" + mala + "}", "save.io"},
      {"import_audio_to_memory", R"({"index":1,"sourcePath":)" + mala + "}", "import.io"},
      {"export_audio", R"({"index":3,"destinationPath":)" + mala + "}", "export.io"},
      {"pending_write", R"({"path":)" + mala + "}", "write.io"},
      {"write_scene_to_pedal", R"({"path":)" + mala + "}", "write.io"},
      {"clear_leftovers", R"({"path":)" + mala + "}", "write.io"},
  };
  for (const auto& c : casos) {
    const auto r = b.llamar(c.comando, c.args);
    ASSERT_EQ(r.kind, banco::Reply::Kind::Reject) << c.comando;
    const auto j = nlohmann::json::parse(r.text);
    EXPECT_EQ(j["code"], c.codigo) << c.comando;
    EXPECT_NE(j["detail"].get<std::string>().find(corta + "\\0b"), std::string::npos) << j["detail"];
    EXPECT_FALSE(fs::exists(corta)) << c.comando;
  }
  EXPECT_EQ(b.texto_de("open_scene", R"({"path":"/a\u0000b"})"),
            R"(reject {"code":"open.io","detail":"no se pudo leer /a\\0b: Invalid argument"})");
  // connect_pedal has no failure of its own: such a path is not a pedal folder.
  const auto conexion = nlohmann::ordered_json::parse(b.llamar("connect_pedal", R"({"path":"/a\u0000b"})").text);
  EXPECT_EQ(conexion["accepted"], false);
  EXPECT_EQ(conexion["reject"].dump(), R"({"kind":"notAFolder"})");
  EXPECT_EQ(conexion["volume"], "/a\\0b");
  // The scene stayed as it was.
  EXPECT_EQ(b.texto_de("edit_state"), R"(json {"can_undo":false,"can_redo":false,"dirty":false})");
}

}  // namespace
