#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixtures.hpp"
#include "vandrelico/escritura/marca.hpp"
#include "vandrelico/escritura/trace.hpp"
#include "vandrelico/escritura/pruebas.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vandrelico::escritura;
using fixtures::Carpeta;
using S = InterruptedWriteState;
constexpr auto M = TargetPair::Memory;
constexpr auto Sy = TargetPair::System;

Bytes bytes_de(const std::string& s) { return Bytes(s.begin(), s.end()); }

vandrelico::Result<WriteMarker, std::string> leer(const std::string& s) { return leer_marca(bytes_de(s)); }

TEST(EscrituraMarca, FormaEscrita) {
  WriteMarker m;
  m.pair = M;
  m.target_file = "MEMORY2.RC0";
  m.counters = {{"SYSTEM1.RC0", 4}, {"MEMORY1.RC0", 10}};
  m.plan = {M, Sy};
  m.audio = {1};
  m.started_at = "unix:7";
  EXPECT_EQ(serializar_marca(m),
            "{\n"
            "  \"schema_version\": 3,\n"
            "  \"pair\": \"memory\",\n"
            "  \"target_file\": \"MEMORY2.RC0\",\n"
            "  \"counters\": {\n"
            "    \"MEMORY1.RC0\": 10,\n"
            "    \"SYSTEM1.RC0\": 4\n"
            "  },\n"
            "  \"plan\": [\n"
            "    \"memory\",\n"
            "    \"system\"\n"
            "  ],\n"
            "  \"written\": [],\n"
            "  \"audio\": [\n"
            "    1\n"
            "  ],\n"
            "  \"audio_touched\": [],\n"
            "  \"set_aside\": [],\n"
            "  \"placed\": [],\n"
            "  \"unverified\": [],\n"
            "  \"started_at\": \"unix:7\"\n"
            "}");
  EXPECT_EQ(*leer(serializar_marca(m)), m);

  // The memories an earlier write had moved, after "audio_touched", only when there are some.
  m.audio_touched = {1, 4};
  m.audio_earlier = {1};
  const std::string texto = serializar_marca(m);
  EXPECT_NE(texto.find("  \"audio_touched\": [\n    1,\n    4\n  ],\n  \"audio_earlier\": [\n    1\n  ],\n  \"set_aside\""),
            std::string::npos)
      << texto;
  EXPECT_EQ(*leer(texto), m);
}

TEST(EscrituraMarca, TablaDelLector) {
  const std::string base =
      R"("pair":"memory","target_file":"MEMORY2.RC0","counters":{"MEMORY1.RC0":1},"started_at":"unix:1")";
  struct Caso {
    std::string texto;
    bool ok;
  };
  const Caso casos[] = {
      {R"({"schema_version":3,)" + base + "}", true},
      {R"({"schema_version":99,)" + base + "}", true},
      {R"({"schema_version":3,)" + base + "}\n\r\n \t", true},
      {R"({"schema_version":3,"otra":{"x":[1]},)" + base + "}", true},
      {R"([3,"memory","M",{},["memory"],[],[1],[2],[],"unix:1"])", true},
      {"{" + base + "}", false},  // no schema_version
      {R"({"schema_version":3,"pair":"memory","target_file":"M","counters":{}})", false},
      {R"({"schema_version":3,)" + base + "}{}", false},
      {R"({"schema_version":3,)" + base + "} 1", false},
      {R"({"schema_version":3,"schema_version":3,)" + base + "}", false},
      {R"({"schema_version":3,"plan":null,)" + base + "}", false},
      {R"({"schema_version":3,"plan":["both"],)" + base + "}", false},
      {R"({"schema_version":3,"audio":[65536],)" + base + "}", false},
      {R"({"schema_version":-3,)" + base + "}", false},
      {R"({"schema_version":"3",)" + base + "}", false},
      {R"([3,"memory","M",{},[],[],[],[],"unix:1"])", false},
      {"", false},
      {"\xef\xbb\xbf{}", false},
  };
  for (const auto& c : casos) {
    auto r = leer(c.texto);
    EXPECT_EQ(r.ok(), c.ok) << c.texto << (r ? "" : " -> " + r.error());
  }
  auto sin_listas = leer(R"({"schema_version":3,)" + base + "}");
  EXPECT_TRUE(sin_listas->plan.empty() && sin_listas->written.empty() && sin_listas->audio.empty() &&
              sin_listas->audio_touched.empty() && sin_listas->unverified.empty());
  // Without "set_aside" and "placed" (an older version's marker) it keeps no record of what its
  // write moved; with either, even empty, it does.
  EXPECT_FALSE(sin_listas->with_record);
  EXPECT_FALSE(leer(R"([3,"memory","M",{},["memory"],[],[1],[2],[],"unix:1"])")->with_record);
  EXPECT_TRUE(leer(R"({"schema_version":3,"placed":[],)" + base + "}")->with_record);
  EXPECT_TRUE(leer(R"({"schema_version":3,"set_aside":[],)" + base + "}")->with_record);
  // Written back, each says the same of its record.
  for (const auto& texto : {R"({"schema_version":3,)" + base + "}",
                            std::string(R"([3,"memory","M",{},["memory"],[],[1],[2],[],"unix:1"])"),
                            R"({"schema_version":3,"placed":[],)" + base + "}"}) {
    const auto m = leer(texto);
    ASSERT_TRUE(m) << texto;
    const auto otra = leer(serializar_marca(*m));
    ASSERT_TRUE(otra) << texto;
    EXPECT_EQ(*otra, *m) << texto;
  }
}

// What a marker names as moved is a file of a track folder under the name that write gives it, or
// the marker is unreadable, and nothing is done from it; its times, when told, one per entry.
TEST(EscrituraMarca, TablaDeLosArchivosMovidos) {
  const std::string base =
      R"("schema_version":3,"pair":"memory","target_file":"MEMORY2.RC0","counters":{},"started_at":"unix:1")";
  const auto con = [&](const std::string& clave, const std::string& ruta, const std::string& mas = "") {
    return "{" + base + ",\"" + clave + "\":[{\"memory\":1,\"path\":\"" + ruta + "\",\"size\":4}]" + mas + "}";
  };
  struct Caso {
    const char* nombre;
    std::string texto;
    bool ok;
  };
  const std::string viejo = "ROLAND/WAVE/001_1/001_1.WAV.vandrelico-old";
  const Caso casos[] = {
      {"a set-aside loop", con("set_aside", viejo), true},
      {"a numbered one", con("set_aside", "ROLAND/WAVE/001_1/001_1.WAV.2.vandrelico-old"), true},
      {"a copy put in place", con("placed", "ROLAND/WAVE/001_1/001_1.WAV"), true},
      {"a name escaped byte for byte", con("set_aside", "ROLAND/WAVE/001_1/%FF.WAV.vandrelico-old"), true},
      {"with its time", con("set_aside", viejo, R"(,"set_aside_modified":[-7])"), true},
      {"an entry carried without its time", con("set_aside", viejo, R"(,"set_aside_modified":[null])"), true},
      {"through a link and back out", con("set_aside", "ROLAND/WAVE/lnk/../001_1/001_1.WAV.vandrelico-old"), false},
      {"outside the volume", con("set_aside", "lnk/../ROLAND/WAVE/001_1/notes.txt"), false},
      {"up from a track folder", con("placed", "ROLAND/WAVE/../001_1.WAV"), false},
      {"a dot folder", con("set_aside", "ROLAND/WAVE/./001_1.WAV.vandrelico-old"), false},
      {"an empty component", con("set_aside", "ROLAND//WAVE/001_1/001_1.WAV.vandrelico-old"), false},
      {"a trailing separator", con("placed", "ROLAND/WAVE/001_1/001_1.WAV/"), false},
      {"rooted", con("set_aside", "/ROLAND/WAVE/001_1/001_1.WAV.vandrelico-old"), false},
      {"not in a track folder", con("placed", "ROLAND/DATA/001_1.WAV"), false},
      {"deeper than a track folder", con("placed", "ROLAND/WAVE/001_1/x/001_1.WAV"), false},
      {"the database", con("placed", "ROLAND/DATA/MEMORY1.RC0"), false},
      {"the live WAV called set aside", con("set_aside", "ROLAND/WAVE/001_1/001_1.WAV"), false},
      {"a set-aside loop called placed", con("placed", viejo), false},
      {"a file of the user's called set aside", con("set_aside", "ROLAND/WAVE/001_1/notes.txt"), false},
      {"a NUL in a name", con("set_aside", "ROLAND/WAVE/001_1/a%00.WAV.vandrelico-old"), false},
      {"times not one per entry", con("set_aside", viejo, R"(,"set_aside_modified":[1,2])"), false},
      {"a time that is no whole number", con("set_aside", viejo, R"(,"set_aside_modified":["1"])"), false},
  };
  for (const auto& c : casos) {
    auto r = leer(c.texto);
    EXPECT_EQ(r.ok(), c.ok) << c.nombre << ": " << c.texto << (r ? "" : " -> " + r.error());
  }
  // A marker of an older version tells no time: it names nothing a later step can prove its own,
  // so it keeps no more record than one without the keys.
  EXPECT_FALSE(leer(con("set_aside", viejo))->set_aside.front().modified);
  EXPECT_FALSE(leer(con("set_aside", viejo))->with_record);
  EXPECT_FALSE(leer(con("set_aside", viejo, R"(,"set_aside_modified":[null])"))->with_record);
  EXPECT_TRUE(leer(con("set_aside", viejo, R"(,"set_aside_modified":[5])"))->with_record);
  // A reader that knows entries of three keys only still reads what this version writes.
  WriteMarker m;
  m.set_aside = {{1, viejo, 4, 1'700'000'000'123'456'789}};
  m.placed = {{1, "ROLAND/WAVE/001_1/001_1.WAV", 9, 1'700'000'000'000'000'000}};
  const auto j = nlohmann::json::parse(serializar_marca(m));
  for (const char* clave : {"set_aside", "placed"}) {
    for (const auto& e : j[clave]) EXPECT_EQ(e.size(), 3u) << e.dump();
  }
  EXPECT_EQ(*leer(serializar_marca(m)), m);
  // An entry carried from an older marker keeps its place in the times, and the others their time.
  m.set_aside.push_back({2, "ROLAND/WAVE/002_1/002_1.WAV.vandrelico-old", 5, std::nullopt});
  auto carried = leer(serializar_marca(m));
  ASSERT_TRUE(carried);
  EXPECT_EQ(carried->set_aside, m.set_aside);
  EXPECT_FALSE(carried->with_record);
}

TEST(EscrituraMarca, Ranura) {
  Carpeta c;
  const fs::path ruta = c.ruta / "VANDRELICO-WRITE.json";
  EXPECT_TRUE(std::holds_alternative<Ranura::Ausente>(leer_ranura(c.ruta).v));
  fs::create_symlink(c.ruta / "nada", ruta);  // a dangling link: nothing is there
  EXPECT_TRUE(std::holds_alternative<Ranura::Ausente>(leer_ranura(c.ruta).v));
  fs::remove(ruta);
  fs::create_directory(ruta);
  EXPECT_TRUE(std::holds_alternative<Ranura::Ilegible>(leer_ranura(c.ruta).v));
  fs::remove(ruta);
  ASSERT_EQ(::mkfifo(ruta.c_str(), 0600), 0);  // must not hang
  EXPECT_TRUE(std::holds_alternative<Ranura::Ilegible>(leer_ranura(c.ruta).v));
  fs::remove(ruta);
  fs::create_symlink("/dev/zero", ruta);  // must not read forever
  EXPECT_TRUE(std::holds_alternative<Ranura::Ilegible>(leer_ranura(c.ruta).v));
  fs::remove(ruta);
  fixtures::escribir(ruta, std::string("{}"));
  EXPECT_TRUE(std::holds_alternative<Ranura::Ilegible>(leer_ranura(c.ruta).v));
  WriteMarker m;
  m.target_file = "MEMORY1.RC0";
  m.started_at = "unix:0";
  fixtures::escribir(ruta, serializar_marca(m));
  auto r = leer_ranura(c.ruta);
  ASSERT_TRUE(std::holds_alternative<Ranura::Presente>(r.v));
  EXPECT_EQ(std::get<Ranura::Presente>(r.v).marca, m);
}

const auto cont = fixtures::contadores;

struct CasoDiagnostico {
  const char* nombre;
  WriteMarker marca;
  std::optional<Contadores> ahora;
  S estado;
  std::vector<TargetPair> escritos;
  std::vector<TargetPair> pendientes;
};

WriteMarker marca(TargetPair par, std::string destino, std::vector<TargetPair> plan,
                  std::vector<TargetPair> escritos = {}, std::vector<std::uint16_t> tocado = {},
                  std::vector<TargetPair> sin_verificar = {},
                  Contadores antes = cont(10, 9, 4, 3)) {
  WriteMarker m;
  m.pair = par;
  m.target_file = std::move(destino);
  m.counters = std::move(antes);
  m.plan = std::move(plan);
  m.written = std::move(escritos);
  m.audio_touched = std::move(tocado);
  m.unverified = std::move(sin_verificar);
  m.started_at = "unix:1";
  return m;
}

TEST(EscrituraDiagnostico, Tabla) {
  const std::vector<CasoDiagnostico> casos = {
      {"destino subió", marca(M, "MEMORY2.RC0", {M}), cont(10, 11, 4, 3), S::Completed, {M}, {}},
      {"nada cambió", marca(M, "MEMORY2.RC0", {M}), cont(10, 9, 4, 3), S::NoChange, {}, {M}},
      {"audio tocado", marca(M, "MEMORY2.RC0", {M}, {}, {5}), cont(10, 9, 4, 3), S::AudioChanged,
       {}, {M}},
      {"subió el vivo", marca(M, "MEMORY2.RC0", {M}), cont(11, 9, 4, 3), S::UsedSince, {}, {M}},
      {"y el sistema también", marca(M, "MEMORY2.RC0", {M}), cont(10, 11, 5, 3), S::UsedSince,
       {M}, {}},
      {"los dos del par", marca(M, "MEMORY2.RC0", {M}), cont(11, 11, 4, 3), S::UsedSince, {}, {M}},
      {"sin plan: el par solo", marca(M, "MEMORY2.RC0", {}), cont(10, 11, 4, 3), S::Completed,
       {M}, {}},
      {"parcial", marca(Sy, "SYSTEM1.RC0", {M, Sy}, {M}), cont(10, 11, 4, 3), S::Partial, {M},
       {Sy}},
      {"ambos, uno sin verificar", marca(Sy, "SYSTEM2.RC0", {M, Sy}, {M}, {}, {M}),
       cont(10, 11, 4, 4), S::WrittenUnverified, {M, Sy}, {}},
      {"ambos verificados", marca(Sy, "SYSTEM2.RC0", {M, Sy}, {M}), cont(10, 11, 4, 4),
       S::Completed, {M, Sy}, {}},
      {"contadores vacíos", marca(M, "MEMORY2.RC0", {M}, {}, {}, {}, {}), cont(10, 9, 4, 3),
       S::UsedSince, {}, {M}},
      {"sin contadores ahora", marca(Sy, "SYSTEM1.RC0", {M, Sy}, {M}), std::nullopt,
       S::Undiagnosable, {M}, {Sy}},
  };
  for (const auto& c : casos) {
    auto d = diagnose_marker(c.marca, c.ahora);
    EXPECT_EQ(d.state, c.estado) << c.nombre << ": " << texto_de_estado(d.state);
    if (d.state != S::UsedSince) {
      EXPECT_EQ(d.already_written, c.escritos) << c.nombre;
      EXPECT_EQ(d.pending, c.pendientes) << c.nombre;
    }
    EXPECT_EQ(d.counters_before, c.marca.counters) << c.nombre;
    EXPECT_EQ(d.counters_now, c.ahora.value_or(Contadores{})) << c.nombre;
  }
}

// Memory 1's audio announced in the marker, counters unmoved: what its track folder holds decides
// whether any audio file moved.
TEST(EscrituraDiagnostico, EnElVolumenUnAudioAnunciadoSinMoverNoEsCambio) {
  const std::string wav = "001_1.WAV", tmp = "001_1.WAV.vandrelico-tmp", old = "001_1.WAV.vandrelico-old";
  struct Caso {
    const char* nombre;
    std::vector<std::string> archivos;  // in ROLAND/WAVE/001_1; none: no such folder
    S estado;
  };
  const Caso casos[] = {
      {"la copia aún temporal", {wav, tmp}, S::NoChange},
      {"el anterior apartado", {old, tmp}, S::AudioChanged},
      {"el nuevo en su sitio", {wav, old}, S::AudioChanged},
      {"en una memoria vacía, ya en su sitio", {wav}, S::AudioChanged},
      // A set-aside file no marker names is the user's: it shows no move.
      {"un apartado que la marca no nombra", {wav, tmp, "001_1.WAV.2.vandrelico-old"}, S::NoChange},
      {"sin carpeta", {}, S::AudioChanged},
      {"en una memoria vacía, la copia aún temporal", {tmp}, S::NoChange},
      // The write clears a folder's older temporaries before it copies into it: a temporary
      // there is its own, and nothing moved while it is there, whatever the WAV's name.
      {"el anterior con otro nombre junto a la copia", {"001_1.wav", tmp}, S::NoChange},
      {"un WAV suelto junto a la copia", {"take.wav", tmp}, S::NoChange},
      {"un apartado en minúsculas", {"001_1.wav.vandrelico-old", tmp}, S::AudioChanged},
      {"un temporal de otro nombre junto al WAV", {wav, "001_1.wav.vandrelico-tmp"}, S::NoChange},
      {"un temporal ajeno junto a la copia aún temporal", {tmp, "001_1.wav.vandrelico-tmp"}, S::NoChange},
      {"un temporal ajeno junto al anterior y la copia", {wav, tmp, "001_1.wav.vandrelico-tmp"}, S::NoChange},
  };
  const auto carpetas = fixtures::carpetas_de_memoria();
  // Its marker names the loop it set aside (under the name the WAV had).
  auto m = marca(M, "MEMORY2.RC0", {M}, {}, {1});
  const auto nombrar = [&](const fs::path& volumen) {
    m.set_aside = {fixtures::nombrado(volumen, 1, "ROLAND/WAVE/001_1/" + old),
                   fixtures::nombrado(volumen, 1, "ROLAND/WAVE/001_1/001_1.wav.vandrelico-old")};
  };
  for (const auto& c : casos) {
    Carpeta v;
    if (!c.archivos.empty()) fs::create_directories(v.ruta / "ROLAND/WAVE/001_1");
    for (const auto& a : c.archivos) fixtures::escribir(v.ruta / "ROLAND/WAVE/001_1" / a, bytes_de("x"));
    nombrar(v.ruta);
    EXPECT_EQ(diagnosticar_en_el_volumen(v.ruta, m, m.counters, carpetas).state, c.estado) << c.nombre;
    // Without the memory's folders, nothing is read: as the marker alone says.
    EXPECT_EQ(diagnosticar_en_el_volumen(v.ruta, m, m.counters, {}).state, S::AudioChanged) << c.nombre;
  }
  // A track folder that is a link is not read through.
  Carpeta v;
  fs::create_directories(v.ruta / "otra");
  fixtures::escribir(v.ruta / "otra" / wav, bytes_de("x"));
  fixtures::escribir(v.ruta / "otra" / tmp, bytes_de("x"));
  fs::create_directories(v.ruta / "ROLAND/WAVE");
  fs::create_directory_symlink(v.ruta / "otra", v.ruta / "ROLAND/WAVE/001_1");
  EXPECT_EQ(diagnosticar_en_el_volumen(v.ruta, m, m.counters, carpetas).state, S::AudioChanged);

  // A memory whose audio an earlier write moved, carried by this marker: never "noChange", even
  // when this write's own folder looks untouched.
  auto llevada = m;
  llevada.audio_earlier = {1};
  Carpeta w;
  fs::create_directories(w.ruta / "ROLAND/WAVE/001_1");
  fixtures::escribir(w.ruta / "ROLAND/WAVE/001_1" / wav, bytes_de("x"));
  fixtures::escribir(w.ruta / "ROLAND/WAVE/001_1" / tmp, bytes_de("x"));
  EXPECT_EQ(diagnosticar_en_el_volumen(w.ruta, llevada, m.counters, carpetas).state, S::AudioChanged);
}

TEST(EscrituraDiagnostico, Json) {
  auto d = diagnose_marker(marca(Sy, "SYSTEM1.RC0", {M, Sy}, {M}, {3}), cont(10, 11, 4, 3));
  EXPECT_EQ(d.to_json().dump(),
            R"({"pair":"system","target_file":"SYSTEM1.RC0",)"
            R"("counters_before":{"MEMORY1.RC0":10,"MEMORY2.RC0":9,"SYSTEM1.RC0":4,"SYSTEM2.RC0":3},)"
            R"("counters_now":{"MEMORY1.RC0":10,"MEMORY2.RC0":11,"SYSTEM1.RC0":4,"SYSTEM2.RC0":3},)"
            R"("pending":["system"],"already_written":["memory"],"audio_touched":[3],)"
            R"("state":{"outcome":"partial"},"started_at":"unix:1","set_aside":[]})");
}

TEST(EscrituraDiagnostico, RotacionLimpia) {
  EXPECT_TRUE(rotacion_limpia(M, cont(10, 9, 0, 0), cont(10, 11, 0, 0)));
  EXPECT_FALSE(rotacion_limpia(M, cont(10, 9, 0, 0), cont(11, 10, 0, 0)));  // both rose
  EXPECT_FALSE(rotacion_limpia(M, cont(10, 9, 0, 0), cont(9, 11, 0, 0)));   // one fell
  EXPECT_FALSE(rotacion_limpia(M, cont(10, 9, 0, 0), cont(10, 9, 0, 0)));
  EXPECT_FALSE(rotacion_limpia(M, {{"MEMORY2.RC0", 1}}, cont(0, 2, 0, 0)));
  EXPECT_TRUE(rotacion_limpia(Sy, cont(0, 0, 4294967294u, 3), cont(5, 5, 4294967295u, 3)));
}

// Fails the first write, sync or rename of the marker's replacement.
struct FallaMarca : Interceptor {
  Accion accion;
  bool hecho = false;
  explicit FallaMarca(Accion a) : accion(a) { instalar_interceptor(this); }
  ~FallaMarca() override { instalar_interceptor(nullptr); }
  int antes(Accion a, const fs::path& p) override {
    if (hecho || a != accion || !p.filename().string().starts_with("VANDRELICO-WRITE.json")) return 0;
    hecho = true;
    return ENOSPC;
  }
};

TEST(EscrituraMarca, UnaEscrituraFallidaDevuelveLaMarcaDeJustoAntes) {
  Carpeta c;
  const fs::path ruta = c.ruta / "VANDRELICO-WRITE.json";
  Operacion op;
  op.plan = {M};
  DatosDeMarca datos{ruta, "MEMORY2.RC0", {}, M};
  for (Accion a : {Accion::Escribir, Accion::Sincronizar, Accion::Renombrar}) {
    {
      FallaMarca falla(a);
      auto r = crear_marca(datos, op);
      ASSERT_TRUE(r.error().es<WriteError::Marker>());
      EXPECT_FALSE(fs::exists(ruta)) << "no marker before: none after";
      EXPECT_FALSE(fs::exists(ruta_temporal(ruta))) << "nor its replacement";
    }
    fixtures::escribir(ruta, std::string("anterior"));
    {
      FallaMarca falla(a);
      ASSERT_FALSE(crear_marca(datos, op).ok());
    }
    EXPECT_EQ(fixtures::leer(ruta), bytes_de("anterior"));
    fs::remove(ruta);
  }
  fs::create_symlink(c.ruta / "otro", ruta);
  EXPECT_TRUE(crear_marca(datos, op).error().es<WriteError::Symlink>());
  EXPECT_FALSE(fs::exists(c.ruta / "otro"));
}

TEST(EscrituraMarca, CerrarSegunElPlanYLaMarcaAnterior) {
  Carpeta c;
  const fs::path ruta = c.ruta / "VANDRELICO-WRITE.json";
  Operacion op;
  op.plan = {M, Sy};
  fixtures::escribir(ruta, std::string("{}"));
  EXPECT_FALSE(cerrar_marca(ruta, op, M));  // more pairs follow
  EXPECT_TRUE(fs::exists(ruta));
  EXPECT_TRUE(cerrar_marca(ruta, op, Sy));
  EXPECT_FALSE(fs::exists(ruta));

  // An earlier marker for a pair this write redid goes; one that did not parse is put back.
  auto anterior = serializar_marca(marca(Sy, "SYSTEM1.RC0", {Sy}));
  op.previous_marker = bytes_de(anterior);
  fixtures::escribir(ruta, std::string("{}"));
  EXPECT_TRUE(cerrar_marca(ruta, op, Sy));
  EXPECT_FALSE(fs::exists(ruta));

  op.previous_marker = bytes_de("roto");
  fixtures::escribir(ruta, std::string("{}"));
  EXPECT_FALSE(cerrar_marca(ruta, op, Sy));
  EXPECT_EQ(fixtures::leer(ruta), bytes_de("roto"));

  Operacion solo_memoria;
  solo_memoria.plan = {M};
  solo_memoria.previous_marker = bytes_de(anterior);  // a system write this one did not redo
  EXPECT_FALSE(cerrar_marca(ruta, solo_memoria, M));
  EXPECT_EQ(fixtures::leer(ruta), bytes_de(anterior));
}

// A volume with a marker diagnosed noChange and the given leftovers.
void sin_cambio(const fs::path& v) {
  fixtures::pedal(v, {10, 9, 4, 3});
  fixtures::escribir(v / "VANDRELICO-WRITE.json", serializar_marca(marca(M, "MEMORY2.RC0", {M})));
}

TEST(EscrituraLimpieza, QuitaTemporalesYMarcaSinTocarNadaMas) {
  Carpeta c;
  sin_cambio(c.ruta);
  const auto d = fixtures::datos(c.ruta);
  const auto w = c.ruta / "ROLAND" / "WAVE";
  fixtures::escribir(d / "MEMORY2.RC0.vandrelico-tmp", std::string("t"));
  fixtures::escribir(d / ".vandrelico-tmp", std::string("t"));
  fixtures::escribir(w / "001_1" / "001_1.WAV.vandrelico-tmp", std::string("t"));
  fixtures::escribir(w / "001_1" / "001_1.WAV", std::string("viejo"));
  fixtures::escribir(w / "001_1" / "001_1.WAV.vandrelico-old", std::string("o"));
  fixtures::escribir(w / "001_1" / "hondo" / "x.vandrelico-tmp", std::string("t"));  // not descended
  fixtures::escribir(c.ruta / "raiz.vandrelico-tmp", std::string("t"));             // not scanned
  auto r = limpiar_restos_sin_cambio(c.ruta);
  ASSERT_TRUE(r.ok()) << r.error().mensaje();
  EXPECT_EQ(*r, 3u);
  EXPECT_EQ(fixtures::listado(c.ruta),
            (std::vector<std::string>{"ROLAND", "ROLAND/DATA", "ROLAND/DATA/MEMORY1.RC0",
                                      "ROLAND/DATA/MEMORY2.RC0", "ROLAND/DATA/SYSTEM1.RC0",
                                      "ROLAND/DATA/SYSTEM2.RC0", "ROLAND/WAVE", "ROLAND/WAVE/001_1",
                                      "ROLAND/WAVE/001_1/001_1.WAV",
                                      "ROLAND/WAVE/001_1/001_1.WAV.vandrelico-old",
                                      "ROLAND/WAVE/001_1/hondo",
                                      "ROLAND/WAVE/001_1/hondo/x.vandrelico-tmp",
                                      "raiz.vandrelico-tmp"}));
}

TEST(EscrituraLimpieza, UnEnlaceConElSufijoSeQuedaYRetieneLaMarca) {
  Carpeta c;
  sin_cambio(c.ruta);
  fixtures::escribir(c.ruta / "fuera", std::string("ajeno"));
  fs::create_symlink(c.ruta / "fuera", fixtures::datos(c.ruta) / "MEMORY2.RC0.vandrelico-tmp");
  fixtures::escribir(fixtures::datos(c.ruta) / "SYSTEM1.RC0.vandrelico-tmp", std::string("t"));
  EXPECT_EQ(*limpiar_restos_sin_cambio(c.ruta), 1u);
  EXPECT_TRUE(fs::is_symlink(fixtures::datos(c.ruta) / "MEMORY2.RC0.vandrelico-tmp"));
  EXPECT_TRUE(fs::exists(c.ruta / "fuera"));
  EXPECT_TRUE(fs::exists(c.ruta / "VANDRELICO-WRITE.json"));
}

TEST(EscrituraLimpieza, OtroDiagnosticoOSinMarcaNoQuitaNada) {
  Carpeta c;
  fixtures::pedal(c.ruta, {10, 11, 4, 3});
  fixtures::escribir(fixtures::datos(c.ruta) / "MEMORY1.RC0.vandrelico-tmp", std::string("t"));
  EXPECT_EQ(*limpiar_restos_sin_cambio(c.ruta), 0u);  // no marker
  fixtures::escribir(c.ruta / "VANDRELICO-WRITE.json",
                     serializar_marca(marca(M, "MEMORY2.RC0", {M})));  // completed
  EXPECT_EQ(*limpiar_restos_sin_cambio(c.ruta), 0u);
  fixtures::escribir(c.ruta / "VANDRELICO-WRITE.json", std::string("ilegible"));
  EXPECT_EQ(*limpiar_restos_sin_cambio(c.ruta), 0u);
  EXPECT_TRUE(fs::exists(fixtures::datos(c.ruta) / "MEMORY1.RC0.vandrelico-tmp"));
  EXPECT_TRUE(fs::exists(c.ruta / "VANDRELICO-WRITE.json"));
}

TEST(EscrituraLimpieza, UnBorradoFallidoEsIoYLaMarcaQueda) {
  Carpeta c;
  sin_cambio(c.ruta);
  const auto tmp = fixtures::datos(c.ruta) / "MEMORY2.RC0.vandrelico-tmp";
  fixtures::escribir(tmp, std::string("t"));
  struct Falla : Interceptor {
    Falla() { instalar_interceptor(this); }
    ~Falla() override { instalar_interceptor(nullptr); }
    int antes(Accion a, const fs::path&) override { return a == Accion::Borrar ? EBUSY : 0; }
  } falla;
  auto r = limpiar_restos_sin_cambio(c.ruta);
  ASSERT_TRUE(r.error().es<WriteError::Io>());
  EXPECT_EQ(r.error().como<WriteError::Io>()->path, tmp);
  EXPECT_TRUE(fs::exists(c.ruta / "VANDRELICO-WRITE.json"));
}

}  // namespace

namespace {

// A marker torn by an older version (rewritten in place and cut short) beside a replacement
// that stopped before its rename: the readable one is the one gone by.
TEST(EscrituraMarca, UnaMarcaRotaCedeAnteSuReemplazoLegible) {
  Carpeta c;
  const fs::path ruta = c.ruta / "VANDRELICO-WRITE.json";
  const fs::path temporal = ruta_temporal(ruta);
  const WriteMarker m = marca(M, "MEMORY2.RC0", {M}, {}, {2});
  fixtures::escribir(temporal, serializar_marca(m));
  // Alone it announces a write that never began: no marker.
  EXPECT_TRUE(std::holds_alternative<Ranura::Ausente>(leer_ranura(c.ruta).v));
  fixtures::escribir(ruta, std::string());
  auto r = leer_ranura(c.ruta);
  ASSERT_TRUE(std::holds_alternative<Ranura::Presente>(r.v));
  EXPECT_EQ(std::get<Ranura::Presente>(r.v).marca, m);
  EXPECT_EQ(marca_vigente(c.ruta).bytes, bytes_de(serializar_marca(m)));
  // A readable marker wins over its replacement, which had not taken its place yet.
  const WriteMarker vivo = marca(Sy, "SYSTEM1.RC0", {Sy});
  fixtures::escribir(ruta, serializar_marca(vivo));
  EXPECT_EQ(std::get<Ranura::Presente>(leer_ranura(c.ruta).v).marca, vivo);
  fixtures::escribir(temporal, std::string("{roto"));
  fixtures::escribir(ruta, std::string("{roto"));
  EXPECT_TRUE(std::holds_alternative<Ranura::Ilegible>(leer_ranura(c.ruta).v));
}

// Closing: an earlier marker whose pair this write found equal (not written now) goes too, and
// so does one whose touched audio this write's jobs put in place; audio it touched that this
// write does not carry, or carries under an entry that does not declare it, keeps it.
TEST(EscrituraMarca, CerrarQuitaLaMarcaAnteriorQueEstaEscrituraDejaAlDia) {
  Carpeta c;
  fixtures::pedal(c.ruta, {10, 11, 4, 3});
  const fs::path ruta = c.ruta / "VANDRELICO-WRITE.json";
  Operacion op;
  op.plan = {Sy};
  op.up_to_date = {M};
  op.jobs = {{"ROLAND/WAVE/001_1", "001_1.WAV", c.ruta / "f.wav", 1}};
  op.audio = AudioListo{};  // every job already on the pedal
  struct Caso {
    WriteMarker anterior;
    bool se_va;
    bool declared = true;
  };
  const Caso casos[] = {
      {marca(M, "MEMORY2.RC0", {M, Sy}), true},
      {marca(M, "MEMORY2.RC0", {M, Sy}, {}, {1}), true},
      {marca(M, "MEMORY2.RC0", {M, Sy}, {}, {1, 2}), false},
      {marca(Sy, "SYSTEM2.RC0", {M, Sy}, {M}), true},
      {marca(M, "MEMORY2.RC0", {M, Sy}, {}, {1}), false, false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(serializar_marca(caso.anterior));
    op.declared_audio_found = [&](const fs::path& v, std::uint16_t m) {
      EXPECT_EQ(v, c.ruta);
      EXPECT_EQ(m, 1);
      return caso.declared;
    };
    op.previous_marker = bytes_de(serializar_marca(caso.anterior));
    fixtures::escribir(ruta, serializar_marca(marca(Sy, "SYSTEM2.RC0", {Sy})));
    EXPECT_EQ(cerrar_marca(ruta, op, Sy), caso.se_va);
    if (!caso.se_va) {
      EXPECT_EQ(fixtures::leer(ruta), *op.previous_marker);
    }
  }
  // Without the pair found equal, the earlier write's memory pair is not settled.
  op.up_to_date.clear();
  op.previous_marker = bytes_de(serializar_marca(casos[0].anterior));
  EXPECT_FALSE(cerrar_marca(ruta, op, Sy));
}

// A completed write leaves none of the protocol's files, whatever an earlier one left, except
// old audio beside a WAV that this write did not put in place or find equal.
TEST(EscrituraMarca, CerrarLaEscrituraRetiraTodosLosRestos) {
  Carpeta c;
  fixtures::pedal(c.ruta, {10, 11, 4, 3});
  const auto d = fixtures::datos(c.ruta);
  const auto w = c.ruta / "ROLAND" / "WAVE";
  fixtures::escribir(d / "SYSTEM2.RC0.vandrelico-tmp", std::string("t"));
  fixtures::escribir(c.ruta / "VANDRELICO-WRITE.json.vandrelico-tmp", std::string("t"));
  fixtures::escribir(w / "001_1" / "001_1.WAV", std::string("nuevo"));
  fixtures::escribir(w / "001_1" / "001_1.WAV.vandrelico-old", std::string("viejo"));
  fixtures::escribir(w / "002_1" / "002_1.WAV.vandrelico-tmp", std::string("t"));
  fixtures::escribir(w / "005_1" / "005_1.WAV.vandrelico-old", std::string("ajeno"));
  fs::create_directory(d / "raro.vandrelico-tmp");  // not a file: not ours to remove
  // Set-aside names no marker names, odd ones included: the user's files, and they stay.
  fixtures::escribir(w / "001_1" / "\xff\xfe.WAV.vandrelico-old", std::string("ajeno"));
  fixtures::escribir(w / "001_1" / "a\nb.WAV.vandrelico-old", std::string("ajeno"));
  fixtures::escribir(w / "001_1" / "001_1.WAV.3.vandrelico-old", std::string("ajeno"));
  Operacion op;
  op.plan = {M};
  op.written = {M};
  op.jobs = {{"ROLAND/WAVE/001_1", "001_1.WAV", c.ruta / "f.wav", 1}};
  op.changed_entries = {1};
  op.audio_done = true;
  op.declared_audio_found = fixtures::declares_every_loop;
  op.set_aside_files = {fixtures::nombrado(c.ruta, 1, "ROLAND/WAVE/001_1/001_1.WAV.vandrelico-old")};
  EXPECT_TRUE(cerrar_escritura(c.ruta, op));
  EXPECT_EQ(fixtures::listado(c.ruta),
            (std::vector<std::string>{"ROLAND", "ROLAND/DATA", "ROLAND/DATA/MEMORY1.RC0",
                                      "ROLAND/DATA/MEMORY2.RC0", "ROLAND/DATA/SYSTEM1.RC0",
                                      "ROLAND/DATA/SYSTEM2.RC0", "ROLAND/DATA/raro.vandrelico-tmp",
                                      "ROLAND/WAVE", "ROLAND/WAVE/001_1",
                                      "ROLAND/WAVE/001_1/001_1.WAV", "ROLAND/WAVE/001_1/001_1.WAV.3.vandrelico-old",
                                      "ROLAND/WAVE/001_1/a\nb.WAV.vandrelico-old",
                                      "ROLAND/WAVE/001_1/\xff\xfe.WAV.vandrelico-old", "ROLAND/WAVE/002_1",
                                      "ROLAND/WAVE/005_1",
                                      "ROLAND/WAVE/005_1/005_1.WAV.vandrelico-old"}));
}

// An earlier write that had begun to put a loop into memory 4, which this write leaves without
// audio: the marker goes, and with it what that write left in memory 4's folder. Its loop (the
// WAV its marker names as its copy, once no temporary is left) is an orphan now; a WAV beside the
// temporary was there before it and stays, and so does any WAV it does not name, and whatever
// other folders hold; a file set aside goes back under its own name when that name is free.
TEST(EscrituraMarca, CerrarRetiraElLoopDeLaEscrituraAnteriorEnUnaMemoriaQueQuedaSinAudio) {
  struct Caso {
    const char* nombre;
    std::vector<std::string> en_la_carpeta;  // files of ROLAND/WAVE/004_1
    std::vector<std::string> quedan;
    bool la_marca_queda = false;  // to name a set-aside loop that stays
  };
  const Caso casos[] = {
      {"loop in place", {"004_1.WAV"}, {}},
      // What was there before goes back under its own name: nothing replaces it, and a loop left
      // set aside would be told by no notice once the marker is gone.
      {"loop in place, old one aside", {"004_1.WAV", "004_1.WAV.vandrelico-old"}, {"004_1.WAV"}},
      {"old one aside, loop still a temporary", {"004_1.WAV.vandrelico-old", "004_1.WAV.vandrelico-tmp"},
       {"004_1.WAV"}},
      {"a stray WAV aside, loop in place", {"004_1.WAV", "take.wav.vandrelico-old"}, {"take.wav"}},
      {"nothing renamed yet", {"mio.wav", "004_1.WAV.vandrelico-tmp"}, {"mio.wav"}},
      {"two WAV files, one the write's copy", {"004_1.WAV", "mio.wav"}, {"mio.wav"}},
      // A WAV its marker does not name as its copy was put there by hand: it stays, and the loop
      // set aside goes back beside it (nothing declares either), unless it took that loop's name:
      // then the loop stays set aside, and the marker stays to name it.
      {"a WAV put there by hand after the stop", {"mano.wav", "004_1.WAV.vandrelico-old"}, {"004_1.WAV", "mano.wav"}},
      {"a WAV by hand beside the write's copy", {"004_1.WAV", "mano.wav", "take.wav.vandrelico-old"},
       {"mano.wav", "take.wav"}},
      {"a WAV by hand under the set-aside loop's name", {"004_1.WAV", "take.wav", "take.wav.vandrelico-old"},
       {"take.wav", "take.wav.vandrelico-old"}, true},
      // A set-aside file its marker does not name is the user's.
      {"a stray set-aside, loop in place", {"004_1.WAV", "004_1.WAV.3.vandrelico-old"},
       {"004_1.WAV.3.vandrelico-old"}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Carpeta c;
    fixtures::pedal(c.ruta, {10, 11, 4, 3});
    const auto w = c.ruta / "ROLAND" / "WAVE";
    for (const auto& n : caso.en_la_carpeta) fixtures::escribir(w / "004_1" / n, std::string("x"));
    fixtures::escribir(w / "005_1" / "005_1.WAV", std::string("huerfano ajeno"));
    const fs::path ruta = c.ruta / "VANDRELICO-WRITE.json";
    // The earlier write's marker names what it moved: each file set aside, and its copy in place.
    WriteMarker anterior = marca(M, "MEMORY1.RC0", {M}, {}, {4});
    for (const auto& n : caso.en_la_carpeta) {
      const ArchivoMovido a = fixtures::nombrado(c.ruta, 4, fs::path("ROLAND/WAVE/004_1") / n);
      if (n == "004_1.WAV") anterior.placed.push_back(a);
      if (n.ends_with(".vandrelico-old") && n != "004_1.WAV.3.vandrelico-old") anterior.set_aside.push_back(a);
    }
    Operacion op;
    op.plan = {M};
    op.previous_marker = bytes_de(serializar_marca(anterior));
    op.earlier.set_aside_files = anterior.set_aside;
    op.earlier.placed_files = anterior.placed;
    op.silent = {{4, "ROLAND/WAVE/004_1"}, {5, "ROLAND/WAVE/005_1"}};
    op.audio = AudioListo{};
    fixtures::escribir(ruta, serializar_marca(marca(M, "MEMORY1.RC0", {M})));
    EXPECT_EQ(cerrar_marca(ruta, op, M), !caso.la_marca_queda);
    std::vector<std::string> quedan;
    for (const auto& e : fs::directory_iterator(w / "004_1")) quedan.push_back(e.path().filename());
    std::sort(quedan.begin(), quedan.end());
    EXPECT_EQ(quedan, caso.quedan);
    EXPECT_TRUE(fs::exists(w / "005_1" / "005_1.WAV"));
  }
}

// The memory's folder is settled only once the memory database is the scene's: a write of the
// system pair alone keeps the earlier marker and the loop.
TEST(EscrituraMarca, SinLaBaseDeMemoriasAlDiaElLoopAnteriorYSuMarcaSeQuedan) {
  Carpeta c;
  fixtures::pedal(c.ruta, {10, 11, 4, 3});
  const auto loop = c.ruta / "ROLAND" / "WAVE" / "004_1" / "004_1.WAV";
  fixtures::escribir(loop, std::string("x"));
  const fs::path ruta = c.ruta / "VANDRELICO-WRITE.json";
  Operacion op;
  op.plan = {Sy};
  op.previous_marker = bytes_de(serializar_marca(marca(M, "MEMORY1.RC0", {M, Sy}, {}, {4})));
  op.silent = {{4, "ROLAND/WAVE/004_1"}};
  fixtures::escribir(ruta, serializar_marca(marca(Sy, "SYSTEM1.RC0", {Sy})));
  EXPECT_FALSE(cerrar_marca(ruta, op, Sy));
  EXPECT_EQ(fixtures::leer(ruta), *op.previous_marker);
  EXPECT_TRUE(fs::exists(loop));
}

// A marker that cannot be read, left by an older version, is cleared only when the volume is
// sound as it stands; a loop set aside stays (only a write's close removes one).
TEST(EscrituraLimpieza, UnaMarcaIlegibleSeQuitaSiElVolumenEstaEntero) {
  for (bool entero : {true, false}) {
    SCOPED_TRACE(entero);
    Carpeta c;
    fixtures::pedal(c.ruta, {10, 9, 4, 3});
    const auto w = c.ruta / "ROLAND" / "WAVE";
    fixtures::escribir(c.ruta / "VANDRELICO-WRITE.json", std::string());
    fixtures::escribir(fixtures::datos(c.ruta) / "MEMORY2.RC0.vandrelico-tmp", std::string("t"));
    fixtures::escribir(w / "002_1" / "002_1.WAV", std::string("nuevo"));
    fixtures::escribir(w / "002_1" / "002_1.WAV.vandrelico-old", std::string("viejo"));
    int preguntas = 0;
    auto r = limpiar_restos_sin_cambio(c.ruta, [&](const fs::path& v) {
      EXPECT_EQ(v, c.ruta);
      ++preguntas;
      return entero;
    });
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(preguntas, 1);
    EXPECT_EQ(*r, entero ? 1u : 0u);
    EXPECT_EQ(fs::exists(c.ruta / "VANDRELICO-WRITE.json"), !entero);
    EXPECT_TRUE(fs::exists(w / "002_1" / "002_1.WAV.vandrelico-old"));
    EXPECT_TRUE(fs::exists(w / "002_1" / "002_1.WAV"));
    // Without the check (the protocol alone cannot judge the audio) it stays.
    fixtures::escribir(c.ruta / "VANDRELICO-WRITE.json", std::string());
    EXPECT_EQ(*limpiar_restos_sin_cambio(c.ruta), 0u);
    EXPECT_TRUE(fs::exists(c.ruta / "VANDRELICO-WRITE.json"));
  }
}

// A loop set aside goes at the close only where the memory database in place now declares the
// WAV beside it, and only of a memory that this write changed: it put that WAV in place, or it
// found it identical to its job's source and put in place an entry for the memory that differs from
// the one the pedal held; or the interrupted write it began over had put both in place. A job whose
// source is that very WAV (a scene opened from this pedal after a write that stopped once the new
// loop had taken its place) proves nothing; neither does a source elsewhere under an entry that
// declares another loop, nor one under the entry the pedal already held (a package saved from
// that pedal: loops of equal length included), nor a job under a memory database that is not the
// scene's.
TEST(EscrituraMarca, CerrarQuitaUnLoopApartadoSoloSiLaBaseDeclaraElQueLoReemplaza) {
  enum Changed { Nothing, Entry, Earlier };
  struct Case {
    const char* name;
    std::vector<TargetPair> plan, up_to_date;
    bool source_is_the_pedal_wav;
    bool copied_now;
    Changed changed;
    bool goes;
    enum { Declared, Undeclared, Unjudged } entry = Declared;
  };
  const Case cases[] = {
      {"copied now, memory database written", {M}, {}, false, true, Nothing, true},
      {"identical to a source off the pedal, its entry changed", {M}, {}, false, false, Entry, true},
      {"identical to a source off the pedal, its entry as the pedal had it", {M}, {}, false, false, Nothing, false},
      {"identical to a source off the pedal, memory database found equal", {Sy}, {M}, false, false, Nothing, false},
      {"identical to a source off the pedal, database found equal, put in place by the write before",
       {Sy}, {M}, false, false, Earlier, true},
      {"the source is the pedal's own WAV, its entry changed", {M}, {}, true, false, Entry, false},
      {"the source is the pedal's own WAV, database found equal", {}, {M}, true, false, Earlier, false},
      {"memory database neither written nor found equal", {Sy}, {}, false, false, Earlier, false},
      {"identical to a source off the pedal, its entry declares another loop", {M}, {}, false, false,
       Entry, false, Case::Undeclared},
      {"identical to a source off the pedal, database found equal, its entry declares another loop",
       {Sy}, {M}, false, false, Earlier, false, Case::Undeclared},
      {"copied now, its entry declares another loop", {M}, {}, false, true, Entry, false, Case::Undeclared},
      {"copied now, nobody judged the entry", {M}, {}, false, true, Entry, false, Case::Unjudged},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Carpeta c;
    fixtures::pedal(c.ruta, {10, 11, 4, 3});
    const auto f = c.ruta / "ROLAND" / "WAVE" / "001_1";
    fixtures::escribir(f / "001_1.WAV", std::string("nuevo"));
    fixtures::escribir(f / "001_1.WAV.vandrelico-old", std::string("anterior"));
    fixtures::escribir(f / "001_1.WAV.2.vandrelico-old", std::string("otro anterior"));
    fixtures::escribir(c.ruta / "fuente.wav", std::string("nuevo"));
    Operacion op;
    op.set_aside_files = {fixtures::nombrado(c.ruta, 1, "ROLAND/WAVE/001_1/001_1.WAV.vandrelico-old")};
    op.earlier.set_aside_files = {fixtures::nombrado(c.ruta, 1, "ROLAND/WAVE/001_1/001_1.WAV.2.vandrelico-old")};
    op.plan = k.plan;
    op.written = k.plan;
    op.up_to_date = k.up_to_date;
    op.jobs = {{"ROLAND/WAVE/001_1", "001_1.WAV",
                k.source_is_the_pedal_wav ? f / "001_1.WAV" : c.ruta / "fuente.wav", 1}};
    if (k.changed == Entry) op.changed_entries = {1};
    if (k.changed == Earlier) op.earlier.placed = {1};
    if (k.copied_now) {
      op.audio_touched = {1};
      op.audio_done = true;
    } else {
      op.audio = AudioListo{};  // nothing to copy: the job was found equal
      op.audio_done = std::find(k.plan.begin(), k.plan.end(), M) != k.plan.end();
    }
    if (k.entry != Case::Unjudged) {
      op.declared_audio_found = [&](const fs::path& v, std::uint16_t m) {
        EXPECT_EQ(v, c.ruta);
        EXPECT_EQ(m, 1);
        return k.entry == Case::Declared;
      };
    }
    EXPECT_TRUE(cerrar_escritura(c.ruta, op));
    const std::vector<std::string> left =
        k.goes ? std::vector<std::string>{"001_1.WAV"}
               : std::vector<std::string>{"001_1.WAV", "001_1.WAV.2.vandrelico-old",
                                          "001_1.WAV.vandrelico-old"};
    EXPECT_EQ(fixtures::listado(f), left);
  }
}

// An earlier marker whose pair this write rewrote goes whatever the audio it names: kept, its
// counters would call every later connection a completed write. The loop it set aside stays.
TEST(EscrituraMarca, CerrarQuitaLaMarcaAnteriorDeUnParReescritoAunqueSuAudioQuedePendiente) {
  Carpeta c;
  fixtures::pedal(c.ruta, {10, 11, 4, 3});
  const auto f = c.ruta / "ROLAND" / "WAVE" / "001_1";
  fixtures::escribir(f / "001_1.WAV.vandrelico-old", std::string("anterior"));
  const fs::path ruta = c.ruta / "VANDRELICO-WRITE.json";
  Operacion op;
  op.plan = {M};
  op.written = {M};
  op.previous_marker = bytes_de(serializar_marca(marca(M, "MEMORY1.RC0", {M}, {}, {1})));
  op.audio = AudioListo{};
  fixtures::escribir(ruta, serializar_marca(marca(M, "MEMORY1.RC0", {M})));
  EXPECT_TRUE(cerrar_marca(ruta, op, M));
  EXPECT_FALSE(fs::exists(ruta));
  EXPECT_EQ(fixtures::listado(f), std::vector<std::string>{"001_1.WAV.vandrelico-old"});
}

}  // namespace
