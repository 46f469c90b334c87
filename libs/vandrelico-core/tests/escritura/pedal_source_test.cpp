// A write whose source is a pedal memory's file (a scene read from a pedal, written back to it or
// to another one). Between the moment the pedal was read and each step of the write, that file can
// be swapped for a link, to a WAV of the user's or to a system file. Each step that reads the
// source opens it by the pedal rule: the plan, the copy into the temporary and its check all refuse
// the link with the write's link error, nothing outside the pedal is copied, and the destination's
// own file stays. A source that is not a pedal file (an import's temporary, a package's file) keeps
// its own rules.
#include <gtest/gtest.h>

#include <functional>

#include "fixtures.hpp"
#include "vandrelico/escritura/audio.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vandrelico::escritura;
using fixtures::Carpeta;
using vandrelico::validacion::PedalFile;

const fs::path kRel = "ROLAND/WAVE/001_1/001_1.WAV";

FuenteDeVolumen sin_medir() {
  return {[](const fs::path&) { return std::optional<std::string>(); },
          [](const fs::path&) { return std::optional<std::uint64_t>(); }};
}

struct Escritura {
  Carpeta c;
  fs::path origen = c.ruta / "origen";   // the pedal the scene was read from
  fs::path destino = c.ruta / "destino";  // the pedal written to
  Bytes del_pedal = fixtures::audio(3000, 1);
  Bytes propio = fixtures::audio(2000, 2);  // what the destination holds for memory 1
  Bytes ajeno = fixtures::audio(3000, 3);   // the user's WAV, outside both pedals

  Escritura() {
    fixtures::pedal(origen, {1, 1, 1, 1});
    fixtures::pedal(destino, {1, 1, 1, 1});
    fixtures::escribir(origen / kRel, del_pedal);
    fixtures::escribir(destino / kRel, propio);
    fixtures::escribir(c.ruta / "ajeno.WAV", ajeno);
  }
  TrabajoDeAudio trabajo() const {
    return {"ROLAND/WAVE/001_1", "001_1.WAV", origen / kRel, 1, PedalFile{origen, kRel}};
  }
  void cambiar(const fs::path& a) {
    fs::remove(origen / kRel);
    fs::create_symlink(a, origen / kRel);
  }
};

TEST(FuenteDelPedal, ALinkSwappedInBeforeAnyStepIsRefusedAtThatStep) {
  enum class Paso { Plan, Copia, Comprobacion };
  const std::pair<Paso, const char*> pasos[] = {
      {Paso::Plan, "plan"}, {Paso::Copia, "copy"}, {Paso::Comprobacion, "check"}};
  for (const auto& [paso, nombre] : pasos) {
    for (const char* a_texto : {"ajeno.WAV", "/etc/passwd"}) {
      const fs::path a = a_texto;
      SCOPED_TRACE(std::string(nombre) + " " + a.string());
      Escritura e;
      const fs::path destino_del_enlace = a.is_absolute() ? a : e.c.ruta / a;
      std::optional<WriteError> fallo;
      if (paso == Paso::Plan) e.cambiar(destino_del_enlace);
      auto listo = preparar_audio(e.destino, {e.trabajo()}, sin_medir());
      if (!listo) {
        fallo = listo.error();
      } else {
        if (paso == Paso::Copia) e.cambiar(destino_del_enlace);
        auto curso = escribir_audio_temporal(e.destino, listo->items);
        if (!curso) {
          fallo = curso.error();
        } else {
          // The copy read the pedal's own file, opened before the swap.
          EXPECT_EQ(fixtures::leer(curso->temps.at(0).temp), e.del_pedal);
          if (paso == Paso::Comprobacion) e.cambiar(destino_del_enlace);
          auto comprobado = verificar_audio(curso->temps);
          if (!comprobado) fallo = comprobado.error();
          curso->retirar();
        }
      }
      ASSERT_TRUE(fallo) << "the step went on through the link";
      ASSERT_TRUE(fallo->es<WriteError::Symlink>()) << fallo->mensaje();
      EXPECT_EQ(fallo->como<WriteError::Symlink>()->path, e.origen / kRel);
      EXPECT_EQ(fixtures::listado(e.destino / "ROLAND/WAVE/001_1"), std::vector<std::string>{"001_1.WAV"});
      EXPECT_EQ(fixtures::leer(e.destino / kRel), e.propio);
      EXPECT_EQ(fixtures::leer(e.c.ruta / "ajeno.WAV"), e.ajeno);
    }
  }
}

TEST(FuenteDelPedal, ATrackFolderSwappedForALinkIsRefusedToo) {
  Escritura e;
  fixtures::escribir(e.c.ruta / "fuera" / "001_1.WAV", e.ajeno);
  fs::remove_all(e.origen / "ROLAND/WAVE/001_1");
  fs::create_directory_symlink(e.c.ruta / "fuera", e.origen / "ROLAND/WAVE/001_1");
  auto listo = preparar_audio(e.destino, {e.trabajo()}, sin_medir());
  ASSERT_FALSE(listo.ok());
  EXPECT_TRUE(listo.error().es<WriteError::Symlink>()) << listo.error().mensaje();
}

// The same link at a source that is no pedal file (a package's file, an import's temporary) is
// followed as before: those sources have rules of their own.
TEST(FuenteDelPedal, OtherSourcesKeepTheirOwnRules) {
  Escritura e;
  fs::create_symlink(e.c.ruta / "ajeno.WAV", e.c.ruta / "enlace.WAV");
  TrabajoDeAudio t{"ROLAND/WAVE/001_1", "001_1.WAV", e.c.ruta / "enlace.WAV", 1};
  auto listo = preparar_audio(e.destino, {t}, sin_medir());
  ASSERT_TRUE(listo.ok()) << listo.error().mensaje();
  EXPECT_EQ(listo->plan.replaces, std::vector<std::uint16_t>{1});
}

}  // namespace
