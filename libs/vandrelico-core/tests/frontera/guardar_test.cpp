/*
 * Saves scenes into package folders on disk and checks the outcome by reading files back,
 * comparing errors and reopening the package in a second workspace. Most tests start from one
 * fixture: a pedal folder with four audio memories, a workspace with that pedal open, and a save
 * helper that records the progress calls. Edits, imports or hand-made changes to the package come
 * first, then the save, then the checks on files, manifest, undo steps and played audio. Disk
 * faults are staged through interceptors that the save's file calls pass through, installed just
 * for the one save under test.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pedal_de_prueba.hpp"
#include "vandrelico/escritura/pruebas.hpp"
#include "vandrelico/frontera/guardar.hpp"
#include "vandrelico/frontera/workspace.hpp"
#include "vandrelico/paquete/manifiesto.hpp"

namespace {

using namespace prueba;
using vandrelico::frontera::Workspace;
namespace frontera = vandrelico::frontera;
namespace escritura = vandrelico::escritura;
using Progresos = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Memories 1, 2, 4 and 7 carry audio, so a first save into a new package copies four files. Pedal,
// destination and import sources live in separate folders, which lets a test check that one of
// them was left alone or stayed empty.
struct Guardar : ::testing::Test {
  TemporalPropio tmp;
  Carpeta pedal;
  Carpeta destino;
  Carpeta fuentes;
  Workspace w{perfil()};
  Progresos progreso;

  void SetUp() override {
    // The number given for memory 2 shows up in its package file name: 1205 becomes "120-5bpm",
    // while the memories without it get "120-0bpm". Expected paths further down depend on these
    // names and tempos.
    crear_pedal(pedal.ruta, {{1, con_audio("Uno", 0.5, 1)},
                             {2, con_audio("Dos", 0.5, 2, 1205)},
                             {4, con_audio("Cuatro", 0.5, 4)},
                             {7, con_audio("Siete", 0.5, 7)}});
    ASSERT_TRUE(w.open_scene(pedal.ruta).ok());
  }
  // The record is cleared first, so it holds the calls of the latest save alone. A test that finds
  // it empty after a refusal therefore knows that this save never reported progress, even if an
  // earlier one did.
  vandrelico::Result<fs::path, vandrelico::errores::SaveError> guardar(Workspace& ws, const fs::path& t) {
    progreso.clear();
    return ws.save_scene_con_progreso(t, [&](std::uint32_t d, std::uint32_t n) { progreso.emplace_back(d, n); });
  }
  fs::path fuente(const std::string& nombre, const Bytes& b) {
    escribir(fuentes.ruta / nombre, b);
    return fuentes.ruta / nombre;
  }
  // The package folder as a scene of its own, opened from it.
  fs::path paquete_guardado() {
    // The destination is a plain folder, so the package is created inside it, named after the
    // pedal's folder. The returned path is that inner folder; a later save given this path writes
    // into it directly instead of nesting another package.
    auto r = guardar(w, destino.ruta);
    EXPECT_TRUE(r.ok());
    return *r;
  }
  // Gathers the preview bytes by memory number. A memory whose preview fails is left out of the
  // map, so a later comparison with a full map fails as well. The error text is only evaluated
  // when the expectation fails.
  std::map<std::uint16_t, Bytes> escuchar(const Workspace& ws, std::vector<std::uint16_t> ms) {
    std::map<std::uint16_t, Bytes> out;
    for (auto m : ms) {
      auto p = ws.get_audio_preview(m);
      EXPECT_TRUE(p.ok()) << m << ": " << p.error().mensaje();
      if (p) out[m] = *p;
    }
    return out;
  }
};

TEST_F(Guardar, TheWholeRoadThroughAPackageKeepsMemoriesSongsAndAudio) {
  // Renaming memory 2 also changes the name of its file in the package, from "002 Dos" to "002
  // Nuevo". The import into memory 4 keeps "004 Cuatro", because the name comes from the memory
  // and not from the imported file.
  ASSERT_TRUE(w.edit_memory_field(2, "NAME", "NAME", "Nuevo").ok());
  ASSERT_TRUE(w.edit_system_field("SETUP", "MemoryNumber", "42").ok());
  ASSERT_TRUE(w.import_audio_to_memory(4, fuente("nuevo.wav", wav(22050, 44100, 1, 16, 9))).ok());
  ASSERT_TRUE(w.create_song(1, 2, "Tema", false).ok());
  // Played before the save, so that the last check compares the package's audio with what the
  // scene sounded like beforehand, not with what the save left in the workspace.
  const auto antes = escuchar(w, {1, 2, 4, 7});
  ASSERT_TRUE(w.dirty());

  auto r = guardar(w, destino.ruta);
  ASSERT_TRUE(r.ok()) << r.error().mensaje();
  const fs::path paquete = destino.ruta / (pedal.ruta.filename().string() + ".vandrelico");
  EXPECT_EQ(*r, paquete);
  // One call before the first copy and one after each file: four files give five entries, from 0
  // of 4 to 4 of 4.
  EXPECT_EQ(progreso, (Progresos{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));
  // Saving clears the unsaved state and marks the scene as saved as a package, but its origin is
  // still the pedal it was opened from.
  EXPECT_FALSE(w.dirty());
  EXPECT_TRUE(w.saved_as_package());
  EXPECT_TRUE(w.origin()->es_pedal());
  EXPECT_TRUE(fs::is_regular_file(paquete / "audio/002_1/002 Nuevo_120-5bpm.WAV"));
  EXPECT_TRUE(fs::is_regular_file(paquete / "audio/004_1/004 Cuatro_120-0bpm.WAV"));
  EXPECT_TRUE(fs::is_regular_file(paquete / "data/MEMORY.RC0"));
  EXPECT_TRUE(fs::is_regular_file(paquete / "data/SYSTEM.RC0"));
  for (const auto& e : fs::recursive_directory_iterator(paquete)) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }

  Workspace otra{perfil()};
  auto abierta = otra.open_scene(paquete);
  ASSERT_TRUE(abierta.ok()) << abierta.error().mensaje();
  EXPECT_TRUE(otra.report().issues.empty());
  EXPECT_EQ(otra.list_memories(), w.list_memories());
  for (std::uint16_t n = 1; n <= 99; ++n) EXPECT_EQ(otra.get_memory(n), w.get_memory(n));
  EXPECT_EQ(otra.get_system(), w.get_system());
  EXPECT_EQ(otra.list_songs(), w.list_songs());
  EXPECT_EQ(escuchar(otra, {1, 2, 4, 7}), antes);
}

TEST_F(Guardar, SavingAgainCopiesNothingButRewritesTheRest) {
  const fs::path paquete = paquete_guardado();
  // With the manifest and the system database gone, the save has something to restore although
  // every audio file is already in place. Both must come back with no audio copied.
  fs::remove(paquete / "escena.json");
  fs::remove(paquete / "data/SYSTEM.RC0");
  auto plan = w.plan_audio_save(destino.ruta);
  ASSERT_TRUE(plan.ok());
  EXPECT_EQ(plan->files, 0u);
  EXPECT_EQ(plan->total_bytes, 0u);
  ASSERT_TRUE(plan->free_bytes);
  // The ordered JSON type keeps keys in insertion order, so comparing the whole text fixes the
  // order of the fields as well as their names and values.
  nlohmann::ordered_json j;
  to_json(j, *plan);
  EXPECT_EQ(j.dump(), R"({"files":0,"total_bytes":0,"free_bytes":)" + std::to_string(*plan->free_bytes) + "}");
  ASSERT_TRUE(guardar(w, paquete).ok());
  // With nothing to copy there is still one progress call, 0 of 0, so a caller must not divide by
  // the total.
  EXPECT_EQ(progreso, (Progresos{{0, 0}}));
  EXPECT_TRUE(fs::is_regular_file(paquete / "escena.json"));
  EXPECT_TRUE(fs::is_regular_file(paquete / "data/SYSTEM.RC0"));
}

TEST_F(Guardar, TooLittleSpaceIsRefusedBeforeAnythingIsCreated) {
  ASSERT_TRUE(w.import_audio_to_memory(3, fuente("a.wav", wav(441, 44100, 2, 16))).ok());
  // A sparse file far larger than the disk stands for an import that cannot fit.
  fs::resize_file(*w.scene()->audio.at(3).pending, std::uint64_t{1} << 42);
  // The destination does not exist yet. Planning must work all the same and must not create it,
  // which the check after the refused save confirms.
  auto plan = w.plan_audio_save(destino.ruta / "nuevo");
  ASSERT_TRUE(plan.ok());
  // The import alone is 2^42 bytes, 4398046511104. The pedal's own audio is added to it, hence
  // strictly greater.
  EXPECT_GT(plan->total_bytes, std::uint64_t{1} << 42);

  auto r = guardar(w, destino.ruta / "nuevo");
  ASSERT_FALSE(r.ok());
  // The typed access gives a null pointer for another kind of error, so it is asserted before its
  // numbers are read. The space needed must equal the planned total: plan and save count the same
  // files.
  const auto* e = r.error().como<vandrelico::errores::SaveError::NoSpace>();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->needed, plan->total_bytes);
  EXPECT_EQ(r.error().para_la_interfaz().detail,
            "no hay espacio para el audio de la escena: hacen falta " + std::to_string(e->needed) +
                " bytes y hay " + std::to_string(e->available));
  EXPECT_EQ(r.error().para_la_interfaz().code, "save.noSpace");
  // The refusal comes before the destination folder is made and before the first progress call,
  // and the import stays unsaved in the workspace.
  EXPECT_FALSE(fs::exists(destino.ruta / "nuevo"));
  EXPECT_TRUE(progreso.empty());
  EXPECT_TRUE(w.dirty());
}

TEST_F(Guardar, AnImportWhoseFileIsGoneIsNamedBeforeAnythingIsWritten) {
  ASSERT_TRUE(w.import_audio_to_memory(3, fuente("a.wav", wav(441, 44100, 2, 16))).ok());
  // Deletes the file that the workspace holds for the import, not the one the user chose. The
  // scene now refers to audio that cannot be read.
  fs::remove(*w.scene()->audio.at(3).pending);
  auto r = guardar(w, destino.ruta);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().para_la_interfaz(),
            (vandrelico::errores::CodedFailure{
                "save.audioGone", "el audio incrustado de la memoria 3 ya no está donde estaba"}));
  // The sources are checked before the package folder is created, so not even an empty folder is
  // left.
  EXPECT_TRUE(fs::is_empty(destino.ruta));
}

TEST_F(Guardar, RenamingAMemoryOfTheOwnPackageMovesItsFile) {
  const fs::path paquete = paquete_guardado();
  // A second workspace opened from the package itself, so that the save's source and destination
  // are the same folder and the file can change its name there.
  Workspace p{perfil()};
  ASSERT_TRUE(p.open_scene(paquete).ok());
  ASSERT_TRUE(p.edit_memory_field(7, "NAME", "NAME", "Otro").ok());
  const auto antes = escuchar(p, {7});
  ASSERT_TRUE(guardar(p, paquete).ok());

  const fs::path nuevo = "audio/007_1/007 Otro_120-0bpm.WAV";
  EXPECT_TRUE(fs::is_regular_file(paquete / nuevo));
  EXPECT_FALSE(fs::exists(paquete / "audio/007_1/007 Siete_120-0bpm.WAV"));
  ASSERT_EQ(p.history().undo_stack().size(), 1u);
  // The save must update the live scene and the undo step alike. The step was taken when the file
  // was still "007 Siete"; if it kept that path, undoing the rename would leave memory 7 pointing
  // at a file that is gone. The pedal-style name "007_1.WAV" is not affected by the move.
  for (const auto* s : {&*p.scene(), &p.history().undo_stack()[0]}) {
    const auto& ref = s->audio.at(7);
    EXPECT_EQ(ref.path, nuevo);
    EXPECT_EQ(ref.file_name, "007_1.WAV");
    EXPECT_FALSE(ref.pending);
  }
  p.undo();
  EXPECT_EQ(escuchar(p, {7}), antes);
}

// What an undo step still needs survives a save over the package, wherever the step kept it.
TEST_F(Guardar, AnUndoAfterSavingAnImportStillPlaysTheOldAudio) {
  const fs::path paquete = paquete_guardado();
  // Memory 4's audio kept in a folder of another name, as an older package may hold it.
  fs::rename(paquete / "audio/004_1", paquete / "audio/viejo");
  {
    // The manifest has to follow the folder renamed above, or the package would open with memory
    // 4's audio not found. Only the folder part of the path changes.
    auto mf = vandrelico::paquete::leer_manifiesto(std::string(
        [&] { auto b = leer(paquete / "escena.json"); return std::string(b.begin(), b.end()); }()));
    ASSERT_TRUE(mf.ok());
    for (auto& a : mf->audio) {
      if (a.slot == 4) a.path = "audio/viejo/004 Cuatro_120-0bpm.WAV";
    }
    escribir(paquete / "escena.json", vandrelico::paquete::escribir_manifiesto(*mf));
  }
  Workspace p{perfil()};
  ASSERT_TRUE(p.open_scene(paquete).ok());
  // Two cases are covered at once: memory 4's old file sits in a folder that the save removes, and
  // memory 7's old file has the very path that the new copy takes. Either way the old bytes must
  // outlive the save for undo.
  const auto viejos = escuchar(p, {4, 7});
  ASSERT_TRUE(p.import_audio_to_memory(4, fuente("n4.wav", wav(4410, 44100, 2, 16, 5))).ok());
  ASSERT_TRUE(p.import_audio_to_memory(7, fuente("n7.wav", wav(4410, 44100, 2, 16, 6))).ok());
  const auto nuevos = escuchar(p, {4, 7});
  ASSERT_TRUE(guardar(p, paquete).ok());
  EXPECT_FALSE(fs::exists(paquete / "audio/viejo"));

  EXPECT_EQ(escuchar(p, {4, 7}), nuevos);
  // Each import is its own undo step, so two undos bring back both memories and two redos
  // reinstate both imports.
  p.undo();
  p.undo();
  EXPECT_EQ(escuchar(p, {4, 7}), viejos);
  p.redo();
  p.redo();
  EXPECT_EQ(escuchar(p, {4, 7}), nuevos);
}

TEST_F(Guardar, TheCleanUpRemovesStraysButNotTheCopies) {
  const fs::path paquete = paquete_guardado();
  // Each file stands for one case: a folder holding just a stray WAV, a WAV one level too deep, a
  // folder mixing package-like files with a text file, a loose file directly under "audio", and
  // strays beside a copy that is in use.
  escribir(paquete / "audio/099_1/viejo.WAV", std::string("x"));
  escribir(paquete / "audio/098_1/dentro/mas.wav", std::string("x"));
  escribir(paquete / "audio/097_1/097_1.WAV", std::string("x"));
  escribir(paquete / "audio/097_1/.097_1.WAV.tmp", std::string("x"));
  escribir(paquete / "audio/097_1/borrador.txt", std::string("x"));
  escribir(paquete / "audio/suelto.txt", std::string("x"));
  escribir(paquete / "audio/001_1/otro.wav", std::string("x"));
  escribir(paquete / "audio/001_1/notas.txt", std::string("x"));
  const fs::path uno = paquete / "audio/001_1/001 Uno_120-0bpm.WAV";
  // A second name of the copy is a stray like any other; the copy keeps its data.
  fs::create_hard_link(uno, paquete / "audio/001_1/mismo.WAV");

  // The manifest of the first save is still present, which is what lets the clean-up remove WAV
  // files that the new manifest does not name. A destination without one keeps them, as a later
  // test shows.
  ASSERT_TRUE(guardar(w, paquete).ok());
  EXPECT_FALSE(fs::exists(paquete / "audio/099_1"));
  // A folder that no copy uses loses only what a package holds; what else is in it stays.
  EXPECT_TRUE(fs::exists(paquete / "audio/098_1/dentro/mas.wav"));
  EXPECT_FALSE(fs::exists(paquete / "audio/097_1/097_1.WAV"));
  EXPECT_FALSE(fs::exists(paquete / "audio/097_1/.097_1.WAV.tmp"));
  EXPECT_TRUE(fs::exists(paquete / "audio/097_1/borrador.txt"));
  EXPECT_TRUE(fs::exists(paquete / "audio/suelto.txt"));
  EXPECT_TRUE(fs::exists(paquete / "audio/001_1/notas.txt"));
  EXPECT_FALSE(fs::exists(paquete / "audio/001_1/otro.wav"));
  EXPECT_FALSE(fs::exists(paquete / "audio/001_1/mismo.WAV"));
  EXPECT_TRUE(fs::is_regular_file(uno));
  EXPECT_EQ(leer(uno), leer(pedal.ruta / "ROLAND/WAVE/001_1/001_1.WAV"));
}

TEST_F(Guardar, ADestinationThatIsNoPackageIsRefusedWithEveryFileInIt) {
  // A folder the user named like a package, a file under that name: neither is ours to write.
  const fs::path carpeta = destino.ruta / "Libro.vandrelico";
  // The text file is what makes this folder foreign. WAV files alone in folders of "audio" would
  // not be enough to refuse it.
  escribir(carpeta / "audio/capitulo1/borrador.txt", std::string("texto"));
  escribir(carpeta / "audio/001_1/toma.wav", std::string("toma"));
  const fs::path archivo = destino.ruta / "Suelto.vandrelico";
  escribir(archivo, std::string("x"));
  for (const fs::path& ajeno : {carpeta, archivo}) {
    SCOPED_TRACE(ajeno);
    // Planning and saving must refuse alike, so that a caller who asks for the plan first learns
    // of it before starting the save.
    auto plan = w.plan_audio_save(ajeno);
    ASSERT_FALSE(plan.ok());
    EXPECT_EQ(plan.error().para_la_interfaz().code, "save.io");
    auto r = guardar(w, ajeno);
    ASSERT_FALSE(r.ok());
    const auto fallo = r.error().para_la_interfaz();
    EXPECT_EQ(fallo.code, "save.io");
    EXPECT_NE(fallo.detail.find(ajeno.string()), std::string::npos) << fallo.detail;
    EXPECT_TRUE(progreso.empty());
  }
  EXPECT_EQ(leer(carpeta / "audio/capitulo1/borrador.txt"), Bytes({'t', 'e', 'x', 't', 'o'}));
  EXPECT_EQ(leer(carpeta / "audio/001_1/toma.wav").size(), 4u);
  EXPECT_FALSE(fs::exists(carpeta / "data"));

  // An empty folder under the package's name, a package of ours, and one whose save was cut short
  // before its manifest, are written.
  const fs::path vacia = destino.ruta / "Vacia.vandrelico";
  fs::create_directories(vacia);
  ASSERT_TRUE(guardar(w, vacia).ok());
  EXPECT_TRUE(fs::is_regular_file(vacia / "escena.json"));
  ASSERT_TRUE(guardar(w, vacia).ok());
  // Without its manifest the folder looks like a save that was cut short, and the leftover
  // temporary fits that picture. It is accepted because everything in it is something a save
  // writes.
  fs::remove(vacia / "escena.json");
  escribir(vacia / "audio/050_1/.050_1.WAV.tmp", std::string("x"));
  ASSERT_TRUE(guardar(w, vacia).ok());
  // That same package with one file of the user's in it is refused again.
  fs::remove(vacia / "escena.json");
  // The manifest decides how foreign files are treated: with one, a text file is left in place and
  // the save goes on; without one, the same kind of file makes the whole folder refused.
  escribir(vacia / "data/notas.txt", std::string("x"));
  EXPECT_FALSE(guardar(w, vacia).ok());
  EXPECT_TRUE(fs::exists(vacia / "data/notas.txt"));
}

// A folder named like a package that holds no manifest, only WAV files in folders of "audio",
// is written into, but its clean-up removes nothing it did not write: the files may be the
// user's. The same holds for a save of the pedal as it stands.
TEST_F(Guardar, WithoutAManifestAtTheDestinationTheUsersWavFilesStay) {
  // Three different lengths and contents, so that a file swapped with or overwritten by another
  // would show in the comparisons.
  const Bytes a = wav(100, 44100, 2, 16, 1);
  const Bytes b = wav(200, 44100, 2, 16, 2);
  const Bytes c = wav(300, 44100, 2, 16, 3);
  auto pedal_tal_cual = Workspace::con_el_pedal_tal_como_esta(perfil(), pedal.ruta, "Tal cual");
  ASSERT_TRUE(pedal_tal_cual.ok());
  struct Caso {
    const char* nombre;
    Workspace* ws;
  };
  // Both ways of obtaining a workspace go through the same checks, each into its own folder named
  // after the case.
  for (const Caso caso : {Caso{"open scene", &w}, Caso{"pedal as it is", &*pedal_tal_cual}}) {
    SCOPED_TRACE(caso.nombre);
    const fs::path x = destino.ruta / (std::string(caso.nombre) + ".vandrelico");
    escribir(x / "audio/mine/a.wav", a);
    escribir(x / "audio/mine/b.wav", b);
    escribir(x / "audio/001_1/c.wav", c);  // beside a copy of the save
    ASSERT_TRUE(guardar(*caso.ws, x).ok());
    EXPECT_EQ(leer(x / "audio/mine/a.wav"), a);
    EXPECT_EQ(leer(x / "audio/mine/b.wav"), b);
    EXPECT_EQ(leer(x / "audio/001_1/c.wav"), c);
    EXPECT_TRUE(fs::is_regular_file(x / "escena.json"));
    EXPECT_EQ(leer(x / "audio/001_1/001 Uno_120-0bpm.WAV"), leer(pedal.ruta / "ROLAND/WAVE/001_1/001_1.WAV"));
    // No temporary of the save is left behind.
    for (const auto& e : fs::recursive_directory_iterator(x)) {
      EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
    }
    Workspace abierto{perfil()};
    auto r = abierto.open_scene(x);
    ASSERT_TRUE(r.ok()) << r.error().mensaje();
    // The user's extra WAV files are not named in the manifest, and opening the package raises no
    // issue about them.
    EXPECT_TRUE(r->validation.issues.empty());
  }
}

// A value other than 0 makes the intercepted call fail with that error number. Only memory 2's
// file has "Dos" in its name, so the other files are renamed normally and the failure falls in the
// middle of the audio step.
struct FallaAlRenombrarAudio : escritura::Interceptor {
  int antes(escritura::Accion a, const fs::path& ruta) override {
    const std::string n = ruta.filename().string();
    return a == escritura::Accion::Renombrar && n.find("Dos") != std::string::npos ? EIO : 0;
  }
};

TEST_F(Guardar, AFailedAudioCopyLeavesThePreviousPackageAndTheWorkspace) {
  const fs::path paquete = paquete_guardado();
  const Bytes manifiesto = leer(paquete / "escena.json");
  const Bytes memoria = leer(paquete / "data/MEMORY.RC0");
  // The import gives memory 2 a file to copy, which triggers the fault. The new name in memory 1
  // would alter the memory database, so finding that file unchanged shows that the databases are
  // not written after an audio failure.
  ASSERT_TRUE(w.import_audio_to_memory(2, fuente("dos.wav", wav(4410, 44100, 2, 16))).ok());
  ASSERT_TRUE(w.edit_memory_field(1, "NAME", "NAME", "Cambio").ok());

  FallaAlRenombrarAudio falla;
  escritura::instalar_interceptor(&falla);
  auto r = guardar(w, paquete);
  // Removed before the assertions: a failed ASSERT returns from the test at once, and the
  // installed pointer would then outlive the local interceptor.
  escritura::instalar_interceptor(nullptr);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().para_la_interfaz().code, "save.io");
  EXPECT_EQ(leer(paquete / "escena.json"), manifiesto);
  EXPECT_EQ(leer(paquete / "data/MEMORY.RC0"), memoria);
  EXPECT_FALSE(fs::exists(paquete / "audio/002_1/.002 Dos_120-5bpm.WAV.tmp"));
  EXPECT_TRUE(w.dirty());
  // Guards the call to back() on the next line, which needs at least one entry. The last entry
  // must stay short of the total.
  ASSERT_FALSE(progreso.empty());
  EXPECT_LT(progreso.back().first, progreso.back().second);
}

// A copy that reads back different from its source (a failing disk) is never put in place.
struct DanaLaCopia : escritura::Interceptor {
  // Syncing is the moment when the temporary is fully written but not yet read back. The leading
  // dot picks the temporary and not the folder or the final file. Inverting all bits of byte 100
  // always gives a different value, and returning 0 lets the sync succeed, so that only the
  // comparison with the source can notice the damage.
  int antes(escritura::Accion a, const fs::path& ruta) override {
    const std::string n = ruta.filename().string();
    if (a == escritura::Accion::Sincronizar && n.front() == '.' && n.find("Dos") != std::string::npos) {
      std::fstream f(ruta, std::ios::in | std::ios::out | std::ios::binary);
      f.seekg(100);
      const char c = static_cast<char>(f.get());
      // Reading moved the position on by one, and a file stream needs a seek between a read and a
      // write.
      f.seekp(100);
      f.put(static_cast<char>(~c));
    }
    return 0;
  }
};

TEST_F(Guardar, ACopyThatDoesNotReadBackAsItsSourceIsNotPutInPlace) {
  const fs::path paquete = paquete_guardado();
  const auto antes = escuchar(w, {2});
  const Bytes manifiesto = leer(paquete / "escena.json");
  const Bytes viejo = leer(paquete / "audio/002_1/002 Dos_120-5bpm.WAV");
  ASSERT_TRUE(w.import_audio_to_memory(2, fuente("dos.wav", wav(4410, 44100, 2, 16))).ok());

  DanaLaCopia dana;
  escritura::instalar_interceptor(&dana);
  auto r = guardar(w, paquete);
  escritura::instalar_interceptor(nullptr);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().para_la_interfaz().code, "save.audioMismatch");
  EXPECT_EQ(r.error().para_la_interfaz().detail,
            "la copia del audio de la memoria 2 no coincide con el original al releerla");
  EXPECT_EQ(leer(paquete / "audio/002_1/002 Dos_120-5bpm.WAV"), viejo);
  EXPECT_FALSE(fs::exists(paquete / "audio/002_1/.002 Dos_120-5bpm.WAV.tmp"));
  EXPECT_EQ(leer(paquete / "escena.json"), manifiesto);
  EXPECT_TRUE(w.dirty());
  // Without the fault the same save goes through.
  ASSERT_TRUE(guardar(w, paquete).ok());
  Workspace leido{perfil()};
  ASSERT_TRUE(leido.open_scene(paquete).ok());
  EXPECT_EQ(escuchar(leido, {2}), escuchar(w, {2}));
  EXPECT_NE(escuchar(leido, {2}), antes);
}

// A volume that ignores letter case lists a file under the spelling its entry already had: after
// the copy replaced "001 uno_120-0bpm.wav", the folder shows that name, not the one written. The
// interceptor stands in for such a volume by renaming the copy that way before the clean-up.
struct VolumenSinMayusculas : escritura::Interceptor {
  fs::path escrito, como_se_ve;
  std::vector<std::pair<escritura::Accion, fs::path>> vistas;
  int antes(escritura::Accion a, const fs::path& ruta) override {
    vistas.emplace_back(a, ruta);
    // The manifest's temporary is renamed after the audio is in place and before the clean-up, so
    // the swap of spelling happens exactly between the two. For a rename the path received here is
    // the source, hence the name with the leading dot.
    if (a == escritura::Accion::Renombrar && ruta.filename() == ".escena.json.tmp") {
      fs::rename(escrito, como_se_ve);
    }
    return 0;
  }
};

TEST_F(Guardar, TheCopyListedUnderAnotherSpellingTakesItsNameAndIsNotRemoved) {
  const fs::path paquete = destino.ruta / "p.vandrelico";
  VolumenSinMayusculas volumen;
  volumen.escrito = paquete / "audio/001_1/001 Uno_120-0bpm.WAV";
  volumen.como_se_ve = paquete / "audio/001_1/001 uno_120-0bpm.wav";
  escritura::instalar_interceptor(&volumen);
  auto r = guardar(w, paquete);
  escritura::instalar_interceptor(nullptr);
  ASSERT_TRUE(r.ok()) << r.error().mensaje();

  EXPECT_EQ(leer(volumen.escrito), leer(pedal.ruta / "ROLAND/WAVE/001_1/001_1.WAV"));
  EXPECT_FALSE(fs::exists(volumen.como_se_ve));
  using A = escritura::Accion;
  // The final state alone would not tell a rename from a removal followed by a new copy. The
  // recorded calls do: the listed spelling must appear as the source of a rename and never as the
  // target of a removal.
  const std::pair<A, fs::path> renombrado{A::Renombrar, volumen.como_se_ve};
  const std::pair<A, fs::path> borrado{A::Borrar, volumen.como_se_ve};
  EXPECT_NE(std::find(volumen.vistas.begin(), volumen.vistas.end(), renombrado), volumen.vistas.end());
  EXPECT_EQ(std::find(volumen.vistas.begin(), volumen.vistas.end(), borrado), volumen.vistas.end());
  Workspace leido{perfil()};
  ASSERT_TRUE(leido.open_scene(paquete).ok());
  EXPECT_TRUE(leido.report().issues.empty());
}

TEST_F(Guardar, ThePedalAsItIsBecomesAPackageOfTheChosenName) {
  // This edit lives only in the fixture's workspace. The package is made from the pedal's files,
  // so its audio must be named "001 Uno" and not after the unsaved name.
  ASSERT_TRUE(w.edit_memory_field(1, "NAME", "NAME", "Sin guardar").ok());
  auto p = Workspace::con_el_pedal_tal_como_esta(perfil(), pedal.ruta, "Mi escena");
  ASSERT_TRUE(p.ok());
  auto r = guardar(*p, destino.ruta);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, destino.ruta / "Mi escena.vandrelico");
  EXPECT_TRUE(fs::is_regular_file(*r / "audio/001_1/001 Uno_120-0bpm.WAV"));
  // Saving a pedal scene leaves it a pedal scene.
  EXPECT_TRUE(p->origin()->es_pedal());
  EXPECT_EQ(p->scene()->audio.at(1).origin, vandrelico::modelo::OrigenGuardado::Device);
  EXPECT_EQ(p->scene()->audio.at(1).path, fs::path("ROLAND/WAVE/001_1/001_1.WAV"));

  // A folder that does not exist already fails when the workspace is made, before there is
  // anything to save.
  auto mal = Workspace::con_el_pedal_tal_como_esta(perfil(), destino.ruta / "nada", "x");
  ASSERT_FALSE(mal.ok());
  EXPECT_EQ(mal.error().para_la_interfaz().code, "open.notAPedalFolder");
}

// Audio the pedal should hold but that cannot be read from it (missing, or two files in the
// folder) is kept in the manifest as it stood: on the pedal, where the file is expected, 0 bytes.
TEST_F(Guardar, PedalAudioThatCannotBeReadIsRecordedWhereItIsExpectedAndNotCopied) {
  fs::remove(pedal.ruta / "ROLAND/WAVE/004_1/004_1.WAV");
  escribir(pedal.ruta / "ROLAND/WAVE/007_1/otro.WAV", wav(100, 44100, 2, 32));
  // The fixture opened the scene before the two folders were changed, so it is opened again to
  // take in their present state. Memories 1 and 2 remain readable, which gives the two planned
  // files.
  ASSERT_TRUE(w.open_scene(pedal.ruta).ok());
  auto plan = w.plan_audio_save(destino.ruta);
  ASSERT_TRUE(plan.ok());
  EXPECT_EQ(plan->files, 2u);

  auto r = guardar(w, destino.ruta);
  ASSERT_TRUE(r.ok()) << r.error().mensaje();
  EXPECT_EQ(progreso, (Progresos{{0, 2}, {1, 2}, {2, 2}}));
  const Bytes texto = leer(*r / "escena.json");
  auto mf = vandrelico::paquete::leer_manifiesto(std::string(texto.begin(), texto.end()));
  ASSERT_TRUE(mf.ok());
  using vandrelico::paquete::AudioGuardado;
  using vandrelico::paquete::OrigenGuardado;
  const std::uint64_t frames = 22050;  // half a second, as each memory declares
  std::map<std::uint16_t, AudioGuardado> entradas;
  // Keyed by memory, so the count of four shows that each audio memory has its own entry, the two
  // that were not copied included.
  for (const auto& a : mf->audio) entradas[a.slot] = a;
  ASSERT_EQ(entradas.size(), 4u);
  EXPECT_EQ(entradas[4], (AudioGuardado{4, OrigenGuardado::Device, "ROLAND/WAVE/004_1/004_1.WAV", 0,
                                        "004_1.WAV", frames}));
  EXPECT_EQ(entradas[7], (AudioGuardado{7, OrigenGuardado::Device, "ROLAND/WAVE/007_1/007_1.WAV", 0,
                                        "007_1.WAV", frames}));
  EXPECT_EQ(entradas[1].origin, OrigenGuardado::Embedded);
  EXPECT_EQ(entradas[1].path, "audio/001_1/001 Uno_120-0bpm.WAV");
  EXPECT_EQ(entradas[1].size_bytes, leer(pedal.ruta / "ROLAND/WAVE/001_1/001_1.WAV").size());
  EXPECT_FALSE(fs::exists(*r / "audio/004_1"));
  EXPECT_FALSE(fs::exists(*r / "audio/007_1"));
  std::size_t wavs = 0;
  // Adds 1 for a regular file and 0 for a folder, so the total counts files alone.
  for (const auto& e : fs::recursive_directory_iterator(*r / "audio")) wavs += e.is_regular_file();
  EXPECT_EQ(wavs, 2u);
}

// Two memories whose package files share one folder: each copy's clean-up spares the other.
TEST_F(Guardar, TwoMemoriesWhoseCopiesShareAFolderBothKeepTheirFiles) {
  const fs::path paquete = paquete_guardado();
  const std::map<std::uint16_t, std::string> nombres{{4, "004 Cuatro_120-0bpm.WAV"},
                                                     {7, "007 Siete_120-0bpm.WAV"}};
  {
    const Bytes texto = leer(paquete / "escena.json");
    auto mf = vandrelico::paquete::leer_manifiesto(std::string(texto.begin(), texto.end()));
    ASSERT_TRUE(mf.ok());
    for (auto& a : mf->audio) {
      auto it = nombres.find(a.slot);
      if (it == nombres.end()) continue;
      // The old location has to be taken before the entry's path is overwritten on the next line,
      // since the rename needs both.
      const fs::path viejo = paquete / a.path;
      a.path = "audio/juntas/" + it->second;
      fs::create_directories(paquete / "audio/juntas");
      fs::rename(viejo, paquete / a.path);
    }
    escribir(paquete / "escena.json", vandrelico::paquete::escribir_manifiesto(*mf));
  }
  Workspace p{perfil()};
  ASSERT_TRUE(p.open_scene(paquete).ok());
  ASSERT_TRUE(p.report().issues.empty());
  const auto antes = escuchar(p, {4, 7});

  // Into the package it was read from (the files stay where they are), then into a new one.
  Carpeta otro;
  // The second destination has no files yet, so both copies are made anew there. They must again
  // land in "audio/juntas": the save keeps the folder recorded in the package instead of going
  // back to one folder per memory.
  for (const fs::path& destino_del_guardado : {paquete, otro.ruta / "nuevo.vandrelico"}) {
    SCOPED_TRACE(destino_del_guardado);
    auto r = guardar(p, destino_del_guardado);
    ASSERT_TRUE(r.ok()) << r.error().mensaje();
    for (const auto& [n, nombre] : nombres) {
      EXPECT_TRUE(fs::is_regular_file(*r / "audio/juntas" / nombre)) << nombre;
    }
    Workspace leido{perfil()};
    ASSERT_TRUE(leido.open_scene(*r).ok());
    EXPECT_TRUE(leido.report().issues.empty());
    EXPECT_EQ(escuchar(leido, {4, 7}), antes);
  }
}

TEST(Rutas, TextAndEquality) {
  // Repeated and trailing slashes are dropped, while the letter case stays as given.
  EXPECT_EQ(frontera::ruta_como_texto("audio//007_1/x.WAV"), "audio/007_1/x.WAV");
  EXPECT_EQ(frontera::ruta_como_texto("/a/b/"), "/a/b");
  // Paths that do not exist can still be compared, by their tidied text. When they exist, as in
  // the last check, a link to a folder and the folder itself count as the same path.
  EXPECT_TRUE(frontera::es_la_misma_ruta("/no/existe/a//", "/no/existe/a"));
  EXPECT_FALSE(frontera::es_la_misma_ruta("/no/existe/a", "/no/existe/b"));
  Carpeta c;
  fs::create_directories(c.ruta / "x");
  fs::create_directory_symlink(c.ruta / "x", c.ruta / "y");
  EXPECT_TRUE(frontera::es_la_misma_ruta(c.ruta / "y", c.ruta / "." / "x"));
}

}  // namespace
