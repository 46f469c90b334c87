// The dispatcher's side of every command: exact names, the refusal of the first argument that
// cannot be taken, optional arguments, and keys the page may add.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banco.hpp"
#include "rc5.hpp"
#include "sistema_falso.hpp"

namespace {

using banco::Banco;
using banco::Reply;
using banco::Options;

// The order counts as well as the spelling: the list is compared element by element with
// command_names(), so a new command takes the same place in both. The sweep over all JSON types
// further down walks this list too.
const std::vector<std::string> kNombres = {
    "list_memories", "get_memory", "get_profile", "get_system_profile", "get_system", "edit_state",
    "edit_memory_field", "edit_system_field", "apply_batch_field", "replicate_memory",
    "rename_pattern", "apply_grid_fit", "undo", "redo", "list_songs", "create_song", "rename_song",
    "ungroup_song", "close_scene", "take_opened_scene", "set_menu_language", "close_app",
    "open_scene", "plan_audio_save", "save_scene", "plan_pedal_scene", "save_pedal_scene",
    "import_audio_to_memory", "export_audio", "get_audio_preview", "connect_pedal",
    "pending_write", "write_scene_to_pedal", "clear_leftovers", "find_pedal", "disconnect_pedal"};

// The refusal as texto_de shows it: "reject " and then the message as a JSON string. dump()
// escapes the quotes inside a reason, so `string "3"` is compared as `string \"3\"`.
std::string rechazo(std::string_view clave, std::string_view comando, std::string_view razon) {
  return "reject " + nlohmann::json("invalid args `" + std::string(clave) + "` for command `" +
                                    std::string(comando) + "`: " + std::string(razon))
                         .dump();
}

TEST(Nombres, OnlyTheExactNameIsACommand) {
  Banco b;
  EXPECT_EQ(kNombres.size(), 36u);
  const auto tabla = vandrelico::commands::command_names();
  EXPECT_EQ(std::vector<std::string>(tabla.begin(), tabla.end()), kNombres);
  // Three near misses per name: for "undo" they are "Undo", "undo " and " undo". The answer
  // repeats the name as it came, spaces included, which shows that nothing is trimmed or folded
  // before the lookup.
  for (const auto& nombre : kNombres) {
    std::string mayuscula = nombre;
    mayuscula[0] = static_cast<char>(std::toupper(mayuscula[0]));
    for (const std::string& otro : {mayuscula, nombre + " ", " " + nombre}) {
      EXPECT_EQ(b.texto_de(otro), "reject " + nlohmann::json("Command " + otro + " not found").dump());
    }
  }
  // The two spaces are right: the empty name sits between "Command " and " not found".
  EXPECT_EQ(b.texto_de(""), R"(reject "Command  not found")");
  // Every one of the 36 is known: none answers "not found".
  for (const auto& nombre : kNombres) {
    if (nombre == "close_app" || nombre == "find_pedal" || nombre == "disconnect_pedal") continue;
    // A command that needs arguments is refused here for a missing key, and that passes: the
    // wording of that refusal does not contain "not found", so the check tells an unknown name
    // from a known one called badly.
    EXPECT_EQ(b.texto_de(nombre, "{}").find("not found"), std::string::npos) << nombre;
  }
}

// The first JSON argument of each command with arguments, and its kind.
enum class Tipo { U16, U32, Texto, Lista };
// One key per command is enough, since arguments are taken in a fixed order and the first bad one
// decides the answer. The kind picks the list of bad values from malos().
struct Primero {
  const char* comando;
  const char* clave;
  Tipo tipo;
};
const Primero kPrimeros[] = {
    {"get_memory", "index", Tipo::U16},
    {"edit_memory_field", "index", Tipo::U16},
    {"edit_system_field", "section", Tipo::Texto},
    {"apply_batch_field", "indices", Tipo::Lista},
    {"replicate_memory", "source", Tipo::U16},
    {"rename_pattern", "indices", Tipo::Lista},
    {"apply_grid_fit", "index", Tipo::U16},
    {"create_song", "first", Tipo::U16},
    {"rename_song", "id", Tipo::U32},
    {"ungroup_song", "id", Tipo::U32},
    {"set_menu_language", "idioma", Tipo::Texto},
    {"open_scene", "path", Tipo::Texto},
    {"plan_audio_save", "path", Tipo::Texto},
    {"save_scene", "path", Tipo::Texto},
    {"plan_pedal_scene", "volume", Tipo::Texto},
    {"save_pedal_scene", "volume", Tipo::Texto},
    {"import_audio_to_memory", "index", Tipo::U16},
    {"export_audio", "index", Tipo::U16},
    {"get_audio_preview", "index", Tipo::U16},
    {"connect_pedal", "path", Tipo::Texto},
    {"pending_write", "path", Tipo::Texto},
    {"write_scene_to_pedal", "path", Tipo::Texto},
    {"clear_leftovers", "path", Tipo::Texto},
    {"disconnect_pedal", "path", Tipo::Texto},
};

// (JSON value, reason) for a value of the wrong form, by the kind wanted.
std::vector<std::pair<std::string, std::string>> malos(Tipo tipo) {
  // Two families of reason: a value of another JSON type is an "invalid type", while an integer
  // outside the range is an "invalid value". So 3.0 fails by type although it is whole, and 70000
  // fails by value because a u16 ends at 65535.
  switch (tipo) {
    case Tipo::U16:
      // 3e0 comes back as `3.0`: the exponent makes it a floating point number for the parser, and
      // the reason prints the parsed number, not the text that was sent.
      return {{"null", "invalid type: null, expected u16"},
              {R"("3")", R"(invalid type: string "3", expected u16)"},
              {"3.0", "invalid type: floating point `3.0`, expected u16"},
              {"1.5", "invalid type: floating point `1.5`, expected u16"},
              {"3e0", "invalid type: floating point `3.0`, expected u16"},
              {"-1", "invalid value: integer `-1`, expected u16"},
              {"70000", "invalid value: integer `70000`, expected u16"},
              {"true", "invalid type: boolean `true`, expected u16"},
              {"[3]", "invalid type: sequence, expected u16"},
              {R"({"n":3})", "invalid type: map, expected u16"}};
    case Tipo::U32:
      // 4294967296 is 2^32, one past the largest u32, and is still read as an integer.
      // 18446744073709551616 is 2^64, too large for the parser's 64-bit integers, so it becomes
      // floating point and the refusal changes from value to type.
      return {{"null", "invalid type: null, expected u32"},
              {R"("3")", R"(invalid type: string "3", expected u32)"},
              {"3.0", "invalid type: floating point `3.0`, expected u32"},
              {"-1", "invalid value: integer `-1`, expected u32"},
              {"4294967296", "invalid value: integer `4294967296`, expected u32"},
              {"18446744073709551616", "invalid type: floating point `18446744073709551616.0`, expected u32"},
              {"false", "invalid type: boolean `false`, expected u32"}};
    case Tipo::Texto:
      // No number or boolean is turned into text. The empty string is not listed because it is a
      // string like any other: AcceptedFormsReachTheBody sends one as a name.
      return {{"null", "invalid type: null, expected a string"},
              {"3", "invalid type: integer `3`, expected a string"},
              {"3.0", "invalid type: floating point `3.0`, expected a string"},
              {"true", "invalid type: boolean `true`, expected a string"},
              {R"(["a"])", "invalid type: sequence, expected a string"},
              {"{}", "invalid type: map, expected a string"}};
    case Tipo::Lista:
      // A value that is no list is refused as "a sequence of u16", but a bad element is refused
      // with the reason of a single u16. In [1,"2"] the 1 is taken and the reason quotes "2".
      return {{"null", "invalid type: null, expected a sequence of u16"},
              {"3", "invalid type: integer `3`, expected a sequence of u16"},
              {R"("1,2")", R"(invalid type: string "1,2", expected a sequence of u16)"},
              {R"([1,"2"])", R"(invalid type: string "2", expected u16)"},
              {"[1,2.0]", "invalid type: floating point `2.0`, expected u16"},
              {"[70000]", "invalid value: integer `70000`, expected u16"},
              {"[-1]", "invalid value: integer `-1`, expected u16"}};
  }
  // The cases above all return, so this serves a value outside the enumeration and keeps the
  // function from ending without a result.
  return {};
}

TEST(PrimerArgumento, EachKindOfBadValueIsRefusedWithItsReason) {
  Banco b;
  for (const auto& p : kPrimeros) {
    SCOPED_TRACE(p.comando);
    // The command appears twice in the expected text, once in the frame that rechazo() adds and
    // once in the reason for a missing key.
    EXPECT_EQ(b.texto_de(p.comando, "{}"),
              rechazo(p.clave, p.comando,
                      "command " + std::string(p.comando) + " missing required key " + p.clave));
    // Not an object, or not JSON at all: no keys.
    EXPECT_EQ(b.texto_de(p.comando, "[1]"), b.texto_de(p.comando, "{}"));
    EXPECT_EQ(b.texto_de(p.comando, "{nope"), b.texto_de(p.comando, "{}"));
    for (const auto& [valor, razon] : malos(p.tipo)) {
      // The object is put together as text instead of through the json type, so that spellings
      // such as 3e0 or 2^64 reach the dispatcher as written: for get_memory and -1 it is
      // {"index":-1}.
      EXPECT_EQ(b.texto_de(p.comando, "{\"" + std::string(p.clave) + "\":" + valor + "}"),
                rechazo(p.clave, p.comando, razon))
          << valor;
    }
  }
  // A refused call runs nothing.
  EXPECT_TRUE(b.shell.idiomas.empty());
  EXPECT_TRUE(b.shell.eventos().empty());
}

TEST(PrimerArgumento, LaterKeysAreLookedAtOnlyOnceTheEarlierOnesAreTaken) {
  Banco b;
  // The order is that of the command, not of the text: first, last and name are good here, so the
  // refusal falls on confirm.
  EXPECT_EQ(b.texto_de("create_song", R"({"first":1,"last":2,"name":"A"})"),
            rechazo("confirm", "create_song", "command create_song missing required key confirm"));
  EXPECT_EQ(b.texto_de("create_song", R"({"first":1,"last":2,"name":"A","confirm":"yes"})"),
            rechazo("confirm", "create_song", R"(invalid type: string "yes", expected a boolean)"));
  // first is out of range, name has the wrong type, and last and confirm are absent, yet the
  // answer speaks of first alone.
  EXPECT_EQ(b.texto_de("create_song", R"({"first":-1,"name":3})"),
            rechazo("first", "create_song", "invalid value: integer `-1`, expected u16"));
  EXPECT_EQ(b.texto_de("apply_grid_fit", R"({"index":1,"measures":2,"tempoTenths":4294967296})"),
            rechazo("tempoTenths", "apply_grid_fit", "invalid value: integer `4294967296`, expected u32"));
  // Keys are compared with their case, so "tempotenths" is an unknown key to be ignored and
  // tempoTenths counts as missing. The same holds for source_path against sourcePath below.
  EXPECT_EQ(b.texto_de("apply_grid_fit", R"({"index":1,"measures":2,"tempotenths":1200})"),
            rechazo("tempoTenths", "apply_grid_fit",
                    "command apply_grid_fit missing required key tempoTenths"));
  EXPECT_EQ(b.texto_de("edit_memory_field", R"({"index":1,"section":"NAME","field":"C01"})"),
            rechazo("value", "edit_memory_field",
                    "command edit_memory_field missing required key value"));
  EXPECT_EQ(b.texto_de("import_audio_to_memory", R"({"index":1,"source_path":"/x"})"),
            rechazo("sourcePath", "import_audio_to_memory",
                    "command import_audio_to_memory missing required key sourcePath"));
}

TEST(PrimerArgumento, AcceptedFormsReachTheBody) {
  // No scene is opened in this test. A null or an edit.noScene answer therefore shows that the
  // arguments were taken, since a refusal at dispatch would begin with "invalid args".
  Banco b;
  // Edges of the ranges, empty lists and empty texts are taken; without a scene the body answers.
  EXPECT_EQ(b.texto_de("get_memory", R"({"index":65535})"), "json null");
  // 0 and 65535 are the two ends of u16. The dispatcher checks the range of the type; whether a
  // memory has that index is left to the body, which answers null.
  EXPECT_EQ(b.texto_de("get_memory", R"({"index":0})"), "json null");
  EXPECT_EQ(b.texto_de("rename_song", R"({"id":4294967295,"name":""})"),
            R"(reject {"code":"edit.noScene","detail":"no hay ninguna escena abierta"})");
  // An empty list is not a missing one: it passes as a sequence with no elements, and the command
  // goes on to ask for a scene.
  EXPECT_EQ(b.texto_de("rename_pattern", R"({"indices":[],"prefix":"A"})"),
            R"(reject {"code":"edit.noScene","detail":"no hay ninguna escena abierta"})");
  EXPECT_EQ(b.texto_de("apply_batch_field",
                       R"({"indices":[],"section":"MASTER","field":"Tempo","value":"120.0"})"),
            R"(reject {"code":"edit.noScene","detail":"no hay ninguna escena abierta"})");
}

TEST(Claves, InjectedAndExtraKeysSentByThePageAreIgnored) {
  Banco b;
  // "estado" and "app" carry values of odd types on purpose: since they are never looked up,
  // neither null nor 1 can cause a refusal.
  EXPECT_EQ(b.texto_de("get_memory", R"({"index":3,"extra":true,"estado":null,"app":1})"), "json null");
  EXPECT_EQ(b.texto_de("set_menu_language", R"({"app":"x","idioma":"fr","estado":{}})"), "json null");
  EXPECT_EQ(b.shell.idiomas, std::vector<std::string>{"fr"});
  // The document arrives as a file URL and is handed back as a path. The "pendiente" key sent by
  // the page names another file and must not take its place.
  b.capa->open_documents({"file:///tmp/A.vandrelico"});
  EXPECT_EQ(b.texto_de("take_opened_scene", R"({"pendiente":"/tmp/B.vandrelico"})"),
            R"(json "/tmp/A.vandrelico")");
  // Commands without arguments take anything.
  EXPECT_EQ(b.texto_de("list_memories", "not json"), "json []");
  // Even an array is accepted where an object would be expected, because a command without
  // arguments has no key to look for.
  EXPECT_EQ(b.texto_de("edit_state", "[1,2]"), R"(json {"can_undo":false,"can_redo":false,"dirty":false})");
}

TEST(Claves, SetMenuLanguageFailureIsAPlainText) {
  Banco b;
  // The shell's failure text reaches the page as a bare JSON string, with no code and detail
  // object around it. The failure stays with that one call: close_app still succeeds afterwards
  // and the shell records exit value 0.
  b.shell.fallo_de_menu = "menu roto";
  EXPECT_EQ(b.texto_de("set_menu_language", R"({"idioma":"es"})"), R"(reject "menu roto")");
  EXPECT_EQ(b.texto_de("close_app"), "json null");
  EXPECT_EQ(b.shell.salida, 0);
}

// "targets" and "expected": absent and null are "not given", [] is an empty list.
TEST(Opcionales, NullAbsentAndEmptyTargetsAndExpected) {
  Banco b;
  const auto raiz = b.abrir();
  const std::string ruta = Banco::json_de(raiz);
  ASSERT_EQ(b.llamar("edit_memory_field", R"({"index":1,"section":"NAME","field":"NAME","value":"X"})").kind,
            Reply::Kind::Json);
  // Gives the "pairs" array as compact text, or the whole refusal when there is one, so both
  // outcomes can be compared as strings. The extra text follows the path directly, so it has to
  // start with its own comma.
  const auto pares = [&](const std::string& extra) {
    const auto r = b.llamar("pending_write", R"({"path":)" + ruta + extra + "}");
    if (r.kind != Reply::Kind::Json) return banco::texto(r);
    return nlohmann::json::parse(r.text)["pairs"].dump();
  };
  const std::string todos = pares("");
  EXPECT_NE(todos.find("memory"), std::string::npos) << todos;
  EXPECT_EQ(pares(R"(,"targets":null,"expected":null)"), todos);
  // An empty list asks for no pair and gets none, whereas null or an absent key, just above, gives
  // the full set.
  EXPECT_EQ(pares(R"(,"targets":[])"), "[]");
  // An object with the name as its key and null as its value is another accepted form of the plain
  // name, and it comes back as "memory".
  EXPECT_EQ(pares(R"(,"targets":[{"memory":null}])"), R"(["memory"])");
  EXPECT_EQ(pares(R"(,"targets":["memoria"])"),
            rechazo("targets", "pending_write", "unknown variant `memoria`, expected `memory` or `system`"));
  EXPECT_EQ(pares(R"(,"targets":[1])"),
            rechazo("targets", "pending_write", "invalid type: integer `1`, expected variant identifier"));
  // A lone name is not wrapped into a list of one; the refusal is about the outer type, though
  // "memory" would be a good element.
  EXPECT_EQ(pares(R"(,"targets":"memory")"),
            rechazo("targets", "pending_write",
                    R"(invalid type: string "memory", expected a sequence of "memory" or "system")"));
  // An identity without "counters" is refused at dispatch; one that does not match is the body's.
  EXPECT_EQ(pares(R"(,"expected":{"volume_id":null})").rfind("reject \"invalid args `expected` for command `pending_write`: ", 0), 0u);
  // rfind with position 0 can match at the very start and nowhere else, so these lines compare a
  // prefix and leave the rest of the reason open.
  EXPECT_EQ(pares(R"(,"expected":7)").rfind("reject \"invalid args `expected` for command `pending_write`: ", 0), 0u);
  // This identity has the right form, so the dispatcher takes it. The refusal carries a code
  // beginning with "write.", which marks it as coming from the body.
  EXPECT_EQ(pares(R"(,"expected":{"counters":{}})").rfind(R"(reject {"code":"write.)", 0), 0u);
}

}  // namespace

namespace {

// Every JSON type as every argument of every command: a refusal or a result, answered once.
TEST(TodosLosTipos, NoValueOfAnyTypeBreaksACommand) {
  Options o;
  auto sistema = std::make_shared<banco::SistemaFalso>(rc5_config());
  sistema->hay_puerto = false;
  o.pedal_system = sistema;
  Banco b(o);
  b.abrir();
  const std::vector<std::string> claves = {
      "index", "section", "field", "value", "indices", "source", "targets", "prefix", "measures",
      "tempoTenths", "first", "last", "name", "confirm", "id", "idioma", "path", "volume",
      "sourcePath", "destinationPath", "expected"};
  // The values sit on both sides of the rules: 65536 fits a u32 but not a u16, null means "not
  // given" for an optional argument, and the nested ones hold bad elements inside lists and
  // objects.
  const std::vector<std::string> valores = {
      "null", "true", "0", "-1", "65536", "1.5", R"("")", "[]", "{}", "[null]", R"([{"a":[]}])",
      R"({"counters":{"A":-1}})", R"([null,{}])", R"(["memory","system",{"memory":null},{"x":1}])"};
  for (const auto& nombre : kNombres) {
    if (nombre == "close_app") continue;
    for (const auto& v : valores) {
      // All keys go into one object with the same value, so no table of arguments per command is
      // needed: with "0", get_memory finds index 0 and ignores the other keys.
      nlohmann::json args = nlohmann::json::object();
      for (const auto& k : claves) args[k] = nlohmann::json::parse(v, nullptr, false);
      const auto r = b.llamar(nombre, args.dump());
      // A Raw reply carries bytes and not JSON text, so "0" is parsed in its place and passes. For
      // the other kinds the text must be valid JSON; with exceptions off, a bad text gives a
      // discarded value instead of throwing.
      EXPECT_FALSE(nlohmann::json::parse(r.kind == Reply::Kind::Raw ? "0" : r.text, nullptr, false).is_discarded())
          << nombre << " " << v;
    }
  }
  // Some of the calls may have left work running, so the layer is given time to settle before the
  // last question. That answer is checked by its prefix alone, because the calls above may have
  // changed the edit state.
  b.capa->wait_until_idle();
  EXPECT_EQ(b.texto_de("edit_state").rfind("json ", 0), 0u);
}

}  // namespace

namespace {

TEST(TodosLosTipos, DeeplyNestedArgumentsAreRefusedNotFollowed) {
  Banco b;
  // 100000 brackets each way make 200000 bytes, well under the 1048576 limit on arguments, so it
  // is the depth that is put to the test here and not the size.
  const std::string hondo = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(b.texto_de("get_memory", R"({"index":)" + hondo + "}"),
            rechazo("index", "get_memory", "invalid type: sequence, expected u16"));
  // The same text passes as the whole argument of a command that takes none.
  EXPECT_EQ(b.texto_de("list_songs", hondo), "json []");
}

}  // namespace

namespace {

// A call's arguments are bounded: the text is refused before it is read, and no refusal echoes
// more than a short prefix of what it was given.
TEST(Limites, AnOversizedArgumentTextIsRefusedUnreadAndNothingLongComesBack) {
  Banco b;
  b.abrir();
  const std::size_t limite = vandrelico::commands::kMaxArgumentBytes;
  // This text fills the limit by itself, so the keys and quotes placed around it below push the
  // whole argument text over.
  const std::string largo(limite, 'a');
  struct Caso {
    const char* comando;
    std::string args;
  };
  const Caso casos[] = {
      {"edit_memory_field", R"({"index":1,"section":"NAME","field":"NAME","value":")" + largo + R"("})"},
      {"open_scene", R"({"path":")" + largo + R"("})"},
      // Not even JSON: it is never parsed.
      {"edit_state", std::string(limite + 1, '[')},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.comando);
    const auto r = b.llamar(c.comando, c.args);
    ASSERT_EQ(r.kind, Reply::Kind::Reject);
    // The message gives the size received and the limit but no part of the text and no key, since
    // the refusal comes before any argument is looked at.
    EXPECT_EQ(r.text, nlohmann::json("invalid args for command `" + std::string(c.comando) + "`: " +
                                     std::to_string(c.args.size()) +
                                     " bytes of arguments, more than the 1048576 a call may carry")
                          .dump());
  }
  // The oversized edit was aimed at an open scene, so a state that is still not dirty shows that
  // it did not run.
  EXPECT_NE(b.texto_de("edit_state").find(R"("dirty":false)"), std::string::npos);

  // Within the limit, a refusal quotes only the start of a long value, cut on a whole character.
  const std::string valor = "\xC3\xB1" + std::string(limite - 100, 'n');
  // The value has 2 + 1048476 = 1048478 bytes, and the object around it adds 12, which makes
  // 1048490. That stays under 1048576, so the call is parsed and the refusal comes from the
  // argument itself.
  const auto r = b.llamar("get_memory", nlohmann::json{{"index", valor}}.dump());
  ASSERT_EQ(r.kind, Reply::Kind::Reject);
  EXPECT_LT(r.text.size(), 300u) << r.text.substr(0, 300);
  // The quoted part is 64 bytes long: two for the first character and 62 for the letters after it.
  // An ellipsis marks the cut, and the full size, 1048478, follows in brackets.
  const std::string esperado = "invalid args `index` for command `get_memory`: invalid type: string \"\xC3\xB1" +
                               std::string(62, 'n') + "\xE2\x80\xA6\" (" + std::to_string(valor.size()) +
                               " bytes), expected u16";
  EXPECT_EQ(nlohmann::json::parse(r.text).get<std::string>(), esperado);
  // An unknown command name is cut to the same 64 bytes before it is repeated.
  EXPECT_EQ(b.texto_de(std::string(100000, 'x')),
            "reject " + nlohmann::json("Command " + std::string(64, 'x') + "\xE2\x80\xA6 not found").dump());
  // A pair and an identity quote what they met through their own readers: cut as well.
  const auto par = b.llamar("pending_write", nlohmann::json{{"path", "/x"}, {"targets", {std::string(5000, 'p')}}}.dump());
  ASSERT_EQ(par.kind, Reply::Kind::Reject);
  // Just the length is checked here: with 5000 bytes sent, a reply under 400 cannot contain the
  // whole name.
  EXPECT_LT(par.text.size(), 400u);
}

}  // namespace
