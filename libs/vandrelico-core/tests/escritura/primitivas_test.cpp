/*
 * Tests the pieces that a pedal write is built on: temporaries, bounded reads, the choice of the
 * live file in a pair, the state an operation keeps for undoing itself, and the error texts. The
 * file tests work on real files in their own folders, and FallaEn makes a chosen primitive fail
 * where a real fault would be hard to cause. A second part, for Linux, looks at the page cache and
 * the process's read counters to show that a re-read after a sync really comes from the device.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/statfs.h>
#endif

#include <cerrno>
#include <fstream>

#include "fixtures.hpp"
#include "vandrelico/escritura/archivos.hpp"
#include "vandrelico/escritura/marca.hpp"
#include "vandrelico/escritura/operacion.hpp"
#include "vandrelico/escritura/pruebas.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vandrelico::escritura;
using fixtures::Carpeta;

// Fails every primitive of one kind whose path ends with `sufijo`.
struct FallaEn : Interceptor {
  Accion accion;
  std::string sufijo;
  int error;
  // Counts the calls that were made to fail, so a test can tell that the primitive was reached and
  // was not tried again.
  int vistos = 0;
  FallaEn(Accion a, std::string s, int e) : accion(a), sufijo(std::move(s)), error(e) {
    // Registered from the constructor and removed by the destructor, so the failure lasts exactly
    // as long as the object's scope.
    instalar_interceptor(this);
  }
  ~FallaEn() override { instalar_interceptor(nullptr); }
  int antes(Accion a, const fs::path& p) override {
    if (a != accion || !p.native().ends_with(sufijo)) return 0;
    ++vistos;
    return error;
  }
};

// Keeping the temporary in the destination's folder keeps the final rename inside one file system,
// which rename requires.
TEST(EscrituraTemporales, NombreEsElDestinoConSufijoEnSuCarpeta) {
  EXPECT_EQ(ruta_temporal("/v/ROLAND/DATA/MEMORY2.RC0"),
            fs::path("/v/ROLAND/DATA/MEMORY2.RC0.vandrelico-tmp"));
}

TEST(EscrituraTemporales, NoEscribeAtravesDeUnEnlace) {
  Carpeta c;
  fixtures::escribir(c.ruta / "objetivo", std::string("intacto"));
  fs::create_symlink(c.ruta / "objetivo", c.ruta / "enlace");
  const Bytes nuevo = {'x'};
  auto r = escribir_temporal(c.ruta / "enlace", nuevo);
  ASSERT_FALSE(r.ok());
  ASSERT_TRUE(r.error().es<WriteError::Symlink>());
  // The error gives the path of the link, not of the file it points to.
  EXPECT_EQ(r.error().como<WriteError::Symlink>()->path, c.ruta / "enlace");
  EXPECT_EQ(fixtures::leer(c.ruta / "objetivo"), Bytes({'i', 'n', 't', 'a', 'c', 't', 'o'}));
  // A dangling link is refused too: the open must not create its target.
  fs::create_symlink(c.ruta / "no-existe", c.ruta / "colgante");
  EXPECT_TRUE(escribir_temporal(c.ruta / "colgante", nuevo).error().es<WriteError::Symlink>());
  EXPECT_FALSE(fs::exists(c.ruta / "no-existe"));
}

TEST(EscrituraTemporales, TruncaLoQueHabiaYCreaConPermisosDeArchivo) {
  Carpeta c;
  // The old content is longer than the new on purpose: without truncation, 4997 of the 5000 old
  // bytes would follow the 3 new ones.
  fixtures::escribir(c.ruta / "f", fixtures::audio(5000, 1));
  const Bytes nuevo = {1, 2, 3};
  ASSERT_TRUE(escribir_temporal(c.ruta / "f", nuevo).ok());
  EXPECT_EQ(fixtures::leer(c.ruta / "f"), nuevo);
  // A missing parent folder is not created; the failed open comes back as an Io error with the
  // system's own code.
  auto io = escribir_temporal(c.ruta / "falta" / "f", nuevo);
  ASSERT_TRUE(io.error().es<WriteError::Io>());
  EXPECT_EQ(io.error().como<WriteError::Io>()->error.value(), ENOENT);
}

TEST(EscrituraTemporales, FallosDeEscrituraYSincronizacionSonIo) {
  Carpeta c;
  for (Accion a : {Accion::Escribir, Accion::Sincronizar}) {
    // The slash in the suffix limits the match to a file named exactly t. A new object in each
    // round also starts the count from 0.
    FallaEn falla(a, "/t", EIO);
    auto r = escribir_temporal(c.ruta / "t", Bytes{1});
    ASSERT_FALSE(r.ok());
    auto* io = r.error().como<WriteError::Io>();
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->path, c.ruta / "t");
    EXPECT_EQ(io->error.value(), EIO);
    EXPECT_EQ(falla.vistos, 1);
  }
}

TEST(EscrituraLectura, SoloArchivosRegularesYConTope) {
  Carpeta c;
  ASSERT_EQ(::mkfifo((c.ruta / "fifo").c_str(), 0600), 0);
  // Opening a FIFO without a writer would block forever without O_NONBLOCK.
  EXPECT_FALSE(leer_archivo(c.ruta / "fifo").ok());
  // This device has no end, so a reader that accepted it and read until end of file would never
  // return.
  EXPECT_FALSE(leer_archivo("/dev/zero").ok());
  EXPECT_FALSE(leer_archivo(c.ruta).ok());
  fixtures::escribir(c.ruta / "grande", fixtures::audio(100, 0));
  // The limit is inclusive: a file of 100 bytes fails with EFBIG under a limit of 99 and is read
  // whole under 100.
  EXPECT_EQ(leer_archivo(c.ruta / "grande", 99).error().value(), EFBIG);
  EXPECT_EQ(leer_archivo(c.ruta / "grande", 100)->size(), 100u);
}

// Counters of the first and second file, and the name that read_active must choose for them.
struct CasoVivo {
  std::uint32_t c1, c2;
  const char* vivo;
};

TEST(EscrituraReadActive, ElContadorMayorVivePrimeroEnEmpate) {
  // A tie goes to the first file. The pair 4294967295 and 0 shows that counters are compared as
  // plain numbers: 0 is not taken as the successor of the maximum.
  for (auto caso : {CasoVivo{7, 7, "MEMORY1.RC0"}, CasoVivo{4294967295u, 0, "MEMORY1.RC0"},
                    CasoVivo{0, 1, "MEMORY2.RC0"}}) {
    Carpeta c;
    fixtures::pedal(c.ruta, {caso.c1, caso.c2, 1, 1});
    auto r = read_active(c.ruta, TargetPair::Memory);
    ASSERT_TRUE(r.ok()) << r.error().mensaje();
    EXPECT_EQ(r->file_name, caso.vivo) << caso.c1 << "/" << caso.c2;
    EXPECT_EQ(r->bytes, fixtures::leer(fixtures::datos(c.ruta) / caso.vivo));
    // The name, the raw bytes and the parsed counter must all come from the same file.
    EXPECT_EQ(r->parsed.write_counter, std::string(caso.vivo) == "MEMORY1.RC0" ? caso.c1 : caso.c2);
  }
}

TEST(EscrituraReadActive, ElPrimerFalloDelArchivo1AntesQueEl2) {
  Carpeta c;
  fixtures::pedal(c.ruta, {1, 2, 3, 4});
  // Both files of the pair are bad in different ways, one garbage and one missing, so the kind of
  // error tells which was reported. Once the first is restored, the second one's fault comes out.
  fixtures::escribir(fixtures::datos(c.ruta) / "SYSTEM2.RC0", std::string("basura"));
  fs::remove(fixtures::datos(c.ruta) / "SYSTEM1.RC0");
  auto r = read_active(c.ruta, TargetPair::System);
  ASSERT_TRUE(r.error().es<WriteError::Io>());
  EXPECT_EQ(r.error().como<WriteError::Io>()->path, fixtures::datos(c.ruta) / "SYSTEM1.RC0");

  fixtures::escribir(fixtures::datos(c.ruta) / "SYSTEM1.RC0",
                     rc0_format::serialize(fixtures::rc0("sys", 1, "x", 3)));
  auto r2 = read_active(c.ruta, TargetPair::System);
  ASSERT_TRUE(r2.error().es<WriteError::InvalidRc0>());
  EXPECT_EQ(r2.error().como<WriteError::InvalidRc0>()->file, "SYSTEM2.RC0");
  // The memory pair is read on its own: the broken system files do not affect it, and 2 beats 1.
  EXPECT_EQ(read_active(c.ruta, TargetPair::Memory)->file_name, "MEMORY2.RC0");
}

TEST(EscrituraOperacion, NuevaTomaContadoresYMarcaPrevia) {
  Carpeta c;
  fixtures::pedal(c.ruta, {5, 6, 7, 8});
  // This is not a marker in any valid form: the previous one is kept as raw bytes, without
  // parsing, so it can be put back exactly.
  fixtures::escribir(c.ruta / "VANDRELICO-WRITE.json", std::string("lo que sea"));
  auto op = Operacion::nueva(c.ruta, {TargetPair::Memory, TargetPair::System});
  EXPECT_EQ(op.counters_before,
            (Contadores{{"MEMORY1.RC0", 5}, {"MEMORY2.RC0", 6}, {"SYSTEM1.RC0", 7}, {"SYSTEM2.RC0", 8}}));
  ASSERT_TRUE(op.previous_marker.has_value());
  EXPECT_EQ(*op.previous_marker, Bytes({'l', 'o', ' ', 'q', 'u', 'e', ' ', 's', 'e', 'a'}));

  Carpeta vacia;
  // On a folder that is no pedal, nueva still returns an operation, with its fields empty, instead
  // of failing.
  auto rechazada = Operacion::nueva(vacia.ruta, {TargetPair::Memory});
  EXPECT_TRUE(rechazada.counters_before.empty());
  EXPECT_FALSE(rechazada.previous_marker.has_value());
  EXPECT_FALSE(rechazada.audio.has_value());
}

// al_fallar returns an optional inside another. An empty outer one means the marker must stay as
// it is; otherwise the inner one holds the bytes to put back, or is empty when there was no marker
// before.
TEST(EscrituraOperacion, AlFallarSoloRestauraMientrasNadaEsteEnElVolumen) {
  Operacion op;
  op.previous_marker = Bytes{'m'};
  ASSERT_TRUE(op.al_fallar().has_value());
  EXPECT_EQ(*op.al_fallar(), std::optional<Bytes>(Bytes{'m'}));
  op.previous_marker.reset();
  ASSERT_TRUE(op.al_fallar().has_value());
  EXPECT_FALSE(op.al_fallar()->has_value());  // remove the marker
  // Audio on the volume is enough to rule out restoring the marker, even with no pair written.
  op.audio_on_volume = true;
  EXPECT_FALSE(op.al_fallar().has_value());
  op.audio_on_volume = false;
  op.anotar_escrito(TargetPair::Memory);
  // Noting the same pair twice must leave a single entry.
  op.anotar_escrito(TargetPair::Memory);
  EXPECT_EQ(op.written, std::vector<TargetPair>{TargetPair::Memory});
  // The audio flag is off again here, so it is the written pair alone that prevents restoring.
  EXPECT_FALSE(op.al_fallar().has_value());
}

TEST(EscrituraWriteError, Textos) {
  auto ec = std::make_error_code(std::errc::io_error);
  // The system's wording varies between platforms, so the expected texts are built from the
  // message and not typed out.
  const std::string sys = ec.message();
  rc0_format::Rc0Error rc = rc0_format::Rc0Error::trailing_bytes(2);
  RejectReason rr = RejectReason::de(RejectReason::Kind::NoDataFolder);
  struct Caso {
    WriteError e;
    std::string texto;
  };
  const Caso casos[] = {
      {WriteError::Rejected{rr},
       "el volumen no es un pedal y no se escribe nada: la carpeta no tiene ROLAND/DATA/ dentro"},
      {WriteError::Io{"/v/a", ec}, "no se pudo leer /v/a: " + sys},
      {WriteError::InvalidRc0{"MEMORY1.RC0", rc},
       "MEMORY1.RC0 del pedal no es un .RC0 válido: " + rc.message()},
      {WriteError::Marker{ec}, "no se pudo crear la marca de escritura: " + sys},
      {WriteError::Symlink{"/v/l"},
       "/v/l es un enlace simbólico, y la escritura no escribe a través de enlaces: esta carpeta "
       "no es un pedal normal"},
      {WriteError::Verification{"F", "d"}, "la verificación de F falló: d"},
      {WriteError::WrittenUnreadable{"F", ec},
       "F ya está escrito y el pedal lo lee, pero no se pudo releer para comprobarlo: " + sys},
      {WriteError::WrittenMismatch{"F", "d"}, "F ya está escrito, pero lo releído no coincide: d"},
      {WriteError::CounterAtMax{"F"},
       "el contador de escritura de F está en su valor máximo y no se puede subir"},
      {WriteError::NotContent{"sys", false},
       "lo que se pidió escribir no es contenido de memoria: sus bloques son <sys>"},
      {WriteError::NotContent{"sin bloques", true},
       "lo que se pidió escribir no es contenido de sistema: sus bloques son <sin bloques>"},
      {WriteError::AmbiguousAudio{7},
       "la carpeta de audio de la memoria 7 del pedal tiene más de un WAV y no se elige ninguno: "
       "no se escribe nada"},
      {WriteError::NoSpace{10, 3}, "no hay espacio en el pedal para el audio: hacen falta 10 B y hay 3 B"},
      {WriteError::AudioInterrupted{2, ec},
       "la escritura del audio de la memoria 2 se cortó a medias; la marca de escritura queda en "
       "el volumen: " + sys},
      {WriteError::BadAudioName{3, "a:b.WAV"},
       "el audio de la memoria 3 se llama «a:b.WAV», que no es un WAV dentro de la carpeta de su "
       "memoria: no se escribe nada"},
      {WriteError::AudioRenamed{"/v/t", ec},
       "el audio ya está en el pedal, pero no se pudo renombrar /v/t; la marca de escritura queda "
       "en el volumen: " + sys},
  };
  for (const auto& c : casos) EXPECT_EQ(c.e.mensaje(), c.texto);
  // The byte 0xff is not valid UTF-8 and becomes U+FFFD, encoded as EF BF BD. The literals are
  // split because "b" would otherwise be read as another digit of the hex escape.
  EXPECT_EQ(texto_de_ruta(fs::path("/v/a\xff" "b")), "/v/a\xEF\xBF\xBD" "b");
}

}  // namespace

#ifdef __linux__
namespace {

// Pages of the file that the system's cache holds.
std::size_t paginas_en_memoria(const fs::path& p) {
  // Each failure below returns SIZE_MAX, so a check for 0 cannot pass just because the measurement
  // failed. The file must not be empty, since mmap refuses a length of 0.
  const auto n = static_cast<std::size_t>(fs::file_size(p));
  int fd = ::open(p.c_str(), O_RDONLY);
  if (fd < 0) return SIZE_MAX;
  // The mapping is never read through, so measuring does not itself load pages, and it remains
  // valid after the descriptor is closed.
  void* m = ::mmap(nullptr, n, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (m == MAP_FAILED) return SIZE_MAX;
  const long pagina = ::sysconf(_SC_PAGESIZE);
  // Rounded up, because mincore fills one byte per page, including a partial last one: with pages
  // of 4096, 5000 bytes need 2 entries.
  std::vector<unsigned char> v((n + static_cast<std::size_t>(pagina) - 1) / static_cast<std::size_t>(pagina));
  std::size_t dentro = SIZE_MAX;
  if (::mincore(m, n, v.data()) == 0) {
    dentro = 0;
    // Only the lowest bit says whether the page is resident; the others are masked out.
    for (auto b : v) dentro += b & 1;
  }
  ::munmap(m, n);
  return dentro;
}

// What this process has read from storage devices; none where the system does not count it.
std::optional<std::uint64_t> bytes_leidos_del_dispositivo() {
  // The file is a series of names and numbers, and each name keeps its colon when split at spaces.
  // The figure is a running total for the process, so callers must subtract two readings.
  std::ifstream io("/proc/self/io");
  std::string clave;
  std::uint64_t valor = 0;
  while (io >> clave >> valor) {
    if (clave == "read_bytes:") return valor;
  }
  return std::nullopt;
}

// After its sync a written file is no longer in memory, so the re-read that checks it reaches
// the device; the same for the re-read of the databases, which drops what an earlier read cached.
TEST(EscrituraLectura, LoReleidoTrasSincronizarVieneDelDispositivo) {
  Carpeta c;
  struct statfs fs_info;
  ASSERT_EQ(::statfs(c.ruta.c_str(), &fs_info), 0);
  if (fs_info.f_type == TMPFS_MAGIC) GTEST_SKIP() << "a tmpfs folder has no device behind it";
  const fs::path p = c.ruta / "f";
  const Bytes datos = fixtures::audio(4 << 20, 9);
  ASSERT_TRUE(escribir_temporal(p, datos).ok());
  // Zero pages means that the write itself dropped the file from the cache after syncing it.
  EXPECT_EQ(paginas_en_memoria(p), 0u);

  ASSERT_EQ(*leer_archivo(p), datos);  // an ordinary read fills the cache again
  EXPECT_GT(paginas_en_memoria(p), 0u);
  // Taken after the ordinary read, so the difference covers only the re-read that follows.
  const auto antes = bytes_leidos_del_dispositivo();
  ASSERT_EQ(*releer_del_dispositivo(p), datos);
  const auto despues = bytes_leidos_del_dispositivo();
  if (antes && despues) {
    // At least the 4 MiB of the file must have come from storage; a re-read served from the cache
    // would add almost nothing. The comparison is not exact, because other reads of the process
    // count too.
    EXPECT_GE(*despues - *antes, datos.size());
  }

  // The same through the primitives that the package save uses.
  {
    auto d = crear_desde_cero(c.ruta / "g");
    ASSERT_TRUE(d.ok());
    // These two calls return something that is true on failure, hence ASSERT_FALSE for success.
    ASSERT_FALSE(escribir_todo(*d, c.ruta / "g", datos));
    ASSERT_FALSE(sincronizar(*d, c.ruta / "g"));
  }
  EXPECT_EQ(paginas_en_memoria(c.ruta / "g"), 0u);
}

}  // namespace
#endif
