#include "vandrelico/paquete/nombres.hpp"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <vector>

#include "vandrelico/paquete/manifiesto.hpp"

namespace vandrelico::paquete {

namespace {

// One character of a UTF-8 text: where it starts, how many bytes it takes, its code point.
// A byte that starts no valid sequence is a character of its own with code point -1.
struct Caracter {
  std::size_t inicio;
  std::size_t largo;
  std::int32_t codigo;
};

std::vector<Caracter> caracteres(std::string_view t) {
  std::vector<Caracter> out;
  std::size_t i = 0;
  while (i < t.size()) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(t[k]); };
    unsigned char c = b(i);
    std::size_t n = 0;
    std::int32_t cp = 0;
    if (c < 0x80) {
      n = 1, cp = c;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4, cp = c & 0x07;
    }
    bool valido = n > 0 && i + n <= t.size();
    for (std::size_t k = 1; valido && k < n; ++k) {
      if ((b(i + k) & 0xC0) != 0x80) valido = false;
      cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and code points above U+10FFFF are not characters.
    if (valido && ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                   (cp >= 0xD800 && cp <= 0xDFFF))) {
      valido = false;
    }
    if (!valido) {
      out.push_back({i, 1, -1});
      ++i;
    } else {
      out.push_back({i, n, cp});
      i += n;
    }
  }
  return out;
}

bool prohibido(std::int32_t cp) {
  switch (cp) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
      return true;
    default:
      break;
  }
  // A byte that is not UTF-8 cannot stand in a file name either (a macOS volume refuses it).
  return cp < 0 || cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F);
}

// White space as Unicode defines it (the White_Space property).
bool es_espacio(std::int32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// The components of a '/'-separated path read the usual way: empty segments and "." after the
// first segment are dropped; a leading "/" is a root component, a leading "." a current-folder
// one.
struct Componentes {
  bool raiz = false;
  bool punto_inicial = false;
  std::vector<std::string_view> nombres;  // every other component, ".." included
};

Componentes componentes(std::string_view ruta) {
  Componentes c;
  c.raiz = !ruta.empty() && ruta.front() == '/';
  std::size_t i = 0;
  bool primero = true;
  while (i <= ruta.size()) {
    std::size_t fin = ruta.find('/', i);
    if (fin == std::string_view::npos) fin = ruta.size();
    std::string_view seg = ruta.substr(i, fin - i);
    if (primero && !c.raiz && seg == ".") {
      c.punto_inicial = true;
    } else if (!seg.empty() && seg != ".") {
      c.nombres.push_back(seg);
    }
    primero = false;
    i = fin + 1;
  }
  return c;
}

char minuscula_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool es_nombre_de_paquete(std::string_view nombre, Mayusculas mayusculas) {
  const std::size_t punto = nombre.rfind('.');
  if (punto == std::string_view::npos || punto == 0) return false;
  const std::string_view ext = nombre.substr(punto + 1);
  if (mayusculas == Mayusculas::Exactas) return ext == kExtensionPaquete;
  return ext.size() == kExtensionPaquete.size() &&
         std::equal(ext.begin(), ext.end(), kExtensionPaquete.begin(),
                    [](char a, char b) { return minuscula_ascii(a) == b; });
}

bool es_ruta_de_paquete(std::string_view ruta, Mayusculas mayusculas) {
  while (ruta.size() > 1 && ruta.ends_with('/')) ruta.remove_suffix(1);
  const auto barra = ruta.rfind('/');
  return es_nombre_de_paquete(barra == std::string_view::npos ? ruta : ruta.substr(barra + 1), mayusculas);
}

std::string sanear(std::string_view texto) {
  std::string out;
  out.reserve(texto.size());
  for (const Caracter& c : caracteres(texto)) {
    if (prohibido(c.codigo)) {
      out += '-';
    } else {
      out.append(texto.substr(c.inicio, c.largo));
    }
  }
  return out;
}

std::filesystem::path destino(const std::filesystem::path& elegida, std::string_view nombre_escena) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(elegida / kManifiesto, ec)) return elegida;

  const std::string texto = elegida.generic_string();  // the components point into it
  Componentes c = componentes(texto);
  if (!c.nombres.empty()) {
    if (es_nombre_de_paquete(c.nombres.back(), Mayusculas::Exactas)) return elegida;
  }

  std::string limpio = sanear(nombre_escena);
  std::vector<Caracter> cs = caracteres(limpio);
  std::size_t a = 0, b = cs.size();
  while (a < b && es_espacio(cs[a].codigo)) ++a;
  while (b > a && es_espacio(cs[b - 1].codigo)) --b;
  while (a < b && cs[a].codigo == '.') ++a;
  while (b > a && cs[b - 1].codigo == '.') --b;
  std::string nombre =
      a < b ? limpio.substr(cs[a].inicio, cs[b - 1].inicio + cs[b - 1].largo - cs[a].inicio)
            : std::string("Escena");
  nombre += '.';
  nombre += kExtensionPaquete;
  return elegida / nombre;
}

std::optional<std::filesystem::path> ruta_relativa_segura(std::string_view ruta) {
  // A NUL would cut the path short inside the system calls: refused like any other odd name.
  if (ruta.find('\0') != std::string_view::npos) return std::nullopt;
  Componentes c = componentes(ruta);
  if (c.raiz || c.punto_inicial || c.nombres.empty()) return std::nullopt;
  std::filesystem::path out;
  for (std::string_view n : c.nombres) {
    if (n == "..") return std::nullopt;
    out /= std::filesystem::path(std::string(n));
  }
  return out;
}

}  // namespace vandrelico::paquete
