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

QString BytesDeUnSoloUso::guardar(std::vector<std::uint8_t> bytes, quint64 orden,
                                  std::optional<int> memoria) {
  quint64 partes[2];
  QRandomGenerator::system()->fillRange(partes);
  const QString ruta = QString::fromLatin1(kPrefijoRaw) + QString::number(partes[0], 16) +
                       QString::number(partes[1], 16);
  if (memoria) {
    for (std::size_t i = guardados_.size(); i-- > 0;) {
      const Guardado& g = guardados_[i];
      if (g.memoria != memoria) continue;
      if (g.orden > orden) return ruta;  // a later request of this memory is waiting: this one is stale
      quitar(i);
    }
  }
  Guardado g{ruta, orden, memoria,
             QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))};
  bytes = {};
  total_ += g.bytes.size();
  guardados_.push_back(std::move(g));
  while (total_ > tope_ && guardados_.size() > 1) quitar(0);
  QTimer::singleShot(kCaducidadMs, this, [this, ruta] { tomar(ruta); });
  return ruta;
}

void BytesDeUnSoloUso::quitar(std::size_t i) {
  total_ -= guardados_[i].bytes.size();
  guardados_.erase(guardados_.begin() + static_cast<std::ptrdiff_t>(i));
}

std::optional<QByteArray> BytesDeUnSoloUso::tomar(const QString& ruta) {
  for (std::size_t i = 0; i < guardados_.size(); ++i) {
    if (guardados_[i].ruta != ruta) continue;
    QByteArray b = std::move(guardados_[i].bytes);
    guardados_[i].bytes = QByteArray();
    total_ -= b.size();
    guardados_.erase(guardados_.begin() + static_cast<std::ptrdiff_t>(i));
    return b;
  }
  return std::nullopt;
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
