/*
 * Builds the Spanish text shown for a failed write and makes file paths printable.
 * `WriteError::mensaje` visits the variant `v` and picks one sentence per alternative at compile
 * time. Paths go through `texto_de_ruta`, which repairs broken UTF-8, while plain string fields
 * such as `e.file` and `e.name` are inserted as they are. Operating system errors contribute their
 * own `message()` text.
 */
#include "vandrelico/escritura/errores.hpp"

#include <type_traits>

namespace vandrelico::escritura {

namespace {

// Replaces each maximal invalid UTF-8 sequence's first byte by U+FFFD and goes on after it.
std::string utf8_con_reemplazo(std::string_view s) {
  std::string out;
  // A lower bound only: each replaced byte grows to three, so `out` may still reallocate.
  out.reserve(s.size());
  std::size_t i = 0;
  // Where `char` is signed, bytes from 0x80 up would be negative and fail the range tests below.
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < s.size()) {
    unsigned char c = byte(i);
    std::size_t len = 0;
    std::uint32_t min = 0;
    // Stray continuation bytes, 0xC0, 0xC1 and anything above 0xF4 match no case, keep `len` at 0
    // and count as invalid.
    if (c < 0x80) len = 1;
    else if (c >= 0xC2 && c <= 0xDF) len = 2, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, min = 0x10000;
    // Tested before the loop, so a sequence cut off by the end of the text is invalid and `byte(i
    // + k)` stays in range.
    bool valido = len > 0 && i + len <= s.size();
    // The mask keeps the lead byte's payload bits and each continuation adds six: E2 82 AC goes
    // 0x2, 0x82, 0x20AC.
    std::uint32_t cp = len == 1 ? c : (len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07);
    for (std::size_t k = 1; valido && k < len; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) valido = false;
      else cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Well-formed bits can still be illegal: E0 80 80 decodes to 0, below the three-byte minimum,
    // and ED A0 80 to the surrogate 0xD800.
    if (valido && len > 1 && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
      valido = false;
    }
    if (valido) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so the following ones are examined again: E2 82 41 gives two
      // replacement characters and then "A".
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string texto_de_ruta(const std::filesystem::path& ruta) {
  return utf8_con_reemplazo(ruta.native());
}

std::string WriteError::mensaje() const {
  auto sys = [](const std::error_code& e) { return e.message(); };
  return std::visit(
      [&](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, Rejected>) {
          return "el volumen no es un pedal y no se escribe nada: " + e.reason.mensaje();
        } else if constexpr (std::is_same_v<T, Io>) {
          return "no se pudo leer " + texto_de_ruta(e.path) + ": " + sys(e.error);
        } else if constexpr (std::is_same_v<T, InvalidRc0>) {
          return e.file + " del pedal no es un .RC0 válido: " + e.error.message();
        } else if constexpr (std::is_same_v<T, Marker>) {
          return "no se pudo crear la marca de escritura: " + sys(e.error);
        } else if constexpr (std::is_same_v<T, Symlink>) {
          return texto_de_ruta(e.path) +
                 " es un enlace simbólico, y la escritura no escribe a través de enlaces: esta "
                 "carpeta no es un pedal normal";
        } else if constexpr (std::is_same_v<T, Verification>) {
          return "la verificación de " + e.file + " falló: " + e.detail;
        } else if constexpr (std::is_same_v<T, WrittenUnreadable>) {
          return e.file +
                 " ya está escrito y el pedal lo lee, pero no se pudo releer para comprobarlo: " +
                 sys(e.error);
        } else if constexpr (std::is_same_v<T, WrittenMismatch>) {
          return e.file + " ya está escrito, pero lo releído no coincide: " + e.detail;
        } else if constexpr (std::is_same_v<T, CounterAtMax>) {
          return "el contador de escritura de " + e.file +
                 " está en su valor máximo y no se puede subir";
        } else if constexpr (std::is_same_v<T, NotContent>) {
          // The explicit `std::string` makes `+` concatenate; a literal and the `const char*` from
          // the conditional cannot be added.
          return std::string("lo que se pidió escribir no es contenido de ") +
                 (e.system_pair ? "sistema" : "memoria") + ": sus bloques son <" + e.found + ">";
        } else if constexpr (std::is_same_v<T, AmbiguousAudio>) {
          return "la carpeta de audio de la memoria " + std::to_string(e.memory) +
                 " del pedal tiene más de un WAV y no se elige ninguno: no se escribe nada";
        } else if constexpr (std::is_same_v<T, NoSpace>) {
          return "no hay espacio en el pedal para el audio: hacen falta " +
                 std::to_string(e.needed) + " B y hay " + std::to_string(e.available) + " B";
        } else if constexpr (std::is_same_v<T, AudioInterrupted>) {
          return "la escritura del audio de la memoria " + std::to_string(e.memory) +
                 " se cortó a medias; la marca de escritura queda en el volumen: " + sys(e.error);
        } else if constexpr (std::is_same_v<T, BadAudioName>) {
          return "el audio de la memoria " + std::to_string(e.memory) + " se llama «" + e.name +
                 "», que no es un WAV dentro de la carpeta de su memoria: no se escribe nada";
        } else {
          // An alternative added to the variant without its own branch lands here and stops the
          // build.
          static_assert(std::is_same_v<T, AudioRenamed>);
          return "el audio ya está en el pedal, pero no se pudo renombrar " +
                 texto_de_ruta(e.path) + "; la marca de escritura queda en el volumen: " +
                 sys(e.error);
        }
      },
      v);
}

}  // namespace vandrelico::escritura
