/*
 * Turns the page's JSON options into a QFileDialog, shows it without blocking and hands the
 * outcome to a callback as one path or nullopt. leer_opciones parses the text, and mostrar sets up
 * a new dialog from the result, with filtro_de_qt writing its name filters. When a filter names
 * the package extension, the dialog's own accept may settle on a folder; it leaves that path in a
 * field which the finished handler reads before it asks for selectedFiles.
 */
#include "dialogos.hpp"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include "vandrelico/paquete/nombres.hpp"

namespace vandrelico::shell {

namespace {
// A missing key, a null and a value of another type all give nullopt, so a wrong type counts as
// absent and get never throws.
std::optional<QString> texto_opcional(const nlohmann::json& o, const char* clave) {
  auto it = o.find(clave);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

// A package folder, named in any letter case as the page names it.
bool es_paquete(const QString& ruta) {
  return paquete::es_ruta_de_paquete(ruta.toStdString(), paquete::Mayusculas::Indistintas) &&
         QFileInfo(ruta).isDir();
}

// QFileDialog enters a folder where we want a package folder to be chosen as a document.
class DialogoDePaquetes : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  bool acepta_paquetes = false;
  std::optional<QString> paquete_elegido;

  void accept() override {
    const QStringList elegidos = selectedFiles();
    if (acepta_paquetes && elegidos.size() == 1 && es_paquete(elegidos.front())) {
      paquete_elegido = elegidos.front();
      // Called on QDialog directly: this closes the dialog and emits finished with Accepted,
      // without QFileDialog's handling of folders.
      QDialog::accept();
      return;
    }
    QFileDialog::accept();
  }
};

class DialogosDeQt : public Dialogos {
 public:
  explicit DialogosDeQt(QWidget* padre) : padre_(padre) {}

  void mostrar(ModoDeDialogo modo, const OpcionesDeDialogo& o, Respuesta respuesta) override {
    auto* d = new DialogoDePaquetes(padre_);
    // open() returns at once, so the dialog must outlive this call and delete itself when it
    // closes.
    d->setAttribute(Qt::WA_DeleteOnClose);
    if (o.titulo) d->setWindowTitle(*o.titulo);
    QStringList filtros;
    for (const auto& f : o.filtros) {
      filtros << filtro_de_qt(f);
      if (f.extensiones.contains(QStringLiteral("vandrelico"), Qt::CaseInsensitive)) d->acepta_paquetes = true;
    }
    if (!filtros.isEmpty()) d->setNameFilters(filtros);
    if (modo == ModoDeDialogo::Guardar) {
      d->setAcceptMode(QFileDialog::AcceptSave);
      d->setFileMode(QFileDialog::AnyFile);
    } else {
      d->setAcceptMode(QFileDialog::AcceptOpen);
      d->setFileMode(o.carpeta ? QFileDialog::Directory : QFileDialog::ExistingFile);
      if (o.carpeta) d->setOption(QFileDialog::ShowDirsOnly);
    }
    // The system's dialog cannot take a folder as a document.
    if (d->acepta_paquetes) d->setOption(QFileDialog::DontUseNativeDialog);
    if (o.ruta_por_defecto && !o.ruta_por_defecto->isEmpty()) {
      // QFileInfo gives an empty fileName for a path that ends in a slash. "/obras/x.vandrelico/"
      // loses it, then splits into the folder "/obras" and the name "x.vandrelico"; a lone "/"
      // stays.
      QString ruta = *o.ruta_por_defecto;
      while (ruta.endsWith('/') && ruta.size() > 1) ruta.chop(1);
      const QFileInfo info(ruta);
      if (info.isDir() && !es_paquete(ruta)) {
        d->setDirectory(ruta);
      } else {
        // A package is proposed from the folder that holds it, so a save can replace it.
        d->setDirectory(info.absolutePath());
        d->selectFile(info.fileName());
      }
    }
    QObject::connect(d, &QDialog::finished, d, [d, respuesta](int resultado) {
      if (resultado != QDialog::Accepted) return respuesta(std::nullopt);
      if (d->paquete_elegido) return respuesta(d->paquete_elegido);
      const QStringList elegidos = d->selectedFiles();
      // Anything but exactly one path is answered as if cancelled.
      if (elegidos.size() != 1) return respuesta(std::nullopt);
      respuesta(elegidos.front());
    });
    d->open();
  }

 private:
  QWidget* padre_;
};
}  // namespace

std::optional<OpcionesDeDialogo> leer_opciones(std::string_view json) {
  // With exceptions off, malformed text parses to a discarded value, which is no object and so
  // ends in nullopt below.
  const auto o = nlohmann::json::parse(json, nullptr, false);
  if (!o.is_object()) return std::nullopt;
  OpcionesDeDialogo r;
  if (auto it = o.find("directory"); it != o.end() && it->is_boolean()) r.carpeta = it->get<bool>();
  if (auto it = o.find("filters"); it != o.end() && it->is_array()) {
    for (const auto& f : *it) {
      if (!f.is_object()) continue;
      FiltroDeDialogo filtro;
      filtro.nombre = texto_opcional(f, "name").value_or(QString());
      if (auto e = f.find("extensions"); e != f.end() && e->is_array()) {
        for (const auto& x : *e) {
          if (x.is_string()) filtro.extensiones << QString::fromStdString(x.get<std::string>());
        }
      }
      // A filter lacking a name or extensions is still kept, with those parts empty.
      r.filtros.push_back(std::move(filtro));
    }
  }
  r.ruta_por_defecto = texto_opcional(o, "defaultPath");
  r.titulo = texto_opcional(o, "title");
  return r;
}

QString filtro_de_qt(const FiltroDeDialogo& filtro) {
  QStringList patrones;
  for (const auto& e : filtro.extensiones) patrones << QStringLiteral("*.") + e;
  if (patrones.isEmpty()) patrones << QStringLiteral("*");
  return filtro.nombre + QStringLiteral(" (") + patrones.join(' ') + QStringLiteral(")");
}

std::unique_ptr<Dialogos> dialogos_de_qt(QWidget* padre) { return std::make_unique<DialogosDeQt>(padre); }

}  // namespace vandrelico::shell
