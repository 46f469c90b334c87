// The one object that the page reaches over QWebChannel, published as "bridge". Its slots,
// signals and constant properties are the page's whole view of the program: nothing else is
// published, so nothing else can be called.
#pragma once

#include <QElapsedTimer>
#include <QJsonValue>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_layer.hpp"

namespace vandrelico::shell {

class RawReplies;
class Dialogos;

class Puente : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString version READ version CONSTANT)
  Q_PROPERTY(QString homeDir READ homeDir CONSTANT)
  Q_PROPERTY(QString documentsDir READ documentsDir CONSTANT)

 public:
  using Despachar = std::function<void(std::string_view name, std::string_view args, commands::ReplyFn)>;
  struct Servicios {
    Despachar despachar;
    // The scene that the back end holds, for a page that was loaded again: answers like a command.
    std::function<void(commands::ReplyFn)> escena_retenida;
    std::function<void()> mostrar_ventana;
    Dialogos* dialogos = nullptr;
    RawReplies* raw = nullptr;
    // The program's help-links table (a JSON object of texts): the only links openLink opens.
    std::string tabla_de_ayuda;
    // Hands a link to the system's browser; QDesktopServices when not set.
    std::function<void(const QUrl&)> abrir_en_el_navegador;
  };

  Puente(Servicios servicios, QObject* parent = nullptr);

  QString version() const;
  QString homeDir() const;
  QString documentsDir() const;

  // Not published (not slots): the shell's side.
  // Any thread: the event reaches the page from the main thread, in order.
  void emitir_evento(const std::string& nombre, const std::string& payload_json);
  // Main thread.
  void informar_arrastre(const char* tipo, const QStringList& rutas, QPointF en);

 public Q_SLOTS:
  // The page's texts arrive as JSON values, not QString: Qt WebChannel copies a value once per
  // conversion it weighs for a QString parameter, which for a huge text holds the window for
  // seconds; a QJsonValue is taken as it is, and its size is checked before anything reads it.
  void invoke(double id, const QJsonValue& name, const QJsonValue& argsJson);
  void openDialog(double id, const QJsonValue& optionsJson);
  void saveDialog(double id, const QJsonValue& optionsJson);
  void showWindow();
  void openLink(const QJsonValue& url);
  // Answers through commandReplied: the held scene's {"summary", "origin"}, or null.
  void heldScene(double id);
  // The page is done with a raw reply (its player went away): its URL serves nothing from now on.
  void releaseRaw(const QJsonValue& url);

 Q_SIGNALS:
  void commandReplied(double id, const QString& kind, const QString& payload);
  void dialogClosed(double id, const QString& pathJson);
  void backendEvent(const QString& name, const QString& payloadJson);
  void fileDrop(const QString& kind, const QString& pathsJson, double x, double y);

 private:
  struct Previa {
    quint64 orden;
    std::optional<int> memoria;
  };
  // `outline`: the JSON text of a raw reply's outline, drawn off the main thread; empty for none.
  void entregar(double id, commands::Reply reply, Previa previa, std::string outline = {});
  void dialogo(double id, const QJsonValue& optionsJson, bool guardar);
  // Runs `f` on this object's thread: at once when already there, else queued.
  void en_el_hilo_principal(std::function<void()> f);
  // Hands an answer to the page: at once on this object's thread when no earlier answer is still
  // queued, else queued behind the earlier ones, so answers reach the page in the order in which
  // they were given, whichever thread gave them.
  void en_orden(std::function<void()> f);

  Servicios servicios_;
  quint64 llamadas_ = 0;
  std::atomic<int> en_cola_{0};  // answers queued and not yet handed to the page
  bool dialogo_abierto_ = false;
  QElapsedTimer ultimo_enlace_;
};

// Points of a preview's outline per channel: more than the widest waveform has bars.
inline constexpr std::size_t kOutlinePoints = 4000;

// The outline of a raw reply's WAV bytes as JSON text (audio::Outline), or empty when the bytes
// are not a 16-bit PCM WAV file.
std::string outline_json(const std::vector<std::uint8_t>& wav);

// What the page learns of a raw reply: {"url": where the shell serves its bytes, "outline": their
// outline's JSON or null}. The outline comes with the answer, so the page draws without asking again.
QString raw_reply_json(const QString& url, const std::string& outline);

// The least time between two links opened in the browser.
inline constexpr int kIntervaloDeEnlacesMs = 1000;

// Whether openLink may hand `url` to the system browser: exactly one of the non-empty links of
// the help-links table `tabla`, and an https: link with a host.
bool enlace_permitido(const QString& url, std::string_view tabla);

// A JSON text for a path: a string (invalid UTF-8 replaced) or null.
QString ruta_como_json(const std::optional<QString>& ruta);

}  // namespace vandrelico::shell
