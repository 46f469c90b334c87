// Pedal folders and scene packages built from scratch for the workspace tests, on the embedded
// RC-5 profile: the example pedal of the shared builder, packages, and a scratch folder removed
// after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "device_profiles/profile.hpp"
#include "rc0_format/rc0.hpp"
#include "vandrelico/testing/carpeta_de_pruebas.hpp"
#include "vandrelico/testing/pedal_sintetico.hpp"
#include "vandrelico/frontera/workspace.hpp"
#include "vandrelico/paquete/manifiesto.hpp"
#include "vandrelico_app/perfil_embebido.hpp"

namespace fx {

namespace fs = std::filesystem;
namespace vt = vandrelico::testing;
using device_profiles::DeviceProfile;
using vt::escribir;
using vt::kFramesLoop;

inline const DeviceProfile& perfil() {
  static const DeviceProfile p = vt::leer_perfil(vandrelico_app::rc5_profile_text());
  return p;
}

inline vandrelico::frontera::Workspace nuevo() { return vandrelico::frontera::Workspace(perfil()); }

inline fs::path carpeta_de_pruebas() { return vandrelico::testing::carpeta_de_pruebas("frontera"); }

// A copy of a pedal folder whose files keep their modification times, as they do on the pedal: a
// write knows a file it moved by its size and time, and a copy that gave every file a new time
// would hold nothing a write could prove its own.
inline void copiar_pedal(const fs::path& desde, const fs::path& hacia) {
  fs::copy(desde, hacia, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  for (const auto& e : fs::recursive_directory_iterator(desde)) {
    if (e.is_regular_file() && !e.is_symlink()) {
      fs::last_write_time(hacia / e.path().lexically_relative(desde), e.last_write_time());
    }
  }
}

struct Carpeta : vandrelico::testing::CarpetaDePruebas {
  Carpeta() : CarpetaDePruebas("frontera") {}
};

inline void poner(rc0_format::Block& b, std::string_view seccion, std::string_view campo,
                  std::string valor) {
  if (!vt::poner(b, seccion, campo, std::move(valor))) ADD_FAILURE() << "no field " << seccion << "/" << campo;
}

inline void nombrar(rc0_format::Block& b, std::string_view nombre) {
  if (!vt::nombrar(b, nombre)) ADD_FAILURE() << "no NAME field for " << nombre;
}

// Memory `numero` (block id numero - 1), named "MEM<numero>".
inline rc0_format::Block memoria(std::uint16_t numero) { return vt::memoria_de_ejemplo(perfil(), numero); }

inline rc0_format::Block sistema() { return vt::sistema_de_fabrica(perfil(), "0"); }

// A loop of one 4/4 measure at 240 BPM: `frames` declared on track 1.
inline void con_audio(rc0_format::Block& b, std::uint64_t frames = kFramesLoop) {
  if (!vt::con_audio(b, frames)) ADD_FAILURE() << "a loop field is missing";
}

inline rc0_format::Rc0File base(std::string nombre, std::vector<rc0_format::Block> bloques,
                                std::uint32_t contador) {
  return vt::base_de_datos(std::move(nombre), "1", std::move(bloques), contador);
}

inline void escribir_rc0(const fs::path& p, const rc0_format::Rc0File& f) {
  escribir(p, rc0_format::serialize(f));
}

inline std::vector<std::uint8_t> wav(std::uint64_t frames, float valor = 0.25f) {
  return vt::wav_del_pedal(frames, valor);
}

inline std::vector<std::uint16_t> sin_loops() { return {}; }

// A pedal folder: 99 memories (loops in the given ones), both pairs with the given counters.
struct Pedal : vt::PedalDeEjemplo {
  explicit Pedal(std::vector<std::uint16_t> con_loops = {3, 7, 42})
      : PedalDeEjemplo(perfil(), std::move(con_loops)) {}
};

// A scene package: the manifest, "data" with both databases, and audio for the manifest's entries.
struct Paquete {
  vandrelico::paquete::Manifiesto manifiesto;
  std::vector<rc0_format::Block> memorias;
  std::vector<rc0_format::Block> sis{sistema()};

  Paquete() {
    manifiesto.name = "Ensayo";
    manifiesto.captured_at = "unix:1700000000";
    manifiesto.device_profile = "rc-5";
    for (std::uint16_t n = 1; n <= 99; ++n) memorias.push_back(memoria(n));
  }

  void escribir_en(const fs::path& raiz) const {
    escribir(raiz / "escena.json", vandrelico::paquete::escribir_manifiesto(manifiesto));
    escribir_rc0(raiz / "data" / "MEMORY.RC0", base("MEMORY", memorias, 5));
    escribir_rc0(raiz / "data" / "SYSTEM.RC0", base("SYSTEM", sis, 5));
  }
};

inline vandrelico::paquete::AudioGuardado entrada(std::uint16_t slot, std::string ruta,
                                                  std::uint64_t bytes = 0) {
  vandrelico::paquete::AudioGuardado a;
  a.slot = slot;
  a.origin = vandrelico::paquete::OrigenGuardado::Embedded;
  a.path = std::move(ruta);
  a.size_bytes = bytes;
  a.declared_frames = kFramesLoop;
  return a;
}

// The raw text of a field of memory `n` in the open scene.
inline std::string raw(const vandrelico::frontera::Workspace& w, std::uint16_t n,
                       std::string_view seccion, std::string_view campo) {
  auto d = w.get_memory(n);
  if (!d) return "<no memory>";
  for (const auto& f : d->fields) {
    if (f.section == seccion && f.name == campo) return f.raw;
  }
  return "<no field>";
}

}  // namespace fx
