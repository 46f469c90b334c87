// The menu's own items and their labels in the three languages, and the help-links table that
// decides which help items exist.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandrelico::shell {

enum class Idioma { Ingles, Espanol, Frances };

// "es" and "fr" exactly; anything else (capitals, longer tags, empty) is English.
Idioma idioma_de(std::string_view idioma);

// Each label's three languages are one row of the table in menu.cpp.
struct EtiquetasDelMenu {
  QString ajustes;
  QString salir;
  QString docs;
  QString support;
  QString release_notes;
  // The Linux menu bar's own menus and items.
  QString editar, deshacer, rehacer, cortar, copiar, pegar, seleccionar_todo;
  QString ver, pantalla_completa;
  QString ventana, minimizar, cerrar_ventana;
  QString ayuda;
  // The question asked when the window must end while the page is gone and edits are unsaved.
  QString sin_guardar_titulo, sin_guardar_texto, salir_sin_guardar, cancelar;
};
const EtiquetasDelMenu& etiquetas(Idioma idioma);

// A help item: its identifier ("ayuda-" + key) and label.
struct ItemDeAyuda {
  QString id;
  QString etiqueta;
};
// The items of the Help submenu: keys "docs", "support", "releaseNotes" in that order, only those
// whose link in `tabla` (a JSON object) is a text that is not empty once trimmed.
std::vector<ItemDeAyuda> items_de_ayuda(Idioma idioma, std::string_view tabla);

// The help-links table embedded in the program (the front end's own help-links.json, the one
// source of both): all three links are empty in this build.
std::string_view tabla_de_ayuda();

// What choosing a menu item of the program emits: the event and its JSON payload.
struct EventoDeMenu {
  std::string nombre;
  std::string payload;
};
std::optional<EventoDeMenu> evento_de_menu(std::string_view id);

}  // namespace vandrelico::shell
