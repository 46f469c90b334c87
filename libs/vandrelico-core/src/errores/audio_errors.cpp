/*
 * Turns the import, preview and export errors into a stable dotted code and a Spanish sentence.
 * Each error holds a variant `v`, and codigo and mensaje visit it with one compile-time branch per
 * alternative. Failures of the audio reader travel inside the Audio alternative and keep their own
 * code and text, so the same bad WAV reads alike from an import or a preview.
 */
#include "vandrelico/errores/audio_errors.hpp"

namespace vandrelico::errores {

namespace {

// Shared by the Io branches of ImportError and ExportError, so both word a failed write alike; the
// reason comes from the error code's own message.
std::string escribir_fallo(const std::string& ruta, const std::error_code& ec) {
  return "no se pudo escribir " + ruta + ": " + ec.message();
}
}  // namespace

// These codes carry the "audio." prefix whichever operation met the error. The view returned
// points at a string literal, so it outlives `error`.
std::string_view codigo_de_audio(const audio::AudioError& error) {
  switch (error.variante) {
    case audio::AudioError::Lectura: return "audio.io";
    case audio::AudioError::NoEsWav: return "audio.notAWav";
    case audio::AudioError::NoSoportado: return "audio.unsupportedFormat";
  }
  // Reached when `variante` holds none of the listed values; it then counts as a read failure. The
  // switch has no default, which lets a compiler warn when a new enumerator lacks its case.
  return "audio.io";
}

// The lambda names its return type because std::visit needs the same type from every alternative:
// the literals alone would give const char*, while the Audio branch gives a string_view.
std::string_view ImportError::codigo() const {
  return std::visit(
      [](const auto& e) -> std::string_view {
        using T = std::decay_t<decltype(e)>;
        // The closing static_assert depends on T, so it fires just for an alternative that reaches
        // the last else. Adding one to the variant therefore breaks the build here and in mensaje
        // until both have a branch.
        if constexpr (std::is_same_v<T, NoScene>) return "import.noScene";
        else if constexpr (std::is_same_v<T, NoSuchMemory>) return "import.noSuchMemory";
        else if constexpr (std::is_same_v<T, ProfileWithoutTrack>) return "import.profileWithoutTrack";
        else if constexpr (std::is_same_v<T, EmptyAudio>) return "import.emptyAudio";
        else if constexpr (std::is_same_v<T, MissingField>) return "import.missingField";
        else if constexpr (std::is_same_v<T, Audio>) return codigo_de_audio(e.error);
        else if constexpr (std::is_same_v<T, Io>) return "import.io";
        else static_assert(!sizeof(T*), "a variant without its case");
      },
      v);
}

std::string ImportError::mensaje() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, NoScene>) {
          return std::string(kSinEscena);
        } else if constexpr (std::is_same_v<T, NoSuchMemory>) {
          return "no existe la memoria " + std::to_string(e.memory);
        } else if constexpr (std::is_same_v<T, ProfileWithoutTrack>) {
          return "el perfil del dispositivo no declara ninguna pista";
        } else if constexpr (std::is_same_v<T, EmptyAudio>) {
          return e.path + " no tiene ni un frame de audio";
        } else if constexpr (std::is_same_v<T, MissingField>) {
          // The role is shown by its display name from device_profiles, copied into a string so
          // that it can be joined to the text.
          return "la memoria no declara el campo con papel " +
                 std::string(device_profiles::display_name(e.role));
        } else if constexpr (std::is_same_v<T, Audio>) {
          // The audio error words itself; nothing is added about the import.
          return e.error.mensaje();
        } else if constexpr (std::is_same_v<T, Io>) {
          return escribir_fallo(e.path, e.error);
        } else {
          static_assert(!sizeof(T*), "a variant without its case");
        }
      },
      v);
}

// NoScene has a code per operation, "preview.noScene" here and "import.noScene" for an import,
// though both give the same kSinEscena sentence.
std::string_view PreviewError::codigo() const {
  return std::visit(
      [](const auto& e) -> std::string_view {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, NoScene>) return "preview.noScene";
        else if constexpr (std::is_same_v<T, NoAudio>) return "preview.noAudio";
        else if constexpr (std::is_same_v<T, Audio>) return codigo_de_audio(e.error);
        else static_assert(!sizeof(T*), "a variant without its case");
      },
      v);
}

std::string PreviewError::mensaje() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, NoScene>) {
          return std::string(kSinEscena);
        } else if constexpr (std::is_same_v<T, NoAudio>) {
          return "la memoria " + std::to_string(e.memory) + " no tiene audio que escuchar";
        } else if constexpr (std::is_same_v<T, Audio>) {
          return e.error.mensaje();
        } else {
          static_assert(!sizeof(T*), "a variant without its case");
        }
      },
      v);
}

// No Audio branch here, so an export yields just "export." codes.
std::string_view ExportError::codigo() const {
  return std::visit(
      [](const auto& e) -> std::string_view {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, NoScene>) return "export.noScene";
        else if constexpr (std::is_same_v<T, NoAudio>) return "export.noAudio";
        else if constexpr (std::is_same_v<T, Exists>) return "export.exists";
        else if constexpr (std::is_same_v<T, Io>) return "export.io";
        else static_assert(!sizeof(T*), "a variant without its case");
      },
      v);
}

std::string ExportError::mensaje() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, NoScene>) {
          return std::string(kSinEscena);
        } else if constexpr (std::is_same_v<T, NoAudio>) {
          return "la memoria " + std::to_string(e.memory) + " no tiene audio que exportar";
        } else if constexpr (std::is_same_v<T, Exists>) {
          // For a path a.wav this gives "ya existe a.wav y no se reemplaza".
          return "ya existe " + e.path + " y no se reemplaza";
        } else if constexpr (std::is_same_v<T, Io>) {
          return escribir_fallo(e.path, e.error);
        } else {
          static_assert(!sizeof(T*), "a variant without its case");
        }
      },
      v);
}

}  // namespace vandrelico::errores
