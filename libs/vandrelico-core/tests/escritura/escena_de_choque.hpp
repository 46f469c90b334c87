// The write that the crash tests interrupt: both database pairs, memory 1's WAV replaced, memory
// 2's WAV in a track folder that does not exist yet, and memory 3's audio dropped from the scene
// (its WAV stays on the pedal, the new database no longer declares it). It is written as the
// workspace writes a scene, and the volume it leaves is judged against what its marker says.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "vandrelico/escritura/par.hpp"

namespace choque {

namespace fs = std::filesystem;
using namespace vandrelico::escritura;
using vandrelico::Result;
using vandrelico::err;
using S = InterruptedWriteState;
inline constexpr auto M = TargetPair::Memory;
inline constexpr auto Sy = TargetPair::System;

inline const rc0_format::Rc0File& memoria_nueva() {
  static const auto f = fixtures::rc0("mem", 3, "nuevo", 0);
  return f;
}
inline const rc0_format::Rc0File& sistema_nuevo() {
  static const auto f = fixtures::rc0("sys", 1, "nuevo", 0);
  return f;
}

inline const FuenteDeVolumen& sin_medida() {
  static const FuenteDeVolumen f{[](const fs::path&) { return std::optional<std::string>(); },
                                 [](const fs::path&) { return std::optional<std::uint64_t>(); }};
  return f;
}

struct Escena {
  fixtures::Carpeta carpeta;
  fs::path v = carpeta.ruta / "pedal";
  fs::path w = v / "ROLAND" / "WAVE";
  Bytes viejo1 = fixtures::audio(300000, 3);
  Bytes viejo3 = fixtures::audio(100000, 4);
  Bytes nuevo1 = fixtures::audio(500000, 5);
  Bytes nuevo2 = fixtures::audio(200000, 7);
  std::vector<TrabajoDeAudio> jobs;

  Escena() {
    fixtures::pedal(v, {10, 9, 4, 3});
    fixtures::escribir(w / "001_1" / "001_1.WAV", viejo1);
    fixtures::escribir(w / "003_1" / "003_1.WAV", viejo3);
    fixtures::escribir(carpeta.ruta / "n1.wav", nuevo1);
    fixtures::escribir(carpeta.ruta / "n2.wav", nuevo2);
    jobs = {{"ROLAND/WAVE/001_1", "001_1.WAV", carpeta.ruta / "n1.wav", 1},
            {"ROLAND/WAVE/002_1", "002_1.WAV", carpeta.ruta / "n2.wav", 2}};
  }

  // As the workspace writes a scene: the pairs whose live blocks differ (the memory pair also
  // when audio is to be copied), the others recorded as up to date, and a write with nothing
  // to write still closing what an earlier one left.
  Result<void, WriteError> escribir() const { return escribir_en(v); }

  Result<void, WriteError> escribir_en(const fs::path& vol) const {
    auto listo = preparar_audio(vol, jobs, sin_medida());
    if (!listo) return err(std::move(listo).error());
    std::vector<TargetPair> pares, al_dia;
    for (TargetPair par : {M, Sy}) {
      auto vivo = read_active(vol, par);
      if (!vivo) return err(std::move(vivo).error());
      const auto& nuevo = par == M ? memoria_nueva() : sistema_nuevo();
      const bool difiere = !rc0_format::same_blocks(vivo->parsed.blocks, nuevo.blocks) ||
                           (par == M && listo->plan.files > 0);
      (difiere ? pares : al_dia).push_back(par);
    }
    auto op = Operacion::nueva(vol, pares, fixtures::carpetas_de_memoria()).con_audio_listo(jobs, std::move(*listo));
    op.up_to_date = al_dia;
    op.declared_audio_found = fixtures::declares_every_loop;
    // As the workspace fills it: the memories whose entry the new database changes.
    if (std::find(pares.begin(), pares.end(), M) != pares.end()) {
      auto vivo = read_active(vol, M);
      if (!vivo) return err(std::move(vivo).error());
      for (const auto& b : memoria_nueva().blocks) {
        const auto igual = std::find_if(vivo->parsed.blocks.begin(), vivo->parsed.blocks.end(),
                                        [&](const rc0_format::Block& x) { return x.id == b.id; });
        if (igual == vivo->parsed.blocks.end() || !(*igual == b)) {
          op.changed_entries.push_back(static_cast<std::uint16_t>(std::stoi(*b.id) + 1));
        }
      }
    }
    if (pares.empty()) {
      (void)cerrar_escritura(vol, op);
      return {};
    }
    for (TargetPair par : pares) {
      auto r = write_pair_of_operation(vol, par, par == M ? memoria_nueva() : sistema_nuevo(), op,
                                       sin_medida());
      if (!r) return err(std::move(r).error());
    }
    return {};
  }
};

// What a volume holds, pair by pair and WAV by WAV.
struct Contenido {
  bool memoria_nueva = false;
  bool sistema_nuevo = false;
  enum class Wav { Viejo, Nuevo, Apartado, Ausente, Otro } wav1 = Wav::Otro, wav2 = Wav::Otro;
  bool wav3_intacto = false;

  bool todo_viejo() const {
    return !memoria_nueva && !sistema_nuevo && wav1 == Wav::Viejo && wav2 == Wav::Ausente;
  }
  bool todo_nuevo() const {
    return memoria_nueva && sistema_nuevo && wav1 == Wav::Nuevo && wav2 == Wav::Nuevo;
  }
};

// The pair's live file is whole and holds the old or the new content; true for the new.
inline bool par_nuevo(const fs::path& v, TargetPair par, const std::string& ctx) {
  auto vivo = read_active(v, par);
  EXPECT_TRUE(vivo.ok()) << ctx;
  if (!vivo) return false;
  const auto& nuevo = par == M ? memoria_nueva() : sistema_nuevo();
  const bool es_nuevo = vivo->parsed.blocks == nuevo.blocks;
  const auto viejo = fixtures::rc0(par == M ? "mem" : "sys", par == M ? 3 : 1,
                                   vivo->file_name.find('1') != std::string::npos ? "viejo1" : "viejo2",
                                   0);
  EXPECT_TRUE(es_nuevo || vivo->parsed.blocks == viejo.blocks) << ctx << ": a mixed database";
  return es_nuevo;
}

inline Contenido contenido(const Escena& e, const fs::path& v, const std::string& ctx) {
  Contenido c;
  EXPECT_TRUE(check_pedal_volume(v).ok()) << ctx;  // all four RC0 files whole
  c.memoria_nueva = par_nuevo(v, M, ctx);
  c.sistema_nuevo = par_nuevo(v, Sy, ctx);
  const fs::path w = v / "ROLAND" / "WAVE";
  // Only regular files are read (something else there is no audio, and a FIFO would block).
  auto archivo = [](const fs::path& p) { return fs::is_regular_file(fs::symlink_status(p)); };
  auto estado = [&](const fs::path& p, const Bytes* viejo, const Bytes& nuevo) {
    if (!archivo(p)) {
      fs::path apartado = p;
      apartado += ".vandrelico-old";
      if (viejo && archivo(apartado) && fixtures::leer(apartado) == *viejo) return Contenido::Wav::Apartado;
      return Contenido::Wav::Ausente;
    }
    auto b = fixtures::leer(p);
    if (b == nuevo) return Contenido::Wav::Nuevo;
    if (viejo && b == *viejo) return Contenido::Wav::Viejo;
    return Contenido::Wav::Otro;
  };
  c.wav1 = estado(w / "001_1" / "001_1.WAV", &e.viejo1, e.nuevo1);
  c.wav2 = estado(w / "002_1" / "002_1.WAV", nullptr, e.nuevo2);
  c.wav3_intacto = archivo(w / "003_1" / "003_1.WAV") &&
                   fixtures::leer(w / "003_1" / "003_1.WAV") == e.viejo3;
  return c;
}

// Whether memory 1's old loop is set aside in its folder (under a name ending in ".vandrelico-old").
inline bool viejo_apartado(const Escena& e, const fs::path& v) {
  for (const auto& entrada : fs::directory_iterator(v / "ROLAND" / "WAVE" / "001_1")) {
    const std::string n = entrada.path().filename().string();
    if (n.ends_with(".vandrelico-old") && fs::is_regular_file(fs::symlink_status(entrada.path())) &&
        fixtures::leer(entrada.path()) == e.viejo1) {
      return true;
    }
  }
  return false;
}

// The marker (or its absence) tells what the volume holds; nothing is a silent mix of old and
// new, and a live database never declares audio that is not there whole. Returns the diagnosis
// (none without a marker).
inline std::optional<S> juzgar(const Escena& e, const fs::path& v, const std::string& ctx) {
  const Contenido c = contenido(e, v, ctx);
  EXPECT_NE(c.wav1, Contenido::Wav::Otro) << ctx << ": memory 1's WAV is torn";
  EXPECT_NE(c.wav2, Contenido::Wav::Otro) << ctx << ": memory 2's WAV is torn";
  EXPECT_TRUE(c.wav3_intacto) << ctx;
  if (c.memoria_nueva) {
    // The new database declares memories 1 and 2.
    EXPECT_EQ(c.wav1, Contenido::Wav::Nuevo) << ctx << ": the database declares audio not there";
    EXPECT_EQ(c.wav2, Contenido::Wav::Nuevo) << ctx << ": the database declares audio not there";
  } else {
    // The old database declares memory 1's old loop: it is on the pedal, under its name or set
    // aside in its folder.
    EXPECT_TRUE(c.wav1 == Contenido::Wav::Viejo || viejo_apartado(e, v))
        << ctx << ": the loop the database declares is gone";
  }
  auto ranura = leer_ranura(v);
  if (std::holds_alternative<Ranura::Ausente>(ranura.v)) {
    EXPECT_TRUE(c.todo_viejo() || c.todo_nuevo()) << ctx << ": a silent mix of old and new";
    return std::nullopt;
  }
  auto* presente = std::get_if<Ranura::Presente>(&ranura.v);
  EXPECT_NE(presente, nullptr) << ctx << ": the marker cannot be read";
  if (!presente) return S::Unreadable;
  auto ahora = check_pedal_volume(v);
  const auto d = diagnose_marker(presente->marca, ahora ? std::optional(*ahora) : std::nullopt);
  const std::string dicho = ctx + ": diagnosed " + texto_de_estado(d.state);
  switch (d.state) {
    case S::NoChange: EXPECT_TRUE(c.todo_viejo()) << dicho; break;
    case S::AudioChanged:
      EXPECT_TRUE(!c.memoria_nueva && !c.sistema_nuevo) << dicho;
      // What the notice says: the previous audio is still on the pedal, in the memory's folder.
      EXPECT_TRUE(c.wav1 == Contenido::Wav::Viejo || viejo_apartado(e, v)) << dicho;
      break;
    case S::Partial: EXPECT_TRUE(c.memoria_nueva && !c.sistema_nuevo) << dicho; break;
    case S::Completed: EXPECT_TRUE(c.memoria_nueva && c.sistema_nuevo) << dicho; break;
    default: ADD_FAILURE() << dicho;
  }
  return d.state;
}

// Every file whose name holds ".vandrelico-", and the marker, anywhere on the volume.
inline std::vector<std::string> rastros(const fs::path& v) {
  std::vector<std::string> out;
  for (const auto& entrada : fs::recursive_directory_iterator(v)) {
    const std::string n = entrada.path().filename().string();
    if (n.find(".vandrelico-") != std::string::npos || n.starts_with("VANDRELICO-WRITE")) {
      out.push_back(fs::relative(entrada.path(), v).string());
    }
  }
  return out;
}

}  // namespace choque
