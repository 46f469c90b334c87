/*
 * Runs write_pair_of_operation on pedal folders laid out by the fixtures and checks both what it
 * returns and what it leaves on disk: the replaced pair file, its counter, the marker, the audio
 * and the temporaries. One Operacion carries the state from pair to pair, so the tests that write
 * two pairs pass the same object to each call. Free space comes from a fake volume source, which
 * keeps the results independent of the real disk. Failures come from an interceptor that makes one
 * primitive fail, or from a hook that changes the live file halfway through; a test that installs
 * either one also takes it out.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "vandrelico/escritura/par.hpp"
#include "vandrelico/escritura/pruebas.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vandrelico::escritura;
using fixtures::Carpeta;
constexpr auto M = TargetPair::Memory;
constexpr auto Sy = TargetPair::System;

// Answers the same number for every path. With nullopt the free space counts as unknown, and the
// write goes ahead without comparing sizes.
FuenteDeVolumen libre(std::optional<std::uint64_t> bytes) {
  return {[](const fs::path&) { return std::optional<std::string>(); },
          [bytes](const fs::path&) { return bytes; }};
}

// The counter inside these contents never reaches the pedal: the write puts its own, which is why
// the first test sets write_counter on a copy before comparing bytes.
const rc0_format::Rc0File kMemoria = fixtures::rc0("mem", 3, "nuevo", 0);
const rc0_format::Rc0File kSistema = fixtures::rc0("sys", 1, "nuevo", 0);

// c1 and c2 are the counters of MEMORY1 and MEMORY2 before the write; destino must be overwritten
// and end with the counter nuevo, while vivo must not change.
struct CasoContadores {
  std::uint32_t c1, c2;
  const char* destino;
  const char* vivo;
  std::uint32_t nuevo;
};

TEST(EscrituraPar, EscribeElQueNoViveConUnoMas) {
  // With 10 and 10 the tie makes MEMORY1 live, so MEMORY2 is written with 11. With 3 and 9 MEMORY2
  // is live, so MEMORY1 gets 9 + 1 = 10: the new counter follows the live file's, not the old one
  // of the file being replaced.
  for (auto caso : {CasoContadores{10, 10, "MEMORY2.RC0", "MEMORY1.RC0", 11},
                    CasoContadores{3, 9, "MEMORY1.RC0", "MEMORY2.RC0", 10}}) {
    Carpeta c;
    fixtures::pedal(c.ruta, {caso.c1, caso.c2, 4, 3});
    const auto vivo_antes = fixtures::leer(fixtures::datos(c.ruta) / caso.vivo);
    auto op = Operacion::nueva(c.ruta, {M});
    auto r = write_pair_of_operation(c.ruta, M, kMemoria, op, libre(std::nullopt));
    ASSERT_TRUE(r.ok()) << r.error().mensaje();
    // The whole dump is compared as text, so the order of the keys is fixed here as well as their
    // values.
    EXPECT_EQ(r->to_json().dump(), std::string(R"({"pair":"memory","written_file":")") +
                                       caso.destino + R"(","new_counter":)" +
                                       std::to_string(caso.nuevo) +
                                       R"(,"marker_removed":true,"audio_written":[]})");
    auto escrito = kMemoria;
    escrito.write_counter = caso.nuevo;
    EXPECT_EQ(fixtures::leer(fixtures::datos(c.ruta) / caso.destino), rc0_format::serialize(escrito));
    EXPECT_EQ(fixtures::leer(fixtures::datos(c.ruta) / caso.vivo), vivo_antes);
    // Reading the pair again must now pick the file just written, because its counter is the
    // higher one.
    EXPECT_EQ(read_active(c.ruta, M)->file_name, caso.destino);
    EXPECT_FALSE(fs::exists(c.ruta / "VANDRELICO-WRITE.json"));
    EXPECT_EQ(fixtures::listado(fixtures::datos(c.ruta)).size(), 4u);  // no temporary left
  }
}

TEST(EscrituraPar, ContadorAlMaximoNoEscribeNada) {
  Carpeta c;
  // 4294967295 is the largest 32-bit counter; one more would wrap to 0 and the new file would lose
  // to the old one. The error names the live file that holds the maximum, MEMORY2, and not
  // MEMORY1, which would have been the destination.
  fixtures::pedal(c.ruta, {5, 4294967295u, 1, 1});
  auto op = Operacion::nueva(c.ruta, {M});
  auto r = write_pair_of_operation(c.ruta, M, kMemoria, op, libre(std::nullopt));
  ASSERT_TRUE(r.error().es<WriteError::CounterAtMax>());
  EXPECT_EQ(r.error().como<WriteError::CounterAtMax>()->file, "MEMORY2.RC0");
  EXPECT_FALSE(fs::exists(c.ruta / "VANDRELICO-WRITE.json"));
}

TEST(EscrituraPar, ContenidoDeOtroPar) {
  Carpeta c;
  fixtures::pedal(c.ruta, {1, 1, 1, 1});
  auto op = Operacion::nueva(c.ruta, {M});
  auto mezcla = kMemoria;
  // One foreign block is enough to refuse the content, and the message lists just that block, not
  // the valid memory ones beside it.
  mezcla.blocks.push_back(kSistema.blocks[0]);
  auto r = write_pair_of_operation(c.ruta, M, mezcla, op, libre(std::nullopt));
  EXPECT_EQ(r.error().mensaje(),
            "lo que se pidió escribir no es contenido de memoria: sus bloques son <sys>");
  rc0_format::Rc0File vacio;
  auto r2 = write_pair_of_operation(c.ruta, Sy, vacio, op, libre(std::nullopt));
  EXPECT_EQ(r2.error().mensaje(),
            "lo que se pidió escribir no es contenido de sistema: sus bloques son <sin bloques>");
  // The write judges the volume itself: op was made from a valid pedal, yet a path that does not
  // exist is still rejected.
  auto r3 = write_pair_of_operation(c.ruta / "nada", M, kMemoria, op, libre(std::nullopt));
  EXPECT_TRUE(r3.error().es<WriteError::Rejected>());
}

TEST(EscrituraPar, EnlaceEnElTemporalSeDejaYLaMarcaVuelve) {
  Carpeta c;
  fixtures::pedal(c.ruta, {1, 1, 1, 1});
  const auto marca = c.ruta / "VANDRELICO-WRITE.json";
  // The old marker must exist before Operacion::nueva, which keeps its bytes so that a failed
  // write can put them back.
  fixtures::escribir(marca, std::string("marca de antes"));
  fixtures::escribir(c.ruta / "fuera", std::string("ajeno"));
  // With the counters tied at 1 the destination is MEMORY2, so this is the temporary the write
  // will try to open.
  const auto tmp = fixtures::datos(c.ruta) / "MEMORY2.RC0.vandrelico-tmp";
  fs::create_symlink(c.ruta / "fuera", tmp);
  auto op = Operacion::nueva(c.ruta, {M});
  auto r = write_pair_of_operation(c.ruta, M, kMemoria, op, libre(std::nullopt));
  ASSERT_TRUE(r.error().es<WriteError::Symlink>());
  EXPECT_EQ(r.error().como<WriteError::Symlink>()->path, tmp);
  EXPECT_TRUE(fs::is_symlink(tmp));
  // Five bytes is the length of "ajeno": nothing was written through the link.
  EXPECT_EQ(fixtures::leer(c.ruta / "fuera").size(), 5u);
  EXPECT_EQ(fixtures::leer(marca).size(), std::string("marca de antes").size());
}

TEST(EscrituraPar, DosParesCierranLaMarcaAlFinalYElSistemaNoLlevaAudio) {
  Carpeta c;
  fixtures::pedal(c.ruta, {1, 1, 1, 1});
  fixtures::escribir(c.ruta / "n.wav", fixtures::audio(100, 1));
  auto op = Operacion::nueva(c.ruta, {M, Sy});
  // The job stays in op for both calls, so the empty audio list of the system write shows that
  // audio goes with the memory pair alone.
  op.jobs = {{"ROLAND/WAVE/001_1", "001_1.WAV", c.ruta / "n.wav", 1}};
  auto r1 = write_pair_of_operation(c.ruta, M, kMemoria, op, libre(1000));
  ASSERT_TRUE(r1.ok()) << r1.error().mensaje();
  // The plan still has the system pair pending, so the marker has to outlive this first success.
  EXPECT_FALSE(r1->marker_removed);
  EXPECT_EQ(r1->audio_written, std::vector<std::uint16_t>{1});
  EXPECT_TRUE(fs::exists(c.ruta / "VANDRELICO-WRITE.json"));
  auto r2 = write_pair_of_operation(c.ruta, Sy, kSistema, op, libre(1000));
  ASSERT_TRUE(r2.ok()) << r2.error().mensaje();
  EXPECT_TRUE(r2->marker_removed);
  EXPECT_TRUE(r2->audio_written.empty());
  EXPECT_EQ(op.written, (std::vector<TargetPair>{M, Sy}));

  // A memory pair written again in the same operation copies no audio either.
  auto r3 = write_pair_of_operation(c.ruta, M, kMemoria, op, libre(1000));
  EXPECT_TRUE(r3->audio_written.empty());
}

TEST(EscrituraPar, SinEspacioAntesDeEscribirNada) {
  Carpeta c;
  fixtures::pedal(c.ruta, {1, 1, 1, 1});
  fixtures::escribir(c.ruta / "n.wav", fixtures::audio(100, 1));
  auto op = Operacion::nueva(c.ruta, {M});
  op.jobs = {{"ROLAND/WAVE/001_1", "001_1.WAV", c.ruta / "n.wav", 1}};
  // The audio takes 100 B, one more than the 99 B on offer. The refusal comes before the marker or
  // the memory's folder is created.
  auto r = write_pair_of_operation(c.ruta, M, kMemoria, op, libre(99));
  EXPECT_EQ(r.error().mensaje(), "no hay espacio en el pedal para el audio: hacen falta 100 B y hay 99 B");
  EXPECT_FALSE(fs::exists(c.ruta / "VANDRELICO-WRITE.json"));
  EXPECT_FALSE(fs::exists(c.ruta / "ROLAND" / "WAVE" / "001_1"));
  // Unknown free space skips the check; an installed plan is used as it is.
  auto listo = preparar_audio(c.ruta, op.jobs, libre(std::nullopt));
  auto op2 = Operacion::nueva(c.ruta, {M}).con_audio_listo(op.jobs, *listo);
  // A fresh check against 0 free bytes would refuse these 100 B, so success proves that the space
  // is not measured again.
  EXPECT_TRUE(write_pair_of_operation(c.ruta, M, kMemoria, op2, libre(0)).ok());
}

// Changes the live memory file while the write runs, as the pedal itself might.
fs::path g_vivo;
// The hook is told only the step, so the path reaches it through g_vivo, which must be set before
// the hook is installed.
void tocar_vivo(puntos_de_prueba::Paso paso) {
  if (paso == puntos_de_prueba::Paso::TrasTemporalDelPar) {
    // The counter stays at 10, so the change has to be noticed by the contents of the live file.
    fixtures::escribir(g_vivo, rc0_format::serialize(fixtures::rc0("mem", 3, "pedal", 10)));
  }
}

TEST(EscrituraPar, ElVivoCambiaDuranteLaEscritura) {
  Carpeta c;
  fixtures::pedal(c.ruta, {10, 9, 1, 1});
  g_vivo = fixtures::datos(c.ruta) / "MEMORY1.RC0";
  auto op = Operacion::nueva(c.ruta, {M});
  puntos_de_prueba::instalar(tocar_vivo);
  auto r = write_pair_of_operation(c.ruta, M, kMemoria, op, libre(std::nullopt));
  puntos_de_prueba::instalar(nullptr);
  EXPECT_EQ(r.error().mensaje(),
            "la verificación de MEMORY1.RC0 falló: el otro archivo del par cambió durante la escritura");
  // The change is found after the rename: MEMORY2 already carries 11 and is not rolled back. The
  // pair is therefore listed as written and as unverified, both in op and in the marker left on
  // the volume.
  EXPECT_EQ(fixtures::contador_de(fixtures::datos(c.ruta) / "MEMORY2.RC0"), 11u);
  EXPECT_EQ(op.unverified, std::vector<TargetPair>{M});
  auto marca = leer_marca(fixtures::leer(c.ruta / "VANDRELICO-WRITE.json"));
  ASSERT_TRUE(marca.ok());
  EXPECT_EQ(marca->unverified, std::vector<TargetPair>{M});
  EXPECT_EQ(marca->written, std::vector<TargetPair>{M});
}

// Fails only the nth matching call. With n = 1 the first match brings it to 0 and returns EIO; the
// next brings it to -1 and passes. The object registers itself, so it must live through the write,
// and since the destructor installs null instead of a previous interceptor, two must not overlap.
struct FallaLaEnesima : Interceptor {
  Accion accion;
  std::string trozo;
  int n;
  FallaLaEnesima(Accion a, std::string t, int enesima = 1) : accion(a), trozo(std::move(t)), n(enesima) {
    instalar_interceptor(this);
  }
  ~FallaLaEnesima() override { instalar_interceptor(nullptr); }
  int antes(Accion a, const fs::path& p) override {
    if (a != accion || p.native().find(trozo) == std::string::npos) return 0;
    return --n == 0 ? EIO : 0;
  }
};

TEST(EscrituraPar, FallosInyectadosDejanElVolumenComoEstaba) {
  struct Caso {
    Accion accion;
    const char* trozo;
  };
  // Each case stops the write before any file has its final name, so it can be undone completely:
  // the listing must match the one taken before, with no temporary and no marker.
  for (auto caso : {Caso{Accion::Escribir, "MEMORY2.RC0.vandrelico-tmp"},
                    Caso{Accion::Sincronizar, "MEMORY2.RC0.vandrelico-tmp"},
                    Caso{Accion::Sincronizar, "001_1.WAV.vandrelico-tmp"},
                    Caso{Accion::Renombrar, "MEMORY2.RC0.vandrelico-tmp"}}) {
    Carpeta c;
    fixtures::pedal(c.ruta, {1, 1, 1, 1});
    fixtures::escribir(c.ruta / "n.wav", fixtures::audio(100, 1));
    const auto antes = fixtures::listado(c.ruta);
    auto op = Operacion::nueva(c.ruta, {M});
    // Only the audio case gets a job. With one in the rename case the audio would already be in
    // place, and the error would be AudioRenamed instead of Io.
    if (std::string(caso.trozo).starts_with("001")) {
      op.jobs = {{"ROLAND/WAVE/001_1", "001_1.WAV", c.ruta / "n.wav", 1}};
    }
    FallaLaEnesima falla(caso.accion, caso.trozo);
    auto r = write_pair_of_operation(c.ruta, M, kMemoria, op, libre(std::nullopt));
    ASSERT_TRUE(r.error().es<WriteError::Io>()) << caso.trozo << ": " << r.error().mensaje();
    EXPECT_EQ(fixtures::listado(c.ruta), antes) << caso.trozo;
    EXPECT_EQ(fixtures::contador_de(fixtures::datos(c.ruta) / "MEMORY2.RC0"), 1u);
  }
}

TEST(EscrituraPar, ElRenombradoDelParTrasElAudioEsAudioRenamed) {
  Carpeta c;
  fixtures::pedal(c.ruta, {1, 1, 1, 1});
  fixtures::escribir(c.ruta / "n.wav", fixtures::audio(100, 1));
  auto op = Operacion::nueva(c.ruta, {M});
  op.jobs = {{"ROLAND/WAVE/001_1", "001_1.WAV", c.ruta / "n.wav", 1}};
  FallaLaEnesima falla(Accion::Renombrar, "MEMORY2.RC0.vandrelico-tmp");
  auto r = write_pair_of_operation(c.ruta, M, kMemoria, op, libre(std::nullopt));
  ASSERT_TRUE(r.error().es<WriteError::AudioRenamed>());
  // The interceptor matches the temporary's name, but the error reports the final name that could
  // not be put in place.
  EXPECT_EQ(r.error().como<WriteError::AudioRenamed>()->path, fixtures::datos(c.ruta) / "MEMORY2.RC0");
  EXPECT_TRUE(fs::exists(c.ruta / "ROLAND/WAVE/001_1/001_1.WAV"));
  EXPECT_FALSE(fs::exists(fixtures::datos(c.ruta) / "MEMORY2.RC0.vandrelico-tmp"));
  auto marca = leer_marca(fixtures::leer(c.ruta / "VANDRELICO-WRITE.json"));
  ASSERT_TRUE(marca.ok());
  // Renamed audio is not taken back, so the marker stays and records which memory was touched.
  EXPECT_EQ(marca->audio_touched, std::vector<std::uint16_t>{1});
}

TEST(EscrituraPar, FalloDelSistemaTrasLaMemoriaDejaLaMarcaEscrita) {
  Carpeta c;
  fixtures::pedal(c.ruta, {1, 1, 1, 1});
  auto op = Operacion::nueva(c.ruta, {M, Sy});
  ASSERT_TRUE(write_pair_of_operation(c.ruta, M, kMemoria, op, libre(std::nullopt)).ok());
  FallaLaEnesima falla(Accion::Escribir, "SYSTEM2.RC0.vandrelico-tmp");
  ASSERT_FALSE(write_pair_of_operation(c.ruta, Sy, kSistema, op, libre(std::nullopt)).ok());
  auto marca = leer_marca(fixtures::leer(c.ruta / "VANDRELICO-WRITE.json"));
  ASSERT_TRUE(marca.ok());
  // The marker names the pair that was under way, while written keeps the one already finished. It
  // is not removed, because the memory pair is on the volume.
  EXPECT_EQ(marca->pair, Sy);
  EXPECT_EQ(marca->written, std::vector<TargetPair>{M});
  EXPECT_EQ(marca->plan, (std::vector<TargetPair>{M, Sy}));
  EXPECT_FALSE(fs::exists(fixtures::datos(c.ruta) / "SYSTEM2.RC0.vandrelico-tmp"));
}

// The checks run in order: same bytes, then parseable, then equal to the intended content. Each
// case below passes the earlier checks to reach the next message.
TEST(EscrituraPar, VerificarDetalla) {
  Carpeta c;
  auto f = kSistema;
  f.write_counter = 4;
  const auto bytes = rc0_format::serialize(f);
  fixtures::escribir(c.ruta / "S", bytes);
  EXPECT_TRUE(verificar(c.ruta / "S", bytes, f, "S").ok());
  auto corto = bytes;
  corto.pop_back();
  EXPECT_EQ(verificar(c.ruta / "S", corto, f, "S").error().mensaje(),
            "la verificación de S falló: lo releído no coincide con lo escrito (" +
                std::to_string(bytes.size()) + " B frente a " + std::to_string(corto.size()) + " B)");
  auto otro = f;
  // The bytes match, but they parse to counter 4 and the expected content says 5.
  otro.write_counter = 5;
  EXPECT_EQ(verificar(c.ruta / "S", bytes, otro, "S").error().mensaje(),
            "la verificación de S falló: lo releído se parsea pero no reconstruye lo que se quiso escribir");
  fixtures::escribir(c.ruta / "R", std::string("roto"));
  // The expected bytes equal the file's, so the comparison passes and the parser is what refuses
  // it.
  const Bytes roto = {'r', 'o', 't', 'o'};
  EXPECT_EQ(verificar(c.ruta / "R", roto, f, "R").error().mensaje(),
            "la verificación de R falló: lo releído ya no es un .RC0 válido: " +
                rc0_format::parse(std::string_view("roto")).error().message());
}

}  // namespace
