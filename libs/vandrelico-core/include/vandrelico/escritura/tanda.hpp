// A few files of one write worked on at once. Each file's copy, flush and read-back waits for the
// device, mostly for its flush; several files in flight let the device take their flushes
// together instead of one after another. The threads are a pool of the call (hilos/pool.hpp),
// joined before it returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "vandrelico/hilos/pool.hpp"

namespace vandrelico::escritura {

// How many pieces run at once and how many bytes they may hold in flight (written and not yet
// flushed, or being read back), so that the system's memory for them stays flat whatever the
// files weigh. A piece larger than the budget runs alone.
struct Limites {
  unsigned hilos = 8;
  std::uint64_t bytes = 96ull << 20;
};

// The limits of the writes of this process: the default, or the one-thread form that tests ask
// for to get a fixed order of calls (puntos_de_prueba::un_solo_hilo).
Limites limites_de_escritura();

// Runs `pieza(i)` for every i in [0, n), starting them in index order, on up to
// `limites.hilos` threads while the `peso` of the pieces running stays within `limites.bytes`.
// After each piece ends, `al_terminar(i, ok)` is called on the calling thread (one at a time, in
// the order the pieces end), `ok` being what the piece returned. Once a piece returns false, no
// further piece starts; those running are waited for. Returns the number of pieces started
// (pieces [0, started) ran, each reported once).
std::size_t en_paralelo(std::size_t n, const Limites& limites,
                        const std::function<std::uint64_t(std::size_t)>& peso,
                        const std::function<bool(std::size_t)>& pieza,
                        const std::function<void(std::size_t, bool)>& al_terminar);

// The pool for the folder flushes that a write asks for and needs done only later: they run on a
// few threads while the write goes on, and its `wait_idle` returns once every flush asked for so
// far is done (each failure ignored, as every folder flush's); its end waits too. With the
// one-thread limits (tests), it has no threads: each flush runs at once on the caller's thread.
hilos::Pool volcador_de_carpetas();

}  // namespace vandrelico::escritura
