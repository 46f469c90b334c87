/*
 * Opens pedal folders and scene packages written to a scratch directory, and checks what the
 * workspace then holds or which error it gives. open_scene is the entry point: a folder with an
 * escena.json file is read as a package, otherwise as a pedal with two copies of each database.
 * Both ways end in memories, system fields, audio references and a validation report, which the
 * tests read back from the same object. The functions that turn blocks into memories or system
 * fields, and the name and time helpers, are also called directly.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures.hpp"
#include "vandrelico/frontera/abrir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vandrelico::frontera;
using vandrelico::errores::OpenError;

std::string codigo(const OpenError& e) { return std::string(e.codigo()); }

TEST(AbrirPedal, NinetyNineMemoriesWithTheirLoopsOpenAsACleanScene) {
  fx::Carpeta c;
  const fs::path raiz = c.ruta / "BOSS RC-5";
  fx::Pedal().escribir_en(raiz);
  auto w = fx::nuevo();

  auto r = w.open_scene(raiz);
  ASSERT_TRUE(r.ok()) << r.error().mensaje();
  EXPECT_EQ(r->name, "BOSS RC-5");
  EXPECT_EQ(r->memory_count, 99u);
  EXPECT_EQ(r->validation, w.report());
  EXPECT_TRUE(r->validation.issues.empty());
  EXPECT_EQ(w.edit_state(), (EditState{false, false, false}));
  ASSERT_TRUE(w.origin() && w.origin()->es_pedal());
  EXPECT_EQ(w.origin()->path(), raiz);
  EXPECT_EQ(w.memory_pair()->label, "MEMORY.RC0");
  EXPECT_EQ(w.system_pair()->label, "SYSTEM.RC0");
  // rfind with position 0 can only match at the start, so a result of 0 means that the text begins
  // with the prefix.
  EXPECT_EQ(w.scene()->captured_at.rfind("unix:", 0), 0u);
  EXPECT_EQ(w.scene()->device_profile, "rc-5");

  auto filas = w.list_memories();
  ASSERT_EQ(filas.size(), 99u);
  // Rows count from 0 and memories from 1, so filas[6] is memory 7.
  EXPECT_EQ(filas[6].index, 7);
  EXPECT_EQ(filas[6].name, "MEM7");
  EXPECT_TRUE(filas[6].has_audio);
  EXPECT_EQ(filas[6].duration_seconds, 1.0);
  EXPECT_FALSE(filas[6].needs_review);
  EXPECT_FALSE(filas[7].has_audio);

  const auto& audio = w.scene()->audio;
  ASSERT_EQ(audio.size(), 3u);
  const auto& ref = audio.at(42);
  EXPECT_EQ(ref.path, fs::path("ROLAND/WAVE/042_1/042_1.WAV"));
  // The path is stored relative to the opened folder, hence the join with raiz before the file
  // size is taken.
  EXPECT_EQ(std::get<vandrelico::modelo::AudioRefPresent>(ref.state.v),
            (vandrelico::modelo::AudioRefPresent{fs::file_size(raiz / ref.path), fx::kFramesLoop}));
  EXPECT_EQ(ref.slot, 42);
}

TEST(AbrirPedal, TheLiveCopyOfEachPairIsTheOneWithTheHigherCounterAndFileOneOnATie) {
  struct Caso {
    std::uint32_t c1, c2;
    const char* nombre;
  };
  // The two counters, then the name expected in memory 1: 4 against 4 is a tie that file one wins,
  // 8 beats 7 so file two is live, and 9 beats 8.
  for (Caso caso : {Caso{4, 4, "UNO"}, Caso{7, 8, "DOS"}, Caso{9, 8, "UNO"}}) {
    fx::Carpeta c;
    fx::Pedal p(fx::sin_loops());
    // Positions 0 and 2 are the first copies of MEMORY and SYSTEM, 1 and 3 the second ones, so
    // both pairs settle on the same side.
    p.contadores[0] = p.contadores[2] = caso.c1;
    p.contadores[1] = p.contadores[3] = caso.c2;
    p.escribir_en(c.ruta);
    // The second copy differs in memory 1's name and the system's contrast.
    const fs::path d = c.ruta / "ROLAND" / "DATA";
    // m is copied before p[1] is renamed, so the two files keep different names. p[1] goes by
    // memory number and is the same block as p.memorias[0].
    auto m = p.memorias;
    fx::nombrar(m[0], "DOS");
    fx::escribir_rc0(d / "MEMORY2.RC0", fx::base("MEMORY", m, caso.c2));
    fx::nombrar(p[1], "UNO");
    fx::escribir_rc0(d / "MEMORY1.RC0", fx::base("MEMORY", p.memorias, caso.c1));
    auto s = p.sis;
    fx::poner(s, "SETUP", "Contrast", "9");
    fx::escribir_rc0(d / "SYSTEM2.RC0", fx::base("SYSTEM", {s}, caso.c2));

    auto w = fx::nuevo();
    ASSERT_TRUE(w.open_scene(c.ruta).ok());
    EXPECT_EQ(w.list_memories()[0].name, caso.nombre) << caso.c1 << " " << caso.c2;
    EXPECT_EQ(w.memory_pair()->file.write_counter, std::max(caso.c1, caso.c2));
    // SYSTEM1.RC0 stays as the fixture wrote it, with a contrast of 5, so the raw value tells
    // which system copy was read.
    EXPECT_EQ(w.get_system()[2].raw, std::string(caso.nombre) == "DOS" ? "9" : "5");
  }
}

TEST(AbrirPedal, AnEmptySecondCopyFailsEvenWhenTheFirstIsLive) {
  fx::Carpeta c;
  fx::Pedal p;
  // This counter puts file one ahead, yet both copies have to parse, so an empty stale copy still
  // stops the open.
  p.contadores[0] = 50;
  p.escribir_en(c.ruta);
  fx::escribir(c.ruta / "ROLAND/DATA/MEMORY2.RC0", "");
  auto w = fx::nuevo();
  auto r = w.open_scene(c.ruta);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().para_la_interfaz(),
            vandrelico::errores::CodedFailure::nuevo(
                "rc0.truncated",
                "MEMORY2.RC0 no es un .RC0 válido: archivo .RC0 vacío o truncado: faltan los 4 "
                "bytes del contador tras `</database>`"));
}

TEST(AbrirPedal, FoldersWithoutTheDataFolderOrOneOfTheFourFilesAreNotPedals) {
  // The empty name removes the whole DATA folder, the others one file each. All five give the same
  // code and text, which does not say what was missing.
  const char* quitar[] = {"", "MEMORY1.RC0", "MEMORY2.RC0", "SYSTEM1.RC0", "SYSTEM2.RC0"};
  for (const char* q : quitar) {
    fx::Carpeta c;
    fx::Pedal(fx::sin_loops()).escribir_en(c.ruta);
    fs::path objetivo = *q ? c.ruta / "ROLAND/DATA" / q : c.ruta / "ROLAND/DATA";
    fs::remove_all(objetivo);
    if (*q) fs::create_directory(objetivo);  // a folder in its place is not a database either
    auto w = fx::nuevo();
    auto r = w.open_scene(c.ruta);
    ASSERT_FALSE(r.ok()) << q;
    EXPECT_EQ(r.error().para_la_interfaz(),
              vandrelico::errores::CodedFailure::nuevo(
                  "open.notAPedalFolder",
                  "la carpeta no tiene ROLAND/DATA/ con los cuatro archivos .RC0: no es un pedal"));
  }
  auto w = fx::nuevo();
  fx::Carpeta c;
  EXPECT_TRUE(w.open_scene(c.ruta / "no-existe").error().es<OpenError::NotAPedalFolder>());
}

TEST(AbrirPedal, AnEscenaJsonThatIsAFolderLeavesThePedalReading) {
  fx::Carpeta c;
  fx::Pedal(fx::sin_loops()).escribir_en(c.ruta);
  // A folder that takes the manifest's name does not make this a package, so the pedal databases
  // are read as usual.
  fs::create_directory(c.ruta / "escena.json");
  auto w = fx::nuevo();
  ASSERT_TRUE(w.open_scene(c.ruta).ok());
  EXPECT_TRUE(w.origin()->es_pedal());
}

TEST(AbrirPedal, BlockIdsMustReadAsAMemoryNumberThatFitsSixteenBits) {
  struct Caso {
    std::optional<std::string> id;
    std::optional<std::uint16_t> numero;  // none: refused
  };
  // The memory number is the id plus one: "0" gives memory 1 and "65534" gives 65535, the largest
  // value of 16 bits. One plus sign is accepted, but a leading space, a second sign, a minus or
  // letters are not.
  const Caso casos[] = {{std::nullopt, std::nullopt}, {"", std::nullopt},   {"abc", std::nullopt},
                        {"-1", std::nullopt},         {"70000", std::nullopt},
                        // 65535 + 1 does not fit: refused rather than taken as memory 0.
                        {"65535", std::nullopt},      {" 3", std::nullopt}, {"++3", std::nullopt},
                        {"+3", 4},                    {"0", 1},             {"65534", 65535}};
  for (const Caso& caso : casos) {
    fx::Carpeta c;
    fx::Pedal p(fx::sin_loops());
    p[2].id = caso.id;
    p.escribir_en(c.ruta);
    auto w = fx::nuevo();
    auto r = w.open_scene(c.ruta);
    if (!caso.numero) {
      ASSERT_FALSE(r.ok()) << caso.id.value_or("<none>");
      EXPECT_EQ(codigo(r.error()), "open.profileMismatch");
      EXPECT_EQ(r.error().mensaje(),
                "MEMORY no tiene la forma esperada por el perfil rc-5: un bloque <mem> sin id "
                "numérico");
    } else {
      ASSERT_TRUE(r.ok()) << caso.id.value_or("<none>");
      // Rows keep the order of the blocks, so the second block is row 1 whatever number its id
      // gives. Numbers above 99 are not refused here.
      EXPECT_EQ(w.list_memories()[1].index, *caso.numero);
    }
  }
}

TEST(AbrirPedal, BlocksMustHoldExactlyTheProfileSectionsInOrder) {
  auto mem = fx::memoria(1);
  std::swap(mem.sections[2], mem.sections[3]);
  auto r = memorias_desde_bloque({mem}, fx::perfil());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().mensaje(),
            "MEMORY no tiene la forma esperada por el perfil rc-5: secciones [\"NAME\", "
            "\"TRACK1\", \"RHYTHM\", \"MASTER\"], se esperaban [\"NAME\", \"TRACK1\", \"MASTER\", "
            "\"RHYTHM\"]");

  mem = fx::memoria(1);
  mem.sections.pop_back();
  // detail holds only the part after the colon; mensaje() puts the database and the profile in
  // front of it.
  EXPECT_EQ(std::get<OpenError::ProfileMismatch>(
                memorias_desde_bloque({mem}, fx::perfil()).error().v).detail,
            "secciones [\"NAME\", \"TRACK1\", \"MASTER\"], se esperaban [\"NAME\", \"TRACK1\", "
            "\"MASTER\", \"RHYTHM\"]");

  // Blocks of other names are skipped; no "mem" block at all is an empty scene.
  auto otro = fx::memoria(1);
  otro.name = "xyz";
  // With no sections this block would be refused if it were checked, so success proves that it was
  // skipped.
  otro.sections.clear();
  auto vacia = memorias_desde_bloque({otro}, fx::perfil());
  ASSERT_TRUE(vacia.ok());
  EXPECT_TRUE(vacia->empty());
}

TEST(AbrirPedal, TheSystemDatabaseNeedsASysBlockWithTheSystemSections) {
  auto solo_mem = sistema_desde_bloque({fx::memoria(1)}, fx::perfil());
  ASSERT_FALSE(solo_mem.ok());
  EXPECT_EQ(solo_mem.error().para_la_interfaz().detail,
            "SYSTEM no tiene la forma esperada por el perfil rc-5: falta el bloque <sys>");

  auto sis = fx::sistema();
  sis.sections.erase(sis.sections.begin() + 1);
  EXPECT_EQ(sistema_desde_bloque({sis}, fx::perfil()).error().mensaje(),
            "SYSTEM no tiene la forma esperada por el perfil rc-5: secciones [\"SETUP\", \"CTL\"], "
            "se esperaban [\"SETUP\", \"MIDI\", \"CTL\"]");

  // Only the first "sys" block counts, whatever its id.
  auto primero = fx::sistema();
  primero.id.reset();
  // sis still lacks its MIDI section, so this passes only because the blocks after the first "sys"
  // are not checked.
  auto r = sistema_desde_bloque({fx::memoria(1), primero, sis}, fx::perfil());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->size(), 3u);
}

TEST(AbrirPedal, NamesLoseTheirTrailingSpacesWhenRead) {
  auto mem = fx::memoria(1);
  fx::nombrar(mem, "RIFF");
  auto r = memorias_desde_bloque({mem}, fx::perfil());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ((*r)[0]->name, "RIFF");
  // A name is stored as character codes in fields such as C01 and C12. Trimming goes by Unicode
  // white space, so U+3000 in the last position is dropped together with the blanks before it. The
  // no-break space that replaces the R stays, because only the end is trimmed.
  fx::poner(mem, "NAME", "C12", "12288");  // U+3000, ideographic space
  fx::poner(mem, "NAME", "C01", "160");    // U+00A0 leading: kept
  EXPECT_EQ((*memorias_desde_bloque({mem}, fx::perfil()))[0]->name, "\u00A0IFF");
}

TEST(AbrirPedal, ATrackFolderWithTwoWavFilesIsAmbiguousAndPointsAtTheExpectedFile) {
  fx::Carpeta c;
  fx::Pedal p({5});
  p.escribir_en(c.ruta);
  // Only memory 5 declares a loop. Its folder now holds the expected file and a second one, so the
  // state is "several", though the reference keeps the expected path.
  fx::escribir(c.ruta / "ROLAND/WAVE/005_1/otro.wav", fx::wav(10));
  fx::escribir(c.ruta / "ROLAND/WAVE/009_1/009_1.WAV", fx::wav(10));  // not declared: orphan
  auto w = fx::nuevo();
  auto r = w.open_scene(c.ruta);
  ASSERT_TRUE(r.ok());
  const auto& ref = w.scene()->audio.at(5);
  EXPECT_TRUE(std::holds_alternative<vandrelico::modelo::AudioRefSeveral>(ref.state.v));
  EXPECT_EQ(ref.path, fs::path("ROLAND/WAVE/005_1/005_1.WAV"));
  EXPECT_TRUE(std::holds_alternative<vandrelico::validacion::IssueAmbiguous>(
      r->validation.issues.at(5).v));
  EXPECT_TRUE(w.list_memories()[4].audio_issue.has_value());
  EXPECT_EQ(w.scene()->orphans, r->validation.orphans);
  EXPECT_EQ(w.scene()->orphans.size(), 1u);
}

TEST(AbrirPedal, TheSceneNameIsTheFolderName) {
  // A trailing slash or dot is dropped before the last component is taken, and a path that leaves
  // no usable name falls back to "Escena". A byte that is not UTF-8 becomes U+FFFD, the bytes EF
  // BF BD. The literals are split before the "a" because a hex escape would otherwise take it as a
  // further digit.
  const std::pair<const char*, const char*> casos[] = {
      {"/Volumes/BOSS RC-5", "BOSS RC-5"}, {"/Volumes/BOSS RC-5/", "BOSS RC-5"},
      {"/Volumes/BOSS RC-5//.", "BOSS RC-5"}, {"/", "Escena"}, {"", "Escena"},
      {"/a/..", "Escena"}, {"rel", "rel"}, {"/x/\xff" "a", "\xEF\xBF\xBD" "a"}};
  for (auto [ruta, nombre] : casos) EXPECT_EQ(nombre_de_la_ruta(ruta), nombre) << ruta;
}

TEST(AbrirPedal, TheCaptureTimeIsUnixSeconds) {
  const auto antes = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string t = marca_temporal_actual();
  ASSERT_EQ(t.rfind("unix:", 0), 0u);
  const long long s = std::stoll(t.substr(5));
  EXPECT_GE(s, antes);
  // The lower bound was read before the call; two seconds of slack allow for a second boundary or
  // a slow run.
  EXPECT_LE(s, antes + 2);
}

// ---------------------------------------------------------------- packages

TEST(AbrirPaquete, APackageOpensWithItsSongsAudioAndOrigin) {
  fx::Carpeta c;
  fx::Paquete p;
  fx::con_audio(p.memorias[3]);
  p.manifiesto.firmware = "1.10";
  p.manifiesto.songs = {{7, "Intro", 1, 10}};
  const auto bytes = fx::wav(fx::kFramesLoop);
  // Both entries name memory 4, and the later one wins. A file is written only for its path, so
  // the empty issue list depends on that choice too.
  p.manifiesto.audio = {fx::entrada(4, "audio//004_1/./x.wav", 1), fx::entrada(4, "audio/004_1/004_1.WAV", bytes.size())};
  const fs::path raiz = c.ruta / "Ensayo.vandrelico";
  p.escribir_en(raiz);
  fx::escribir(raiz / "audio/004_1/004_1.WAV", bytes);
  // A package folder that also looks like a pedal is still a package.
  fx::Pedal(fx::sin_loops()).escribir_en(raiz);

  auto w = fx::nuevo();
  auto r = w.open_scene(raiz);
  ASSERT_TRUE(r.ok()) << r.error().mensaje();
  // The extension is dropped from the folder name. The capture time below comes from the manifest,
  // not from the moment of opening.
  EXPECT_EQ(r->name, "Ensayo");
  EXPECT_TRUE(r->validation.issues.empty());
  EXPECT_FALSE(w.origin()->es_pedal());
  EXPECT_EQ(w.scene()->captured_at, "unix:1700000000");
  EXPECT_EQ(w.scene()->firmware, "1.10");
  EXPECT_EQ(w.list_songs(), (std::vector<SongView>{{7, "Intro", 1, 10}}));
  ASSERT_EQ(w.scene()->audio.size(), 1u);
  EXPECT_EQ(w.scene()->audio.at(4).path, fs::path("audio/004_1/004_1.WAV"));  // the later entry
  EXPECT_EQ(w.memory_pair()->label, "MEMORY.RC0");
  EXPECT_EQ(w.memory_pair()->file.write_counter, 5u);
  EXPECT_FALSE(w.dirty());
}

TEST(AbrirPaquete, DeclaredAudioWithoutAnEntryOrWithAShortFileIsReported) {
  fx::Carpeta c;
  fx::Paquete p;
  fx::con_audio(p.memorias[1]);
  fx::con_audio(p.memorias[2]);
  // Memories 2 and 3 declare audio but only 3 has an entry, so 2 is missing. The entry says 1000
  // bytes and the file has 10: a file shorter than its entry is reported with the entry's size as
  // the declared one.
  p.manifiesto.audio = {fx::entrada(3, "audio/003_1/003_1.WAV", 1000)};
  // This folder has no .vandrelico extension; the manifest inside is what makes it a package.
  p.escribir_en(c.ruta);
  fx::escribir(c.ruta / "audio/003_1/003_1.WAV", std::string(10, 'x'));
  auto w = fx::nuevo();
  auto r = w.open_scene(c.ruta);
  ASSERT_TRUE(r.ok());
  nlohmann::ordered_json j = r->validation;
  EXPECT_EQ(j.dump(),
            R"({"issues":{"2":{"kind":"missing"},"3":{"kind":"truncated","declared_bytes":1000,"actual_bytes":10}},"orphans":[]})");
}

// A package reads its audio as the pedal folder it was saved from showed it: a "device" entry
// recorded with no bytes (the pedal's file was missing) is missing audio, and an embedded file
// smaller than its declared frames' sample data is truncated, as the pedal's validation measures
// it. A whole file, and a device entry that has bytes, are fine.
TEST(AbrirPaquete, AudioProblemsOfThePedalReadAsTheyWereOnThePedal) {
  fx::Carpeta c;
  fx::Paquete p;
  // These are indices from 0, so memories 4, 5, 6 and 8 declare audio.
  for (int i : {3, 4, 5, 7}) fx::con_audio(p.memorias[i]);
  const auto entero = fx::wav(fx::kFramesLoop);
  const auto corto = fx::wav(fx::kFramesLoop / 2);
  auto en_el_pedal = [](std::uint16_t slot, std::string ruta, std::uint64_t bytes) {
    auto e = fx::entrada(slot, std::move(ruta), bytes);
    e.origin = vandrelico::paquete::OrigenGuardado::Device;
    return e;
  };
  // The entry for memory 5 gives the real size of the half-length file, so comparing it with the
  // disk finds nothing wrong; the shortfall shows only against the frames the memory declares.
  // Memory 8 has no file in the package, and an entry with a size is enough for it.
  p.manifiesto.audio = {en_el_pedal(4, "ROLAND/WAVE/004_1/004_1.WAV", 0),
                        fx::entrada(5, "audio/005_1/005.WAV", corto.size()),
                        fx::entrada(6, "audio/006_1/006.WAV", entero.size()),
                        en_el_pedal(8, "ROLAND/WAVE/008_1/008_1.WAV", entero.size())};
  p.escribir_en(c.ruta);
  fx::escribir(c.ruta / "audio/005_1/005.WAV", corto);
  fx::escribir(c.ruta / "audio/006_1/006.WAV", entero);

  auto w = fx::nuevo();
  auto r = w.open_scene(c.ruta);
  ASSERT_TRUE(r.ok()) << r.error().mensaje();
  const std::uint64_t declarados = fx::kFramesLoop * 8;  // two channels of 32 bits
  nlohmann::ordered_json j = r->validation;
  EXPECT_EQ(j.dump(), R"({"issues":{"4":{"kind":"missing"},"5":{"kind":"truncated","declared_bytes":)" +
                          std::to_string(declarados) + R"(,"actual_bytes":)" + std::to_string(corto.size()) +
                          R"(}},"orphans":[]})");
  const auto filas = w.list_memories();
  EXPECT_EQ(filas[3].audio_issue, r->validation.issues.at(4));
  EXPECT_EQ(filas[4].audio_issue, r->validation.issues.at(5));
  EXPECT_FALSE(filas[5].audio_issue.has_value());
  EXPECT_TRUE(std::holds_alternative<vandrelico::modelo::AudioRefMissing>(w.scene()->audio.at(4).state.v));
  // The missing state reaches the preview too, which refuses with its own code.
  EXPECT_EQ(w.get_audio_preview(4).error().para_la_interfaz().code, "preview.noAudio");
}

// Saved as a package and opened again, a pedal folder's missing and truncated loops read the
// same, and so does the package saved again from that scene.
TEST(AbrirPaquete, APedalsAudioProblemsSurviveItsPackage) {
  fx::Carpeta c;
  fx::Pedal pedal(std::vector<std::uint16_t>{3, 4, 5});
  pedal.escribir_en(c.ruta / "RC-5");
  // Memory 3 stays whole, 4 loses its file and 5 is cut to a third, which gives the two issues
  // expected below.
  fs::remove(c.ruta / "RC-5/ROLAND/WAVE/004_1/004_1.WAV");
  fx::escribir(c.ruta / "RC-5/ROLAND/WAVE/005_1/005_1.WAV", fx::wav(fx::kFramesLoop / 3));

  auto w = fx::nuevo();
  auto del_pedal = w.open_scene(c.ruta / "RC-5");
  ASSERT_TRUE(del_pedal.ok());
  ASSERT_EQ(del_pedal->validation.issues.size(), 2u);
  const auto filas = w.list_memories();
  ASSERT_TRUE(w.save_scene_con_progreso(c.ruta / "A.vandrelico", [](std::uint32_t, std::uint32_t) {}).ok());
  // The first pass opens A and saves it as B. The second opens B, which was saved from a package
  // and not from the pedal, and saves it over itself. The rows were taken before the first save,
  // so both passes compare with the pedal.
  for (const char* paquete : {"A.vandrelico", "B.vandrelico"}) {
    SCOPED_TRACE(paquete);
    auto otro = fx::nuevo();
    auto r = otro.open_scene(c.ruta / paquete);
    ASSERT_TRUE(r.ok()) << r.error().mensaje();
    EXPECT_EQ(r->validation, del_pedal->validation);
    EXPECT_EQ(otro.list_memories(), filas);
    ASSERT_TRUE(otro.save_scene_con_progreso(c.ruta / "B.vandrelico", [](std::uint32_t, std::uint32_t) {}).ok());
  }
}

TEST(AbrirPaquete, ManifestRefusalsComeInOrderWithTheirTexts) {
  struct Caso {
    const char* que;
    std::function<void(fx::Paquete&)> cambiar;
    const char* code;
    const char* detail;  // empty: only the code is checked
  };
  using vandrelico::paquete::AudioGuardado;
  // The checks run in the order schema, profile, audio entries, databases, and the first failure
  // is the one reported; the cases that break two things at once pin that order. No case writes an
  // audio file, so the paths are judged by their text. Slots must lie between 1 and 99.
  const Caso casos[] = {
      {"schema", [](fx::Paquete& p) { p.manifiesto.schema_version = 3; }, "open.newerSchema",
       "esta escena se guardó con una versión más nueva de Vandrelico (esquema 3, esta versión "
       "entiende hasta la 2)"},
      {"device", [](fx::Paquete& p) { p.manifiesto.device_profile = "rc-10"; }, "open.otherDevice",
       "esta escena es de un rc-10 y esta versión solo abre rc-5"},
      {"schema before device",
       [](fx::Paquete& p) {
         p.manifiesto.schema_version = 9;
         p.manifiesto.device_profile = "rc-10";
       },
       "open.newerSchema", ""},
      {"climbs out", [](fx::Paquete& p) { p.manifiesto.audio = {fx::entrada(4, "../x.wav")}; },
       "open.manifestAudio",
       "el manifiesto apunta el audio de la memoria 4 a «../x.wav», que sale del paquete o de "
       "las memorias del pedal: no se abre"},
      {"absolute", [](fx::Paquete& p) { p.manifiesto.audio = {fx::entrada(4, "/x.wav")}; },
       "open.manifestAudio", ""},
      {"leading dot",
       [](fx::Paquete& p) { p.manifiesto.audio = {fx::entrada(4, "./audio/x.wav")}; },
       "open.manifestAudio", ""},
      {"empty", [](fx::Paquete& p) { p.manifiesto.audio = {fx::entrada(4, "")}; },
       "open.manifestAudio", ""},
      {"inner ..", [](fx::Paquete& p) { p.manifiesto.audio = {fx::entrada(4, "audio/../../x")}; },
       "open.manifestAudio", ""},
      {"slot 0", [](fx::Paquete& p) { p.manifiesto.audio = {fx::entrada(0, "audio/x.wav")}; },
       "open.manifestAudio",
       "el manifiesto apunta el audio de la memoria 0 a «audio/x.wav», que sale del paquete o de "
       "las memorias del pedal: no se abre"},
      {"slot 100", [](fx::Paquete& p) { p.manifiesto.audio = {fx::entrada(100, "audio/x.wav")}; },
       "open.manifestAudio", ""},
      {"audio before databases",
       [](fx::Paquete& p) {
         // The first entry is fine and the second is not, so checking must go past the first, and
         // it must finish before the bad block id is reported.
         p.manifiesto.audio = {fx::entrada(1, "a.wav"), fx::entrada(2, "/etc/passwd")};
         p.memorias[0].id = "abc";
       },
       "open.manifestAudio", ""},
      {"memory database shape", [](fx::Paquete& p) { p.memorias[0].id = "abc"; },
       "open.profileMismatch", ""},
  };
  for (const Caso& caso : casos) {
    fx::Carpeta c;
    fx::Paquete p;
    caso.cambiar(p);
    p.escribir_en(c.ruta);
    auto w = fx::nuevo();
    auto r = w.open_scene(c.ruta);
    ASSERT_FALSE(r.ok()) << caso.que;
    auto f = r.error().para_la_interfaz();
    EXPECT_EQ(f.code, caso.code) << caso.que;
    if (*caso.detail) {
      EXPECT_EQ(f.detail, caso.detail) << caso.que;
    }
  }
}

TEST(AbrirPaquete, SlotsOneAndNinetyNineAndCleanablePathsAreAccepted) {
  fx::Carpeta c;
  fx::Paquete p;
  // Both ends of the slot range pass. A doubled slash, an inner dot and a trailing slash are
  // tolerated, unlike the leading dot in the refusal table. No audio file is written, and the
  // entries still reach the scene.
  p.manifiesto.audio = {fx::entrada(1, "audio//004/./x.wav"), fx::entrada(99, "audio/y.wav/")};
  p.escribir_en(c.ruta);
  auto w = fx::nuevo();
  auto r = w.open_scene(c.ruta);
  ASSERT_TRUE(r.ok()) << r.error().mensaje();
  EXPECT_EQ(w.scene()->audio.size(), 2u);
}

TEST(AbrirPaquete, UnreadableManifestAndMissingDatabasesAreCoded) {
  fx::Carpeta c;
  fx::Paquete p;
  p.escribir_en(c.ruta);
  // Cuts the JSON off after a key. The reader's own wording follows the prefix, so only the prefix
  // is compared.
  fx::escribir(c.ruta / "escena.json", "{\"schema_version\": ");
  auto w = fx::nuevo();
  auto r = w.open_scene(c.ruta);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(codigo(r.error()), "open.manifest");
  EXPECT_EQ(r.error().mensaje().rfind("el manifiesto de la escena no se pudo leer: ", 0), 0u);

  // Writes the package again to restore the manifest, so that the database removed next is the
  // only thing wrong. The rewrite further down brings that database back for the same reason.
  p.escribir_en(c.ruta);
  fs::remove(c.ruta / "data/SYSTEM.RC0");
  r = w.open_scene(c.ruta);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(codigo(r.error()), "open.io");
  const std::string ruta = (c.ruta / "data" / "SYSTEM.RC0").string();
  EXPECT_EQ(r.error().mensaje().rfind("no se pudo leer " + ruta + ": ", 0), 0u)
      << r.error().mensaje();

  p.escribir_en(c.ruta);
  // A broken header with the byte 0xFF, which cannot occur in UTF-8. The message must name the
  // file and the code must start with "rc0."; which one it is stays open.
  fx::escribir(c.ruta / "data/MEMORY.RC0", "<?xml\n\xff");
  r = w.open_scene(c.ruta);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().mensaje().rfind("MEMORY.RC0 no es un .RC0 válido: ", 0), 0u);
  EXPECT_EQ(codigo(r.error()).rfind("rc0.", 0), 0u);
}

TEST(AbrirPaquete, AFailedOpenKeepsTheOpenSceneItsHistoryAndItsChanges) {
  fx::Carpeta c;
  fx::Pedal(fx::sin_loops()).escribir_en(c.ruta / "pedal");
  auto w = fx::nuevo();
  ASSERT_TRUE(w.open_scene(c.ruta / "pedal").ok());
  // The edit puts a step in the history and marks the scene as changed, so the checks below would
  // notice a failed open that cleared either.
  ASSERT_TRUE(w.edit_memory_field(1, "NAME", "", "Nuevo").ok());
  const auto escena = *w.scene();
  const auto informe = w.report();

  fx::Paquete p;
  p.manifiesto.device_profile = "rc-10";
  p.escribir_en(c.ruta / "paquete");
  // The first open fails on the manifest and the second on the folder, so a refusal at either
  // stage must leave the state alone.
  ASSERT_FALSE(w.open_scene(c.ruta / "paquete").ok());
  ASSERT_FALSE(w.open_scene(c.ruta / "nada").ok());

  EXPECT_EQ(*w.scene(), escena);
  EXPECT_EQ(w.report(), informe);
  EXPECT_EQ(w.edit_state(), (EditState{true, false, true}));
  EXPECT_EQ(w.origin()->path(), c.ruta / "pedal");
}

TEST(AbrirPaquete, OpeningAgainGivesAFreshSceneAndEmptiesTheHistory) {
  fx::Carpeta c;
  fx::Pedal(fx::sin_loops()).escribir_en(c.ruta);
  auto w = fx::nuevo();
  ASSERT_TRUE(w.open_scene(c.ruta).ok());
  const auto primera = w.scene()->memories;
  ASSERT_TRUE(w.edit_memory_field(1, "NAME", "", "X").ok());
  // Opens over an unsaved change without refusing: the edit is dropped and memory 1 reads MEM1
  // again.
  ASSERT_TRUE(w.open_scene(c.ruta).ok());
  EXPECT_EQ(w.edit_state(), (EditState{false, false, false}));
  // Memory 2 was not edited and reads the same both times, so the inequality can come only from
  // comparing the objects and not their contents.
  EXPECT_NE(w.scene()->memories[1], primera[1]);  // nothing of the first open is reused
  EXPECT_EQ(w.list_memories()[0].name, "MEM1");
}

}  // namespace
