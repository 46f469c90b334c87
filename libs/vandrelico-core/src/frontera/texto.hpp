// Small text helpers of the workspace.
#pragma once

#include <string>
#include <string_view>

namespace vandrelico::frontera::texto {

// Appends the UTF-8 form of a Unicode scalar value.
void agregar_utf8(std::string& out, char32_t cp);

// Whether the code point is white space in Unicode's sense (the White_Space property).
bool es_espacio_unicode(char32_t cp);

// Removes trailing Unicode white space from valid UTF-8 text.
std::string sin_espacios_finales(std::string texto);

// Removes trailing ASCII white space (space, tab, LF, VT, FF, CR).
std::string_view sin_espacios_ascii_finales(std::string_view texto);

bool es_ascii(std::string_view texto);

}  // namespace vandrelico::frontera::texto
