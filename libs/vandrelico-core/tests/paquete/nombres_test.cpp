#include "vandrelico/paquete/nombres.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace vandrelico::paquete {
namespace {

namespace fs = std::filesystem;

// A fresh folder for one test under the build's test folder.
fs::path carpeta_de_prueba(const std::string& nombre) {
  const char* base = std::getenv("VANDRELICO_TEST_TMP");
  fs::path dir = fs::path(base ? base : fs::temp_directory_path().string()) /
                 ("paquete-" + std::to_string(getpid())) / nombre;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(Sanear, ReplacesEachForbiddenCharacterByOneDash) {
  struct Caso {
    std::string entrada, salida;
  } casos[] = {
      {"a/b:c", "a-b-c"},
      {"\"*/:<>?\\|", "---------"},
      {"\x01\x1F\x7F", "---"},
      {"\xC2\x85", "-"},                     // U+0085: one dash for two bytes
      {"\xC2\x9F\xC2\xA0", "-\xC2\xA0"},     // U+009F replaced, U+00A0 kept
      {"\xC2\xBF" "Qu\xC3\xA9?", "\xC2\xBF" "Qu\xC3\xA9-"},
      {"\xF0\x9F\x8E\xB8 Loop", "\xF0\x9F\x8E\xB8 Loop"},
      {"  .Case. ", "  .Case. "},            // nothing trimmed or changed in case
      {std::string("a\0b", 3), "a-b"},
      {"x\xFFy\xC3", "x-y-"},                // bytes that are not UTF-8 cannot name a file
  };
  for (const Caso& c : casos) EXPECT_EQ(sanear(c.entrada), c.salida) << c.entrada;
}

TEST(Destino, SceneNamesBecomeFolderNames) {
  fs::path dir = carpeta_de_prueba("nombres");
  struct Caso {
    std::string escena, carpeta;
  } casos[] = {
      {"Ensayo", "Ensayo.vandrelico"},
      {"a/b:c", "a-b-c.vandrelico"},
      {"", "Escena.vandrelico"},
      {"   ", "Escena.vandrelico"},
      {"...", "Escena.vandrelico"},
      {" ... ", "Escena.vandrelico"},
      {" .x. ", "x.vandrelico"},
      {"x . ", "x .vandrelico"},
      {". .", " .vandrelico"},
      {"\tx", "-x.vandrelico"},
      {"\xE3\x80\x80Tema\xC2\xA0", "Tema.vandrelico"},  // Unicode white space trimmed
  };
  for (const Caso& c : casos) EXPECT_EQ(destino(dir, c.escena), dir / c.carpeta) << "[" << c.escena << "]";
}

TEST(Destino, AnExistingPackageOrAPackageNameIsTheFolderItself) {
  fs::path dir = carpeta_de_prueba("paquetes");
  EXPECT_EQ(destino(dir / "nuevo.vandrelico", "X"), dir / "nuevo.vandrelico");  // need not exist
  EXPECT_EQ(destino(dir / "nuevo.vandrelico/", "X"), dir / "nuevo.vandrelico/");

  fs::create_directories(dir / "MAYUS.VANDRELICO");
  EXPECT_EQ(destino(dir / "MAYUS.VANDRELICO", "X"), dir / "MAYUS.VANDRELICO" / "X.vandrelico");
  EXPECT_EQ(destino(dir / ".vandrelico", "X"), dir / ".vandrelico" / "X.vandrelico");

  fs::create_directories(dir / "viejo");
  std::ofstream(dir / "viejo" / "escena.json") << "{}";
  EXPECT_EQ(destino(dir / "viejo", "X"), dir / "viejo");

  fs::create_directories(dir / "enlazado");
  fs::create_symlink(dir / "viejo" / "escena.json", dir / "enlazado" / "escena.json");
  EXPECT_EQ(destino(dir / "enlazado", "X"), dir / "enlazado");

  // A folder named like the manifest is not a manifest.
  fs::create_directories(dir / "falso" / "escena.json");
  EXPECT_EQ(destino(dir / "falso", "X"), dir / "falso" / "X.vandrelico");
}

// The one package-name rule, in both of its letter-case modes: the system's open event and a
// save's destination take "vandrelico" exactly, the file dialogs in any ASCII case.
TEST(EsRutaDePaquete, TheLastComponentsExtensionDecides) {
  struct Caso {
    std::string ruta;
    bool exactas, indistintas;
  } casos[] = {
      {"/a/Ensayo.vandrelico", true, true},
      {"/a/Ensayo.vandrelico/", true, true},        // a folder's trailing separators aside
      {"/a/Ensayo.vandrelico//", true, true},
      {"Ensayo.vandrelico", true, true},            // no folder at all
      {"/a/MAYUS.VANDRELICO", false, true},
      {"/a/Mixto.Vandrelico/", false, true},
      {"/a/.vandrelico", false, false},             // a leading dot starts no extension
      {"/a/.VANDRELICO", false, false},
      {"/a/escena.vandrelico.bak", false, false},   // the last extension counts
      {"/a/Ensayo.vandrelicos", false, false},
      {"/a/Ensayo.vandrelic", false, false},
      {"/a.vandrelico/Ensayo", false, false},       // only the last component
      {"/a/Ensayo", false, false},
      {"/", false, false},
      {"", false, false},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(es_ruta_de_paquete(c.ruta, Mayusculas::Exactas), c.exactas) << c.ruta;
    EXPECT_EQ(es_ruta_de_paquete(c.ruta, Mayusculas::Indistintas), c.indistintas) << c.ruta;
  }
}

TEST(RutaRelativaSegura, OnlyPlainRelativeNamesPass) {
  struct Caso {
    std::string ruta;
    std::optional<std::string> limpia;
  } casos[] = {
      {"audio/001_1/001.WAV", "audio/001_1/001.WAV"},
      {"audio//004/./x.wav", "audio/004/x.wav"},
      {"audio/x.wav/", "audio/x.wav"},
      {".oculto/x.wav", ".oculto/x.wav"},
      {"ROLAND/WAVE/001_1/001_1.WAV", "ROLAND/WAVE/001_1/001_1.WAV"},
      {"../x.wav", std::nullopt},
      {"audio/../../x.wav", std::nullopt},
      {"audio/..", std::nullopt},
      {"/x.wav", std::nullopt},
      {"//x.wav", std::nullopt},
      {"./audio/x.wav", std::nullopt},
      {".", std::nullopt},
      {"", std::nullopt},
      {"//", std::nullopt},
      {std::string("audio/x\0/../../y", 16), std::nullopt},
  };
  for (const Caso& c : casos) {
    auto r = ruta_relativa_segura(c.ruta);
    if (c.limpia) {
      ASSERT_TRUE(r) << c.ruta;
      EXPECT_EQ(r->generic_string(), *c.limpia);
      EXPECT_TRUE(r->is_relative());
    } else {
      EXPECT_FALSE(r) << c.ruta;
    }
  }
}

}  // namespace
}  // namespace vandrelico::paquete
