// The whole back end as a process: tools/command-driver over a pedal folder built by the test,
// talked to line by line through its standard input and output.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "banco.hpp"

namespace {

namespace fs = std::filesystem;

class Driver {
 public:
  explicit Driver(const fs::path& volumenes) {
    int entrada[2], salida[2];
    if (::pipe(entrada) != 0 || ::pipe(salida) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(entrada[0], 0);
      ::dup2(salida[1], 1);
      ::close(entrada[1]);
      ::close(salida[0]);
      // The release at exit meets the machine's MIDI service, which may complain there.
      if (std::FILE* nada = std::fopen("/dev/null", "w")) ::dup2(::fileno(nada), 2);
      ::execl(COMMAND_DRIVER, COMMAND_DRIVER, volumenes.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(entrada[0]);
    ::close(salida[1]);
    in_ = ::fdopen(entrada[1], "w");
    out_ = ::fdopen(salida[0], "r");
  }
  ~Driver() {
    if (in_) terminar();
    std::fclose(out_);
  }

  void enviar(const std::string& linea) {
    std::fputs((linea + "\n").c_str(), in_);
    std::fflush(in_);
  }
  std::string leer() {
    std::string linea;
    for (int c; (c = std::fgetc(out_)) != EOF && c != '\n';) linea.push_back(static_cast<char>(c));
    return linea;
  }
  // Closes its input; answers what is still pending and ends.
  int terminar() {
    std::fclose(in_);
    in_ = nullptr;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
};

TEST(CommandDriver, OneLinePerOutcomeInTheOrderTheyHappen) {
  vandrelico::testing::CarpetaDePruebas carpeta("driver");
  const auto pedal = carpeta.ruta / "pedal";
  commands_testing::escribir_pedal(pedal, {3, 7});
  const auto json = [](const fs::path& p) { return nlohmann::json(p.string()).dump(); };
  Driver d(carpeta.ruta / "Volumes");

  d.enviar(R"({"id":1,"cmd":"open_scene","args":{"path":)" + json(pedal) + "}}");
  EXPECT_EQ(d.leer(), R"({"id":1,"reply":{"name":"pedal","memory_count":99,"validation":{"issues":{},"orphans":[]}}})");
  d.enviar(R"({"id":2,"cmd":"get_memory","args":{"index":"3"}})");
  EXPECT_EQ(d.leer(), R"({"id":2,"reject":"invalid args `index` for command `get_memory`: invalid type: string \"3\", expected u16"})");
  d.enviar(R"({"id":"s","cmd":"save_scene","args":{"path":)" + json(carpeta.ruta / "a.vandrelico") + "}}");
  EXPECT_EQ(d.leer(), R"({"event":"progreso-guardado","payload":{"done":0,"total":2}})");
  EXPECT_EQ(d.leer(), R"({"event":"progreso-guardado","payload":{"done":1,"total":2}})");
  EXPECT_EQ(d.leer(), R"({"event":"progreso-guardado","payload":{"done":2,"total":2}})");
  EXPECT_EQ(d.leer(), R"({"id":"s","reply":)" + json(carpeta.ruta / "a.vandrelico") + "}");
  d.enviar(R"({"id":4,"cmd":"get_audio_preview","args":{"index":7}})");
  const auto raw = d.leer();
  EXPECT_EQ(raw.substr(0, 20), R"({"id":4,"raw":"UklGR)");  // "RIFF" in base64
  EXPECT_EQ(raw.size(), 15 + (44 + 44100 * 4 + 2) / 3 * 4 + 2);
  d.enviar("not a call");
  EXPECT_EQ(d.leer().substr(0, 22), R"({"id":null,"reject":"n)");
  d.enviar(R"({"id":5,"cmd":"edit_state"})");
  EXPECT_EQ(d.leer(), R"({"id":5,"reply":{"can_undo":false,"can_redo":false,"dirty":false}})");
  // Calls still pending at the end of input are answered before the driver ends.
  for (int i = 0; i < 5; ++i) d.enviar(R"({"id":9,"cmd":"connect_pedal","args":{"path":"/nowhere"}})");
  EXPECT_EQ(d.terminar(), 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(d.leer().substr(0, 17), R"({"id":9,"reply":{)");
  EXPECT_EQ(d.leer(), "");
}

// demo-pedal leaves a write that stopped after it had put a loop into memory 4; a write of the
// package kept before it (one memory renamed) closes that write's marker and clears what it left,
// its loop included, and the next connection finds nothing to report.
TEST(CommandDriver, AWriteOfTheKeptPackageClosesAnInterruptedWrite) {
  vandrelico::testing::CarpetaDePruebas carpeta("driver");
  const std::string orden = std::string(DEMO_PEDAL) + " '" + carpeta.ruta.string() +
                            "' --interrupted audioChanged >/dev/null";
  ASSERT_EQ(std::system(orden.c_str()), 0);
  const fs::path pedal = carpeta.ruta / "RC-5";
  const auto json = [](const fs::path& p) { return nlohmann::json(p.string()).dump(); };
  Driver d(carpeta.ruta / "Volumes");
  auto respuesta = [&](const std::string& linea) {
    d.enviar(linea);
    const auto r = nlohmann::json::parse(d.leer());
    EXPECT_TRUE(r.contains("reply")) << r.dump();
    return r.value("reply", nlohmann::json());
  };

  respuesta(R"({"id":1,"cmd":"open_scene","args":{"path":)" + json(carpeta.ruta / "Demo.vandrelico") + "}}");
  respuesta(R"({"id":2,"cmd":"edit_memory_field","args":{"index":9,"section":"NAME","field":"NAME","value":"RENAMED"}})");
  const auto conexion = respuesta(R"({"id":3,"cmd":"connect_pedal","args":{"path":)" + json(pedal) + "}}");
  ASSERT_TRUE(conexion["interrupted_write"].is_object()) << conexion.dump();
  EXPECT_EQ(conexion["interrupted_write"]["state"]["outcome"], "audioChanged");
  const auto escrito = respuesta(R"({"id":4,"cmd":"write_scene_to_pedal","args":{"path":)" + json(pedal) +
                                 R"(,"expected":)" + conexion["identity"].dump() + "}}");
  ASSERT_TRUE(escrito["written"].is_array() && !escrito["written"].empty()) << escrito.dump();
  EXPECT_EQ(escrito["written"].back()["marker_removed"], true);
  const auto otra = respuesta(R"({"id":5,"cmd":"connect_pedal","args":{"path":)" + json(pedal) + "}}");
  EXPECT_TRUE(otra["interrupted_write"].is_null()) << otra.dump();
  EXPECT_EQ(d.terminar(), 0);

  EXPECT_FALSE(fs::exists(pedal / "VANDRELICO-WRITE.json"));
  for (const auto& e : fs::recursive_directory_iterator(pedal / "ROLAND")) {
    const std::string nombre = e.path().filename().string();
    EXPECT_FALSE(nombre.ends_with(".vandrelico-tmp") || nombre.ends_with(".vandrelico-old")) << e.path();
  }
  EXPECT_FALSE(fs::exists(pedal / "ROLAND/WAVE/004_1/004_1.WAV"));  // the interrupted write's loop
}

}  // namespace
