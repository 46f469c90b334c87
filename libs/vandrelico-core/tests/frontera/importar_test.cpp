/*
 * Exercises the workspace's audio side end to end: WAV files are imported into memories, listened
 * to as previews and exported under descriptive names. Most tests run on a fixture that writes a
 * synthetic pedal to disk, opens it as a scene and then calls the workspace, checking the returned
 * row, the scene fields and the files on disk against each other. An import puts its converted
 * bytes in a temporary file that the scene's audio reference names as pending, so the tests read
 * that file to see what would be heard. That folder hangs from TMPDIR, which the fixture redirects
 * for the length of a test. Refusals are compared by error code, and the state left behind is
 * checked too.
 */
#include <gtest/gtest.h>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "pedal_de_prueba.hpp"
#include "vandrelico/audio/audio.hpp"
#include "vandrelico/escritura/pruebas.hpp"
#include "vandrelico/frontera/guardar.hpp"
#include "vandrelico/frontera/importar.hpp"
#include "vandrelico/frontera/workspace.hpp"
#include "vandrelico/validacion/validacion.hpp"

namespace {

using namespace prueba;
using vandrelico::frontera::MemoryRow;
using vandrelico::frontera::Workspace;
namespace frontera = vandrelico::frontera;
namespace audio = vandrelico::audio;

// Looks a raw field up by memory number, section name and field name in the scene that is current
// at the time of the call. The pointer goes into the scene's own data, so it is for immediate use:
// an import, undo or reopening may replace what it points at.
const std::string* valor(const Workspace& w, std::uint16_t n, const std::string& seccion,
                         const std::string& campo) {
  for (const auto& m : w.scene()->memories) {
    if (m->number != n) continue;
    for (const auto& s : m->sections) {
      if (s.name != seccion) continue;
      for (const auto& [k, v] : s.fields) {
        if (k == campo) return &v;
      }
    }
  }
  // Null means that the memory, the section or the field is absent. Callers that dereference the
  // result at once rely on the factory layout having the field.
  return nullptr;
}

// Member order matters here. `tmp` comes first so that TMPDIR already points at the test's folder
// when the workspace is built, and it is destroyed last, so the old value comes back only after
// the workspace and the other folders are gone.
struct Importar : ::testing::Test {
  TemporalPropio tmp;
  Carpeta pedal;
  Carpeta fuentes;
  Workspace w{perfil()};

  // Writes a whole pedal of 99 memories, with defaults for those not in the map, and opens it. The
  // ASSERT returns from this helper only, so after a failed opening the calling test still runs
  // on.
  void abrir(const std::map<std::uint16_t, Memoria>& memorias = {}) {
    crear_pedal(pedal.ruta, memorias);
    ASSERT_TRUE(w.open_scene(pedal.ruta).ok());
  }
  // Writing the same name again is how the loops below hand a new source to each round.
  fs::path fuente(const std::string& nombre, const Bytes& b) {
    const fs::path p = fuentes.ruta / nombre;
    escribir(p, b);
    return p;
  }
  // Only computes the path, without creating anything, so tests can check that the folder is
  // absent or put something of their own there first. The process id in the name has to match what
  // the import builds.
  fs::path carpeta_de_importacion() const {
    return tmp.carpeta.ruta / ("vandrelico-import-" + std::to_string(::getpid()));
  }
};

// At 120.0 BPM in 4/4 a measure lasts 2 s: the count is the length rounded, at least 1.
TEST_F(Importar, SetsTheMeasureCountFromTheLengthForEveryReadableFormat) {
  struct Caso {
    double segundos;
    std::uint32_t rate;
    std::uint16_t channels, bits;
    std::uint32_t compases;
  };
  // At 2 s per measure, 8.0 s gives 4; 9.0 s gives 4.5, which rounds up to 5; 0.4 s gives 0.2,
  // which would round to 0 and is raised to 1; 8.9 s gives 4.45, which rounds down to 4. The rows
  // also vary sample rate, channels and bit depth.
  const Caso casos[] = {
      {8.0, 44100, 2, 16, 4}, {9.0, 22050, 1, 32, 5}, {0.4, 48000, 2, 24, 1}, {8.9, 44100, 1, 8, 4},
  };
  // The starting count of 9 matches no expected value, so a count that the import left alone would
  // fail in every row.
  abrir({{7, memoria("Intro", 1200, 9)}});
  for (const auto& c : casos) {
    SCOPED_TRACE(c.segundos);
    const auto frames = static_cast<std::uint64_t>(c.segundos * c.rate);
    const fs::path src = fuente("loop.wav", wav(frames, c.rate, c.channels, c.bits));
    auto r = w.import_audio_to_memory(7, src);
    ASSERT_TRUE(r.ok()) << r.error().mensaje();

    // Length after conversion to 44100 Hz: the 9.0 s source has 198450 frames at 22050 Hz and
    // should end up with about 396900. Resampling may round at the ends, hence the tolerance of 2
    // frames below.
    const std::uint64_t convertidos = static_cast<std::uint64_t>(c.segundos * 44100);
    EXPECT_EQ(r->row.measure_length, c.compases);
    EXPECT_TRUE(r->row.has_audio);
    EXPECT_EQ(*valor(w, 7, "TRACK1", "MeasLen"), std::to_string(c.compases));
    EXPECT_EQ(*valor(w, 7, "TRACK1", "WavStat"), "1");
    EXPECT_NEAR(std::stod(*valor(w, 7, "TRACK1", "WavLen")), static_cast<double>(convertidos), 2.0);

    // The reference already carries the path inside a saved scene, while the bytes are still in
    // the temporary file named by `pending`. Until a save, that file is the one to read.
    const auto& ref = w.scene()->audio.at(7);
    EXPECT_EQ(ref.path, fs::path("audio/007_1/007_1.WAV"));
    EXPECT_EQ(ref.origin, vandrelico::modelo::OrigenGuardado::Embedded);
    EXPECT_FALSE(ref.file_name);
    ASSERT_TRUE(ref.pending);
    const Bytes escrito = leer(*ref.pending);
    EXPECT_EQ(std::get<vandrelico::modelo::AudioRefPresent>(ref.state.v).size_bytes, escrito.size());
    // The file is padded to a multiple of 512 bytes, and the size recorded in the reference
    // includes the padding.
    EXPECT_EQ(escrito.size() % 512, 0u);
    auto info = audio::medir_bytes(*ref.pending, escrito);
    ASSERT_TRUE(info.ok());
    EXPECT_TRUE(info->is_float);
    EXPECT_EQ(info->sample_rate, 44100u);
    EXPECT_EQ(info->channels, 2u);
    // Exact, unlike the comparison with the computed length above: the declared count has to be
    // the one in the converted file, whatever the resampler rounded.
    EXPECT_EQ(std::to_string(info->frames), *valor(w, 7, "TRACK1", "WavLen"));
    EXPECT_NEAR(r->proposal.duration_seconds, c.segundos, 0.001);
    // An ordered JSON keeps insertion order, so comparing the dumps fixes the order of the two
    // keys as well as their content.
    nlohmann::ordered_json j;
    to_json(j, *r);
    EXPECT_EQ(j.dump(), nlohmann::ordered_json({{"row", r->row}, {"proposal", r->proposal}}).dump());
  }
  // One undo step for each import, although each one changes several fields and the audio
  // reference together.
  EXPECT_EQ(w.history().undo_stack().size(), std::size(casos));
}

TEST_F(Importar, TemporaryNamesCountPerProcessAndPerWorkspace) {
  abrir();
  const Bytes b = wav(4410, 44100, 2, 16);
  const fs::path src = fuente("a.wav", b);
  auto nombre = [&] { return w.scene()->audio.at(7).pending->filename().string(); };

  ASSERT_TRUE(w.import_audio_to_memory(7, src).ok());
  const std::string primero = nombre();
  // Other tests in the same process may have imported before, so the sequence has no known start.
  // It is read from the first name and later names are checked relative to it.
  unsigned long long seq = 0;
  ASSERT_EQ(std::sscanf(primero.c_str(), "007-%llu-1.WAV", &seq), 1) << primero;
  // `sscanf` returns 1 as soon as the number is read, even if the text after it differs.
  // Rebuilding the name checks the rest.
  EXPECT_EQ(primero, "007-" + std::to_string(seq) + "-1.WAV");
  ASSERT_TRUE(w.import_audio_to_memory(7, src).ok());
  EXPECT_EQ(nombre(), "007-" + std::to_string(seq + 1) + "-2.WAV");
  EXPECT_EQ(w.scene()->audio.at(7).pending->parent_path(), carpeta_de_importacion());

  // A new workspace starts its own count; the process-wide sequence goes on.
  w.close_scene();
  // The same object is reused: closing and opening again restarts the last number at 1, and the
  // middle one, now `seq + 2`, keeps the names from colliding.
  ASSERT_TRUE(w.open_scene(pedal.ruta).ok());
  ASSERT_TRUE(w.import_audio_to_memory(7, src).ok());
  EXPECT_EQ(nombre(), "007-" + std::to_string(seq + 2) + "-1.WAV");

  // `lstat` does not follow links, so a link to a directory would fail the check that follows.
  struct stat st;
  ASSERT_EQ(::lstat(carpeta_de_importacion().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Every refused import leaves the scene, its history and the temporary folder as they were.
TEST_F(Importar, RefusedImportsChangeNothing) {
  // A memory without the frame-count field has nowhere to store the length of the new audio, which
  // makes it the last case of the table.
  Memoria sin_frames = memoria("X");
  sin_frames.sin_wavlen = true;
  abrir({{5, sin_frames}});
  const fs::path bueno = fuente("bueno.wav", wav(4410, 44100, 2, 16));
  struct Caso {
    std::uint16_t memoria;
    fs::path src;
    std::string code;
    std::string detalle;  // a part of the message
  };
  // Each row fails for a different reason: a number beyond the pedal's 99 memories, bytes that are
  // no WAV, a file that was never written, a valid header with zero frames, and a good source
  // aimed at a memory lacking a field.
  const Caso casos[] = {
      {100, bueno, "import.noSuchMemory", "no existe la memoria 100"},
      {7, fuente("texto.wav", Bytes{'n', 'o', ' ', 'w', 'a', 'v'}), "audio.notAWav", "texto.wav"},
      {7, fuentes.ruta / "no-existe.wav", "audio.io", "no-existe.wav"},
      {7, fuente("vacio.wav", wav(0, 44100, 2, 16)), "import.emptyAudio",
       (fuentes.ruta / "vacio.wav").string() + " no tiene ni un frame de audio"},
      {5, bueno, "import.missingField", "la memoria no declara el campo con papel AudioFrames"},
  };
  const auto memorias = w.scene()->memories;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.code);
    auto r = w.import_audio_to_memory(c.memoria, c.src);
    ASSERT_FALSE(r.ok());
    const auto f = r.error().para_la_interfaz();
    EXPECT_EQ(f.code, c.code);
    EXPECT_NE(f.detail.find(c.detalle), std::string::npos) << f.detail;
  }
  EXPECT_FALSE(w.edit_state().can_undo);
  EXPECT_FALSE(w.dirty());
  EXPECT_EQ(w.scene()->memories, memorias);
  EXPECT_TRUE(w.scene()->audio.empty());
  // The counter stays at 0 and the folder is absent, so none of these refusals uses up a temporary
  // name or leaves a folder behind. A conversion that fails later, as in the next test, does leave
  // the empty folder.
  EXPECT_EQ(w.temp_counter(), 0u);
  EXPECT_FALSE(fs::exists(carpeta_de_importacion()));

  Workspace vacio{perfil()};
  auto r = vacio.import_audio_to_memory(1, bueno);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().para_la_interfaz(),
            (vandrelico::errores::CodedFailure{"import.noScene", "no hay ninguna escena abierta"}));
}

// A conversion that fails half-way (here: the disk refuses the converted bytes) leaves no partial
// file in the import folder.
TEST_F(Importar, AFailedConversionLeavesNoPartialFile) {
  abrir();
  const fs::path src = fuente("a.wav", wav(44100, 44100, 2, 16));
  // Asked before each disk action, it answers with an errno to make that action fail or 0 to let
  // it through. Only writes fail, so the import gets as far as creating its folder.
  struct DiscoLleno : vandrelico::escritura::Interceptor {
    int antes(vandrelico::escritura::Accion a, const fs::path&) override {
      return a == vandrelico::escritura::Accion::Escribir ? ENOSPC : 0;
    }
  } lleno;
  vandrelico::escritura::instalar_interceptor(&lleno);
  auto r = w.import_audio_to_memory(7, src);
  // Uninstalled before the first ASSERT, which could leave the test early: the interceptor is a
  // local object, and the installed pointer would outlive it and disturb later tests.
  vandrelico::escritura::instalar_interceptor(nullptr);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().para_la_interfaz().code, "import.io");
  EXPECT_FALSE(w.edit_state().can_undo);
  ASSERT_TRUE(fs::is_directory(carpeta_de_importacion()));
  EXPECT_TRUE(fs::is_empty(carpeta_de_importacion()));
}

TEST_F(Importar, WithoutATempoTheMeasureCountStays) {
  // Tempo 0 gives a measure no length. With 120.0 BPM the 9 s source would set 5 measures; here
  // the 3 already stored must survive.
  Memoria sin_tempo = memoria("", 0, 3);
  abrir({{7, sin_tempo}});
  auto r = w.import_audio_to_memory(7, fuente("largo.wav", wav(44100 * 9, 44100, 2, 16)));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->row.measure_length, 3u);
  // A count that cannot be read counts as 1.
  const auto& m = *w.scene()->memories[6];
  // `memories` is indexed from 0, so position 6 holds memory 7.
  EXPECT_EQ(w.compases_para(m, *perfil().track_sections().front(), 9.0), 3u);
  // Edited on a copy, so the scene keeps its readable count of 3.
  auto copia = m;
  vandrelico::modelo::set_field_in(copia.sections, "TRACK1", "MeasLen", "x");
  EXPECT_EQ(w.compases_para(copia, *perfil().track_sections().front(), 9.0), 1u);
}

// A source already in the pedal's format keeps its padding; any other source gets the minimum.
TEST_F(Importar, KeepsTheTrailingPaddingOfASourceInThePedalFormat) {
  abrir();
  const std::uint64_t frames = 44100;
  ASSERT_TRUE(w.import_audio_to_memory(1, fuente("f.wav", wav(frames, 44100, 2, 32, 1, 6000))).ok());
  ASSERT_TRUE(w.import_audio_to_memory(2, fuente("p.wav", wav(frames, 44100, 2, 16, 1, 6000))).ok());
  const auto flotante = leer(*w.scene()->audio.at(1).pending);
  const auto pcm = leer(*w.scene()->audio.at(2).pending);
  // Both files hold 44100 frames of 8 bytes, 352800 in all. Only the float source keeps its 6000
  // extra bytes, and since sizes are rounded to 512 the difference may fall short by up to that
  // much: at least 5488 bytes.
  EXPECT_GE(flotante.size(), pcm.size() + 6000 - 512);
  // The ceiling is 352800 + 1024 bytes, room for headers and rounding but not for the 6000 bytes
  // of the source.
  EXPECT_LT(pcm.size(), frames * 8 + 1024);
}

// The import converts and the preview decodes as streams: their bytes are those of the
// whole-buffer functions, and so is the silence report of the proposal.
TEST_F(Importar, ImportAndPreviewGiveTheWholeBufferBytes) {
  abrir({{4, memoria("Odd", 1200, 9)}});
  // The first and third sources need resampling and have odd frame counts, and the third is mono
  // as well. The second is already stereo float at 44100 Hz, so its 700 extra bytes must be
  // carried over.
  for (const Bytes& b : {wav(48001, 48000, 2, 24, 3), wav(100, 44100, 2, 32, 1, 700), wav(70001, 8000, 1, 8, 2)}) {
    const fs::path src = fuente("src.wav", b);
    auto r = w.import_audio_to_memory(4, src);
    ASSERT_TRUE(r.ok()) << r.error().mensaje();
    auto info = audio::medir_bytes(src, b);
    auto decodificado = audio::decodificar(src, b);
    auto convertido = audio::adaptar(src, *decodificado, 2, 44100);
    // Rate, channels and float samples must all match before the source's trailing bytes count
    // towards the expected padding; otherwise 0 is passed.
    const bool exacto = info->is_float && info->sample_rate == 44100 && info->channels == 2;
    const Bytes esperado = *audio::codificar_float(src, *convertido, 512, exacto ? info->trailing_junk : 0);
    const Bytes escrito = leer(*w.scene()->audio.at(4).pending);
    EXPECT_TRUE(escrito == esperado);
    // Silence is measured on the decoded source, before channels and rate are adapted.
    EXPECT_EQ(r->proposal.silence, audio::medir_silencio(*decodificado));

    auto preview = w.get_audio_preview(4);
    ASSERT_TRUE(preview.ok());
    // The preview is built from the converted file, not from the source, and comes out as 16-bit
    // PCM.
    EXPECT_TRUE(*preview == *audio::codificar_pcm16(src, *audio::decodificar(src, escrito)));
  }
}

TEST_F(Importar, TheRowLosesItsIssueAndThePreviewPlaysTheConvertedFile) {
  Memoria perdida = memoria("Perdida");
  perdida.audio = wav(100, 44100, 2, 32);
  perdida.frames = 100;
  abrir({{3, perdida}});
  // The file is deleted after the pedal was written and the pedal opened again, so that the
  // validation on opening records the missing audio as an issue.
  fs::remove(pedal.ruta / "ROLAND/WAVE/003_1/003_1.WAV");
  ASSERT_TRUE(w.open_scene(pedal.ruta).ok());
  ASSERT_TRUE(w.report().issues.count(3));

  auto r = w.import_audio_to_memory(3, fuente("x.wav", wav(22050, 22050, 1, 16)));
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->row.audio_issue);
  EXPECT_FALSE(w.list_memories()[2].audio_issue);

  auto bytes = w.get_audio_preview(3);
  ASSERT_TRUE(bytes.ok());
  auto info = audio::medir_bytes("p", *bytes);
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->bits, 16);
  EXPECT_EQ(info->sample_rate, 44100u);
  EXPECT_EQ(info->channels, 2);
  // One second of mono at 22050 Hz is heard as 44100 stereo frames, which shows that the preview
  // plays the import and not the source.
  EXPECT_EQ(info->frames, 44100u);

  // The undo brings back the old reference, whose file is missing: nothing to play.
  w.undo();
  auto perdido = w.get_audio_preview(3);
  ASSERT_FALSE(perdido.ok());
  EXPECT_EQ(perdido.error().para_la_interfaz().code, "preview.noAudio");
}

TEST_F(Importar, ThePreviewPlaysOnlyTheDeclaredFrames) {
  Memoria m = con_audio("Corto", 1.0, 3);
  abrir({{2, m}});
  frontera::Workspace otra{perfil()};
  auto entero = w.get_audio_preview(2);
  ASSERT_TRUE(entero.ok());
  EXPECT_EQ(audio::medir_bytes("p", *entero)->frames, 44100u);

  // The frame count is a raw field that no edit sets: a second pedal declares fewer frames.
  Memoria corta = m;
  // Only the declared count changes: the WAV on disk still holds 44100 frames, so a result of 1000
  // can come only from the memory's field.
  corta.frames = 1000;
  Carpeta otro;
  crear_pedal(otro.ruta, {{2, corta}});
  ASSERT_TRUE(otra.open_scene(otro.ruta).ok());
  auto cortado = otra.get_audio_preview(2);
  ASSERT_TRUE(cortado.ok());
  EXPECT_EQ(audio::medir_bytes("p", *cortado)->frames, 1000u);

  auto sin = otra.get_audio_preview(9);
  ASSERT_FALSE(sin.ok());
  EXPECT_EQ(sin.error().para_la_interfaz(),
            (vandrelico::errores::CodedFailure{"preview.noAudio",
                                               "la memoria 9 no tiene audio que escuchar"}));
}

TEST(NombreDeExportacion, Cases) {
  auto fila = [](std::uint16_t i, std::string nombre, std::optional<std::uint32_t> t) {
    MemoryRow r;
    r.index = i;
    r.name = std::move(nombre);
    r.tempo_tenths = t;
    return std::optional<MemoryRow>(r);
  };
  struct Caso {
    std::string archivo;
    std::optional<MemoryRow> fila;
    std::string esperado;
  };
  // Forbidden characters become a dash, outer blanks are trimmed, and a blank name or absent tempo
  // drops its part together with its separator. Tempo is in tenths, so 1205 reads `120-5bpm`. The
  // extension keeps its case, and `.WAV` stands in where the file has none, a leading dot not
  // counting as one. Without a row the file keeps its own name.
  const Caso casos[] = {
      {"007_1.WAV", fila(7, "Intro: A  ", 1205), "007 Intro- A_120-5bpm.WAV"},
      {"012_1.WAV", fila(12, "", std::nullopt), "012.WAV"},
      {"003_1.WAV", fila(3, "   ", 1000), "003_100-0bpm.WAV"},
      {"003_1.wav", fila(3, " a/b*c ", std::nullopt), "003 a-b-c.wav"},
      {".oculto", fila(4, "x", std::nullopt), "004 x.WAV"},
      {"sin_punto", fila(5, "", 999), "005_99-9bpm.WAV"},
      {"007_1.WAV", std::nullopt, "007_1.WAV"},
  };
  for (const auto& c : casos) EXPECT_EQ(frontera::nombre_de_exportacion(c.archivo, c.fila), c.esperado);
  EXPECT_EQ(frontera::nombre_de_archivo(perfil(), 7), "007_1.WAV");
  EXPECT_EQ(frontera::nombre_de_carpeta(perfil(), 7), "007_1");
}

TEST_F(Importar, ExportCopiesUnderTheDescriptiveNameAndNeverReplaces) {
  abrir({{7, con_audio("Intro: A", 1.0, 2, 1205)}});
  Carpeta destino;
  // Neither level exists yet, so the export has to create the whole path.
  const fs::path dentro = destino.ruta / "a" / "b";
  auto r = w.export_audio(7, dentro);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, dentro / "007 Intro- A_120-5bpm.WAV");
  EXPECT_EQ(leer(*r), leer(pedal.ruta / "ROLAND/WAVE/007_1/007_1.WAV"));

  // Whatever stands at the name stays as it is: a file of the user's, or a link and its target.
  const Bytes suyo{'s', 'u', 'y', 'o'};
  escribir(*r, suyo);
  auto otra = w.export_audio(7, dentro);
  ASSERT_FALSE(otra.ok());
  EXPECT_EQ(otra.error().para_la_interfaz(),
            (vandrelico::errores::CodedFailure{"export.exists",
                                               "ya existe " + r->string() + " y no se reemplaza"}));
  EXPECT_EQ(leer(*r), suyo);
  Carpeta fuera;
  escribir(fuera.ruta / "victima", std::string("intacto"));
  fs::remove(*r);
  // The link's target exists, so opening the name for writing would overwrite a file outside the
  // destination. The target's bytes are checked as well as the link.
  fs::create_symlink(fuera.ruta / "victima", *r);
  EXPECT_EQ(w.export_audio(7, dentro).error().para_la_interfaz().code, "export.exists");
  EXPECT_TRUE(fs::is_symlink(*r));
  EXPECT_EQ(leer(fuera.ruta / "victima"), Bytes({'i', 'n', 't', 'a', 'c', 't', 'o'}));
  fs::remove(*r);
  // An existence test that follows links reports false here, so the export has to look at the name
  // itself.
  fs::create_symlink(fuera.ruta / "no-existe", *r);  // a dangling link is there all the same
  EXPECT_EQ(w.export_audio(7, dentro).error().para_la_interfaz().code, "export.exists");
  fs::remove(*r);
  // With the name free again the same export succeeds, so the earlier refusals left nothing in the
  // way.
  ASSERT_TRUE(w.export_audio(7, dentro).ok());
  EXPECT_EQ(leer(*r), leer(pedal.ruta / "ROLAND/WAVE/007_1/007_1.WAV"));

  auto sin = w.export_audio(8, dentro);
  ASSERT_FALSE(sin.ok());
  EXPECT_EQ(sin.error().para_la_interfaz().code, "export.noAudio");
  EXPECT_EQ(Workspace{perfil()}.export_audio(7, dentro).error().para_la_interfaz().code,
            "export.noScene");
}

// The temporary folder lives in a shared place: a link or someone else's folder at its name is
// refused rather than written into.
TEST_F(Importar, RefusesATemporaryFolderThatIsNotPrivate) {
  abrir();
  const fs::path src = fuente("a.wav", wav(441, 44100, 2, 16));
  Carpeta otra;
  // Placed before any import, while the name is still free. The empty target checked below shows
  // that nothing was written through the link.
  fs::create_directory_symlink(otra.ruta, carpeta_de_importacion());
  auto r = w.import_audio_to_memory(7, src);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().para_la_interfaz().code, "import.io");
  EXPECT_TRUE(fs::is_empty(otra.ruta));
  EXPECT_FALSE(w.edit_state().can_undo);

  // Our own folder left open to others is closed again before use.
  fs::remove(carpeta_de_importacion());
  // The previous line removed only the link, not its target. This folder belongs to the current
  // user, which is why the import may narrow its permissions from 0777 to 0700 instead of refusing
  // it.
  fs::create_directory(carpeta_de_importacion());
  fs::permissions(carpeta_de_importacion(), fs::perms::all);
  ASSERT_TRUE(w.import_audio_to_memory(7, src).ok());
  EXPECT_EQ(fs::status(carpeta_de_importacion()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(Importar, RefusesATemporaryFolderOwnedBySomeoneElse) {
  // Only root can give a folder away.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to change a folder's owner";
  abrir();
  const fs::path src = fuente("a.wav", wav(441, 44100, 2, 16));
  fs::create_directory(carpeta_de_importacion());
  ASSERT_EQ(::chown(carpeta_de_importacion().c_str(), 65534, 65534), 0);
  auto r = w.import_audio_to_memory(7, src);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().para_la_interfaz().code, "import.io");
  // Refused without leaving a file inside, and the scene gains no undo step.
  EXPECT_TRUE(fs::is_empty(carpeta_de_importacion()));
  EXPECT_FALSE(w.edit_state().can_undo);
}

// A scene read from a package finds the package's own audio inside it, never audio that the
// package says lies on a pedal, even when a file lies at that path inside the package.
// The preview and the export take a pedal memory's audio by the rule of the pedal's validation:
// never through a link (the memory reads as missing), and never from outside the pedal folder,
// whether the link stood there when the pedal was opened or came later. A link to a system file
// is not read either: the answer is that there is no audio, not that the file is no WAV.
TEST_F(Importar, NoLinkOutOfThePedalIsFollowedByThePreviewOrTheExport) {
  abrir({{1, con_audio("Uno", 0.5, 1)},
         {3, con_audio("Tres", 0.5, 3)},
         {5, con_audio("Cinco", 0.5, 5)},
         {7, con_audio("Siete", 0.5, 7)},
         {9, con_audio("Nueve", 0.5, 9)},
         {11, con_audio("Once", 0.5, 11)}});
  Carpeta fuera;
  // A valid WAV in the pedal's own format and of the same length as the memories' audio, 22050
  // frames, so a refusal cannot be due to its content. Its different pitch sets its bytes apart.
  const Bytes ajeno = wav(22050, 44100, 2, 32, 13);
  escribir(fuera.ruta / "ajeno.WAV", ajeno);
  escribir(fuera.ruta / "005_1" / "005_1.WAV", ajeno);
  const fs::path wave = pedal.ruta / "ROLAND/WAVE";
  // Replaces whatever is at `donde` with a link to `a`. `remove_all` is needed because memory 5
  // has its whole folder replaced, not just the file.
  auto enlazar = [&](const fs::path& donde, const fs::path& a) {
    fs::remove_all(donde);
    fs::create_symlink(a, donde);
  };
  enlazar(wave / "003_1/003_1.WAV", fuera.ruta / "ajeno.WAV");
  enlazar(wave / "005_1", fuera.ruta / "005_1");
  enlazar(wave / "007_1/007_1.WAV", "/etc/passwd");
  // A relative target resolves from the folder that holds the link, so this one reaches memory 9's
  // file within the pedal. It still reads as missing: being a link is enough, wherever it leads.
  enlazar(wave / "011_1/011_1.WAV", "../009_1/009_1.WAV");  // a link that stays inside
  auto r = w.open_scene(pedal.ruta);
  ASSERT_TRUE(r.ok());
  // Memory 5, where the folder is the link, is not looked up here; the loop below covers it
  // through the preview and the export.
  for (std::uint16_t m : {3, 7, 11}) {
    EXPECT_EQ(r->validation.issues.at(m), vandrelico::validacion::AudioIssue{vandrelico::validacion::IssueMissing{}});
  }
  // Memory 1 was an ordinary file when the scene was opened, so only a check made at the moment of
  // playing or exporting can catch this link.
  enlazar(wave / "001_1/001_1.WAV", fuera.ruta / "ajeno.WAV");  // after the pedal was read

  Carpeta exportes;
  for (std::uint16_t m : {1, 3, 5, 7, 11}) {
    SCOPED_TRACE(m);
    auto escuchar = w.get_audio_preview(m);
    ASSERT_FALSE(escuchar.ok());
    EXPECT_EQ(escuchar.error().para_la_interfaz().code, "preview.noAudio");
    auto exportar = w.export_audio(m, exportes.ruta);
    ASSERT_FALSE(exportar.ok());
    EXPECT_EQ(exportar.error().para_la_interfaz().code, "export.noAudio");
  }
  EXPECT_TRUE(fs::is_empty(exportes.ruta));
  EXPECT_EQ(leer(fuera.ruta / "ajeno.WAV"), ajeno);
  // The memory whose file the inside link named plays and exports as before.
  EXPECT_TRUE(w.get_audio_preview(9).ok());
  auto nueve = w.export_audio(9, exportes.ruta);
  ASSERT_TRUE(nueve.ok());
  EXPECT_EQ(leer(*nueve), leer(wave / "009_1/009_1.WAV"));
}

TEST_F(Importar, PedalAudioOfASceneReadFromAPackageCannotBePlayedOrExported) {
  abrir({{1, con_audio("Uno", 0.5, 1)}, {3, con_audio("Tres", 0.5, 3)}});
  // Memory 3 loses its file before the scene is read and saved, so the package has no audio for it
  // and keeps a reference with origin `Device`.
  fs::remove(pedal.ruta / "ROLAND/WAVE/003_1/003_1.WAV");
  ASSERT_TRUE(w.open_scene(pedal.ruta).ok());
  Carpeta destino;
  auto paquete = w.save_scene_con_progreso(destino.ruta, nullptr);
  ASSERT_TRUE(paquete.ok()) << paquete.error().mensaje();
  // Puts a playable file at the very path that the reference names, now below the package. Joining
  // that path to the package folder would find it, so the refusals below show that the origin
  // decides.
  escribir(*paquete / "ROLAND/WAVE/003_1/003_1.WAV", wav(22050, 44100, 2, 32, 3));

  Workspace p{perfil()};
  ASSERT_TRUE(p.open_scene(*paquete).ok());
  ASSERT_EQ(p.scene()->audio.at(3).origin, vandrelico::modelo::OrigenGuardado::Device);
  EXPECT_TRUE(p.get_audio_preview(1).ok());
  const fs::path exportes = destino.ruta / "exportes";
  EXPECT_TRUE(p.export_audio(1, exportes).ok());

  auto escuchar = p.get_audio_preview(3);
  ASSERT_FALSE(escuchar.ok());
  EXPECT_EQ(escuchar.error().para_la_interfaz(),
            (vandrelico::errores::CodedFailure{"preview.noAudio",
                                               "la memoria 3 no tiene audio que escuchar"}));
  auto exportar = p.export_audio(3, exportes);
  ASSERT_FALSE(exportar.ok());
  EXPECT_EQ(exportar.error().para_la_interfaz(),
            (vandrelico::errores::CodedFailure{"export.noAudio",
                                               "la memoria 3 no tiene audio que exportar"}));
  // Adds 1 for each regular file. The single one is memory 1's export, so the refused export of
  // memory 3 left nothing, not even a partial file.
  std::size_t exportados = 0;
  for (const auto& e : fs::directory_iterator(exportes)) exportados += e.is_regular_file();
  EXPECT_EQ(exportados, 1u);
}

}  // namespace
