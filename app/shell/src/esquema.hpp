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
// Lives on the main thread.
class BytesDeUnSoloUso : public QObject {
 public:
  static constexpr int kCaducidadMs = 60'000;

  using QObject::QObject;
  // Keeps the bytes and answers the path that serves them ("/__raw/<token>").
  QString guardar(std::vector<std::uint8_t> bytes);
  // The bytes of the path, removed from the store; nullopt when unknown, served or expired.
  std::optional<QByteArray> tomar(const QString& ruta);
  int pendientes() const { return static_cast<int>(bytes_.size()); }

 private:
  QHash<QString, QByteArray> bytes_;
};

class ManejadorDeEsquema : public QWebEngineUrlSchemeHandler {
 public:
  ManejadorDeEsquema(BytesDeUnSoloUso& raw, QObject* parent) : QWebEngineUrlSchemeHandler(parent), raw_(raw) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  BytesDeUnSoloUso& raw_;
};

}  // namespace vandrelico::shell
