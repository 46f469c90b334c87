/*
 * Encodes code points as UTF-8, and trims or tests text. sin_espacios_finales decodes one
 * character at a time from the end and asks es_espacio_unicode about it, while the ASCII trim and
 * es_ascii look at single bytes. No state is kept between calls.
 */
#include "texto.hpp"

namespace vandrelico::frontera::texto {

// The caller must pass a scalar value, since the range is not checked here. U+00E9 takes the
// two-byte branch: 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void agregar_utf8(std::string& out, char32_t cp) {
  auto byte = [&](unsigned v) { out.push_back(static_cast<char>(v)); };
  if (cp < 0x80) {
    byte(cp);
  } else if (cp < 0x800) {
    byte(0xC0 | (cp >> 6));
    byte(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    byte(0xE0 | (cp >> 12));
    byte(0x80 | ((cp >> 6) & 0x3F));
    byte(0x80 | (cp & 0x3F));
  } else {
    byte(0xF0 | (cp >> 18));
    byte(0x80 | ((cp >> 12) & 0x3F));
    byte(0x80 | ((cp >> 6) & 0x3F));
    byte(0x80 | (cp & 0x3F));
  }
}

bool es_espacio_unicode(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::string sin_espacios_finales(std::string texto) {
  while (!texto.empty()) {
    // Continuation bytes have the form 10xxxxxx, so stepping back over them finds the lead byte.
    // With a final C2 A0, inicio lands on C2 and (2 << 6) | 0x20 gives U+00A0, which is erased
    // whole.
    std::size_t inicio = texto.size() - 1;
    while (inicio > 0 && (static_cast<unsigned char>(texto[inicio]) & 0xC0) == 0x80) --inicio;
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(texto[k]); };
    std::size_t largo = texto.size() - inicio;
    char32_t cp = 0;
    if (largo == 1) cp = b(inicio);
    else if (largo == 2) cp = ((b(inicio) & 0x1F) << 6) | (b(inicio + 1) & 0x3F);
    else if (largo == 3)
      cp = ((b(inicio) & 0x0F) << 12) | ((b(inicio + 1) & 0x3F) << 6) | (b(inicio + 2) & 0x3F);
    else break;  // four-byte characters are never white space
    if (!es_espacio_unicode(cp)) break;
    texto.erase(inicio);
  }
  return texto;
}

// Returns a shorter view of the same bytes, valid only as long as the caller's text.
std::string_view sin_espacios_ascii_finales(std::string_view texto) {
  while (!texto.empty()) {
    char c = texto.back();
    if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') break;
    texto.remove_suffix(1);
  }
  return texto;
}

bool es_ascii(std::string_view texto) {
  for (char c : texto) {
    // Without the cast, a signed char would be negative here and never reach 0x80.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace vandrelico::frontera::texto
