#include "menu.hpp"

#include <nlohmann/json.hpp>

#include "ayuda.hpp"  // generated from the front end's help-links.json

namespace vandrelico::shell {

Idioma idioma_de(std::string_view idioma) {
  if (idioma == "es") return Idioma::Espanol;
  if (idioma == "fr") return Idioma::Frances;
  return Idioma::Ingles;
}

const EtiquetasDelMenu& etiquetas(Idioma idioma) {
  static const EtiquetasDelMenu en{
      QStringLiteral("Settings…"), QStringLiteral("Quit Vandrelico"), QStringLiteral("Documentation"),
      QStringLiteral("Support"), QStringLiteral("Release notes"),
      QStringLiteral("Edit"), QStringLiteral("Undo"), QStringLiteral("Redo"), QStringLiteral("Cut"),
      QStringLiteral("Copy"), QStringLiteral("Paste"), QStringLiteral("Select All"),
      QStringLiteral("View"), QStringLiteral("Full Screen"),
      QStringLiteral("Window"), QStringLiteral("Minimize"), QStringLiteral("Close Window"),
      QStringLiteral("Help"),
      QStringLiteral("Unsaved changes"),
      QStringLiteral("The window could not be shown again, and the scene has changes that are not saved. "
                     "Quit and lose them?"),
      QStringLiteral("Quit without saving"), QStringLiteral("Cancel")};
  static const EtiquetasDelMenu es{
      QStringLiteral("Ajustes…"), QStringLiteral("Salir de Vandrelico"), QStringLiteral("Documentación"),
      QStringLiteral("Soporte"), QStringLiteral("Notas de la versión"),
      QStringLiteral("Edición"), QStringLiteral("Deshacer"), QStringLiteral("Rehacer"), QStringLiteral("Cortar"),
      QStringLiteral("Copiar"), QStringLiteral("Pegar"), QStringLiteral("Seleccionar todo"),
      QStringLiteral("Ver"), QStringLiteral("Pantalla completa"),
      QStringLiteral("Ventana"), QStringLiteral("Minimizar"), QStringLiteral("Cerrar ventana"),
      QStringLiteral("Ayuda"),
      QStringLiteral("Cambios sin guardar"),
      QStringLiteral("La ventana no se pudo volver a mostrar y la escena tiene cambios sin guardar. "
                     "¿Salir y perderlos?"),
      QStringLiteral("Salir sin guardar"), QStringLiteral("Cancelar")};
  static const EtiquetasDelMenu fr{
      QStringLiteral("Réglages…"), QStringLiteral("Quitter Vandrelico"), QStringLiteral("Documentation"),
      QStringLiteral("Assistance"), QStringLiteral("Notes de version"),
      QStringLiteral("Édition"), QStringLiteral("Annuler"), QStringLiteral("Rétablir"), QStringLiteral("Couper"),
      QStringLiteral("Copier"), QStringLiteral("Coller"), QStringLiteral("Tout sélectionner"),
      QStringLiteral("Affichage"), QStringLiteral("Plein écran"),
      QStringLiteral("Fenêtre"), QStringLiteral("Réduire"), QStringLiteral("Fermer la fenêtre"),
      QStringLiteral("Aide"),
      QStringLiteral("Modifications non enregistrées"),
      QStringLiteral("La fenêtre n’a pas pu être réaffichée et la scène a des modifications non "
                     "enregistrées. Quitter et les perdre ?"),
      QStringLiteral("Quitter sans enregistrer"), QStringLiteral("Annuler")};
  switch (idioma) {
    case Idioma::Espanol: return es;
    case Idioma::Frances: return fr;
    case Idioma::Ingles: break;
  }
  return en;
}

std::vector<ItemDeAyuda> items_de_ayuda(Idioma idioma, std::string_view tabla) {
  const auto json = nlohmann::json::parse(tabla, nullptr, false);
  std::vector<ItemDeAyuda> items;
  if (!json.is_object()) return items;
  const auto& e = etiquetas(idioma);
  const std::pair<const char*, const QString*> claves[] = {
      {"docs", &e.docs}, {"support", &e.support}, {"releaseNotes", &e.release_notes}};
  for (const auto& [clave, etiqueta] : claves) {
    auto it = json.find(clave);
    if (it == json.end() || !it->is_string()) continue;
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
  if (id.substr(0, kAyuda.size()) == kAyuda) {
    return EventoDeMenu{"abrir-enlace", nlohmann::json(std::string(id.substr(kAyuda.size()))).dump()};
  }
  return std::nullopt;
}

}  // namespace vandrelico::shell
