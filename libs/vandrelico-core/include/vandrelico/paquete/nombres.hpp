// Naming rules of packages and exported files, and the check of paths read from a manifest.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vandrelico::paquete {

// Replaces each character that may not stand in a file name (the double quote, * / : < > ? \ |,
// U+0000-U+001F, U+007F-U+009F) by one "-". Works per Unicode character.
std::string sanear(std::string_view texto);

// The package folder a save into `elegida` goes to: `elegida` itself when it already holds an
// "escena.json" file or its name ends in ".vandrelico"; otherwise a new "<scene name>.vandrelico"
// inside it.
// How the package extension "vandrelico" is compared. The system's open-documents event and a
// save's destination take it exactly as written ("VANDRELICO" is no package there); the file
// dialogs, like the page, take it in any ASCII letter case.
enum class Mayusculas { Exactas, Indistintas };

// Whether a file name's extension (the text after its last dot, that dot not being the name's
// first character) is "vandrelico".
bool es_nombre_de_paquete(std::string_view nombre, Mayusculas mayusculas);

// The same for a path's last component, trailing "/" aside.
bool es_ruta_de_paquete(std::string_view ruta, Mayusculas mayusculas);

std::filesystem::path destino(const std::filesystem::path& elegida, std::string_view nombre_escena);

// A path read from a manifest, checked before it is ever joined to a folder: it must be relative
// and made of plain names only. Repeated separators, a trailing separator and "." segments after
// the first are dropped; no component at all, a root, a ".." anywhere or a leading "." refuse
// it. Gives the cleaned relative path, or none.
std::optional<std::filesystem::path> ruta_relativa_segura(std::string_view ruta);

}  // namespace vandrelico::paquete
