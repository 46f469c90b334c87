#include "esquema.hpp"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace vandrelico::shell {

void registrar_esquema() {
  QWebEngineUrlScheme esquema(kEsquema);
  esquema.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  esquema.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
  esquema.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                   QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(esquema);
}

QByteArray tipo_mime(const QString& ruta) {
  static const QHash<QString, QByteArray> tipos = {
      {"html", "text/html"},        {"js", "text/javascript"},   {"mjs", "text/javascript"},
      {"css", "text/css"},          {"json", "application/json"}, {"map", "application/json"},
      {"svg", "image/svg+xml"},     {"png", "image/png"},        {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},       {"gif", "image/gif"},        {"webp", "image/webp"},
      {"ico", "image/x-icon"},      {"woff2", "font/woff2"},     {"woff", "font/woff"},
      {"ttf", "font/ttf"},          {"otf", "font/otf"},         {"wav", "audio/wav"},
      {"txt", "text/plain"},        {"md", "text/markdown"},     {"wasm", "application/wasm"},
      {"webmanifest", "application/manifest+json"},
  };
  const QString nombre = ruta.section('/', -1);
  const int punto = nombre.lastIndexOf('.');
  if (punto <= 0) return "application/octet-stream";
  return tipos.value(nombre.mid(punto + 1).toLower(), "application/octet-stream");
}

QString recurso_para(const QString& ruta) {
  if (ruta.isEmpty() || ruta == "/") return QStringLiteral(":/ui/index.html");
  // Qt WebChannel ships its client script as a resource; the page may load nothing from qrc:.
  if (ruta == "/qwebchannel.js") return QStringLiteral(":/qtwebchannel/qwebchannel.js");
  if (!ruta.startsWith('/') || ruta.contains("/..") || ruta.contains('\\')) return {};
  const QString recurso = QStringLiteral(":/ui") + ruta;
  if (!QFileInfo(recurso).isFile()) return {};
  return recurso;
}

QString BytesDeUnSoloUso::guardar(std::vector<std::uint8_t> bytes) {
  quint64 partes[2];
  QRandomGenerator::system()->fillRange(partes);
  const QString ruta = QString::fromLatin1(kPrefijoRaw) + QString::number(partes[0], 16) +
                       QString::number(partes[1], 16);
  bytes_.insert(ruta, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                 static_cast<qsizetype>(bytes.size())));
  QTimer::singleShot(kCaducidadMs, this, [this, ruta] { bytes_.remove(ruta); });
  return ruta;
}

std::optional<QByteArray> BytesDeUnSoloUso::tomar(const QString& ruta) {
  auto it = bytes_.find(ruta);
  if (it == bytes_.end()) return std::nullopt;
  QByteArray b = std::move(it.value());
  bytes_.erase(it);
  return b;
}

namespace {
void responder(QWebEngineUrlRequestJob* job, const QByteArray& tipo, QByteArray datos) {
  auto* buffer = new QBuffer(job);
  buffer->setData(std::move(datos));
  buffer->open(QIODevice::ReadOnly);
  job->reply(tipo, buffer);
}
}  // namespace

void ManejadorDeEsquema::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  if (url.host() != QLatin1String("localhost")) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  const QString ruta = url.path();
  if (ruta.startsWith(QLatin1String(kPrefijoRaw))) {
    auto bytes = raw_.tomar(ruta);
    if (!bytes) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    responder(job, "audio/wav", std::move(*bytes));
    return;
  }
  const QString recurso = recurso_para(ruta);
  QFile archivo(recurso);
  if (recurso.isEmpty() || !archivo.open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  responder(job, tipo_mime(recurso), archivo.readAll());
}

}  // namespace vandrelico::shell
