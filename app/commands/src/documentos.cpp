// The operating system's open-documents event hands over URLs: the local path each one names.
#include <cctype>
#include <string>

#include "capa.hpp"

namespace vandrelico::commands {

namespace {

// Gives 0 to 15, or -1 for a character that is no hex digit, which sin_porcentajes uses to leave a
// malformed escape alone.
int valor_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in a single pass, so "%2541" becomes "%41" and not "A".
std::string sin_porcentajes(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the text; a cut-off escape such as a final "%4" is copied as it
    // stands.
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = valor_hex(s[i + 1]), lo = valor_hex(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // One byte per escape: "%C3" gives 12 * 16 + 3 = 195, and a multi-byte UTF-8 character is
        // rebuilt from consecutive escapes.
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

bool es_letra(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<std::string> ruta_de_url(std::string_view url) {
  // scheme ":" — any scheme; it is not looked at.
  const auto dos_puntos = url.find(':');
  if (dos_puntos == std::string_view::npos || dos_puntos == 0 || !es_letra(url[0])) return std::nullopt;
  for (std::size_t i = 1; i < dos_puntos; ++i) {
    const char c = url[i];
    if (!es_letra(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  std::string_view resto = url.substr(dos_puntos + 1);
  // Cut before decoding, so that an escaped "%3F" or "%23" stays part of the file name.
  resto = resto.substr(0, resto.find_first_of("?#"));
  if (resto.starts_with("//")) {
    resto.remove_prefix(2);
    const auto barra = resto.find('/');
    const std::string_view host = resto.substr(0, barra);
    // Host names are case-insensitive.
    std::string minusculas(host);
    for (auto& c : minusculas) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Any other host would name a file on another machine.
    if (!minusculas.empty() && minusculas != "localhost") return std::nullopt;
    // With no slash after the host the path is empty, and the check below refuses it.
    resto = barra == std::string_view::npos ? std::string_view{} : resto.substr(barra);
  }
  // Only a hierarchical path names a file.
  if (!resto.starts_with('/')) return std::nullopt;
  return sin_porcentajes(resto);
}

}  // namespace vandrelico::commands
