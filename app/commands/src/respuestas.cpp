/*
 * Builds the Reply values that answer a call and guards the handle that delivers them. Results go
 * through texto_json and rejections through a plain json dump, both with the replacing error
 * handler. If building either one throws, the exception's text becomes a plain string rejection,
 * so the caller still gets an answer. Respuesta then passes on the first Reply it is given and
 * drops later ones.
 */
#include "respuestas.hpp"

namespace vandrelico::commands {

using nlohmann::json;
using nlohmann::ordered_json;

errores::CodedFailure bloqueo() { return errores::CodedFailure::nuevo("app.locked", kEstadoBloqueado); }

errores::WriteFailure bloqueo_de_escritura() {
  return errores::WriteFailure::de_la_ventana(kEstadoBloqueado);
}

std::string texto_json(const ordered_json& valor) {
  return valor.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string texto_utf8(std::string_view bytes) {
  // Through the writer's own replacement, then back out of the JSON string.
  return json::parse(json(std::string(bytes)).dump(-1, ' ', false, json::error_handler_t::replace))
      .get<std::string>();
}

Reply respuesta_json(const ordered_json& valor) {
  try {
    return Reply{Reply::Kind::Json, texto_json(valor), {}, {}};
  } catch (const std::exception& e) {
    return rechazo_en_texto(e.what());
  }
}

Reply respuesta_cruda(std::vector<std::uint8_t> bytes, int memoria) {
  return Reply{Reply::Kind::Raw, {}, std::move(bytes), memoria};
}

Reply rechazo(const errores::CodedFailure& fallo) {
  try {
    // A plain json object keeps its keys in ascending order.
    json j = json::object();
    j["code"] = fallo.code;
    j["detail"] = fallo.detail;
    return Reply{Reply::Kind::Reject, j.dump(-1, ' ', false, json::error_handler_t::replace), {}, {}};
  } catch (const std::exception& e) {
    return rechazo_en_texto(e.what());
  }
}

Reply rechazo(const errores::WriteFailure& fallo) {
  try {
    json j = fallo;
    return Reply{Reply::Kind::Reject, j.dump(-1, ' ', false, json::error_handler_t::replace), {}, {}};
  } catch (const std::exception& e) {
    return rechazo_en_texto(e.what());
  }
}

Reply rechazo_en_texto(std::string_view texto) {
  return Reply{Reply::Kind::Reject, json(std::string(texto)).dump(-1, ' ', false, json::error_handler_t::replace), {}, {}};
}

std::string progreso_de_guardado(std::uint32_t done, std::uint32_t total) {
  ordered_json j = ordered_json::object();
  j["done"] = done;
  j["total"] = total;
  return texto_json(j);
}

bool Respuesta::operator()(Reply reply) {
  // The exchange sets the flag and reads its old value in one atomic step, so when two threads
  // answer at once just one of them reaches fn_. The flag goes up before the call, so the handle
  // counts as used even if fn_ throws.
  if (dada_.exchange(true)) return false;
  fn_(std::move(reply));
  return true;
}

}  // namespace vandrelico::commands
