// The scene package's manifest "escena.json": its content, its pretty JSON form and its strict
// reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vandrelico/modelo/scene.hpp"
#include "vandrelico/paquete/target_pair.hpp"
#include "vandrelico/result.hpp"

namespace vandrelico::paquete {

// Fixed names inside a package folder.
inline constexpr std::string_view kManifiesto = "escena.json";
inline constexpr std::string_view kCarpetaDatos = "data";
inline constexpr std::string_view kCarpetaAudio = "audio";
inline constexpr std::string_view kExtensionPaquete = "vandrelico";
// The schema version this program writes.
inline constexpr std::uint32_t kVersionEsquema = 2;

using OrigenGuardado = modelo::OrigenGuardado;

// "device" / "embedded".
std::string_view texto_json(OrigenGuardado o);

struct CancionGuardada {
  std::uint32_t id = 0;
  std::string name;
  std::uint16_t first = 0;
  std::uint16_t last = 0;

  friend bool operator==(const CancionGuardada&, const CancionGuardada&) = default;
};

struct AudioGuardado {
  std::uint16_t slot = 0;
  OrigenGuardado origin = OrigenGuardado::Device;
  std::string path;  // outside input when read: check it with ruta_relativa_segura
  std::uint64_t size_bytes = 0;
  std::optional<std::string> file_name;
  std::uint64_t declared_frames = 0;

  friend bool operator==(const AudioGuardado&, const AudioGuardado&) = default;
};

struct DisparadorPedalWrite {
  std::vector<TargetPair> pairs;
  friend bool operator==(const DisparadorPedalWrite&, const DisparadorPedalWrite&) = default;
};

// What triggered a saved scene: {"kind": "pedalWrite", "pairs": [...]}.
struct Disparador {
  using PedalWrite = DisparadorPedalWrite;

  std::variant<PedalWrite> v;

  friend bool operator==(const Disparador&, const Disparador&) = default;
};

struct Manifiesto {
  std::uint32_t schema_version = kVersionEsquema;
  std::string name;
  std::string captured_at;
  std::string device_profile;
  std::optional<std::string> firmware;
  std::optional<std::string> device_id;
  std::optional<Disparador> trigger;
  std::vector<CancionGuardada> songs;
  std::vector<AudioGuardado> audio;

  friend bool operator==(const Manifiesto&, const Manifiesto&) = default;
};

// The reading error: the whole text, "{fault} at line {l} column {c}".
struct ErrorManifiesto {
  std::string mensaje;
  friend bool operator==(const ErrorManifiesto&, const ErrorManifiesto&) = default;
};

// The bytes of "escena.json": two-space indentation, no final line feed. Cannot fail.
std::string escribir_manifiesto(const Manifiesto& m);

// Reads "escena.json" strictly: duplicate known keys, missing required keys, wrong JSON types,
// fractions or out-of-range numbers in integer fields and unknown variants are errors; unknown
// keys are skipped. Stops at the first fault.
Result<Manifiesto, ErrorManifiesto> leer_manifiesto(std::string_view bytes);

std::vector<CancionGuardada> canciones_guardadas(const std::vector<modelo::Song>& songs);
std::vector<modelo::Song> canciones_de_escena(const std::vector<CancionGuardada>& songs);

}  // namespace vandrelico::paquete
