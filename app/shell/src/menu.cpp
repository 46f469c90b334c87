/*
 * Builds the menu's labels in each language, the list of help items and the event that a chosen
 * item stands for. The texts sit in one table, from which `etiquetas` fills one set of labels per
 * language, kept for the rest of the run. `items_de_ayuda` joins those labels with the links table
 * and names each item with the prefix "ayuda-". `evento_de_menu` later takes the same prefix off
 * to recover the key, so the two must agree on it.
 */
#include "menu.hpp"

#include <iterator>

#include <nlohmann/json.hpp>

#include "ayuda.hpp"  // generated from the front end's help-links.json

namespace vandrelico::shell {

Idioma idioma_de(std::string_view idioma) {
  if (idioma == "es") return Idioma::Espanol;
  if (idioma == "fr") return Idioma::Frances;
  return Idioma::Ingles;
}

namespace {

// One label of the menu, or of the shell's own question, in its three languages.
struct Fila {
  // The member that this row fills, so that a single loop can fill the whole struct.
  QString EtiquetasDelMenu::*campo;
  const char* en;
  const char* es;
  const char* fr;
};

// Each member needs exactly one row. The check after the table compares sizes, so it holds only
// while the struct has nothing but QString members.
const Fila kFilas[] = {
    {&EtiquetasDelMenu::ajustes, "Settings…", "Ajustes…", "Réglages…"},
    {&EtiquetasDelMenu::salir, "Quit Vandrelico", "Salir de Vandrelico", "Quitter Vandrelico"},
    {&EtiquetasDelMenu::docs, "Documentation", "Documentación", "Documentation"},
    {&EtiquetasDelMenu::support, "Support", "Soporte", "Assistance"},
    {&EtiquetasDelMenu::release_notes, "Release notes", "Notas de la versión", "Notes de version"},
    {&EtiquetasDelMenu::editar, "Edit", "Edición", "Édition"},
    {&EtiquetasDelMenu::deshacer, "Undo", "Deshacer", "Annuler"},
    {&EtiquetasDelMenu::rehacer, "Redo", "Rehacer", "Rétablir"},
    {&EtiquetasDelMenu::cortar, "Cut", "Cortar", "Couper"},
    {&EtiquetasDelMenu::copiar, "Copy", "Copiar", "Copier"},
    {&EtiquetasDelMenu::pegar, "Paste", "Pegar", "Coller"},
    {&EtiquetasDelMenu::seleccionar_todo, "Select All", "Seleccionar todo", "Tout sélectionner"},
    {&EtiquetasDelMenu::ver, "View", "Ver", "Affichage"},
    {&EtiquetasDelMenu::pantalla_completa, "Full Screen", "Pantalla completa", "Plein écran"},
    {&EtiquetasDelMenu::ventana, "Window", "Ventana", "Fenêtre"},
    {&EtiquetasDelMenu::minimizar, "Minimize", "Minimizar", "Réduire"},
    {&EtiquetasDelMenu::cerrar_ventana, "Close Window", "Cerrar ventana", "Fermer la fenêtre"},
    {&EtiquetasDelMenu::ayuda, "Help", "Ayuda", "Aide"},
    {&EtiquetasDelMenu::sin_guardar_titulo, "Unsaved changes", "Cambios sin guardar",
     "Modifications non enregistrées"},
    {&EtiquetasDelMenu::sin_guardar_texto,
     "The window could not be shown again, and the scene has changes that are not saved. "
     "Quit and lose them?",
     "La ventana no se pudo volver a mostrar y la escena tiene cambios sin guardar. "
     "¿Salir y perderlos?",
     "La fenêtre n’a pas pu être réaffichée et la scène a des modifications non "
     "enregistrées. Quitter et les perdre ?"},
    {&EtiquetasDelMenu::salir_sin_guardar, "Quit without saving", "Salir sin guardar",
     "Quitter sans enregistrer"},
    {&EtiquetasDelMenu::cancelar, "Cancel", "Cancelar", "Annuler"},
};
// Every label has its row: a label added without one fails here.
static_assert(std::size(kFilas) * sizeof(QString) == sizeof(EtiquetasDelMenu));

// `idioma` picks the column: with `&Fila::es`, each member gets the Spanish text of its row. The
// literals are read as UTF-8, so the source must stay in that encoding.
EtiquetasDelMenu en_el_idioma(const char* Fila::*idioma) {
  EtiquetasDelMenu e;
  for (const auto& fila : kFilas) e.*fila.campo = QString::fromUtf8(fila.*idioma);
  return e;
}

}  // namespace

const EtiquetasDelMenu& etiquetas(Idioma idioma) {
  // All three sets are built on the first call, whatever the language, and live until the program
  // ends, so callers may keep the reference.
  static const EtiquetasDelMenu en = en_el_idioma(&Fila::en);
  static const EtiquetasDelMenu es = en_el_idioma(&Fila::es);
  static const EtiquetasDelMenu fr = en_el_idioma(&Fila::fr);
  switch (idioma) {
    case Idioma::Espanol: return es;
    case Idioma::Frances: return fr;
    case Idioma::Ingles: break;
  }
  return en;
}

std::vector<ItemDeAyuda> items_de_ayuda(Idioma idioma, std::string_view tabla) {
  // With exceptions off, malformed text gives a discarded value, which is no object, so the list
  // comes out empty.
  const auto json = nlohmann::json::parse(tabla, nullptr, false);
  std::vector<ItemDeAyuda> items;
  if (!json.is_object()) return items;
  const auto& e = etiquetas(idioma);
  // The order here is the order in the menu. The first text is the key in the JSON table and the
  // end of the item's identifier.
  const std::pair<const char*, const QString*> claves[] = {
      {"docs", &e.docs}, {"support", &e.support}, {"releaseNotes", &e.release_notes}};
  for (const auto& [clave, etiqueta] : claves) {
    auto it = json.find(clave);
    if (it == json.end() || !it->is_string()) continue;
    // The link itself is only tested: a text of spaces gives no item, and the item carries just
    // its key.
    if (QString::fromStdString(it->get<std::string>()).trimmed().isEmpty()) continue;
    items.push_back({QStringLiteral("ayuda-") + QLatin1String(clave), *etiqueta});
  }
  return items;
}

std::string_view tabla_de_ayuda() { return kTablaDeAyuda; }

std::optional<EventoDeMenu> evento_de_menu(std::string_view id) {
  if (id == "salir") return EventoDeMenu{"cierre-solicitado", "null"};
  if (id == "ajustes") return EventoDeMenu{"abrir-ajustes", "null"};
  constexpr std::string_view kAyuda = "ayuda-";
  // `substr` cuts its count to the text's length, so an identifier shorter than the prefix simply
  // fails to match.
  if (id.substr(0, kAyuda.size()) == kAyuda) {
    // The payload is JSON, so the key goes out quoted: "ayuda-docs" gives the five letters and
    // quotes of "docs" with its quotation marks included. The page gets a key, not a URL.
    return EventoDeMenu{"abrir-enlace", nlohmann::json(std::string(id.substr(kAyuda.size()))).dump()};
  }
  return std::nullopt;
}

}  // namespace vandrelico::shell
