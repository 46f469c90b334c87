// The written forms of replies and rejections. A reply is compact JSON with each object's keys
// in its declared order; a rejection is a CodedFailure or WriteFailure object (keys in ascending
// order) or a plain JSON string. Bytes that are not UTF-8 in any text are written as U+FFFD, so a
// reply can always be written.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/command_layer.hpp"
#include "vandrelico/errores/coded_failure.hpp"
#include "vandrelico/errores/pedal_write_error.hpp"

namespace vandrelico::commands {

inline constexpr std::string_view kEstadoBloqueado = "el estado interno de la aplicación quedó bloqueado";

// "app.locked": the application state was left broken by a command that ended abnormally.
errores::CodedFailure bloqueo();
// "write.app" with the same detail, for the three pedal-write commands.
errores::WriteFailure bloqueo_de_escritura();

// Compact JSON text of any value; invalid UTF-8 becomes U+FFFD.
std::string texto_json(const nlohmann::ordered_json& valor);
// A text's bytes with every sequence that is not UTF-8 replaced by U+FFFD.
std::string texto_utf8(std::string_view bytes);

Reply respuesta_json(const nlohmann::ordered_json& valor);
template <class T>
Reply respuesta(const T& valor) {
  nlohmann::ordered_json j = valor;
  return respuesta_json(j);
}
Reply respuesta_cruda(std::vector<std::uint8_t> bytes, int memoria);

Reply rechazo(const errores::CodedFailure& fallo);
Reply rechazo(const errores::WriteFailure& fallo);
Reply rechazo_en_texto(std::string_view texto);

// {"done", "total"}: the payload of "progreso-guardado".
std::string progreso_de_guardado(std::uint32_t done, std::uint32_t total);

// The page's reply handle, used at most once: a second answer is dropped, never delivered.
class Respuesta {
 public:
  explicit Respuesta(ReplyFn fn) : fn_(std::move(fn)) {}
  Respuesta(const Respuesta&) = delete;
  Respuesta& operator=(const Respuesta&) = delete;
  // False when the call had already been answered.
  bool operator()(Reply reply);

 private:
  ReplyFn fn_;
  std::atomic<bool> dada_{false};
};
using RespuestaPtr = std::shared_ptr<Respuesta>;

}  // namespace vandrelico::commands
