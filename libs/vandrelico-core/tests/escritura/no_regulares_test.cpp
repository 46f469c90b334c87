// Something that is not a regular file at one of the names a write takes (the marker, each
// temporary, the old audio set aside, a memory's WAV) or as the audio it copies: the write must
// fail with its coded error within moments, never block in an open, and leave the thing alone.
// Each write runs in a child process; the test gives up on it after a few seconds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#ifdef __linux__
#include <sys/sysmacros.h>  // makedev
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "escena_de_choque.hpp"

namespace {

using namespace choque;

enum class Tipo { Fifo, Socket, Carpeta, Dispositivo };

const char* nombre_de(Tipo t) {
  switch (t) {
    case Tipo::Fifo: return "FIFO";
    case Tipo::Socket: return "socket";
    case Tipo::Carpeta: return "folder";
    case Tipo::Dispositivo: return "device";
  }
  return "?";
}

// Makes the thing; false when this machine does not allow it (a device node without the right).
bool crear(Tipo t, const fs::path& p) {
  fs::create_directories(p.parent_path());
  switch (t) {
    case Tipo::Fifo: return ::mkfifo(p.c_str(), 0666) == 0;
    case Tipo::Carpeta: return fs::create_directory(p);
    case Tipo::Dispositivo: return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    case Tipo::Socket: {
      // Bound by a relative name from a child, so a long test path fits in sun_path; the socket
      // file stays after the child exits.
      pid_t hijo = ::fork();
      if (hijo == 0) {
        if (::chdir(p.parent_path().c_str()) != 0) ::_exit(1);
        int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un dir{};
        dir.sun_family = AF_UNIX;
        const std::string n = p.filename().string();
        if (s < 0 || n.size() >= sizeof dir.sun_path) ::_exit(1);
        std::copy(n.begin(), n.end(), dir.sun_path);
        ::_exit(::bind(s, reinterpret_cast<sockaddr*>(&dir), sizeof dir) == 0 ? 0 : 1);
      }
      int estado = 0;
      return ::waitpid(hijo, &estado, 0) == hijo && WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
    }
  }
  return false;
}

// 0: the write failed with a WriteError; 1: it succeeded; none: it did not end in time.
std::optional<int> escribir_con_plazo(const Escena& e) {
  pid_t hijo = ::fork();
  if (hijo == 0) ::_exit(e.escribir().ok() ? 1 : 0);
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int estado = 0;
  while (std::chrono::steady_clock::now() < limite) {
    if (::waitpid(hijo, &estado, WNOHANG) == hijo) {
      if (!WIFEXITED(estado)) return 2;
      return WEXITSTATUS(estado);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(hijo, SIGKILL);
  ::waitpid(hijo, &estado, 0);
  return std::nullopt;
}

TEST(EscrituraEspeciales, NadaQueNoSeaUnArchivoBloqueaNiSeToca) {
  struct Sitio {
    const char* donde;
    fs::path (*ruta)(const Escena&);
  };
  const Sitio sitios[] = {
      {"marker", [](const Escena& e) { return e.v / "VANDRELICO-WRITE.json"; }},
      {"marker's temporary",
       [](const Escena& e) { return e.v / "VANDRELICO-WRITE.json.vandrelico-tmp"; }},
      {"memory temporary",
       [](const Escena& e) { return fixtures::datos(e.v) / "MEMORY2.RC0.vandrelico-tmp"; }},
      {"system temporary",
       [](const Escena& e) { return fixtures::datos(e.v) / "SYSTEM2.RC0.vandrelico-tmp"; }},
      {"audio temporary", [](const Escena& e) { return e.w / "001_1" / "001_1.WAV.vandrelico-tmp"; }},
      {"new folder's audio temporary",
       [](const Escena& e) { return e.w / "002_1" / "002_1.WAV.vandrelico-tmp"; }},
      {"old audio set aside",
       [](const Escena& e) { return e.w / "001_1" / "001_1.WAV.vandrelico-old"; }},
      {"a new memory's WAV", [](const Escena& e) { return e.w / "002_1" / "002_1.WAV"; }},
      {"the audio to copy", [](const Escena& e) { return e.carpeta.ruta / "n2.wav"; }},
  };
  for (Tipo t : {Tipo::Fifo, Tipo::Socket, Tipo::Carpeta, Tipo::Dispositivo}) {
    for (const auto& s : sitios) {
      Escena e;
      const fs::path p = s.ruta(e);
      const std::string ctx = std::string(nombre_de(t)) + " at the " + s.donde;
      fs::remove(p);
      if (!crear(t, p)) {
        ASSERT_EQ(t, Tipo::Dispositivo) << ctx << ": cannot be made here";
        continue;  // no right to make device nodes on this machine
      }
      struct stat antes;
      ASSERT_EQ(::lstat(p.c_str(), &antes), 0) << ctx;

      const auto r = escribir_con_plazo(e);
      ASSERT_TRUE(r) << ctx << ": the write blocked";
      // Anything at the set-aside name is passed over: the loop is set aside under the next free
      // name, and the write goes on.
      const bool pasado_por_alto = p.filename() == "001_1.WAV.vandrelico-old";
      EXPECT_EQ(*r, pasado_por_alto ? 1 : 0) << ctx << ": the write did not end as it should";

      struct stat despues;
      ASSERT_EQ(::lstat(p.c_str(), &despues), 0) << ctx << ": it was removed";
      EXPECT_EQ(despues.st_ino, antes.st_ino) << ctx << ": it was replaced";
      EXPECT_EQ(despues.st_mode & S_IFMT, antes.st_mode & S_IFMT) << ctx;
      if (pasado_por_alto) continue;
      if (p.filename() == "VANDRELICO-WRITE.json") {
        EXPECT_TRUE(contenido(e, e.v, ctx).todo_viejo()) << ctx;  // refused before anything
      } else {
        // Whatever the failed write left is what its marker says (the system pair's temporary
        // fails after the memory pair is in place: a partial write).
        juzgar(e, e.v, ctx);
      }
    }
  }
}

}  // namespace
