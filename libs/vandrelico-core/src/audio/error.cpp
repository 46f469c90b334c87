/*
 * Builds audio errors from a kind, the path as text and a detail, words them as Spanish messages
 * on demand, and turns a silence report into JSON.
 */
#include <nlohmann/json.hpp>

#include "vandrelico/audio/audio.hpp"

namespace vandrelico::audio {

AudioError AudioError::lectura(const std::filesystem::path& ruta, std::string error_del_sistema) {
  return AudioError{Lectura, ruta.string(), std::move(error_del_sistema)};
}

AudioError AudioError::no_es_wav(const std::filesystem::path& ruta, std::string detalle) {
  return AudioError{NoEsWav, ruta.string(), std::move(detalle)};
}

AudioError AudioError::no_soportado(const std::filesystem::path& ruta, std::string detalle) {
  return AudioError{NoSoportado, ruta.string(), std::move(detalle)};
}

std::string AudioError::mensaje() const {
  switch (variante) {
    case Lectura:
      return "no se pudo leer " + ruta + ": " + detalle;
    case NoEsWav:
      return ruta + " no es un WAV: " + detalle;
    case NoSoportado:
      return ruta + " usa un formato de WAV que Vandrelico no sabe leer: " + detalle;
  }
  // Reached only when variante matches none of the cases above; without it the function would end
  // without returning a value.
  return ruta + ": " + detalle;
}

void to_json(nlohmann::ordered_json& j, const SilenceReport& s) {
  // Discards whatever j held; the keys then keep insertion order, leading before trailing.
  j = nlohmann::ordered_json::object();
  j["leading"] = s.leading;
  j["trailing"] = s.trailing;
}

}  // namespace vandrelico::audio
