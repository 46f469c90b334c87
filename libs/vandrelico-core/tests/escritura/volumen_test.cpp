/*
 * Checks which folders pass as a pedal volume, and how the identity read from one is parsed and
 * compared. The folders are built in a scratch directory and given to check_pedal_volume, which
 * returns the four write counters or a RejectReason. PedalIdentity::read joins those counters with
 * a volume id from an injected source, so no real device is needed. from_json_text reads an
 * identity back from text, and cambio_de_unidad compares two of them.
 */
#include <gtest/gtest.h>

#include <functional>

#include "fixtures.hpp"
#include "vandrelico/escritura/volumen.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vandrelico::escritura;
using fixtures::Carpeta;
using K = RejectReason::Kind;

// One rejected folder. The JSON and the text are both compared in full, so a change of wording,
// key order or path breaks the case.
struct CasoRechazo {
  const char* nombre;
  std::function<fs::path(const fs::path&)> preparar;  // builds the folder, returns what to check
  std::string json;                                   // with "@" for the scratch folder
  std::string texto;
};

TEST(EscrituraVolumen, TablaDeRechazos) {
  const std::vector<CasoRechazo> casos = {
      {"no existe", [](const fs::path& v) { return v / "nada"; }, R"({"kind":"notAFolder"})",
       "la ruta no existe o no es una carpeta"},
      {"un archivo",
       [](const fs::path& v) {
         fixtures::escribir(v / "f", std::string("x"));
         return v / "f";
       },
       R"({"kind":"notAFolder"})", "la ruta no existe o no es una carpeta"},
      {"sin DATA bajo ROLAND",
       [](const fs::path& v) {
         fs::create_directories(v / "ROLAND" / "WAVE");
         return v;
       },
       R"({"kind":"noDataFolder"})", "la carpeta no tiene ROLAND/DATA/ dentro"},
      {"ROLAND enlace aunque WAVE tambien",
       [](const fs::path& v) {
         // The real pedal lies beside the checked folder, and only p/ROLAND is a link. The files
         // below it still resolve, so the refusal comes from the link itself.
         fixtures::pedal(v / "real", {1, 1, 1, 1});
         fs::create_directories(v / "p");
         fs::create_directory_symlink(v / "real" / "ROLAND", v / "p" / "ROLAND");
         return v / "p";
       },
       R"({"kind":"symlinkInStructure","path":"@/p/ROLAND"})",
       "@/p/ROLAND es un enlace simbólico, y la estructura del pedal no puede serlo: esta "
       "carpeta no es lo que dice ser"},
      {"solo WAVE enlace",
       [](const fs::path& v) {
         // With false the fixture leaves ROLAND/WAVE out, which frees that path for the link; DATA
         // stays a real folder.
         fixtures::pedal(v, {1, 1, 1, 1}, false);
         fs::create_directories(v / "otra");
         fs::create_directory_symlink(v / "otra", v / "ROLAND" / "WAVE");
         return v;
       },
       R"({"kind":"symlinkInStructure","path":"@/ROLAND/WAVE"})",
       "@/ROLAND/WAVE es un enlace simbólico, y la estructura del pedal no puede serlo: esta "
       "carpeta no es lo que dice ser"},
      {"faltan dos",
       [](const fs::path& v) {
         fixtures::pedal(v, {1, 1, 1, 1});
         fs::remove(fixtures::datos(v) / "MEMORY2.RC0");
         fs::remove(fixtures::datos(v) / "SYSTEM1.RC0");
         fs::create_directory(fixtures::datos(v) / "SYSTEM1.RC0");  // a folder counts as missing
         return v;
       },
       R"({"kind":"missingFiles","missing":["MEMORY2.RC0","SYSTEM1.RC0"]})",
       "faltan archivos .RC0 en ROLAND/DATA/: MEMORY2.RC0, SYSTEM1.RC0"},
      {"dos dañados, solo el primero",
       [](const fs::path& v) {
         fixtures::pedal(v, {1, 1, 1, 1});
         // Three bytes are too few for a database, so both files are truncated. Unlike missing
         // files, damaged ones are not collected: the result names MEMORY2.RC0 alone.
         fixtures::escribir(fixtures::datos(v) / "MEMORY2.RC0", std::string("abc"));
         fixtures::escribir(fixtures::datos(v) / "SYSTEM2.RC0", std::string("abc"));
         return v;
       },
       R"({"kind":"unreadableFile","file":"MEMORY2.RC0","detail":")" +
           rc0_format::Rc0Error::truncated().message() + R"("})",
       "MEMORY2.RC0 está pero no se puede leer como .RC0: " +
           rc0_format::Rc0Error::truncated().message()},
  };
  for (const auto& caso : casos) {
    Carpeta c;
    auto r = check_pedal_volume(caso.preparar(c.ruta));
    ASSERT_FALSE(r.ok()) << caso.nombre;
    auto poner = [&](std::string s) {
      // The search starts again from the beginning after each replacement, which works as long as
      // the scratch path holds no "@" itself.
      for (auto p = s.find('@'); p != std::string::npos; p = s.find('@')) s.replace(p, 1, c.ruta.string());
      return s;
    };
    EXPECT_EQ(r.error().to_json().dump(), poner(caso.json)) << caso.nombre;
    EXPECT_EQ(r.error().mensaje(), poner(caso.texto)) << caso.nombre;
  }
}

TEST(EscrituraVolumen, AceptaSinWaveYArchivosEnlazados) {
  Carpeta c;
  // The counters go in the order MEMORY1, MEMORY2, SYSTEM1, SYSTEM2. SYSTEM2.RC0 is then replaced
  // by a link into a pedal whose counters are all 99, so reading 99 instead of 3 proves that the
  // link was followed. Links are refused for the folders, not for the .RC0 files.
  fixtures::pedal(c.ruta, {12, 13, 4, 3}, false);
  fixtures::pedal(c.ruta / "fuera", {99, 99, 99, 99});
  fs::remove(fixtures::datos(c.ruta) / "SYSTEM2.RC0");
  fs::create_symlink(fixtures::datos(c.ruta / "fuera") / "SYSTEM2.RC0",
                     fixtures::datos(c.ruta) / "SYSTEM2.RC0");
  auto r = check_pedal_volume(c.ruta);
  ASSERT_TRUE(r.ok()) << r.error().mensaje();
  EXPECT_EQ(*r, (Contadores{{"MEMORY1.RC0", 12}, {"MEMORY2.RC0", 13}, {"SYSTEM1.RC0", 4},
                            {"SYSTEM2.RC0", 99}}));
}

TEST(EscrituraVolumen, UnEnlaceAUnDispositivoCuentaComoFaltante) {
  Carpeta c;
  fixtures::pedal(c.ruta, {1, 1, 1, 1});
  fs::remove(fixtures::datos(c.ruta) / "MEMORY1.RC0");
  fs::create_symlink("/dev/zero", fixtures::datos(c.ruta) / "MEMORY1.RC0");
  // /dev/zero is no regular file: missing, not an endless read.
  auto r = check_pedal_volume(c.ruta);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, K::MissingFiles);
}

// Builds a volume source whose first callback answers the given id, whatever the folder, and whose
// second answers nothing.
FuenteDeVolumen fuente(std::optional<std::string> id) {
  return {[id](const fs::path&) { return id; }, [](const fs::path&) { return std::nullopt; }};
}

TEST(EscrituraIdentidad, LeeUuidYContadores) {
  Carpeta c;
  fixtures::pedal(c.ruta, {12, 13, 4, 3});
  auto id = PedalIdentity::read(c.ruta, fuente("00112233445566778899AABBCCDDEEFF"));
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(id->to_json().dump(),
            R"({"volume_id":"00112233445566778899AABBCCDDEEFF","counters":{"MEMORY1.RC0":12,)"
            R"("MEMORY2.RC0":13,"SYSTEM1.RC0":4,"SYSTEM2.RC0":3}})");
  auto sin = PedalIdentity::read(c.ruta, fuente(std::nullopt));
  EXPECT_EQ(sin->to_json()["volume_id"], nullptr);

  bool preguntado = false;
  FuenteDeVolumen espia{[&](const fs::path&) {
                          preguntado = true;
                          return std::optional<std::string>("X");
                        },
                        nullptr};
  auto rechazo = PedalIdentity::read(c.ruta / "nada", espia);
  EXPECT_EQ(rechazo.error().kind, K::NotAFolder);
  EXPECT_FALSE(preguntado);  // no UUID is asked for a rejected folder
}

TEST(EscrituraIdentidad, LectorEstricto) {
  const std::string cont = R"({"MEMORY1.RC0":1,"MEMORY2.RC0":2,"SYSTEM1.RC0":3,"SYSTEM2.RC0":4})";
  struct Caso {
    std::string texto;
    bool ok;
    std::optional<std::string> id;
  };
  // An identity is an object, or an array of id and counters in that order. The id may be absent
  // or null and an unknown key is ignored, but missing counters, a repeated key, a numeric id or a
  // second document after the first are refused. Counters must be whole numbers that fit 32
  // unsigned bits: 4294967296 is 2^32, one past the largest.
  const Caso casos[] = {
      {R"({"counters":)" + cont + "}", true, std::nullopt},
      {R"({"volume_id":null,"counters":)" + cont + "}", true, std::nullopt},
      {R"({"volume_id":"AB","counters":)" + cont + R"(,"otra":[1]})", true, "AB"},
      {R"(["AB",)" + cont + "]", true, "AB"},
      {"[null," + cont + "]\n\t ", true, std::nullopt},
      {R"({"volume_id":"AB"})", false, {}},
      {R"({"counters":)" + cont + R"(,"counters":)" + cont + "}", false, {}},
      {R"({"volume_id":"A","volume_id":"B","counters":{}})", false, {}},
      {R"({"counters":{"MEMORY1.RC0":-1}})", false, {}},
      {R"({"counters":{"MEMORY1.RC0":4294967296}})", false, {}},
      {R"({"counters":{"MEMORY1.RC0":1.5}})", false, {}},
      {R"({"volume_id":5,"counters":{}})", false, {}},
      {R"(["AB"])", false, {}},
      {R"("AB")", false, {}},
      {R"({"counters":{}} {})", false, {}},
  };
  for (const auto& c : casos) {
    auto r = PedalIdentity::from_json_text(c.texto);
    ASSERT_EQ(r.ok(), c.ok) << c.texto << (r ? "" : " -> " + r.error());
    if (r) {
      EXPECT_EQ(r->volume_id, c.id) << c.texto;
    }
  }
  // 3 is valid JSON but neither an object nor an array, and the error has to name the expected
  // type.
  EXPECT_NE(PedalIdentity::from_json_text("3").error().find("struct PedalIdentity"),
            std::string::npos);
  auto ida = PedalIdentity::from_json_text(R"({"counters":)" + cont + "}");
  EXPECT_EQ(ida->counters.at("SYSTEM2.RC0"), 4u);
}

TEST(EscrituraIdentidad, CambioDeUnidad) {
  // The variants differ from a in one thing only. An id that is gone counts as another unit, but
  // two identities that both lack one match when their counters do. With the same id, a counter
  // going from 1 to 2 means the unit was used in between.
  PedalIdentity a{"AA", {{"MEMORY1.RC0", 1}}};
  PedalIdentity otro_id{"BB", {{"MEMORY1.RC0", 1}}};
  PedalIdentity sin_id{std::nullopt, {{"MEMORY1.RC0", 1}}};
  PedalIdentity usado{"AA", {{"MEMORY1.RC0", 2}}};
  EXPECT_EQ(cambio_de_unidad(a, a), std::nullopt);
  EXPECT_EQ(cambio_de_unidad(sin_id, sin_id), std::nullopt);
  EXPECT_EQ(cambio_de_unidad(a, otro_id), CambioDeUnidad::OtraUnidad);
  EXPECT_EQ(cambio_de_unidad(a, sin_id), CambioDeUnidad::OtraUnidad);
  EXPECT_EQ(cambio_de_unidad(a, usado), CambioDeUnidad::SeUso);
  EXPECT_STREQ(nombre(CambioDeUnidad::SeUso), "SeUso");
}

}  // namespace
