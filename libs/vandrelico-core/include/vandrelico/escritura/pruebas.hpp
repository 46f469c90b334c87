// Seams that let tests prove the write protocol survives failures and crashes. Both are empty in
// normal runs, where each costs one pointer check.
#pragma once

#include <filesystem>

namespace vandrelico::escritura {

// The file primitives that change the volume. An interceptor sees each one before it runs and may
// make it fail with an errno value of its choice (tests run as root, so file modes cannot).
// Every call that changes a volume goes through one of these, so a recording of them is the
// whole story of a write.
enum class Accion { Escribir, Sincronizar, Renombrar, Borrar, Crear, CrearCarpeta };

class Interceptor {
 public:
  virtual ~Interceptor() = default;
  // 0 lets the primitive run; any other value is the errno it fails with instead.
  virtual int antes(Accion accion, const std::filesystem::path& ruta) = 0;
  // A rename, told its destination too; by default the same as antes(Renombrar, desde).
  virtual int antes_de_renombrar(const std::filesystem::path& desde,
                                 const std::filesystem::path& hacia) {
    (void)hacia;
    return antes(Accion::Renombrar, desde);
  }
};

// nullptr removes it. Set it before a write, from the writing thread. A write that works on
// several files at once calls it from several threads, but one call at a time: while it is
// installed, each primitive runs under one lock together with the interceptor's look at it, so
// the order in which it sees the calls is the order in which the volume changes.
void instalar_interceptor(Interceptor* interceptor);

// One primitive's passage through the seam, held for as long as this lives (the primitive's own
// work). For the file primitives of other modules that change a volume (the package writer's),
// so that the interceptor sees them too. `error()`: 0, or the errno the primitive fails with.
class PasoPorLaCostura {
 public:
  PasoPorLaCostura(Accion accion, const std::filesystem::path& ruta);
  PasoPorLaCostura(const std::filesystem::path& desde, const std::filesystem::path& hacia);  // a rename
  ~PasoPorLaCostura();
  PasoPorLaCostura(const PasoPorLaCostura&) = delete;
  PasoPorLaCostura& operator=(const PasoPorLaCostura&) = delete;
  int error() const { return error_; }

 private:
  bool retenida_ = false;
  int error_ = 0;
};

namespace puntos_de_prueba {

// The named moments of a write at which a crash test may end the process.
enum class Paso {
  TrasMarca,             // the marker of a pair is written and synced
  TrasTemporalDelPar,    // the pair's temporary is written and synced
  TrasTemporalDeAudio,   // one audio temporary is written and synced
  TrasMarcaDeAudio,      // the marker names the next memory whose audio is put in place
  TrasRenombrarAudio,    // one audio rename (setting the old file aside, or the new one in place)
  TrasRenombrarPar,      // the pair's temporary has replaced its target
  AntesDeCerrarMarca,    // the pair is verified; the marker is about to be closed
  TrasCerrarMarca,       // the pair write is over (between the memory and the system pair)
};

using Gancho = void (*)(Paso);

void instalar(Gancho gancho);  // nullptr removes it
void pasar(Paso paso);         // called by the write at each step, one call at a time

// With 1, the writes work on one file at a time, in a fixed order, so that a test that stops a
// write at its n-th call stops it at the same call every run; 0 (the default) lets them work on
// several at once.
void pedir_hilos(unsigned hilos);
unsigned hilos_pedidos();

}  // namespace puntos_de_prueba
}  // namespace vandrelico::escritura
