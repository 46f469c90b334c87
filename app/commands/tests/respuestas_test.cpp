// The written form of replies and rejections on a pedal folder built by the test: key order,
// doubles, nulls, maps keyed by number and by name, raw bytes, and the order of rejection keys.
#include <gtest/gtest.h>


#include "banco.hpp"
#include "respuestas.hpp"

namespace {

using banco::Banco;
using banco::Reply;
namespace fs = std::filesystem;

// Unlike the write rejections further down, this one carries only a code and a detail, with no
// "identity" or "partial" keys.
const std::string kSinEscena = R"(reject {"code":"edit.noScene","detail":"no hay ninguna escena abierta"})";

// Free space and the volume's id depend on the machine.
std::string estable(std::string texto) {
  // Puts a fixed text in place of the run of characters that follows the key, wherever the key
  // occurs: a free_bytes of 123456 is compared as F, while the rest of the reply must still match
  // to the byte.
  const auto cambiar = [&](std::string_view clave, std::string_view por, auto parte) {
    // The search goes on from i + 1: the replacement starts after the key, so position i stays
    // valid and the same key is not found twice.
    for (auto i = texto.find(clave); i != std::string::npos; i = texto.find(clave, i + 1)) {
      const auto desde = i + clave.size();
      // The run may be empty, and then the fixed text is simply inserted.
      auto hasta = desde;
      while (hasta < texto.size() && parte(texto[hasta])) ++hasta;
      texto.replace(desde, hasta - desde, por);
    }
  };
  cambiar(R"("free_bytes":)", "F", [](char c) { return c >= '0' && c <= '9'; });
  // The opening quote is part of the key, so a null volume id is left alone. Only digits and
  // capital A to F are swallowed; another character would remain after the V and fail the
  // comparison.
  cambiar(R"("volume_id":")", "V", [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
  return texto;
}

TEST(Respuestas, ViewsKeepTheirKeyOrderAndNulls) {
  Banco b;
  b.abrir();
  // ordered_json keeps keys in the order they were read; plain nlohmann::json would sort them, and
  // the dumps below would no longer prove the order.
  const auto filas = nlohmann::ordered_json::parse(b.llamar("list_memories").text);
  ASSERT_EQ(filas.size(), 99u);
  // A memory without audio has a null duration, not 0.
  EXPECT_EQ(filas[0].dump(),
            R"({"index":1,"name":"MEM1","has_audio":false,"tempo_tenths":400,"measure_length":0,"pattern":"SimpleBeat1","duration_seconds":null,"needs_review":false,"audio_issue":null})");
  // Rows count from 0, so filas[2] is memory 3. One second at 240.0 BPM is four beats, one measure
  // of 4/4.
  EXPECT_EQ(filas[2].dump(),
            R"({"index":3,"name":"MEM3","has_audio":true,"tempo_tenths":2400,"measure_length":1,"pattern":"SimpleBeat1","duration_seconds":1.0,"needs_review":false,"audio_issue":null})");
  // Only the start of this long reply is compared. Raw 77 and 69 are the ASCII codes of M and E,
  // from MEM3.
  EXPECT_EQ(b.texto_de("get_memory", R"({"index":3})").substr(0, 140),
            R"(json {"index":3,"fields":[{"section":"NAME","name":"C01","raw":"77","display":"M"},{"section":"NAME","name":"C02","raw":"69","display":"E"},)");
  // A number past the last memory answers null instead of a rejection.
  EXPECT_EQ(b.texto_de("get_memory", R"({"index":100})"), "json null");
  EXPECT_EQ(b.texto_de("get_system").substr(0, 78),
            R"(json [{"section":"SETUP","name":"MemoryNumber","raw":"0","display":"1"},{"sect)");
  EXPECT_EQ(b.texto_de("edit_state"), R"(json {"can_undo":false,"can_redo":false,"dirty":false})");
  // With nothing to take back, undo still replies, with an empty list and both flags false.
  EXPECT_EQ(b.texto_de("undo"), R"(json {"memories":[],"system_changed":false,"songs_changed":false})");
  EXPECT_EQ(b.texto_de("get_profile").substr(0, 128),
            R"(json {"id":"rc-5","display_name":"BOSS RC-5","memory_count":99,"track_count":1,"audio_filename_template":"{mem:03}_{track}.WAV",)");
  const auto sistema = nlohmann::ordered_json::parse(b.llamar("get_system_profile").text);
  ASSERT_FALSE(sistema.empty());
  for (const auto& s : sistema) EXPECT_EQ(s["scope"], "system");
  EXPECT_EQ(sistema[0]["fields"][0].dump(),
            R"({"name":"MemoryNumber","label":null,"kind":"int","role":null,"values":[],"min":0,"max":98,"default":null,"display_offset":1,"unit":null,"verified":true,"values_incomplete":false,"notes":"Base 0: 95 es la memoria 96. Se guarda al girar la perilla; explica las 190000 escrituras de SYSTEM."})");
}

// The calls build on one another in one open scene, so moving a line changes the text expected
// from later ones.
TEST(Respuestas, EditsSongsAndUndo) {
  Banco b;
  b.abrir();
  // At 120.5 BPM the one-second audio holds about two beats instead of the four of its measure,
  // and needs_review turns true.
  EXPECT_EQ(b.texto_de("edit_memory_field", R"({"index":3,"section":"MASTER","field":"Tempo","value":"120.5"})"),
            R"(json {"index":3,"name":"MEM3","has_audio":true,"tempo_tenths":1205,"measure_length":1,"pattern":"SimpleBeat1","duration_seconds":1.0,"needs_review":true,"audio_issue":null})");
  EXPECT_EQ(b.texto_de("edit_system_field", R"({"section":"SETUP","field":"MemoryNumber","value":"5"})"),
            R"(json {"section":"SETUP","name":"MemoryNumber","raw":"4","display":"5"})");
  // The indices arrive as 2, 1 but the numbering follows the memories in ascending order: memory 1
  // becomes "Take 1".
  EXPECT_EQ(b.texto_de("rename_pattern", R"({"indices":[2,1],"prefix":"Take"})"),
            R"(json {"changed":2,"rows":[{"index":1,"name":"Take 1","has_audio":false,"tempo_tenths":400,"measure_length":0,"pattern":"SimpleBeat1","duration_seconds":null,"needs_review":false,"audio_issue":null},{"index":2,"name":"Take 2","has_audio":false,"tempo_tenths":400,"measure_length":0,"pattern":"SimpleBeat1","duration_seconds":null,"needs_review":false,"audio_issue":null}]})");
  // One undo takes back both renames, because the pattern was a single edit. The two earlier field
  // edits remain, which is why can_undo and dirty stay true below.
  EXPECT_EQ(b.texto_de("undo"), R"(json {"memories":[1,2],"system_changed":false,"songs_changed":false})");
  EXPECT_EQ(b.texto_de("edit_state"), R"(json {"can_undo":true,"can_redo":true,"dirty":true})");
  EXPECT_EQ(b.texto_de("create_song", R"({"first":2,"last":4,"name":"Intro","confirm":false})"),
            R"(json {"status":"created","song":{"id":1,"name":"Intro","first":2,"last":4}})");
  // 4–6 shares memory 4 with Intro. Without confirmation the reply lists the songs in the way and
  // creates nothing, as list_songs shows afterwards.
  EXPECT_EQ(b.texto_de("create_song", R"({"first":4,"last":6,"name":"Verso","confirm":false})"),
            R"(json {"status":"conflict","affected":[{"id":1,"name":"Intro","first":2,"last":4}]})");
  EXPECT_EQ(b.texto_de("rename_song", R"({"id":1,"name":"Coro"})"), R"(json {"id":1,"name":"Coro","first":2,"last":4})");
  EXPECT_EQ(b.texto_de("list_songs"), R"(json [{"id":1,"name":"Coro","first":2,"last":4}])");
  EXPECT_EQ(b.texto_de("ungroup_song", R"({"id":1})"), "json null");
  EXPECT_EQ(b.texto_de("ungroup_song", R"({"id":1})"),
            R"(reject {"code":"edit.noSuchSong","detail":"no existe la canción 1"})");
  // confirm is true here, yet the range is still rejected: confirming does not lift the limits on
  // memory numbers.
  EXPECT_EQ(b.texto_de("create_song", R"({"first":0,"last":5,"name":"X","confirm":true})"),
            R"(reject {"code":"edit.invalidRange","detail":"el rango 0–5 no es válido"})");
  EXPECT_EQ(b.texto_de("close_scene"), "json null");
  EXPECT_EQ(b.texto_de("edit_memory_field", R"({"index":3,"section":"MASTER","field":"Tempo","value":"120.5"})"),
            kSinEscena);
  // Without a scene, reading the list gives an empty array, while the edit just above is rejected.
  EXPECT_EQ(b.texto_de("list_memories"), "json []");
}

TEST(Respuestas, ScenesAudioAndThePedal) {
  Banco b;
  const auto raiz = b.pedal({3, 7, 42});
  // An orphan: audio for memory 9, which declares none; memory 42 loses its file.
  fs::create_directories(raiz / "ROLAND/WAVE/009_1");
  fs::copy_file(raiz / "ROLAND/WAVE/003_1/003_1.WAV", raiz / "ROLAND/WAVE/009_1/009_1.WAV");
  fs::remove(raiz / "ROLAND/WAVE/042_1/042_1.WAV");
  // json_de yields the path as a JSON string with its own quotes, so it is joined into the
  // arguments without adding any.
  const auto ruta = Banco::json_de(raiz);
  const auto en = [&](const std::string& nombre) { return Banco::json_de(b.carpeta.ruta / nombre); };
  // Issues are keyed by memory number, which JSON has to write as a string: "42".
  EXPECT_EQ(b.texto_de("open_scene", R"({"path":)" + ruta + "}"),
            R"(json {"name":"pedal","memory_count":99,"validation":{"issues":{"42":{"kind":"missing"}},"orphans":[{"slot":9,"path":"ROLAND/WAVE/009_1/009_1.WAV","size_bytes":353280}]}})");
  // Memories 3 and 7 are counted and the orphan is not: 2 × 353280 = 706560 bytes.
  EXPECT_EQ(estable(b.texto_de("plan_audio_save", R"({"path":)" + en("s.vandrelico") + "}")),
            R"(json {"files":2,"total_bytes":706560,"free_bytes":F})");
  EXPECT_EQ(estable(b.texto_de("connect_pedal", R"({"path":)" + ruta + "}")),
            R"(json {"volume":)" + ruta + R"(,"accepted":true,"reject":null,"counters":{"MEMORY1.RC0":1,"MEMORY2.RC0":1,"SYSTEM1.RC0":1,"SYSTEM2.RC0":1},"interrupted_write":null,"identity":{"volume_id":"V","counters":{"MEMORY1.RC0":1,"MEMORY2.RC0":1,"SYSTEM1.RC0":1,"SYSTEM2.RC0":1}},"unsaved_changes":false})");
  EXPECT_EQ(estable(b.texto_de("pending_write", R"({"path":)" + ruta + "}")),
            R"(json {"pairs":["system"],"audio_pending":[],"audio_unreadable":[],"audio":{"files":0,"total_bytes":0,"replaces":[],"unchanged":2,"free_bytes":F}})");
  EXPECT_EQ(b.texto_de("clear_leftovers", R"({"path":)" + ruta + "}"), "json 0");
  // The volume id "AB" is not that of the folder, so the call is rejected. A write rejection keeps
  // identity and partial as nulls instead of dropping them.
  EXPECT_EQ(b.texto_de("pending_write", R"({"path":)" + ruta + R"(,"expected":{"volume_id":"AB","counters":{}}})"),
            R"(reject {"code":"write.differentPedal","detail":"el volumen no es el mismo que se validó al conectar: OtraUnidad","identity":null,"partial":null})");
  // The file name joins the number padded to three digits, the memory name and the tempo, with
  // 2400 tenths written as 240-0.
  EXPECT_EQ(b.texto_de("export_audio", R"({"index":3,"destinationPath":)" + en("x") + "}"),
            "json " + Banco::json_de(b.carpeta.ruta / "x" / "003 MEM3_240-0bpm.WAV"));
  EXPECT_EQ(b.texto_de("export_audio", R"({"index":1,"destinationPath":)" + en("x") + "}"),
            R"(reject {"code":"export.noAudio","detail":"la memoria 1 no tiene audio que exportar"})");
  const auto wav = b.carpeta.ruta / "loop_120bpm.wav";
  // 88200 frames at 44100 Hz last 2.0 seconds.
  commands_testing::escribir(wav, commands_testing::wav(88200));
  // The 120 in the file name gives the anchor of 1200 tenths. Two seconds at 120.0 BPM are four
  // beats, one measure; two measures need 240.0. At the current 40.0 BPM a measure lasts 6
  // seconds, 4 too long for 2 seconds of audio, hence a drift of 2.0. The row keeps tempo 400: the
  // proposal is only reported.
  EXPECT_EQ(b.texto_de("import_audio_to_memory", R"({"index":5,"sourcePath":)" + Banco::json_de(wav) + "}"),
            R"(json {"row":{"index":5,"name":"MEM5","has_audio":true,"tempo_tenths":400,"measure_length":1,"pattern":"SimpleBeat1","duration_seconds":2.0,"needs_review":true,"audio_issue":null},"proposal":{"duration_seconds":2.0,"anchor_tenths":1200,"anchor_source":"filename","current_tempo_tenths":400,"current_measures":1,"current_drift":2.0,"candidates":[{"measures":1,"tempo_tenths":1200,"drift":0.0},{"measures":2,"tempo_tenths":2400,"drift":0.0}],"best":0,"far_from_anchor":false,"silence":{"leading":false,"trailing":false}}})");
  EXPECT_EQ(b.texto_de("get_audio_preview", R"({"index":1})"),
            R"(reject {"code":"preview.noAudio","detail":"la memoria 1 no tiene audio que escuchar"})");
}

TEST(Respuestas, PreviewIsTheRawBytesOfA16BitWav) {
  Banco b;
  b.abrir();
  const auto r = b.llamar("get_audio_preview", R"({"index":3})");
  ASSERT_EQ(r.kind, Reply::Kind::Raw);
  EXPECT_EQ(r.memory, 3);  // the shell learns the memory from the reply, not the arguments
  EXPECT_TRUE(r.text.empty());
  // A 44-byte header, then 44100 frames of 2 channels with 2 bytes each: 176444 bytes. The check
  // is fatal because the lines below index into the buffer.
  ASSERT_EQ(r.bytes.size(), 44u + 44100u * 2 * 2);
  EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(r.bytes.begin() + 8, r.bytes.begin() + 12), "WAVE");
  EXPECT_EQ(r.bytes[34], 16);  // bits per sample
  // 0.25 as a 16-bit sample.
  EXPECT_EQ(r.bytes[44] | (r.bytes[45] << 8), 8192);
}

TEST(Rechazos, KeysInAscendingOrderAndStringsOtherwise) {
  using namespace vandrelico;
  errores::WriteFailure f;
  f.code = "write.partial";
  f.detail = "d";
  f.partial = errores::PartialWrite{{paquete::TargetPair::Memory}, paquete::TargetPair::System};
  // The counters are given with SYSTEM1 first, so the ascending order in the expected text comes
  // from the writer and not from the input.
  f.identity = escritura::PedalIdentity{std::nullopt, {{"SYSTEM1.RC0", 2}, {"MEMORY1.RC0", 3}}};
  EXPECT_EQ(banco::texto(commands::rechazo(f)),
            R"(reject {"code":"write.partial","detail":"d","identity":{"counters":{"MEMORY1.RC0":3,"SYSTEM1.RC0":2},"volume_id":null},"partial":{"failed":"system","written":["memory"]}})");
  EXPECT_EQ(banco::texto(commands::rechazo(commands::bloqueo_de_escritura())),
            R"(reject {"code":"write.app","detail":"el estado interno de la aplicación quedó bloqueado","identity":null,"partial":null})");
  // The size is in bytes: 50 characters, two of them accented letters that take two bytes in
  // UTF-8.
  EXPECT_EQ(commands::kEstadoBloqueado.size(), 52u);
  // Bytes that are not UTF-8 become U+FFFD instead of failing the writer.
  EXPECT_EQ(banco::texto(commands::rechazo(errores::CodedFailure::nuevo("a.b", "x\xff"))),
            "reject {\"code\":\"a.b\",\"detail\":\"x\xEF\xBF\xBD\"}");
  // 0xC3 opens a two-byte sequence that never ends; the cut sequence becomes one replacement
  // character.
  EXPECT_EQ(banco::texto(commands::respuesta_json(std::string("p\xC3"))), "json \"p\xEF\xBF\xBD\"");
  EXPECT_EQ(commands::progreso_de_guardado(0, 3), R"({"done":0,"total":3})");
  // Doubles: shortest form, whole values keep ".0", non-finite values are null.
  nlohmann::ordered_json d = {12.0, 0.1, std::numeric_limits<double>::infinity()};
  EXPECT_EQ(banco::texto(commands::respuesta_json(d)), "json [12.0,0.1,null]");
}

}  // namespace

namespace {

// A file name that is not UTF-8 cannot stop the reply of a scene that has already opened.
TEST(Respuestas, AnOrphanPathThatIsNotUtf8IsWrittenWithReplacements) {
  Banco b;
  const auto raiz = b.pedal({3});
  fs::create_directories(raiz / "ROLAND/WAVE/009_1");
  fs::copy_file(raiz / "ROLAND/WAVE/003_1/003_1.WAV", raiz / "ROLAND/WAVE/009_1" / "009\xff.WAV");
  const auto r = b.llamar("open_scene", R"({"path":)" + Banco::json_de(raiz) + "}");
  ASSERT_EQ(r.kind, Reply::Kind::Json) << r.text;
  // The replacement bytes sit in an ordinary literal between two raw ones, because escapes are not
  // read inside a raw string.
  EXPECT_NE(r.text.find(R"("path":"ROLAND/WAVE/009_1/009)" "\xEF\xBF\xBD" R"(.WAV")"), std::string::npos) << r.text;
}

}  // namespace
