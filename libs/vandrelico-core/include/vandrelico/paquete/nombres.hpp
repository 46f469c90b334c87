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
std::filesystem::path destino(const std::filesystem::path& elegida, std::string_view nombre_escena);

// A path read from a manifest, checked before it is ever joined to a folder: it must be relative
// and made of plain names only. Repeated separators, a trailing separator and "." segments after
// the first are dropped; no component at all, a root, a ".." anywhere or a leading "." refuse
// it. Gives the cleaned relative path, or none.
std::optional<std::filesystem::path> ruta_relativa_segura(std::string_view ruta);

}  // namespace vandrelico::paquete
