/*
 * Turns a Manifiesto into indented JSON text and back. Writing fills an ordered JSON tree in one
 * pass and dumps it. Reading is a recursive descent over the bytes: leer_manifiesto builds one
 * Lector, whose typed readers share a cursor and a single error message and stop at the first
 * fault. The object reader drives each struct through a key list, whose positions select the field
 * to fill. The last two functions copy songs between the stored form and the model form. A key
 * added to the writer needs a matching entry in the reader, or it is skipped on load.
 */
#include "vandrelico/paquete/manifiesto.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

namespace vandrelico::paquete {

// A value other than Device comes out as "embedded". Both words must stay among those that
// Lector::origen accepts, or a saved manifest could not be read back.
std::string_view texto_json(OrigenGuardado o) {
  return o == OrigenGuardado::Device ? "device" : "embedded";
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

// An empty optional becomes a JSON null instead of a dropped key, so firmware and device_id stand
// in every written manifest.
nlohmann::ordered_json texto_o_null(const std::optional<std::string>& t) {
  if (t) return *t;
  return nullptr;
}

}  // namespace

std::string escribir_manifiesto(const Manifiesto& m) {
  using J = nlohmann::ordered_json;
  // ordered_json keeps insertion order, so the order of the assignments below is the order of the
  // keys in the text.
  J raiz = J::object();
  raiz["schema_version"] = m.schema_version;
  raiz["name"] = m.name;
  raiz["captured_at"] = m.captured_at;
  raiz["device_profile"] = m.device_profile;
  raiz["firmware"] = texto_o_null(m.firmware);
  raiz["device_id"] = texto_o_null(m.device_id);
  if (m.trigger) {
    // std::get throws std::bad_variant_access if the trigger holds another alternative, so a new
    // kind of trigger needs its own branch here and in disparador.
    const auto& pw = std::get<Disparador::PedalWrite>(m.trigger->v);
    J t = J::object();
    t["kind"] = "pedalWrite";
    J pares = J::array();
    for (TargetPair p : pw.pairs) pares.push_back(std::string(texto_json(p)));
    t["pairs"] = std::move(pares);
    raiz["trigger"] = std::move(t);
  } else {
    raiz["trigger"] = nullptr;
  }
  J canciones = J::array();
  for (const CancionGuardada& c : m.songs) {
    J o = J::object();
    o["id"] = c.id;
    o["name"] = c.name;
    o["first"] = c.first;
    o["last"] = c.last;
    canciones.push_back(std::move(o));
  }
  raiz["songs"] = std::move(canciones);
  J audio = J::array();
  for (const AudioGuardado& a : m.audio) {
    J o = J::object();
    o["slot"] = a.slot;
    o["origin"] = std::string(texto_json(a.origin));
    o["path"] = a.path;
    o["size_bytes"] = a.size_bytes;
    // Left out altogether when empty, unlike firmware, which is written as null. The reader takes
    // both forms, since file_name is not among its required keys.
    if (a.file_name) o["file_name"] = *a.file_name;
    o["declared_frames"] = a.declared_frames;
    audio.push_back(std::move(o));
  }
  raiz["audio"] = std::move(audio);
  // Texts that are not UTF-8 cannot come from the reader; should one reach here anyway it is
  // written with U+FFFD rather than failing the save.
  return raiz.dump(2, ' ', false, J::error_handler_t::replace);
}

// ---------------------------------------------------------------------------------------------
// Reading: a strict streaming reader that decodes the manifest's own schema as it goes, so that
// it sees duplicate keys (a general JSON library keeps the last one silently) and the difference
// between 2 and 2.0.

namespace {

// Bounds the recursion of saltar, so deep nesting ends in an error and not in an exhausted stack.
// An unknown key's value starts at depth 1: 128 nested lists pass if the innermost is empty, while
// a number inside the 128th would be at depth 129 and is refused.
constexpr int kProfundidadMaxima = 128;

// One number token as numero() found it. The flags let entero() refuse a spelling or a size, and
// texto keeps the source characters so that messages quote the number as it was written.
struct Numero {
  bool fraccion = false;   // has a fraction or an exponent
  bool negativo = false;
  bool desborda = false;   // whole number beyond 64 bits
  std::uint64_t valor = 0; // magnitude, when whole and not overflowing
  std::string texto;
};

// Each value reader expects the cursor on the first byte of its token and leaves it just past the
// last one. On a fault it returns false with mensaje_ already set, and callers must return at
// once, because a later fallo() would overwrite the message and the cursor may stand in the middle
// of a token.
class Lector {
 public:
  // Only the view is kept, so the bytes must outlive the reader.
  explicit Lector(std::string_view s) : s_(s) {}

  Result<Manifiesto, ErrorManifiesto> leer() {
    Manifiesto m;
    espacios();
    // A fault may leave m half filled. It is dropped here, and the caller gets either a whole
    // manifest or just the message.
    if (!leer_manifiesto_obj(m)) return err(ErrorManifiesto{mensaje_});
    espacios();
    // One manifest must be the whole text: after it only white space may follow, so a second
    // object is refused.
    if (i_ < s_.size()) {
      fallo("trailing characters", i_);
      return err(ErrorManifiesto{mensaje_});
    }
    return m;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
  std::string mensaje_;

  // ---- errors

  bool fallo(const std::string& que, std::size_t donde) {
    std::size_t linea = 1, inicio = 0;
    std::size_t hasta = std::min(donde, s_.size());
    for (std::size_t k = 0; k < hasta; ++k) {
      // The comma joins both updates under the one if.
      if (s_[k] == '\n') ++linea, inicio = k + 1;
    }
    // Columns count bytes from 1; the end of the text is the column after its last byte.
    std::size_t columna = hasta - inicio + 1;
    mensaje_ = que + " at line " + std::to_string(linea) + " column " + std::to_string(columna);
    return false;
  }

  // Reports the end of the text as the position, wherever the unfinished value began.
  bool fallo_eof(const char* que) { return fallo(std::string("EOF while parsing ") + que, s_.size()); }

  // ---- lexical helpers

  void espacios() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  bool fin() const { return i_ >= s_.size(); }
  char actual() const { return s_[i_]; }

  // A mismatch is reported at the start of the word, not at the differing letter. What follows the
  // word is not looked at: in "nullx" the x is left for the next read to refuse.
  bool literal(const char* palabra) {
    std::size_t n = std::strlen(palabra);
    std::size_t inicio = i_;
    for (std::size_t k = 0; k < n; ++k, ++i_) {
      if (fin()) return fallo_eof("a value");
      if (s_[i_] != palabra[k]) return fallo("expected ident", inicio);
    }
    return true;
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Builds the value from the highest digit down, four bits at a time: "00e9" gives 0xE9. The
  // cursor ends after the fourth digit.
  bool cuatro_hex(std::uint32_t& out) {
    out = 0;
    for (int k = 0; k < 4; ++k) {
      if (fin()) return fallo_eof("a string");
      int h = hex(actual());
      if (h < 0) return fallo("invalid escape", i_);
      out = (out << 4) | static_cast<std::uint32_t>(h);
      ++i_;
    }
    return true;
  }

  // Appends the shortest encoding of cp. U+00E9 takes two bytes: 0xC0 | 3 = 0xC3, then 0x80 | 0x29
  // = 0xA9. The caller must have joined surrogate pairs first, because nothing is checked here.
  static void utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Length of the valid UTF-8 sequence at i_, or 0.
  std::size_t secuencia_utf8() const {
    // Bytes are compared as unsigned, since plain char may be signed and would make those from
    // 0x80 up negative.
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s_[k]); };
    unsigned char c = b(i_);
    std::size_t n;
    // Bounds for the second byte only; later bytes have the full range 0x80 to 0xBF. E0 and F0
    // raise the lower bound to shut out overlong forms, and F4 lowers the upper one to stop at
    // U+10FFFF. C0 and C1 could only start overlong forms, so they fall to the last branch.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return 0;
    }
    // Must come before the reads below, which would otherwise run past a sequence cut off by the
    // end of the text.
    if (i_ + n > s_.size()) return 0;
    if (b(i_ + 1) < lo || b(i_ + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k) {
      if ((b(i_ + k) & 0xC0) != 0x80) return 0;
    }
    return n;
  }

  // At an opening quote.
  bool cadena(std::string& out) {
    // Decodes into out, whose old content is dropped, and ends just past the closing quote.
    // Escapes become UTF-8, and raw bytes are copied only after secuencia_utf8 has accepted them,
    // so an accepted string is valid UTF-8.
    out.clear();
    ++i_;
    while (true) {
      if (fin()) return fallo_eof("a string");
      unsigned char c = static_cast<unsigned char>(actual());
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c == '\\') {
        ++i_;
        if (fin()) return fallo_eof("a string");
        char e = actual();
        ++i_;
        switch (e) {
          case '"': out += '"'; break;
          case '\\': out += '\\'; break;
          case '/': out += '/'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case 'u': {
            std::size_t donde = i_;
            std::uint32_t cp;
            if (!cuatro_hex(cp)) return false;
            if (cp >= 0xDC00 && cp <= 0xDFFF) return fallo("lone trailing surrogate in hex escape", donde);
            if (cp >= 0xD800 && cp <= 0xDBFF) {
              if (i_ + 1 >= s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u') {
                return fallo("unexpected end of hex escape", i_);
              }
              i_ += 2;
              std::uint32_t bajo;
              if (!cuatro_hex(bajo)) return false;
              if (bajo < 0xDC00 || bajo > 0xDFFF) return fallo("lone leading surrogate in hex escape", donde);
              cp = 0x10000 + ((cp - 0xD800) << 10) + (bajo - 0xDC00);
            }
            utf8(out, cp);
            break;
          }
          default:
            // The cursor has already passed the escape letter, hence the step back.
            return fallo("invalid escape", i_ - 1);
        }
        continue;
      }
      if (c < 0x20) return fallo("control character (\\u0000-\\u001F) found while parsing a string", i_);
      if (c < 0x80) {
        out += static_cast<char>(c);
        ++i_;
        continue;
      }
      std::size_t n = secuencia_utf8();
      if (n == 0) return fallo("invalid unicode code point", i_);
      out.append(s_.substr(i_, n));
      i_ += n;
    }
  }

  static bool digito(char c) { return c >= '0' && c <= '9'; }

  // At '-' or a digit.
  bool numero(Numero& n) {
    std::size_t inicio = i_;
    n = Numero{};
    if (actual() == '-') {
      n.negativo = true;
      ++i_;
    }
    if (fin()) return fallo_eof("a value");
    if (!digito(actual())) return fallo("invalid number", i_);
    if (actual() == '0') {
      ++i_;
      // A leading zero must stand alone, as JSON demands: "0" and "0.5" pass, "012" does not.
      if (!fin() && digito(actual())) return fallo("invalid number", i_);
    } else {
      while (!fin() && digito(actual())) {
        std::uint64_t d = static_cast<std::uint64_t>(actual() - '0');
        // Tests for overflow before multiplying. With valor 1844674407370955161, a next digit 5
        // just fits and a 6 sets the flag. The loop then goes on with a wrapped valor, so that
        // texto still covers every digit; valor must not be used once desborda is set.
        if (n.valor > (std::numeric_limits<std::uint64_t>::max() - d) / 10) n.desborda = true;
        n.valor = n.valor * 10 + d;
        ++i_;
      }
    }
    if (!fin() && actual() == '.') {
      n.fraccion = true;
      ++i_;
      if (fin()) return fallo_eof("a value");
      if (!digito(actual())) return fallo("invalid number", i_);
      while (!fin() && digito(actual())) ++i_;
    }
    if (!fin() && (actual() == 'e' || actual() == 'E')) {
      // An exponent marks the number as not whole even when its value is, so 1e2 is refused where
      // an integer is expected.
      n.fraccion = true;
      ++i_;
      if (!fin() && (actual() == '+' || actual() == '-')) ++i_;
      if (fin()) return fallo_eof("a value");
      if (!digito(actual())) return fallo("invalid number", i_);
      while (!fin() && digito(actual())) ++i_;
    }
    n.texto = std::string(s_.substr(inicio, i_ - inicio));
    return true;
  }

  // Reads any value only to name it in an "invalid type" message.
  bool describir(std::string& que) {
    if (fin()) return fallo_eof("a value");
    char c = actual();
    if (c == '"') {
      std::string t;
      if (!cadena(t)) return false;
      // Dumping the decoded text quotes and escapes it again, so control characters do not reach
      // the message raw.
      que = "string " + nlohmann::json(t).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      return true;
    }
    if (c == '-' || digito(c)) {
      Numero n;
      if (!numero(n)) return false;
      que = (n.fraccion ? "floating point `" : "integer `") + n.texto + "`";
      return true;
    }
    if (c == 't' || c == 'f') {
      bool v = c == 't';
      if (!literal(v ? "true" : "false")) return false;
      que = v ? "boolean `true`" : "boolean `false`";
      return true;
    }
    if (c == 'n') {
      if (!literal("null")) return false;
      que = "null";
      return true;
    }
    if (c == '[') {
      // The cursor is still on the bracket, so saltar takes its container branch. saltar calls
      // describir only for other values, so the two cannot call each other without end.
      que = "sequence";
      return saltar(0);
    }
    if (c == '{') {
      que = "map";
      return saltar(0);
    }
    return fallo("expected value", i_);
  }

  bool tipo_invalido(const char* esperado) {
    // Saved first, because describir moves the cursor past the value. If the value itself is
    // malformed, that syntax fault is reported in place of the wrong type.
    std::size_t donde = i_;
    std::string que;
    if (!describir(que)) return false;
    return fallo("invalid type: " + que + ", expected " + esperado, donde);
  }

  // Skips one value of any kind (unknown keys), checking its syntax.
  bool saltar(int profundidad) {
    if (profundidad > kProfundidadMaxima) return fallo("recursion limit exceeded", i_);
    if (fin()) return fallo_eof("a value");
    char c = actual();
    if (c == '{' || c == '[') {
      bool objeto = c == '{';
      char cierre = objeto ? '}' : ']';
      ++i_;
      espacios();
      if (fin()) return fallo_eof(objeto ? "an object" : "a list");
      // Empty containers are settled before the loop, which demands an element on each turn.
      if (actual() == cierre) {
        ++i_;
        return true;
      }
      while (true) {
        espacios();
        if (objeto) {
          if (fin()) return fallo_eof("an object");
          if (actual() != '"') return fallo("key must be a string", i_);
          std::string clave;
          // The key is checked and forgotten, so repeated keys inside a skipped object are not
          // reported.
          if (!cadena(clave) || !dos_puntos()) return false;
          espacios();
        }
        if (!saltar(profundidad + 1)) return false;
        int sigue = separador(cierre, objeto ? "an object" : "a list");
        if (sigue < 0) return false;
        if (sigue == 0) return true;
      }
    }
    std::string ignorado;
    return describir(ignorado);
  }

  bool dos_puntos() {
    espacios();
    if (fin()) return fallo_eof("an object");
    if (actual() != ':') return fallo("expected `:`", i_);
    ++i_;
    return true;
  }

  // After an element: 1 when another follows, 0 at the closing bracket, -1 on a fault.
  int separador(char cierre, const char* contexto) {
    espacios();
    // The comma operator drops the false from fallo and returns -1; a bare false would turn into 0
    // and read as the closing bracket.
    if (fin()) return fallo_eof(contexto), -1;
    if (actual() == ',') {
      ++i_;
      espacios();
      // Looks past the comma for the closing bracket, so "[1,]" gets its own message instead of a
      // complaint about a missing value.
      if (!fin() && actual() == cierre) return fallo("trailing comma", i_), -1;
      return 1;
    }
    if (actual() == cierre) {
      ++i_;
      return 0;
    }
    return fallo(cierre == '}' ? "expected `,` or `}`" : "expected `,` or `]`", i_), -1;
  }

  // ---- typed values

  bool es_null() {
    if (!fin() && actual() == 'n') return literal("null");
    return false;
  }

  bool texto(std::string& out) {
    if (fin()) return fallo_eof("a value");
    if (actual() != '"') return tipo_invalido("a string");
    return cadena(out);
  }

  bool texto_opcional(std::optional<std::string>& out) {
    if (fin()) return fallo_eof("a value");
    if (actual() == 'n') {
      // Null and a missing key are both accepted for optional texts, but null clears out
      // explicitly.
      out.reset();
      return literal("null");
    }
    std::string t;
    if (!texto(t)) return false;
    out = std::move(t);
    return true;
  }

  // T sets the range, while ancho only names it in messages and has to be kept in step by hand.
  // For a 16-bit T, 65535 passes and 70000 is an invalid value.
  template <class T>
  bool entero(T& out, const char* ancho) {
    if (fin()) return fallo_eof("a value");
    char c = actual();
    if (c != '-' && !digito(c)) return tipo_invalido(ancho);
    std::size_t donde = i_;
    Numero n;
    if (!numero(n)) return false;
    if (n.fraccion) return fallo("invalid type: floating point `" + n.texto + "`, expected " + ancho, donde);
    // "-0" is let through as 0. The desborda test is needed beside the comparison, since a wrapped
    // valor can look small enough.
    if ((n.negativo && n.valor != 0) || n.desborda || n.valor > std::numeric_limits<T>::max()) {
      return fallo("invalid value: integer `" + n.texto + "`, expected " + ancho, donde);
    }
    out = static_cast<T>(n.valor);
    return true;
  }

  // A text of an enumeration: `permitidos` lists the accepted texts in order.
  bool variante(std::string& out, const std::vector<const char*>& permitidos) {
    if (fin()) return fallo_eof("a value");
    if (actual() != '"') return tipo_invalido("variant identifier");
    std::size_t donde = i_;
    if (!cadena(out)) return false;
    for (const char* p : permitidos) {
      if (out == p) return true;
    }
    std::string esperado;
    if (permitidos.size() == 1) {
      esperado = std::string("`") + permitidos[0] + "`";
    } else if (permitidos.size() == 2) {
      esperado = std::string("`") + permitidos[0] + "` or `" + permitidos[1] + "`";
    } else {
      esperado = "one of ";
      for (std::size_t k = 0; k < permitidos.size(); ++k) {
        if (k) esperado += ", ";
        esperado += std::string("`") + permitidos[k] + "`";
      }
    }
    return fallo("unknown variant `" + out + "`, expected " + esperado, donde);
  }

  bool origen(OrigenGuardado& out) {
    std::string t;
    if (!variante(t, {"device", "embedded"})) return false;
    // variante has let through only the two listed texts, so whatever is not "device" is
    // "embedded".
    out = t == "device" ? OrigenGuardado::Device : OrigenGuardado::Embedded;
    return true;
  }

  bool par(TargetPair& out) {
    std::string t;
    if (!variante(t, {"memory", "system"})) return false;
    // Dereferenced without a test: the texts listed above must each be known to
    // target_pair_desde_texto. Extend both together, as reading an empty optional is undefined.
    out = *target_pair_desde_texto(t);
    return true;
  }

  // Calls elemento once per item with the cursor on its first byte. elemento must consume exactly
  // one value and store it itself, since nothing is collected here.
  template <class F>
  bool lista(F elemento) {
    if (fin()) return fallo_eof("a value");
    if (actual() != '[') return tipo_invalido("a sequence");
    ++i_;
    espacios();
    if (fin()) return fallo_eof("a list");
    if (actual() == ']') {
      ++i_;
      return true;
    }
    while (true) {
      espacios();
      if (!elemento()) return false;
      int sigue = separador(']', "a list");
      if (sigue < 0) return false;
      if (sigue == 0) return true;
    }
  }

  // An object of a known shape. `campo` is called with each key and answers -1 when the key is
  // unknown (its value is skipped), otherwise the key's index, after which `valor` reads the
  // value. `requeridos` names the required keys by index, in the order they are reported.
  template <class Indice, class Valor>
  bool objeto(const char* esperado, const std::vector<const char*>& claves,
              const std::vector<int>& requeridos, Indice indice, Valor valor) {
    if (fin()) return fallo_eof("a value");
    if (actual() != '{') return tipo_invalido(esperado);
    ++i_;
    std::vector<bool> visto(claves.size(), false);
    espacios();
    if (fin()) return fallo_eof("an object");
    // An empty object skips the loop but not the check of required keys, so "{}" fails with the
    // first missing field.
    bool vacio = actual() == '}';
    if (vacio) ++i_;
    while (!vacio) {
      espacios();
      if (fin()) return fallo_eof("an object");
      if (actual() != '"') return fallo("key must be a string", i_);
      // Kept so that a duplicate is reported at the opening quote of its second appearance.
      std::size_t donde = i_;
      std::string clave;
      if (!cadena(clave) || !dos_puntos()) return false;
      espacios();
      int k = indice(clave);
      if (k < 0) {
        // Unknown keys are tolerated, even repeated ones, because visto covers only the keys in
        // claves.
        if (!saltar(1)) return false;
      } else {
        if (visto[static_cast<std::size_t>(k)]) {
          return fallo(std::string("duplicate field `") + claves[static_cast<std::size_t>(k)] + "`", donde);
        }
        visto[static_cast<std::size_t>(k)] = true;
        if (!valor(k)) return false;
      }
      int sigue = separador('}', "an object");
      if (sigue < 0) return false;
      if (sigue == 0) break;
    }
    for (int r : requeridos) {
      if (!visto[static_cast<std::size_t>(r)]) {
        // Both ways out of the loop have just consumed the closing brace, so i_ - 1 points at it.
        return fallo(std::string("missing field `") + claves[static_cast<std::size_t>(r)] + "`", i_ - 1);
      }
    }
    return true;
  }

  // The returned lambda holds a reference to claves, so the vector must outlive it; the callers
  // pass static ones.
  static auto indice_en(const std::vector<const char*>& claves) {
    return [&claves](const std::string& clave) {
      for (std::size_t k = 0; k < claves.size(); ++k) {
        if (clave == claves[k]) return static_cast<int>(k);
      }
      return -1;
    };
  }

  // The position of a name in claves ties three things together: the required list, the switch and
  // the error messages. Moving or inserting a name means renumbering all of them.
  bool cancion(CancionGuardada& c) {
    static const std::vector<const char*> claves{"id", "name", "first", "last"};
    return objeto("struct CancionGuardada", claves, {0, 1, 2, 3}, indice_en(claves), [&](int k) {
      switch (k) {
        case 0: return entero(c.id, "u32");
        case 1: return texto(c.name);
        case 2: return entero(c.first, "u16");
        default: return entero(c.last, "u16");
      }
    });
  }

  bool audio(AudioGuardado& a) {
    static const std::vector<const char*> claves{"slot", "origin", "path", "size_bytes",
                                                 "file_name", "declared_frames"};
    // Index 4, file_name, is missing from the required list on purpose: the writer omits it when
    // empty.
    return objeto("struct AudioGuardado", claves, {0, 1, 2, 3, 5}, indice_en(claves), [&](int k) {
      switch (k) {
        case 0: return entero(a.slot, "u16");
        case 1: return origen(a.origin);
        case 2: return texto(a.path);
        case 3: return entero(a.size_bytes, "u64");
        case 4: return texto_opcional(a.file_name);
        default: return entero(a.declared_frames, "u64");
      }
    });
  }

  // The trigger is tagged by "kind", which may stand anywhere among its keys.
  bool disparador(std::optional<Disparador>& out) {
    if (fin()) return fallo_eof("a value");
    if (actual() == 'n') {
      out.reset();
      return literal("null");
    }
    static const std::vector<const char*> claves{"kind", "pairs"};
    // Filled locally and moved to out only once the whole object is read. "pairs" can be decoded
    // before "kind" is seen because there is a single kind; a second one with other fields would
    // need the kind first.
    Disparador::PedalWrite pw;
    bool ok = objeto("internally tagged enum Disparador", claves, {0, 1}, indice_en(claves), [&](int k) {
      if (k == 0) {
        std::string kind;
        return variante(kind, {"pedalWrite"});
      }
      return lista([&] {
        TargetPair p;
        if (!par(p)) return false;
        pw.pairs.push_back(p);
        return true;
      });
    });
    if (!ok) return false;
    out = Disparador{std::move(pw)};
    return true;
  }

  bool leer_manifiesto_obj(Manifiesto& m) {
    // Only the first four keys are required. When the others are absent, their fields stay as
    // Manifiesto's construction left them. Null is accepted for firmware, device_id and trigger,
    // but not for songs or audio, which must be lists.
    static const std::vector<const char*> claves{"schema_version", "name",     "captured_at",
                                                 "device_profile", "firmware", "device_id",
                                                 "trigger",        "songs",    "audio"};
    return objeto("struct Manifiesto", claves, {0, 1, 2, 3}, indice_en(claves), [&](int k) {
      switch (k) {
        case 0: return entero(m.schema_version, "u32");
        case 1: return texto(m.name);
        case 2: return texto(m.captured_at);
        case 3: return texto(m.device_profile);
        case 4: return texto_opcional(m.firmware);
        case 5: return texto_opcional(m.device_id);
        case 6: return disparador(m.trigger);
        case 7:
          return lista([&] {
            // A fresh object per item, so no field carries over from the previous song.
            CancionGuardada c;
            if (!cancion(c)) return false;
            m.songs.push_back(std::move(c));
            return true;
          });
        default:
          return lista([&] {
            AudioGuardado a;
            if (!audio(a)) return false;
            m.audio.push_back(std::move(a));
            return true;
          });
      }
    });
  }
};

}  // namespace

// The strings are copied out during decoding, so the result does not depend on bytes afterwards.
Result<Manifiesto, ErrorManifiesto> leer_manifiesto(std::string_view bytes) {
  return Lector(bytes).leer();
}

// Fields are matched by position in the braces, so this relies on the declaration order of
// CancionGuardada. Order and duplicates are kept.
std::vector<CancionGuardada> canciones_guardadas(const std::vector<modelo::Song>& songs) {
  std::vector<CancionGuardada> out;
  out.reserve(songs.size());
  for (const modelo::Song& s : songs) out.push_back({s.id, s.name, s.first, s.last});
  return out;
}

// The inverse of canciones_guardadas for the four copied fields, relying in the same way on the
// order of the fields in modelo::Song.
std::vector<modelo::Song> canciones_de_escena(const std::vector<CancionGuardada>& songs) {
  std::vector<modelo::Song> out;
  out.reserve(songs.size());
  for (const CancionGuardada& c : songs) out.push_back({c.id, c.name, c.first, c.last});
  return out;
}

}  // namespace vandrelico::paquete
