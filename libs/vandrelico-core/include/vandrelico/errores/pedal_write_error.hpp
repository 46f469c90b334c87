// The failures of the three pedal-write operations (pending write, write, clearing leftovers)
// and the form in which they reach the front end.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "vandrelico/errores/coded_failure.hpp"
#include "vandrelico/escritura/errores.hpp"
#include "vandrelico/escritura/operacion.hpp"
#include "vandrelico/escritura/volumen.hpp"
#include "vandrelico/familia_de_errores.hpp"
#include "vandrelico/paquete/target_pair.hpp"

namespace vandrelico::errores {

// What a write had done when a later pair failed.
struct PartialWrite {
  std::vector<paquete::TargetPair> written;
  paquete::TargetPair failed = paquete::TargetPair::Memory;

  friend bool operator==(const PartialWrite&, const PartialWrite&) = default;
};

// The rejection of the write commands. JSON keys in sorted order at every level:
// {"code", "detail", "identity": {"counters", "volume_id"} | null,
//  "partial": {"failed", "written"} | null}.
struct WriteFailure {
  std::string code;
  std::string detail;
  std::optional<PartialWrite> partial;
  std::optional<escritura::PedalIdentity> identity;

  // The failure the command layer reports when the application state is unusable.
  static WriteFailure de_la_ventana(std::string_view detail);

  friend bool operator==(const WriteFailure&, const WriteFailure&) = default;
};

void to_json(nlohmann::json& j, const WriteFailure& f);

// The variants of PedalWriteError, declared outside it so that their member initialisers are
// usable inside the variant.
struct PedalWriteNoScene {};
struct PedalWriteWrite {
  escritura::WriteError error;
};
struct PedalWriteVolumeChanged {
  escritura::CambioDeUnidad cambio = escritura::CambioDeUnidad::OtraUnidad;
};
struct PedalWritePartial {
  std::vector<escritura::WriteOutcome> written;
  paquete::TargetPair failed = paquete::TargetPair::Memory;
  escritura::WriteError error;
};

struct PedalWriteError
    : FamiliaDeErrores<PedalWriteNoScene, PedalWriteWrite, PedalWriteVolumeChanged,
                       PedalWritePartial> {
  using FamiliaDeErrores::FamiliaDeErrores;

  using NoScene = PedalWriteNoScene;
  using Write = PedalWriteWrite;
  using VolumeChanged = PedalWriteVolumeChanged;
  using Partial = PedalWritePartial;

  std::string_view codigo() const;
  std::string mensaje() const;
  // Code, detail and the partial write; never an identity.
  WriteFailure para_la_interfaz() const;
};

// The error of the write operations, with the volume's identity read again when the failed
// write had changed the volume.
struct PedalWriteFailure {
  std::optional<escritura::PedalIdentity> identity;
  PedalWriteError error;

  WriteFailure para_la_interfaz() const;
};

// The code of a write-protocol error: "write.io", "write.notAPedalVolume", ...
std::string_view codigo_de_escritura(const escritura::WriteError& error);

}  // namespace vandrelico::errores
