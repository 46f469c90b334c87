/*
 * Builds small pedal and package folders on disk, runs the audio validation over them and compares
 * the outcome with values written by hand. The disk tests share one pattern: a fresh folder from
 * carpeta_de_prueba, files of a chosen size from archivo, then a check of a whole result, so an
 * unexpected entry fails as surely as a missing one. They go from listing one folder, through
 * opening one file, to full reports that set declared frames or recorded sizes against the files
 * found. The last tests fix how a report is completed and how it reads as JSON.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "perfil_de_prueba.hpp"
#include "vandrelico/validacion/validacion.hpp"

namespace vandrelico::validacion {
namespace {

using namespace prueba;
namespace fs = std::filesystem;

// Parent folders come first because ofstream does not create them. The stream is a temporary, so
// it is flushed and closed when the statement ends and the next call already sees the full size.
// The content is plain 'x' with no WAV header: only name, type and size count in these tests.
void archivo(const fs::path& p, std::size_t bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
}

// Relative folder of track 1 of a memory, spelled as the folder template of perfil_rc5 spells it:
// wav(7) gives "ROLAND/WAVE/007_1". The longest result, for 65535, has 19 characters and fits the
// buffer.
fs::path wav(std::uint16_t mem) {
  char nombre[32];
  std::snprintf(nombre, sizeof nombre, "ROLAND/WAVE/%03u_1", static_cast<unsigned>(mem));
  return nombre;
}

TEST(LocalizarAudio, CountsOnlyVisibleRegularFilesWithTheWavExtension) {
  fs::path raiz = carpeta_de_prueba("localizar");
  fs::path c = "pista";
  archivo(raiz / c / "001_1.WAV", 10);
  archivo(raiz / c / "._001_1.WAV", 4);      // hidden companion file
  // std::filesystem takes a leading dot as part of the name, so ".wav" has no extension at all,
  // besides being hidden.
  archivo(raiz / c / ".wav", 4);
  archivo(raiz / c / "x.WAVE", 4);
  archivo(raiz / c / "x.wav.txt", 4);
  // The right extension on a folder: the entry's type has to be looked at as well as its name.
  fs::create_directories(raiz / c / "carpeta.wav");
  archivo(raiz / "fuera.wav", 4);
  // The target is a regular WAV file, so a type check that follows links would count this entry.
  // The link itself has to be judged.
  fs::create_symlink(raiz / "fuera.wav", raiz / c / "enlace.wav");
  // One survivor gives Uno, with its size and its path relative to raiz, not the absolute one.
  EXPECT_EQ(localizar_audio(raiz, c), (AudioEnCarpeta{AudioEnCarpeta::Uno{c / "001_1.WAV", 10}}));

  // With three matches the result turns into Varios, which lists paths without sizes. "b.Wav" is
  // written before "a.wav" but expected after it, so the order comes from sorting and not from
  // creation; the mixed case shows that the extension is compared without regard to case.
  archivo(raiz / c / "b.Wav", 2);
  archivo(raiz / c / "a.wav", 1);
  EXPECT_EQ(localizar_audio(raiz, c),
            (AudioEnCarpeta{AudioEnCarpeta::Varios{{c / "001_1.WAV", c / "a.wav", c / "b.Wav"}}}));

  // A folder that is not there gives the same empty value as one without audio, not an error.
  EXPECT_EQ(localizar_audio(raiz, "no-existe"), AudioEnCarpeta{});
  EXPECT_EQ(localizar_audio(raiz, "fuera.wav"), AudioEnCarpeta{});  // a file, not a folder
}

TEST(LocalizarAudio, AnEmptyRelativeFolderGivesBareFileNames) {
  fs::path raiz = carpeta_de_prueba("vacia");
  // The folder "" stands for raiz itself, and the path comes back as "solo.wav", with no "./" or
  // other prefix.
  archivo(raiz / "solo.wav", 3);
  EXPECT_EQ(localizar_audio(raiz, ""), (AudioEnCarpeta{AudioEnCarpeta::Uno{"solo.wav", 3}}));
}

// The pedal rule, at open time: what stands at a memory's file or on the way to it. Links are
// refused wherever they lead, outside the pedal or inside it; nothing but a regular file is opened.
TEST(PedalRule, OpensOnlyARegularFileReachedWithoutLinks) {
  const fs::path base = carpeta_de_prueba("regla");
  // The pedal is one level below the test folder, so that `fuera`, `otro` and `enlazado` can stand
  // beside it as places outside the pedal.
  const fs::path raiz = base / "pedal";
  archivo(raiz / wav(1) / "001_1.WAV", 10);
  archivo(base / "fuera/001_1.WAV", 20);
  archivo(base / "fuera/003_1/003_1.WAV", 30);
  fs::create_directories(raiz / wav(2));
  fs::create_symlink(base / "fuera/001_1.WAV", raiz / wav(2) / "002_1.WAV");
  fs::create_directories(raiz / "ROLAND/WAVE");
  fs::create_directory_symlink(base / "fuera/003_1", raiz / wav(3));
  fs::create_directories(raiz / wav(4));
  // A relative link resolves from the folder that holds it, so this one leads to memory 1's real
  // WAV inside the same pedal. It is refused all the same.
  fs::create_symlink("../001_1/001_1.WAV", raiz / wav(4) / "004_1.WAV");
  fs::create_directories(raiz / wav(5));
  fs::create_symlink("/etc/passwd", raiz / wav(5) / "005_1.WAV");
  // A folder that bears the WAV's own name, as the last step of the path.
  fs::create_directories(raiz / wav(6) / "006_1.WAV");
  ASSERT_EQ(::mkfifo((raiz / wav(7)).c_str(), 0600), 0) << "a FIFO in place of a track folder";
  fs::create_directories(raiz / wav(8));
  // A plain open of a FIFO for reading waits until a writer comes, and none does here. The case
  // therefore also shows that open_pedal_file returns an error instead of hanging.
  ASSERT_EQ(::mkfifo((raiz / wav(8) / "008_1.WAV").c_str(), 0600), 0);
  fs::create_directories(base / "otro/WAVE/009_1");
  archivo(base / "otro/WAVE/009_1/009_1.WAV", 40);
  fs::create_directories(base / "enlazado/ROLAND");
  // Here the link is WAVE, one level above the track folder, while 009_1 and its WAV are ordinary
  // entries behind it.
  fs::create_directory_symlink(base / "otro/WAVE", base / "enlazado/ROLAND/WAVE");

  // A file and a folder that no one may read (root reads them all: those cases are left out there).
  archivo(raiz / wav(10) / "010_1.WAV", 50);
  fs::permissions(raiz / wav(10) / "010_1.WAV", fs::perms::none);
  fs::create_directories(raiz / wav(11));
  archivo(raiz / wav(11) / "011_1.WAV", 60);
  fs::permissions(raiz / wav(11), fs::perms::none);
  // Permission bits do not stop root, so under root memories 10 and 11 would open and their
  // expected errors would not come.
  const bool permisos_cuentan = ::geteuid() != 0;

  using Kind = PedalFileError::Kind;
  const auto enlace = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  const auto negado = std::make_error_code(std::errc::permission_denied);
  // One path to open and its outcome. When `bytes` is set the open must succeed, and `kind` and
  // `error` stay empty and are not looked at.
  struct Caso {
    fs::path pedal;
    fs::path rel;
    std::optional<std::uint64_t> bytes;  // none: refused with `kind` and `error`
    Kind kind;
    std::error_code error;
  };
  // Two rows name memory 1's real file and are still refused for the form of `rel`: one passes
  // through "..", the other is absolute. With std::filesystem's `/` an absolute right side
  // replaces the left one, so joining it to the pedal folder would drop the pedal folder
  // altogether.
  std::vector<Caso> casos = {
      {raiz, wav(1) / "001_1.WAV", 10, {}, {}},
      {raiz, wav(2) / "002_1.WAV", std::nullopt, Kind::Link, enlace},
      {raiz, wav(3) / "003_1.WAV", std::nullopt, Kind::Link, enlace},
      {raiz, wav(4) / "004_1.WAV", std::nullopt, Kind::Link, enlace},
      {raiz, wav(5) / "005_1.WAV", std::nullopt, Kind::Link, enlace},
      {raiz, wav(6) / "006_1.WAV", std::nullopt, Kind::NotAFile, std::make_error_code(std::errc::is_a_directory)},
      {raiz, wav(7) / "007_1.WAV", std::nullopt, Kind::NotAFile, std::make_error_code(std::errc::not_a_directory)},
      {raiz, wav(8) / "008_1.WAV", std::nullopt, Kind::NotAFile, std::make_error_code(std::errc::invalid_argument)},
      {raiz, wav(1) / ".." / "001_1" / "001_1.WAV", std::nullopt, Kind::NotAFile,
       std::make_error_code(std::errc::invalid_argument)},
      {raiz, raiz / wav(1) / "001_1.WAV", std::nullopt, Kind::NotAFile, std::make_error_code(std::errc::invalid_argument)},
      {raiz, wav(1) / "..", std::nullopt, Kind::NotAFile, std::make_error_code(std::errc::invalid_argument)},
      {raiz, wav(9) / "009_1.WAV", std::nullopt, Kind::Missing, std::make_error_code(std::errc::no_such_file_or_directory)},
      {base / "no-hay", wav(1) / "001_1.WAV", std::nullopt, Kind::Missing,
       std::make_error_code(std::errc::no_such_file_or_directory)},
      // There, maybe, but the system cannot open it: a name longer than any it allows.
      {raiz, wav(1) / (std::string(300, 'a') + ".WAV"), std::nullopt, Kind::Unreadable,
       std::make_error_code(std::errc::filename_too_long)},
      // A file where the pedal folder is due.
      {raiz / wav(1) / "001_1.WAV", "x/001_1.WAV", std::nullopt, Kind::NotAFile,
       std::make_error_code(std::errc::not_a_directory)},
      // A link anywhere on the way, not only the track folder.
      {base / "enlazado", wav(9) / "009_1.WAV", std::nullopt, Kind::Link, enlace},
      // The pedal folder itself is where the user put it, a link on its own path included.
      {base / "enlazado/ROLAND/WAVE", "009_1/009_1.WAV", 40, {}, {}},
  };
  if (permisos_cuentan) {
    casos.push_back({raiz, wav(10) / "010_1.WAV", std::nullopt, Kind::Unreadable, negado});
    // The file in memory 11 keeps its own permissions; it is the folder without search permission
    // that stops the walk.
    casos.push_back({raiz, wav(11) / "011_1.WAV", std::nullopt, Kind::Unreadable, negado});
  }
  for (const auto& c : casos) {
    // Names the path in each failure message, since the rows share the same checks.
    SCOPED_TRACE(c.pedal / c.rel);
    auto d = open_pedal_file(PedalFile{c.pedal, c.rel});
    if (c.bytes) {
      ASSERT_TRUE(d.ok()) << d.error().error.message();
      struct stat st {};
      // Asks the open descriptor, not the path, so the size is that of the file really opened. The
      // sizes differ between places (10 in the pedal, 20 and 30 outside), which would give away a
      // wrong file.
      ASSERT_EQ(::fstat(d->get(), &st), 0);
      EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), *c.bytes);
      continue;
    }
    ASSERT_FALSE(d.ok());
    EXPECT_EQ(d.error().kind, c.kind) << d.error().error.message();
    EXPECT_EQ(d.error().error, c.error) << d.error().error.message();
  }
  // Gives the owner access again: without it an ordinary user could not list the folder, and so
  // could not empty and delete it. The file of memory 10 needs no such step, as deleting it
  // depends on its folder's permissions.
  fs::permissions(raiz / wav(11), fs::perms::owner_all);

  // The folders the validation lists: a track folder reached through a link holds nothing.
  EXPECT_EQ(localizar_audio(raiz, wav(3)), AudioEnCarpeta{});
  EXPECT_EQ(localizar_audio(base / "enlazado", wav(9)), AudioEnCarpeta{});
  EXPECT_EQ(localizar_audio(raiz, wav(1)), (AudioEnCarpeta{AudioEnCarpeta::Uno{wav(1) / "001_1.WAV", 10}}));
}

// Swapped after opening: the descriptor keeps reading the file that was checked, and the next
// open by the rule refuses the link.
TEST(PedalRule, ALinkSwappedInAfterTheOpenIsNeverRead) {
  const fs::path base = carpeta_de_prueba("cambio");
  const fs::path raiz = base / "pedal";
  // The two files hold different text, so the bytes read below tell which one the descriptor
  // stands for.
  std::ofstream(base / "fuera.WAV", std::ios::binary) << "de fuera";
  fs::create_directories(raiz / wav(1));
  std::ofstream(raiz / wav(1) / "001_1.WAV", std::ios::binary) << "del pedal";
  const PedalFile f{raiz, wav(1) / "001_1.WAV"};
  auto d = open_pedal_file(f);
  ASSERT_TRUE(d.ok());
  // Removing the name leaves the file alive while a descriptor is open on it. The link then takes
  // over the same path, but not the descriptor.
  fs::remove(f.path());
  fs::create_symlink(base / "fuera.WAV", f.path());
  char buf[32] = {};
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(::read(d->get(), buf, sizeof buf))), "del pedal");
  // A second open walks the path afresh, so an earlier success for the same PedalFile counts for
  // nothing.
  EXPECT_EQ(open_pedal_file(f).error().kind, PedalFileError::Kind::Link);
}

TEST(CrossValidate, ReportsEachWayTheFilesDisagreeWithTheDeclarations) {
  DeviceProfile p = perfil_rc5();
  fs::path raiz = carpeta_de_prueba("pedal");
  std::vector<modelo::MemoryPtr> ms;
  // 1: declared 1000 frames = 8000 bytes, a file of exactly 8000: fine despite its headers.
  ms.push_back(memoria(1, "1", "1000"));
  archivo(raiz / wav(1) / "001_1.WAV", 8000);
  // Were this hidden file counted, memory 1 would have two candidates and be reported as
  // ambiguous.
  archivo(raiz / wav(1) / "._001_1.WAV", 4096);
  // 2: one byte short.
  ms.push_back(memoria(2, "1", "1000"));
  // 1000 frames of 8 bytes need 8000, so 7999 is already truncated: there is no tolerance.
  archivo(raiz / wav(2) / "002_1.WAV", 7999);
  // 3: declared, no folder.
  ms.push_back(memoria(3, "+1", "10"));
  // 4: declared, two files.
  ms.push_back(memoria(4, "1", "10"));
  // Each file alone would be long enough for 10 frames (80 bytes), so the issue comes from there
  // being two of them.
  archivo(raiz / wav(4) / "b.wav", 100);
  archivo(raiz / wav(4) / "a.WAV", 100);
  // 5: undeclared, two files: two orphans in path order.
  ms.push_back(memoria(5, "0"));
  // Written z first and m second, to tell path order from creation order.
  archivo(raiz / wav(5) / "z.wav", 30);
  archivo(raiz / wav(5) / "m.wav", 20);
  // 6: undeclared, one file.
  ms.push_back(memoria(6, "A"));
  archivo(raiz / wav(6) / "006_1.WAV", 60);
  // 7: frames not a number: declared size 0, never truncated.
  ms.push_back(memoria(7, "1", "123456789012345678901"));
  // The frame count has 21 digits and does not fit 64 bits. It counts as 0 declared bytes, and a
  // 1-byte file is not shorter than that, so no issue is expected.
  archivo(raiz / wav(7) / "007_1.WAV", 1);
  // 8: frames 2^63 times 8 bytes saturates.
  ms.push_back(memoria(8, "-1", "9223372036854775808"));
  // 2^63 times 8 is 2^66, which would wrap to 0 in 64 bits and make the 44-byte file look long
  // enough. Held at UINT64_MAX, it is reported as truncated.
  archivo(raiz / wav(8) / "008_1.WAV", 44);
  // 9 and 10: missing; their keys must come out as "9" then "10".
  ms.push_back(memoria(9, "1"));
  // Keys sorted as text would put "10" before "9"; the map is keyed by number, and the JSON has to
  // keep that order.
  ms.push_back(memoria(10, "1"));
  // 11: undeclared, no folder: nothing.
  ms.push_back(memoria(11, "0"));
  // 12: declared, only a link to a WAV file: missing.
  ms.push_back(memoria(12, "1"));
  fs::create_directories(raiz / wav(12));
  // The target is memory 1's good file, so following the link would leave memory 12 without an
  // issue.
  fs::create_symlink(raiz / wav(1) / "001_1.WAV", raiz / wav(12) / "012_1.WAV");
  // 13: declared, its track folder a link to a folder holding a WAV: missing. 14: undeclared, the
  // same: no orphan.
  ms.push_back(memoria(13, "1"));
  ms.push_back(memoria(14, "0"));
  // Beside the pedal folder, not in it, and shared by the links of memories 13 and 14.
  archivo(raiz.parent_path() / "pedal-fuera/x.WAV", 100);
  fs::create_directory_symlink(raiz.parent_path() / "pedal-fuera", raiz / wav(13));
  fs::create_directory_symlink(raiz.parent_path() / "pedal-fuera", raiz / wav(14));

  ValidationReport r = cross_validate(ms, p, raiz);

  // Memories 1, 5, 6, 7, 11 and 14 are absent on purpose: equality of the maps also proves that
  // they raised no issue. Undeclared audio shows up among the orphans instead.
  std::map<std::uint16_t, AudioIssue> esperado{
      {2, {AudioIssue::Truncated{8000, 7999}}},
      {3, {AudioIssue::Missing{}}},
      {4, {AudioIssue::Ambiguous{2}}},
      {8, {AudioIssue::Truncated{UINT64_MAX, 44}}},
      {9, {AudioIssue::Missing{}}},
      {10, {AudioIssue::Missing{}}},
      {12, {AudioIssue::Missing{}}},
      {13, {AudioIssue::Missing{}}},
  };
  EXPECT_EQ(r.issues, esperado);
  std::vector<modelo::OrphanAudio> huerfanos{
      {5, wav(5) / "m.wav", 20}, {5, wav(5) / "z.wav", 30}, {6, wav(6) / "006_1.WAV", 60}};
  EXPECT_EQ(r.orphans, huerfanos);

  // Compares the exact text, so field names, their order and the number format are all fixed here.
  // ordered_json keeps insertion order, and UINT64_MAX must come out as a whole unsigned number.
  EXPECT_EQ(nlohmann::ordered_json(r).dump(),
            R"({"issues":{"2":{"kind":"truncated","declared_bytes":8000,"actual_bytes":7999},)"
            R"("3":{"kind":"missing"},"4":{"kind":"ambiguous","candidates":2},)"
            R"("8":{"kind":"truncated","declared_bytes":18446744073709551615,"actual_bytes":44},)"
            R"("9":{"kind":"missing"},"10":{"kind":"missing"},"12":{"kind":"missing"},)"
            R"("13":{"kind":"missing"}},)"
            R"("orphans":[{"slot":5,"path":"ROLAND/WAVE/005_1/m.wav","size_bytes":20},)"
            R"({"slot":5,"path":"ROLAND/WAVE/005_1/z.wav","size_bytes":30},)"
            R"({"slot":6,"path":"ROLAND/WAVE/006_1/006_1.WAV","size_bytes":60}]})");
}

TEST(CrossValidate, AMemoryKeepsTheIssueOfItsLastTrackThatHasOne) {
  DeviceProfile p = perfil_rc5();
  // A copy of TRACK1 under another name, added at the end of the profile. It becomes track 2,
  // whose folders end in "_2".
  SectionDef t2 = p.sections[1];
  t2.name = "TRACK2";
  p.sections.push_back(t2);
  fs::path raiz = carpeta_de_prueba("pistas");
  // Copies the shared memory before changing it and shares the result anew. Each track declares 1
  // frame, 8 bytes, so the 100-byte files are long enough and size plays no part.
  auto dos_pistas = [](std::uint16_t n) {
    modelo::Memory m = *memoria(n, "1", "1");
    modelo::RawSection s = m.sections[1];
    s.name = "TRACK2";
    m.sections.push_back(s);
    return modelo::compartir(m);
  };
  // Memory 1: track 1 missing, track 2 fine. Memory 2: track 1 missing, track 2 ambiguous.
  archivo(raiz / "ROLAND/WAVE/001_2/a.wav", 100);
  archivo(raiz / "ROLAND/WAVE/002_2/a.wav", 100);
  archivo(raiz / "ROLAND/WAVE/002_2/b.wav", 100);
  ValidationReport r = cross_validate({dos_pistas(1), dos_pistas(2)}, p, raiz);
  // Track 2 comes later and is fine, but a track without an issue does not clear the one before
  // it.
  EXPECT_EQ(r.issues.at(1), AudioIssue{AudioIssue::Missing{}});
  // Both tracks have an issue here, and the later one replaces Missing.
  EXPECT_EQ(r.issues.at(2), AudioIssue{AudioIssue::Ambiguous{2}});
}

// An audio reference in the Present state with the given size; it counts as embedded unless the
// caller says otherwise.
modelo::AudioRef ref(std::uint16_t slot, std::string ruta, std::uint64_t bytes,
                     modelo::OrigenGuardado origen = modelo::OrigenGuardado::Embedded) {
  return {modelo::AudioRefState{modelo::AudioRefState::Present{bytes, 0}}, ruta, std::nullopt,
          std::nullopt, slot, origen};
}

TEST(ValidarIncrustado, ChecksEmbeddedSizesOnlyAndNeverLeavesThePackage) {
  fs::path base = carpeta_de_prueba("incrustado");
  fs::path raiz = base / "E.vandrelico";
  archivo(raiz / "audio/001_1/a.WAV", 100);
  archivo(raiz / "audio/002_1/a.WAV", 99);
  archivo(base / "fuera.wav", 100);
  // Entry 4 has no file in the package but is of Device origin, so it raises nothing. Entries 5
  // and 6 reach the same outside file, by absolute path and by "..", and its 100 bytes match: only
  // its place makes them Missing. Entry 7 records no size and spells entry 1's path with a doubled
  // slash and a "."; no issue is expected for it.
  std::map<std::uint16_t, modelo::AudioRef> audio{
      {1, ref(1, "audio/001_1/a.WAV", 100)},
      {2, ref(2, "audio/002_1/a.WAV", 100)},
      {3, ref(3, "audio/003_1/a.WAV", 100)},
      {4, ref(4, "ROLAND/WAVE/004_1/004_1.WAV", 100, modelo::OrigenGuardado::Device)},
      {5, ref(5, (base / "fuera.wav").string(), 100)},
      {6, ref(6, "../fuera.wav", 100)},
      {7, {modelo::AudioRefState{modelo::AudioRefState::Missing{}}, "audio//001_1/./a.WAV", std::nullopt,
           std::nullopt, 7, modelo::OrigenGuardado::Embedded}},
  };
  ValidationReport r = validar_incrustado(audio, raiz);
  std::map<std::uint16_t, AudioIssue> esperado{
      {2, {AudioIssue::Truncated{100, 99}}},
      {3, {AudioIssue::Missing{}}},
      {5, {AudioIssue::Missing{}}},
      {6, {AudioIssue::Missing{}}},
  };
  EXPECT_EQ(r.issues, esperado);
  EXPECT_TRUE(r.orphans.empty());
}

TEST(MarcarDeclaradosSinEntrada, AddsMissingAndKeepsAnIssueAlreadyThere) {
  DeviceProfile p = perfil_rc5();
  std::vector<modelo::MemoryPtr> ms{memoria(1, "1"), memoria(2, "1"), memoria(3, "1"), memoria(4, "0")};
  std::map<std::uint16_t, modelo::AudioRef> audio{{3, ref(3, "audio/x.wav", 1)}};
  ValidationReport r;
  // Set before the call, because the report is both input and output: memory 2 is declared and has
  // no entry, and still keeps Truncated. Memory 3 is spared by its entry, memory 4 by declaring
  // nothing.
  r.issues[2] = {AudioIssue::Truncated{10, 5}};
  marcar_declarados_sin_entrada(ms, audio, p, r);
  std::map<std::uint16_t, AudioIssue> esperado{
      {1, {AudioIssue::Missing{}}},
      {2, {AudioIssue::Truncated{10, 5}}},
  };
  EXPECT_EQ(r.issues, esperado);
}

TEST(JsonDeValidacion, EmptyReportAndOptionalIssue) {
  // An empty report still writes an object and an array, not null, so a reader finds both keys
  // with their usual types.
  EXPECT_EQ(nlohmann::ordered_json(ValidationReport{}).dump(), R"({"issues":{},"orphans":[]})");
  EXPECT_EQ(issue_json(std::nullopt).dump(), "null");
  EXPECT_EQ(issue_json(AudioIssue{AudioIssue::Ambiguous{3}}).dump(), R"({"kind":"ambiguous","candidates":3})");
}

}  // namespace
}  // namespace vandrelico::validacion
