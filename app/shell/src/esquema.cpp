#include "esquema.hpp"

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

SpanDevice::SpanDevice(std::shared_ptr<const char> data, qint64 length, qint64 first, qint64 end, Size size,
                       QObject* parent)
    : QIODevice(parent), data_(std::move(data)), length_(length), first_(first), end_(end), size_(size) {
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  QIODevice::seek(first);
}

qint64 SpanDevice::readData(char* data, qint64 max) {
  const qint64 at = pos();
  const qint64 n = std::clamp<qint64>(end_ - at, 0, max);
  if (n > 0) std::memcpy(data, data_.get() + at, static_cast<std::size_t>(n));
  return n;
}

namespace {
// The Range header's value; none when the request has none. Header names come in any letter case;
// a request that somehow holds two gets an empty value, which names no range.
std::optional<QByteArray> rango_pedido(const QWebEngineUrlRequestJob* job) {
  std::optional<QByteArray> valor;
  const auto headers = job->requestHeaders();
  for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
    if (it.key().compare("range", Qt::CaseInsensitive) != 0) continue;
    valor = valor ? QByteArray() : it.value();
  }
  return valor;
}

// Answers `job` with `length` bytes at `data` (kept alive by its owner), as the Range header is
// judged here. Qt WebEngine 6.4 applies a range to the device it is handed, by its own reading of
// the header: it seeks the device to the range's first byte, labels the answer against the
// device's size, and then reads whole 64 KiB chunks until it has at least the range's length (so
// a device that holds more gives more than the label names). A range at or past the end makes it
// fail the request and then use the request it freed: the whole program ends. So the engine only
// ever carries out what was decided here:
// - a range: its header is in the plain form the engine reads alike, and the device holds exactly
//   its bytes;
// - the whole reply: when the request named a range, the device hides its size, so the engine
//   applies none (200, every byte, no length);
// - a range past the end: refused before the engine sees a device (6.4 lets a handler set no
//   status, so there is no 416; the page sees a network error).
void responder(QWebEngineUrlRequestJob* job, const QByteArray& tipo, std::shared_ptr<const char> data,
               qint64 length) {
  using Size = SpanDevice::Size;
  const auto valor = rango_pedido(job);
  const RangeJudgement rango =
      valor ? juzgar_rango(std::string_view(valor->constData(), static_cast<std::size_t>(valor->size())),
                           static_cast<std::uint64_t>(length))
            : RangeJudgement{};
  switch (rango.kind) {
    case RangeJudgement::Kind::Unsatisfiable:
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    case RangeJudgement::Kind::Partial:
      job->reply(tipo, new SpanDevice(std::move(data), length, static_cast<qint64>(rango.first),
                                      static_cast<qint64>(rango.last) + 1, Size::Told, job));
      return;
    case RangeJudgement::Kind::Whole:
      job->reply(tipo, new SpanDevice(std::move(data), length, 0, length, valor ? Size::Hidden : Size::Told, job));
      return;
  }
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
    const auto length = static_cast<qint64>(bytes->size());
    const auto* data = reinterpret_cast<const char*>(bytes->data());
    responder(job, "audio/wav", std::shared_ptr<const char>(std::move(bytes), data), length);
    return;
  }
  const QString recurso = recurso_para(ruta);
  QFile archivo(recurso);
  if (recurso.isEmpty() || !archivo.open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto contenido = std::make_shared<const QByteArray>(archivo.readAll());
  const qint64 length = contenido->size();
  const char* data = contenido->constData();
  responder(job, tipo_mime(recurso), std::shared_ptr<const char>(std::move(contenido), data), length);
}

}  // namespace vandrelico::shell
