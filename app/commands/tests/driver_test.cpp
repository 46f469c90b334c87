// The whole back end as a process: tools/command-driver over a pedal folder built by the test,
// talked to line by line through its standard input and output.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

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

}  // namespace
