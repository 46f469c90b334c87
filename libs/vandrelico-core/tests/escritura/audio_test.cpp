/*
 * Takes loops through their whole way onto a pedal folder: `preparar_audio` checks the jobs and
 * decides what to copy, `escribir_audio_temporal` copies to temporaries, `verificar_audio` reads
 * those back, `confirmar_audio` renames them into place while setting old loops aside, and
 * `cerrar_escritura` clears what was set aside. The tests build the pedal on disk and judge it by
 * folder listings and file bytes. Failures and call order are observed through the interceptor,
 * which sees a file primitive before it runs. Name rules and file comparison, on which planning
 * rests, are tested first.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "grabadora.hpp"
#include "vandrelico/escritura/audio.hpp"
#include "vandrelico/escritura/pruebas.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vandrelico::escritura;
using fixtures::Carpeta;

TEST(EscrituraAudio, TablaDeNombres) {
  // The extension matches in any case but needs a name before it, and that name may not start with
  // a dot. Among the refused names, \x7f and \xc2\x85 (U+0085 in UTF-8) are control characters,
  // and a lone \xff is not valid UTF-8.
  const std::pair<std::string, bool> casos[] = {
      {"001_1.wav", true},    {"001_1.WAV", true},     {"001_1.Wav", true},
      {"a.b.wav", true},      {"canción.wav", true},   {"001_1.mp3", false},
      {"001_1", false},       {".001_1.WAV", false},   {"a:b.WAV", false},
      {"a\x7f.wav", false},   {"a\xc2\x85.wav", false}, {"", false},
      {".", false},           {"..", false},           {"../x.wav", false},
      {"a/b.wav", false},     {"a\\b.wav", false},     {"a\"b.wav", false},
      {"a*b.wav", false},     {"a?.wav", false},       {"a|b.wav", false},
      {"<a>.wav", false},     {"a\tb.wav", false},     {"wav", false},
      {".wav", false},        {"a.wavx", false},       {"bad\xff.wav", false},
  };
  for (const auto& [nombre, ok] : casos) EXPECT_EQ(nombre_de_audio_valido(nombre), ok) << nombre;

  // A folder is a relative path with forward slashes: a leading or trailing slash, an empty path
  // and "." or ".." as a part are refused.
  const std::pair<const char*, bool> carpetas[] = {
      {"ROLAND/WAVE/001_1", true}, {"001_1", true},          {"/ROLAND/WAVE/001_1", false},
      {"ROLAND/../001_1", false},  {"", false},              {"./ROLAND", false},
      {"ROLAND/WAVE/..", false},   {"ROLAND/WAVE/", false},
  };
  for (const auto& [carpeta, ok] : carpetas) {
    EXPECT_EQ(carpeta_de_audio_valida(carpeta), ok) << carpeta;
  }
}

TEST(EscrituraAudio, SonIdenticos) {
  Carpeta c;
  // An odd length above 3 MiB makes the comparison go through large files whose end falls on no
  // even block boundary.
  auto a = fixtures::audio(3 * 1024 * 1024 + 5, 1);
  fixtures::escribir(c.ruta / "a", a);
  fixtures::escribir(c.ruta / "b", a);
  EXPECT_TRUE(*son_identicos(c.ruta / "a", c.ruta / "b"));
  a.back() ^= 1;  // a difference in the last block only
  fixtures::escribir(c.ruta / "b", a);
  EXPECT_FALSE(*son_identicos(c.ruta / "a", c.ruta / "b"));
  // Dropping the flipped byte leaves `b` equal to the start of `a`, so the length alone tells them
  // apart.
  a.pop_back();
  fixtures::escribir(c.ruta / "b", a);  // a shorter prefix
  EXPECT_FALSE(*son_identicos(c.ruta / "a", c.ruta / "b"));
  fixtures::escribir(c.ruta / "v1", Bytes{});
  fixtures::escribir(c.ruta / "v2", Bytes{});
  EXPECT_TRUE(*son_identicos(c.ruta / "v1", c.ruta / "v2"));
  // A file that cannot be read is an error, not a "different".
  EXPECT_FALSE(son_identicos(c.ruta / "a", c.ruta / "nada").ok());
}

TEST(EscrituraAudio, MismoArchivo) {
  Carpeta c;
  fixtures::escribir(c.ruta / "d" / "f", std::string("x"));
  fs::create_symlink(c.ruta / "d" / "f", c.ruta / "enlace");
  // One path goes through ".." and the other through a symlink, so comparing the path text would
  // not do; a missing file answers false.
  EXPECT_TRUE(es_el_mismo_archivo(c.ruta / "d" / ".." / "d" / "f", c.ruta / "enlace"));
  EXPECT_FALSE(es_el_mismo_archivo(c.ruta / "d" / "f", c.ruta / "nada"));
}

// A volume whose free space is whatever the test says; nullopt stands for a volume that cannot
// tell.
FuenteDeVolumen libre(std::optional<std::uint64_t> bytes) {
  return {[](const fs::path&) { return std::optional<std::string>(); },
          [bytes](const fs::path&) { return bytes; }};
}

// The job for loop 1 of memory `m`. An empty `nombre` takes the folder's last part: "ROLAND/WAVE/"
// is 12 characters long, so memory 2 gives "002_1" and then "002_1.WAV".
TrabajoDeAudio trabajo(std::uint16_t m, const fs::path& origen, std::string nombre = "") {
  char carpeta[32];
  std::snprintf(carpeta, sizeof carpeta, "ROLAND/WAVE/%03u_1", static_cast<unsigned>(m));
  if (nombre.empty()) nombre = std::string(carpeta).substr(12) + ".WAV";
  return {carpeta, nombre, origen, m};
}

TEST(EscrituraAudio, Plan) {
  Carpeta c;
  const fs::path v = c.ruta / "pedal";
  fixtures::pedal(v, {1, 1, 1, 1});
  const fs::path w = v / "ROLAND" / "WAVE";
  const auto nuevo = fixtures::audio(1000, 1);
  fixtures::escribir(c.ruta / "nuevo.wav", nuevo);
  // 1: no WAV yet. 2: the very file on the pedal. 3: same bytes under another case.
  // 4: same size, other bytes. 5: another size.
  fixtures::escribir(w / "002_1" / "002_1.WAV", fixtures::audio(700, 9));
  fixtures::escribir(w / "003_1" / "003_1.wav", nuevo);
  fixtures::escribir(w / "004_1" / "004_1.WAV", fixtures::audio(1000, 2));
  fixtures::escribir(w / "005_1" / "005_1.WAV", fixtures::audio(10, 2));
  fixtures::escribir(w / "006_1" / "006_1.WAV", nuevo);
  std::vector<TrabajoDeAudio> jobs = {
      trabajo(1, c.ruta / "nuevo.wav"), trabajo(2, w / "002_1" / "002_1.WAV"),
      trabajo(3, c.ruta / "nuevo.wav"), trabajo(4, c.ruta / "nuevo.wav"),
      trabajo(5, c.ruta / "nuevo.wav"), trabajo(6, c.ruta / "nuevo.wav")};
  // Jobs 1, 3, 4 and 5 are copied, 1000 bytes each, hence 4 files and 4000 bytes. Job 2, whose
  // source is its own destination, and job 6, with the same name and bytes, are the 2 unchanged.
  // Job 3 differs in the case of its name, so it is copied but not counted in `replaces`.
  auto r = preparar_audio(v, jobs, libre(123456));
  ASSERT_TRUE(r.ok()) << r.error().mensaje();
  EXPECT_EQ(r->plan.to_json().dump(),
            R"({"files":4,"total_bytes":4000,"replaces":[4,5],"unchanged":2,"free_bytes":123456})");
  ASSERT_EQ(r->items.size(), 4u);
  // Items keep the order of the jobs without the unchanged ones: indexes 0 to 3 are memories 1, 3,
  // 4 and 5.
  EXPECT_FALSE(r->items[0].existing.has_value());
  EXPECT_EQ(r->items[1].existing, w / "003_1" / "003_1.wav");
  EXPECT_EQ(r->items[1].memory, 3);
  EXPECT_EQ(r->items[3].size, 1000u);

  // Unknown free space becomes a JSON null, not a zero, which would read as a full volume.
  auto sin_espacio = preparar_audio(v, {}, libre(std::nullopt));
  EXPECT_EQ(sin_espacio->plan.to_json()["free_bytes"], nullptr);
}

TEST(EscrituraAudio, PlanRechazaAntesDeEscribir) {
  Carpeta c;
  const fs::path v = c.ruta / "pedal";
  fixtures::pedal(v, {1, 1, 1, 1});
  const fs::path w = v / "ROLAND" / "WAVE";
  fixtures::escribir(c.ruta / "n.wav", fixtures::audio(10, 1));
  fixtures::escribir(w / "001_1" / "A.WAV", fixtures::audio(10, 1));
  fixtures::escribir(w / "001_1" / "B.wav", fixtures::audio(10, 1));
  fs::create_directories(c.ruta / "otra");
  fs::create_directory_symlink(c.ruta / "otra", w / "002_1");

  // Memory 1's folder holds two WAVs, A.WAV and B.wav, so there is no telling which one the new
  // loop would replace.
  auto ambiguo = preparar_audio(v, {trabajo(1, c.ruta / "n.wav")}, libre(1));
  EXPECT_EQ(ambiguo.error().mensaje(), WriteError(WriteError::AmbiguousAudio{1}).mensaje());
  auto enlace = preparar_audio(v, {trabajo(2, c.ruta / "n.wav")}, libre(1));
  ASSERT_TRUE(enlace.error().es<WriteError::Symlink>());
  // The error names the linked folder itself, not the place it leads to.
  EXPECT_EQ(enlace.error().como<WriteError::Symlink>()->path, w / "002_1");
  auto nombre = preparar_audio(v, {trabajo(3, c.ruta / "n.wav", "..")}, libre(1));
  EXPECT_TRUE(nombre.error().es<WriteError::BadAudioName>());
  auto carpeta = preparar_audio(v, {{"/ROLAND/WAVE/003_1", "003_1.WAV", c.ruta / "n.wav", 3}}, libre(1));
  EXPECT_TRUE(carpeta.error().es<WriteError::BadAudioName>());
  auto origen = preparar_audio(v, {trabajo(4, c.ruta / "falta.wav")}, libre(1));
  ASSERT_TRUE(origen.error().es<WriteError::Io>());
  EXPECT_EQ(origen.error().como<WriteError::Io>()->path, c.ruta / "falta.wav");
  // Memory 4 has no folder yet, and a refused plan must not have made one.
  EXPECT_FALSE(fs::exists(w / "004_1"));
}

// Fails one kind of primitive on its n-th call for a path holding `trozo`.
struct FallaLaEnesima : Interceptor {
  Accion accion;
  std::string trozo;
  // Counts down on matching calls. Just the one that brings it to zero fails; later ones take it
  // below zero and pass.
  int n;
  explicit FallaLaEnesima(Accion a, std::string t, int enesima = 1)
      : accion(a), trozo(std::move(t)), n(enesima) {
    // Registers this object's address, so it must stay where it is until the destructor takes it
    // out.
    instalar_interceptor(this);
  }
  ~FallaLaEnesima() override { instalar_interceptor(nullptr); }
  // A non-zero return is the errno with which the primitive fails; zero lets it run.
  int antes(Accion a, const fs::path& p) override {
    if (a != accion || p.native().find(trozo) == std::string::npos) return 0;
    return --n == 0 ? EIO : 0;
  }
};

TEST(EscrituraAudio, UnaCopiaFallidaRetiraSusTemporalesYCarpetas) {
  Carpeta c;
  const fs::path v = c.ruta / "pedal";
  fixtures::pedal(v, {1, 1, 1, 1});
  fixtures::escribir(c.ruta / "n.wav", fixtures::audio(3000, 1));
  auto listo = preparar_audio(v, {trabajo(1, c.ruta / "n.wav"), trabajo(2, c.ruta / "n.wav")}, libre(1));
  ASSERT_TRUE(listo.ok());
  {
    // The flush of the second memory's temporary fails, when the folders for the copy have already
    // been made. The braces end the fault before the same items are written again below.
    FallaLaEnesima falla(Accion::Sincronizar, "002_1.WAV");
    auto r = escribir_audio_temporal(v, listo->items);
    ASSERT_TRUE(r.error().es<WriteError::Io>());
  }
  // An empty listing means that the folders made for this copy went too, not just the temporaries.
  EXPECT_EQ(fixtures::listado(v / "ROLAND" / "WAVE"), std::vector<std::string>{});

  auto bien = escribir_audio_temporal(v, listo->items);
  ASSERT_TRUE(bien.ok());
  EXPECT_EQ(bien->created_folders.size(), 2u);
  EXPECT_TRUE(verificar_audio(bien->temps).ok());
  // Same length, other bytes: a check by size would let this through. The message expected below
  // names the loop's final path, not the temporary's.
  fixtures::escribir(bien->temps[1].temp, fixtures::audio(3000, 2));
  auto distinto = verificar_audio(bien->temps);
  ASSERT_TRUE(distinto.error().es<WriteError::Verification>());
  EXPECT_EQ(distinto.error().mensaje(),
            "la verificación de " + (v / "ROLAND/WAVE/002_1/002_1.WAV").string() +
                " falló: el WAV releído en el pedal no coincide con el original");
  // Until the temporaries are confirmed, the copy can be withdrawn whole, folders included.
  bien->retirar();
  EXPECT_EQ(fixtures::listado(v / "ROLAND" / "WAVE"), std::vector<std::string>{});
}

TEST(EscrituraAudio, ConfirmarReemplazaConOtroNombreYLimpiaViejos) {
  Carpeta c;
  const fs::path v = c.ruta / "pedal";
  fixtures::pedal(v, {1, 1, 1, 1});
  const fs::path f = v / "ROLAND" / "WAVE" / "001_1";
  const auto nuevo = fixtures::audio(2000, 1);
  fixtures::escribir(c.ruta / "n.wav", nuevo);
  fixtures::escribir(f / "001_1.wav", nuevo);  // identical, other case: copied, not "replaces"
  fixtures::escribir(f / "x.WAV.vandrelico-old", std::string("resto de antes"));
  auto listo = preparar_audio(v, {trabajo(1, c.ruta / "n.wav")}, libre(1));
  EXPECT_TRUE(listo->plan.replaces.empty());
  EXPECT_EQ(listo->plan.files, 1u);
  auto curso = escribir_audio_temporal(v, listo->items);
  Operacion op;
  op.plan = {TargetPair::Memory};
  // What the marker needs: its own path, the database file to be written, the memories with audio
  // and the pair being written.
  DatosDeMarca datos{v / "VANDRELICO-WRITE.json", "MEMORY2.RC0", {1}, TargetPair::Memory};
  // The new 001_1.WAV and the old 001_1.wav differ in case alone, so the old one must be moved
  // away first: on a volume that ignores case they would be the same entry.
  auto r = confirmar_audio(curso->temps, datos, op);
  ASSERT_TRUE(r.ok()) << r.error().mensaje();
  EXPECT_EQ(*r, std::vector<std::uint16_t>{1});
  // The old files stay until the memory database that declares the new one is in place.
  EXPECT_EQ(fixtures::listado(f), (std::vector<std::string>{"001_1.WAV", "001_1.wav.vandrelico-old",
                                                            "x.WAV.vandrelico-old"}));
  EXPECT_EQ(fixtures::leer(f / "001_1.WAV"), nuevo);
  EXPECT_TRUE(op.audio_on_volume);
  EXPECT_EQ(op.audio_touched, std::vector<std::uint16_t>{1});
  // The write's close, after that database's rename, clears them.
  op.written = op.plan;
  // No database is written in this test, so the state that a finished write would have left in
  // `op` is filled in by hand before closing.
  op.jobs = {trabajo(1, c.ruta / "n.wav")};
  op.audio_done = true;
  op.declared_audio_found = fixtures::declares_every_loop;
  EXPECT_TRUE(cerrar_escritura(v, op));
  // What it set aside goes; the stray set-aside file, which no marker names, is the user's.
  EXPECT_EQ(fixtures::listado(f), (std::vector<std::string>{"001_1.WAV", "x.WAV.vandrelico-old"}));
}

// A WAV set aside never takes the place of a loop an earlier write set aside and did not clear:
// that one may be the loop the live database still declares.
TEST(EscrituraAudio, ApartarNuncaReemplazaUnLoopYaApartado) {
  struct Case {
    std::vector<std::string> set_aside_before;
    std::string new_one;
  };
  // The set-aside name takes the first free number: the plain suffix, then ".2", then ".3".
  const Case cases[] = {
      {{}, "001_1.WAV.vandrelico-old"},
      {{"001_1.WAV.vandrelico-old"}, "001_1.WAV.2.vandrelico-old"},
      {{"001_1.WAV.vandrelico-old", "001_1.WAV.2.vandrelico-old"}, "001_1.WAV.3.vandrelico-old"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.new_one);
    Carpeta c;
    const fs::path v = c.ruta / "pedal";
    fixtures::pedal(v, {1, 1, 1, 1});
    const fs::path f = v / "ROLAND" / "WAVE" / "001_1";
    const auto en_sitio = fixtures::audio(700, 2), nuevo = fixtures::audio(900, 1);
    fixtures::escribir(f / "001_1.WAV", en_sitio);
    // Each loop already set aside gets its own seed, 10, 11 and so on, so that one overwritten by
    // another would show in its bytes.
    std::uint8_t semilla = 10;
    for (const auto& n : k.set_aside_before) fixtures::escribir(f / n, fixtures::audio(500, semilla++));
    fixtures::escribir(c.ruta / "n.wav", nuevo);
    auto listo = preparar_audio(v, {trabajo(1, c.ruta / "n.wav")}, libre(1));
    ASSERT_TRUE(listo.ok());
    auto curso = escribir_audio_temporal(v, listo->items);
    ASSERT_TRUE(curso.ok());
    Operacion op;
    op.plan = {TargetPair::Memory};
    DatosDeMarca datos{v / "VANDRELICO-WRITE.json", "MEMORY2.RC0", {1}, TargetPair::Memory};
    ASSERT_TRUE(confirmar_audio(curso->temps, datos, op).ok());
    EXPECT_EQ(fixtures::leer(f / "001_1.WAV"), nuevo);
    EXPECT_EQ(fixtures::leer(f / k.new_one), en_sitio);
    // Starts the seeds over in the same order, to rebuild the bytes each file was given before the
    // write.
    semilla = 10;
    for (const auto& n : k.set_aside_before) EXPECT_EQ(fixtures::leer(f / n), fixtures::audio(500, semilla++)) << n;
  }
}

TEST(EscrituraAudio, ConfirmarCortadaEnLaSegundaMemoria) {
  Carpeta c;
  const fs::path v = c.ruta / "pedal";
  fixtures::pedal(v, {1, 1, 1, 1});
  const fs::path w = v / "ROLAND" / "WAVE";
  const auto viejo1 = fixtures::audio(500, 3), viejo2 = fixtures::audio(600, 4);
  fixtures::escribir(w / "001_1" / "001_1.WAV", viejo1);
  fixtures::escribir(w / "002_1" / "002_1.WAV", viejo2);
  const auto nuevo = fixtures::audio(2000, 1);
  fixtures::escribir(c.ruta / "n.wav", nuevo);
  auto listo = preparar_audio(v, {trabajo(1, c.ruta / "n.wav"), trabajo(2, c.ruta / "n.wav"),
                                  trabajo(3, c.ruta / "n.wav")}, libre(1));
  auto curso = escribir_audio_temporal(v, listo->items);
  ASSERT_TRUE(curso.ok());
  Operacion op;
  op.plan = {TargetPair::Memory};
  const fs::path marca = v / "VANDRELICO-WRITE.json";
  DatosDeMarca datos{marca, "MEMORY2.RC0", {1, 2, 3}, TargetPair::Memory};
  // The second memory's new file cannot take its place after its old one was set aside.
  FallaLaEnesima falla(Accion::Renombrar, "002_1.WAV.vandrelico-tmp");
  // Setting 002_1.WAV aside goes through, since its path lacks the temporary's suffix; the rename
  // of the temporary is the one that fails.
  auto r = confirmar_audio(curso->temps, datos, op);
  ASSERT_TRUE(r.error().es<WriteError::AudioInterrupted>());
  EXPECT_EQ(r.error().como<WriteError::AudioInterrupted>()->memory, 2);
  // Nothing is rolled back: memory 1 keeps its new loop, memory 2 has its old one under the
  // set-aside name, and memory 3 still has its temporary waiting.
  EXPECT_EQ(fixtures::leer(w / "001_1" / "001_1.WAV"), nuevo);
  EXPECT_EQ(fixtures::listado(w / "002_1"),
            (std::vector<std::string>{"002_1.WAV.vandrelico-old", "002_1.WAV.vandrelico-tmp"}));
  EXPECT_EQ(fixtures::leer(w / "002_1" / "002_1.WAV.vandrelico-old"), viejo2);
  EXPECT_TRUE(fs::exists(w / "003_1" / "003_1.WAV.vandrelico-tmp"));
  auto m = leer_marca(fixtures::leer(marca));
  ASSERT_TRUE(m.ok());
  // Memory 2 is in the marker although its new loop never took its place: its old loop has already
  // moved. Memory 3, where no file was renamed, is not.
  EXPECT_EQ(m->audio_touched, (std::vector<std::uint16_t>{1, 2}));
}

// In each folder the loop set aside is on the device (the folder flushed, the flush over) before
// the new loop's rename: a power loss between the two never keeps the new loop's name without the
// old loop's. The seam runs one primitive at a time, so a flush still running in the background
// shows up after the rename.
TEST(EscrituraAudio, ElApartadoEsDuraderoAntesDelNuevo) {
  Carpeta c;
  const fs::path v = c.ruta / "pedal";
  fixtures::pedal(v, {1, 1, 1, 1});
  const fs::path w = v / "ROLAND" / "WAVE";
  for (const char* m : {"001_1", "002_1", "003_1"}) {
    fixtures::escribir(w / m / (std::string(m) + ".WAV"), fixtures::audio(500, 3));
  }
  fixtures::escribir(c.ruta / "n.wav", fixtures::audio(2000, 1));
  auto listo = preparar_audio(v, {trabajo(1, c.ruta / "n.wav"), trabajo(2, c.ruta / "n.wav"),
                                  trabajo(3, c.ruta / "n.wav")}, libre(1));
  ASSERT_TRUE(listo.ok());
  auto curso = escribir_audio_temporal(v, listo->items);
  ASSERT_TRUE(curso.ok());
  Operacion op;
  op.plan = {TargetPair::Memory};
  DatosDeMarca datos{v / "VANDRELICO-WRITE.json", "MEMORY2.RC0", {1, 2, 3}, TargetPair::Memory};
  std::vector<grabadora::Grabadora::Llamada> llamadas;
  {
    // The recorder lives just for the confirmation, so the copies made before do not mix in; its
    // calls are taken out before it goes.
    grabadora::Grabadora g(v);
    ASSERT_TRUE(confirmar_audio(curso->temps, datos, op).ok());
    llamadas = g.llamadas;
  }
  for (const char* m : {"001_1", "002_1", "003_1"}) {
    SCOPED_TRACE(m);
    const fs::path carpeta = w / m, wav = carpeta / (std::string(m) + ".WAV");
    // Gives the position of the first matching call, or the number of calls when none matches.
    auto indice = [&](auto&& es) {
      return std::find_if(llamadas.begin(), llamadas.end(), es) - llamadas.begin();
    };
    const auto apartar = indice([&](const auto& l) {
      return l.accion == Accion::Renombrar && l.ruta == wav && l.destino.native().ends_with(".vandrelico-old");
    });
    const auto poner = indice([&](const auto& l) { return l.accion == Accion::Renombrar && l.destino == wav; });
    // Together the two asserts also prove that both renames were found, since a missing one would
    // sit at the end. The range searched below depends on that order.
    ASSERT_LT(apartar, poner);
    ASSERT_LT(poner, static_cast<std::ptrdiff_t>(llamadas.size()));
    // Looks strictly between the two renames, for a flush of this very folder: one of another
    // memory's folder, or one that comes after the second rename, does not count.
    const bool volcada = std::any_of(llamadas.begin() + apartar + 1, llamadas.begin() + poner, [&](const auto& l) {
      return l.accion == Accion::Sincronizar && l.ruta == carpeta;
    });
    EXPECT_TRUE(volcada) << "no flush of the folder between its two renames";
  }
}

}  // namespace
