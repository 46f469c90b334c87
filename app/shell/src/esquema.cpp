#include "esquema.hpp"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <algorithm>
#include <cstring>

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

QString RawReplies::keep(std::vector<std::uint8_t> bytes, quint64 order, std::optional<int> memory) {
  quint64 parts[2];
  QRandomGenerator::system()->fillRange(parts);
  const QString path = QString::fromLatin1(kPrefijoRaw) + QString::number(parts[0], 16) +
                       QString::number(parts[1], 16);
  if (memory) {
    for (std::size_t i = held_.size(); i-- > 0;) {
      const Held& h = held_[i];
      if (h.memory != memory) continue;
      if (h.order > order) return path;  // a later request of this memory is held: this one is stale
      remove(i);
    }
  }
  Held h{path, order, memory, std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))};
  total_ += static_cast<qint64>(h.bytes->size());
  held_.push_back(std::move(h));
  while (total_ > cap_ && held_.size() > 1) remove(0);
  QTimer::singleShot(unread_ms_, this, [this, path] {
    if (const Held* still = find(path); still && !still->read) release(path);
  });
  return path;
}

RawReplies::Held* RawReplies::find(const QString& path) {
  for (Held& h : held_) {
    if (h.path == path) return &h;
  }
  return nullptr;
}

void RawReplies::remove(std::size_t i) {
  total_ -= static_cast<qint64>(held_[i].bytes->size());
  held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
}

RawReplies::Shared RawReplies::bytes(const QString& path) {
  Held* h = find(path);
  if (!h) return nullptr;
  h->read = true;
  return h->bytes;
}

void RawReplies::release(const QString& path) {
  for (std::size_t i = 0; i < held_.size(); ++i) {
    if (held_[i].path == path) return remove(i);
  }
}

void RawReplies::clear() {
  held_.clear();
  total_ = 0;
}

SharedBytesDevice::SharedBytesDevice(RawReplies::Shared bytes, QObject* parent)
    : QIODevice(parent), bytes_(std::move(bytes)) {
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 SharedBytesDevice::readData(char* data, qint64 max) {
  const qint64 at = pos();
  const qint64 n = std::clamp<qint64>(size() - at, 0, max);
  if (n > 0) std::memcpy(data, bytes_->data() + at, static_cast<std::size_t>(n));
  return n;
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
    auto bytes = url.hasQuery() ? nullptr : raw_.bytes(ruta);
    if (!bytes) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    job->reply("audio/wav", new SharedBytesDevice(std::move(bytes), job));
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
