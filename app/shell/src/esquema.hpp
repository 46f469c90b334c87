// The app's own URL scheme, app://localhost/: the embedded front end, qwebchannel.js and the
// one-time URLs through which the page reads the raw WAV bytes of an audio preview.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QWebEngineUrlSchemeHandler>

#include <cstdint>
#include <optional>
#include <vector>

namespace vandrelico::shell {

inline constexpr char kEsquema[] = "app";
inline constexpr char kOrigen[] = "app://localhost";
inline constexpr char kPrefijoRaw[] = "/__raw/";

// Registers the scheme as a standard, secure scheme with a host, so the page has a real origin
// ('self' in the security policy, module scripts, local storage). Must run before QApplication.
void registrar_esquema();

// The MIME type that a file's extension gives; application/octet-stream when unknown.
QByteArray tipo_mime(const QString& ruta);

// The Qt resource that serves a request path, or an empty text when nothing does.
QString recurso_para(const QString& ruta);

// Raw replies waiting for the page to read them: each is served once, or forgotten after 60 s.
// What they hold is bounded: a newer preview of the same memory (a later request) replaces an
// unread older one at once, and past `tope` bytes the oldest unread ones go first (the newest is
// always kept, so the preview that the page waits for can be read). Lives on the main thread.
class BytesDeUnSoloUso : public QObject {
 public:
  static constexpr int kCaducidadMs = 60'000;
  static constexpr qint64 kTope = qint64{256} << 20;

  explicit BytesDeUnSoloUso(qint64 tope = kTope, QObject* parent = nullptr) : QObject(parent), tope_(tope) {}
  // Keeps the bytes and answers the path that serves them ("/__raw/<token>"). `orden` numbers the
  // requests in the order they came; `memoria` is the memory previewed, when known. A reply whose
  // request is older than an unread one of the same memory is superseded already: its path
  // serves nothing.
  QString guardar(std::vector<std::uint8_t> bytes, quint64 orden = 0,
                  std::optional<int> memoria = std::nullopt);
  // The bytes of the path, removed from the store; nullopt when unknown, served or expired.
  std::optional<QByteArray> tomar(const QString& ruta);
  int pendientes() const { return static_cast<int>(guardados_.size()); }
  qint64 bytes_pendientes() const { return total_; }

 private:
  struct Guardado {
    QString ruta;
    quint64 orden;
    std::optional<int> memoria;
    QByteArray bytes;
  };
  void quitar(std::size_t i);

  qint64 tope_;
  qint64 total_ = 0;
  std::vector<Guardado> guardados_;  // oldest first
};

class ManejadorDeEsquema : public QWebEngineUrlSchemeHandler {
 public:
  ManejadorDeEsquema(BytesDeUnSoloUso& raw, QObject* parent) : QWebEngineUrlSchemeHandler(parent), raw_(raw) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  BytesDeUnSoloUso& raw_;
};

}  // namespace vandrelico::shell
