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

#include "rangos.hpp"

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
  // Both halves zero-padded: every path has the same length, whatever the random bits.
  const QString path = QString::fromLatin1(kPrefijoRaw) + QStringLiteral("%1%2")
                                                              .arg(parts[0], 16, 16, QChar('0'))
                                                              .arg(parts[1], 16, 16, QChar('0'));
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
// The Range header's value, or none. Header names come in any letter case.
std::optional<QByteArray> rango_pedido(const QWebEngineUrlRequestJob* job) {
  const auto headers = job->requestHeaders();
  for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
    if (it.key().compare("range", Qt::CaseInsensitive) == 0) return it.value();
  }
  return std::nullopt;
}

// Hands `device` (opened, seekable, owned by the job) to the engine. Qt WebEngine 6.4 answers a
// range from the device itself, in this order: it seeks to the range's first position (only when
// one was given), labels the reply from the device's size, then reads. So a range that starts at
// or past the end makes it fail the request, drop its link to it, and then read through that
// cleared link on its IO thread: the whole program ends; and a suffix range ("-16") is labelled as
// the last bytes but read from where the device stands.
// The range is judged here first: a reply that holds none of its bytes is refused before the engine
// sees it (6.4 lets a handler set no status, so no 416), and the device is handed over standing at
// the first byte that the engine's label names.
void responder(QWebEngineUrlRequestJob* job, const QByteArray& tipo, QIODevice* device) {
  RangeJudgement rango;
  if (const auto valor = rango_pedido(job)) {
    rango = juzgar_rango(std::string_view(valor->constData(), static_cast<std::size_t>(valor->size())),
                         static_cast<std::uint64_t>(device->size()));
  }
  if (rango.kind == RangeJudgement::Kind::Unsatisfiable) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  if (rango.kind == RangeJudgement::Kind::Partial) device->seek(static_cast<qint64>(rango.first));
  job->reply(tipo, device);
}

void responder(QWebEngineUrlRequestJob* job, const QByteArray& tipo, QByteArray datos) {
  auto* buffer = new QBuffer(job);
  buffer->setData(std::move(datos));
  buffer->open(QIODevice::ReadOnly);
  responder(job, tipo, buffer);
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
    responder(job, "audio/wav", new SharedBytesDevice(std::move(bytes), job));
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
