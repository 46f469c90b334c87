// The app's own URL scheme, app://localhost/: the embedded front end, qwebchannel.js and the
// URLs through which the page reads, and its audio element streams, the raw WAV bytes of a preview.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QObject>
#include <QString>
#include <QWebEngineUrlSchemeHandler>

#include <algorithm>
#include <cstdint>
#include <memory>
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

// Raw replies held for the page, each at a path of its own ("/__raw/<token>", 128 random bits as
// 32 hex digits) that serves its bytes as often as the page asks, by ranges (the audio element
// streams them).
// Only what a command answered is ever there. A reply is held until the page releases it, a newer
// preview of the same memory replaces it (a later request), the page loads anew, or nothing read
// it within 60 s; past `cap` bytes the oldest go first (the newest is always kept, so the preview
// that the page waits for can be read). Lives on the main thread; the bytes are shared, read-only,
// with the requests that serve them, which Qt reads on its own thread and which may outlive their
// place here.
class RawReplies : public QObject {
 public:
  using Shared = std::shared_ptr<const std::vector<std::uint8_t>>;
  static constexpr int kUnreadMs = 60'000;
  static constexpr qint64 kCap = qint64{256} << 20;

  explicit RawReplies(qint64 cap = kCap, int unread_ms = kUnreadMs, QObject* parent = nullptr)
      : QObject(parent), cap_(cap), unread_ms_(unread_ms) {}
  // Holds the bytes and answers the path that serves them. `order` numbers the requests in the
  // order they came; `memory` is the memory previewed, when known. A reply whose request is older
  // than a held one of the same memory is superseded already: its path serves nothing.
  QString keep(std::vector<std::uint8_t> bytes, quint64 order = 0, std::optional<int> memory = std::nullopt);
  // The bytes that the path serves (and they count as read), or null when it holds none.
  Shared bytes(const QString& path);
  void release(const QString& path);
  void clear();
  int held() const { return static_cast<int>(held_.size()); }
  qint64 bytes_held() const { return total_; }

 private:
  struct Held {
    QString path;
    quint64 order;
    std::optional<int> memory;
    Shared bytes;
    bool read = false;
  };
  Held* find(const QString& path);
  void remove(std::size_t i);

  qint64 cap_;
  int unread_ms_;
  qint64 total_ = 0;
  std::vector<Held> held_;  // oldest first
};

// Serves the bytes first..end (end excluded) of a reply held by its owner, without copying them,
// and then ends: the web engine reads from it exactly the bytes decided for the answer. It stands
// at its first byte, and no other position can be reached (the engine seeks to the first byte of
// the range it read: the same one, or none). `size()` is what the engine is told of the reply's
// length: with `Size::Told` the whole reply's, against which it labels a range (and its length);
// with `Size::Hidden` nothing (0), so that it applies and labels no range and reads to the end.
// (Qt WebEngine 6.4 never ends the answer of a sequential device, so this one has positions.)
class SpanDevice final : public QIODevice {
 public:
  enum class Size { Told, Hidden };
  // `data` points at `length` bytes, kept alive by its owner.
  SpanDevice(std::shared_ptr<const char> data, qint64 length, qint64 first, qint64 end, Size size,
             QObject* parent = nullptr);
  qint64 size() const override { return size_ == Size::Told ? length_ : 0; }
  qint64 bytesAvailable() const override { return std::max<qint64>(end_ - pos(), 0); }
  bool atEnd() const override { return pos() >= end_; }
  bool seek(qint64 pos) override { return pos == first_ && QIODevice::seek(pos); }

 protected:
  qint64 readData(char* data, qint64 max) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  std::shared_ptr<const char> data_;
  qint64 length_;
  qint64 first_;
  qint64 end_;
  Size size_;
};

class ManejadorDeEsquema : public QWebEngineUrlSchemeHandler {
 public:
  ManejadorDeEsquema(RawReplies& raw, QObject* parent) : QWebEngineUrlSchemeHandler(parent), raw_(raw) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  RawReplies& raw_;
};

}  // namespace vandrelico::shell
