#include "puente.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <nlohmann/json.hpp>

#include "dialogos.hpp"
#include "esquema.hpp"

namespace vandrelico::shell {

namespace {
QString texto_json(const nlohmann::json& j) {
  return QString::fromStdString(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}
}  // namespace

QString ruta_como_json(const std::optional<QString>& ruta) {
  if (!ruta) return QStringLiteral("null");
  return texto_json(ruta->toStdString());
}

Puente::Puente(Servicios servicios, QObject* parent) : QObject(parent), servicios_(std::move(servicios)) {}

QString Puente::version() const { return QCoreApplication::applicationVersion(); }
QString Puente::homeDir() const { return QDir::homePath(); }
QString Puente::documentsDir() const {
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void Puente::en_el_hilo_principal(std::function<void()> f) {
  if (QThread::currentThread() == thread()) {
    f();
    return;
  }
  // Queued, never blocking: the main thread may be waiting for a lock that this worker holds.
  QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

void Puente::invoke(double id, const QString& name, const QString& argsJson) {
  const std::string nombre = name.toStdString();
  const std::string argumentos = argsJson.toStdString();
  servicios_.despachar(nombre, argumentos, [this, id](commands::Reply reply) {
    en_el_hilo_principal([this, id, r = std::move(reply)]() mutable { entregar(id, std::move(r)); });
  });
}

void Puente::entregar(double id, commands::Reply reply) {
  switch (reply.kind) {
    case commands::Reply::Kind::Json:
      Q_EMIT commandReplied(id, QStringLiteral("ok"), QString::fromStdString(reply.text));
      return;
    case commands::Reply::Kind::Reject:
      Q_EMIT commandReplied(id, QStringLiteral("reject"), QString::fromStdString(reply.text));
      return;
    case commands::Reply::Kind::Raw: {
      const QString ruta = servicios_.raw->guardar(std::move(reply.bytes));
      Q_EMIT commandReplied(id, QStringLiteral("raw"), QString::fromLatin1(kOrigen) + ruta);
      return;
    }
  }
}

void Puente::emitir_evento(const std::string& nombre, const std::string& payload_json) {
  en_el_hilo_principal([this, n = QString::fromStdString(nombre), p = QString::fromStdString(payload_json)] {
    Q_EMIT backendEvent(n, p);
  });
}

void Puente::informar_arrastre(const char* tipo, const QStringList& rutas, QPointF en) {
  nlohmann::json lista = nlohmann::json::array();
  for (const auto& r : rutas) lista.push_back(r.toStdString());
  Q_EMIT fileDrop(QString::fromLatin1(tipo), texto_json(lista), en.x(), en.y());
}

void Puente::openDialog(double id, const QString& optionsJson) { dialogo(id, optionsJson, false); }
void Puente::saveDialog(double id, const QString& optionsJson) { dialogo(id, optionsJson, true); }

void Puente::dialogo(double id, const QString& optionsJson, bool guardar) {
  const auto opciones = leer_opciones(optionsJson.toStdString());
  if (!opciones || !servicios_.dialogos) {
    Q_EMIT dialogClosed(id, QStringLiteral("null"));
    return;
  }
  servicios_.dialogos->mostrar(guardar ? ModoDeDialogo::Guardar : ModoDeDialogo::Abrir, *opciones,
                               [this, id](std::optional<QString> ruta) {
                                 en_el_hilo_principal([this, id, ruta] { Q_EMIT dialogClosed(id, ruta_como_json(ruta)); });
                               });
}

void Puente::showWindow() {
  if (servicios_.mostrar_ventana) servicios_.mostrar_ventana();
}

bool enlace_permitido(const QString& url) {
  const QUrl enlace(url, QUrl::StrictMode);
  return enlace.isValid() && enlace.scheme() == QLatin1String("https") && !enlace.host().isEmpty();
}

void Puente::openLink(const QString& url) {
  if (enlace_permitido(url)) QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}

}  // namespace vandrelico::shell
