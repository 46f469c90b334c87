// The open and save dialogs that the page asks for: one item, a file or a folder, named filters
// of extensions, a default path. They run asynchronously and answer through a callback.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QWidget;

namespace vandrelico::shell {

struct FiltroDeDialogo {
  QString nombre;
  QStringList extensiones;
};

struct OpcionesDeDialogo {
  bool carpeta = false;
  std::vector<FiltroDeDialogo> filtros;
  std::optional<QString> ruta_por_defecto;
  std::optional<QString> titulo;
};

// {"directory", "filters": [{"name", "extensions"}], "defaultPath", "title"}; every key may be
// absent or null. nullopt when the text is not such an object.
std::optional<OpcionesDeDialogo> leer_opciones(std::string_view json);

// A filter as QFileDialog writes it: "Vandrelico (*.vandrelico *.RC0)".
QString filtro_de_qt(const FiltroDeDialogo& filtro);

enum class ModoDeDialogo { Abrir, Guardar };

class Dialogos {
 public:
  using Respuesta = std::function<void(std::optional<QString> ruta)>;  // nullopt: cancelled
  virtual ~Dialogos() = default;
  virtual void mostrar(ModoDeDialogo modo, const OpcionesDeDialogo& opciones, Respuesta respuesta) = 0;
};

// QFileDialog, window-modal over `padre`. A scene package is a folder whose name ends in
// ".vandrelico": where a filter names that extension, such a folder counts as one document.
std::unique_ptr<Dialogos> dialogos_de_qt(QWidget* padre);

}  // namespace vandrelico::shell
