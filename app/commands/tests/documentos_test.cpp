// The operating system's open-documents event and the front end's take_opened_scene.
#include <gtest/gtest.h>

#include "banco.hpp"

namespace {

using banco::Banco;

// Hands URL lists to open_documents, then checks the outcome through both take_opened_scene and
// the events the shell recorded. This test builds a new Banco per case so no stored path carries
// over, while the next one reuses a single Banco to show how successive opens share the slot.
TEST(AbrirDocumentos, TheFirstLocalPackageIsKept) {
  struct Caso {
    std::vector<std::string> urls;
    const char* guardada;  // nullptr: nothing stored and no event
  };
  // The extension match is case-sensitive, so the second row skips MAYUS.VANDRELICO and keeps
  // /a/b.vandrelico, while scheme and host ignore case. The byte %FF is not valid UTF-8 and
  // becomes U+FFFD.
  const Caso casos[] = {
      {{"file:///a/Uno.vandrelico", "file:///a/Dos.vandrelico"}, "/a/Uno.vandrelico"},
      {{"file:///a/x.txt", "file:///a/MAYUS.VANDRELICO", "file:///a/b.vandrelico"}, "/a/b.vandrelico"},
      {{"file:///a/x.txt", "file:///a/MAYUS.VANDRELICO"}, nullptr},
      {{"file://localhost/Mis%20escenas/Ensayo.vandrelico"}, "/Mis escenas/Ensayo.vandrelico"},
      {{"file:///Mis%20escenas/Ensayo.vandrelico"}, "/Mis escenas/Ensayo.vandrelico"},
      {{"FILE://LocalHost/a/b.vandrelico"}, "/a/b.vandrelico"},
      {{"file://otro/Ensayo.vandrelico"}, nullptr},
      {{"file:///a/Ensayo.vandrelico/"}, "/a/Ensayo.vandrelico/"},
      {{"file:///a/.vandrelico"}, nullptr},
      {{"file:///a/b.vandrelico?x=1#f"}, "/a/b.vandrelico"},
      {{"mailto:a.vandrelico", "Ensayo.vandrelico", "x-app:/c.vandrelico"}, "/c.vandrelico"},
      {{"file:///a/%FF.vandrelico"}, "/a/\xEF\xBF\xBD.vandrelico"},
      {{}, nullptr},
  };
  for (const auto& c : casos) {
    Banco b;
    b.capa->open_documents(c.urls);
    const std::string tomada = b.texto_de("take_opened_scene");
    if (c.guardada) {
      // front() needs a non-empty list, so a case without URLs must expect nullptr.
      EXPECT_EQ(tomada, "json " + nlohmann::json(c.guardada).dump()) << c.urls.front();
      EXPECT_EQ(b.shell.eventos(), std::vector<std::string>{"event scene-opened null"});
    } else {
      EXPECT_EQ(tomada, "json null");
      EXPECT_TRUE(b.shell.eventos().empty());
    }
  }
}

TEST(AbrirDocumentos, OneSlotHandedOverOnce) {
  Banco b;
  b.capa->open_documents({"file:///a/Uno.vandrelico"});
  b.capa->open_documents({"file:///a/Dos.vandrelico"});
  EXPECT_EQ(b.texto_de("take_opened_scene"), R"(json "/a/Dos.vandrelico")");
  EXPECT_EQ(b.texto_de("take_opened_scene"), "json null");
  // Both opens emitted scene-opened, although the second path replaced the first before it was
  // taken.
  EXPECT_EQ(b.shell.eventos().size(), 2u);
}

}  // namespace
