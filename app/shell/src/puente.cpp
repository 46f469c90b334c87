#include "puente.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

#include "dialogos.hpp"
#include "esquema.hpp"
#include "vandrelico/audio/audio.hpp"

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

void Puente::en_orden(std::function<void()> f) {
  if (QThread::currentThread() == thread() && en_cola_.load() == 0) {
    f();
    return;
  }
  ++en_cola_;
  QMetaObject::invokeMethod(this, [this, f = std::move(f)] {
    f();
    --en_cola_;
  }, Qt::QueuedConnection);
}

namespace {
// A text of the page as UTF-8, or none when it is no text or longer than `maximo` (then it is
// never converted: only its length is looked at).
std::optional<std::string> texto_acotado(const QJsonValue& valor, std::size_t maximo) {
  if (!valor.isString()) return std::nullopt;
  const QString texto = valor.toString();
  // A UTF-16 unit becomes at most three bytes, and at least one.
  if (static_cast<std::size_t>(texto.size()) > maximo) return std::nullopt;
  return texto.toStdString();
}
}  // namespace

void Puente::invoke(double id, const QJsonValue& name, const QJsonValue& argsJson) {
  // A name is short; a longer one is cut, and refused by the command layer as unknown.
  std::string nombre = texto_acotado(name, 256).value_or(std::string(257, '?'));
  std::string argumentos;
  if (auto a = texto_acotado(argsJson, commands::kMaxArgumentBytes)) {
    argumentos = std::move(*a);
  } else if (argsJson.isString()) {
    // Too long to carry: the command layer refuses it from its length alone.
    argumentos.assign(commands::kMaxArgumentBytes + 1, ' ');
  } else {
    argumentos = "null";  // not a text: an argument value without keys
  }
  // A preview supersedes an unread earlier one of the same memory: its request's place here, and
  // the memory the reply names.
  const quint64 orden = ++llamadas_;
  servicios_.despachar(nombre, argumentos, [this, id, orden](commands::Reply reply) {
    // The outline is drawn here, on the command's worker thread, so the window's thread only
    // files the bytes away.
    std::string outline = reply.kind == commands::Reply::Kind::Raw ? outline_json(reply.bytes) : std::string();
    const Previa previa{orden, reply.memory};
    en_orden([this, id, previa, r = std::move(reply), o = std::move(outline)]() mutable {
      entregar(id, std::move(r), previa, std::move(o));
    });
  });
}

void Puente::heldScene(double id) {
  if (!servicios_.escena_retenida) {
    Q_EMIT commandReplied(id, QStringLiteral("ok"), QStringLiteral("null"));
    return;
  }
  servicios_.escena_retenida([this, id](commands::Reply reply) {
    en_orden([this, id, r = std::move(reply)]() mutable { entregar(id, std::move(r), Previa{0, std::nullopt}); });
  });
}

std::string outline_json(const std::vector<std::uint8_t>& wav) {
  const auto o = audio::outline_pcm16(wav, kOutlinePoints);
  if (!o) return {};
  return nlohmann::ordered_json(*o).dump();
}

QString raw_reply_json(const QString& url, const std::string& outline) {
  // The URL is the app's origin and a path of hex digits, and the outline is JSON already: the
  // text is put together as it is, without parsing the outline again on the window's thread.
  return QStringLiteral(R"({"url":")") + url + QStringLiteral(R"(","outline":)") +
         (outline.empty() ? QStringLiteral("null") : QString::fromStdString(outline)) + QLatin1Char('}');
}

void Puente::releaseRaw(const QJsonValue& url) {
  const auto text = texto_acotado(url, 4096);
  if (!text || !servicios_.raw) return;
  const QString prefix = QString::fromLatin1(kOrigen) + QString::fromLatin1(kPrefijoRaw);
  const QString u = QString::fromStdString(*text);
  if (u.startsWith(prefix)) servicios_.raw->release(u.mid(static_cast<qsizetype>(std::strlen(kOrigen))));
}

void Puente::entregar(double id, commands::Reply reply, Previa previa, std::string outline) {
  switch (reply.kind) {
    case commands::Reply::Kind::Json:
      Q_EMIT commandReplied(id, QStringLiteral("ok"), QString::fromStdString(reply.text));
      return;
    case commands::Reply::Kind::Reject:
      Q_EMIT commandReplied(id, QStringLiteral("reject"), QString::fromStdString(reply.text));
      return;
    case commands::Reply::Kind::Raw: {
      const QString ruta = servicios_.raw->keep(std::move(reply.bytes), previa.orden, previa.memoria);
      Q_EMIT commandReplied(id, QStringLiteral("raw"), raw_reply_json(QString::fromLatin1(kOrigen) + ruta, outline));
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

void Puente::openDialog(double id, const QJsonValue& optionsJson) { dialogo(id, optionsJson, false); }
void Puente::saveDialog(double id, const QJsonValue& optionsJson) { dialogo(id, optionsJson, true); }

void Puente::dialogo(double id, const QJsonValue& optionsJson, bool guardar) {
  // One file dialog at a time: a second request while one is open is a cancel, at once.
  const auto texto = texto_acotado(optionsJson, commands::kMaxArgumentBytes);
  if (dialogo_abierto_ || !servicios_.dialogos || !texto) {
    Q_EMIT dialogClosed(id, QStringLiteral("null"));
    return;
  }
  const auto opciones = leer_opciones(*texto);
  if (!opciones) {
    Q_EMIT dialogClosed(id, QStringLiteral("null"));
    return;
  }
  dialogo_abierto_ = true;
  servicios_.dialogos->mostrar(guardar ? ModoDeDialogo::Guardar : ModoDeDialogo::Abrir, *opciones,
                               [this, id](std::optional<QString> ruta) {
                                 en_el_hilo_principal([this, id, ruta] {
                                   dialogo_abierto_ = false;
                                   Q_EMIT dialogClosed(id, ruta_como_json(ruta));
                                 });
                               });
}

void Puente::showWindow() {
  if (servicios_.mostrar_ventana) servicios_.mostrar_ventana();
}

bool enlace_permitido(const QString& url, std::string_view tabla) {
  const auto json = nlohmann::json::parse(tabla, nullptr, false);
  if (!json.is_object()) return false;
  bool en_la_tabla = false;
  for (const auto& [clave, valor] : json.items()) {
    if (!valor.is_string()) continue;
    const QString enlace = QString::fromStdString(valor.get<std::string>());
    if (!enlace.trimmed().isEmpty() && enlace == url) en_la_tabla = true;
  }
  if (!en_la_tabla) return false;
  const QUrl enlace(url, QUrl::StrictMode);
  return enlace.isValid() && enlace.scheme() == QLatin1String("https") && !enlace.host().isEmpty();
}

void Puente::openLink(const QJsonValue& valor) {
  const auto texto = texto_acotado(valor, 4096);
  if (!texto) return;
  const QString url = QString::fromStdString(*texto);
  if (!enlace_permitido(url, servicios_.tabla_de_ayuda)) return;
  // A page that calls in a loop opens one browser window a second at most.
  if (ultimo_enlace_.isValid() && ultimo_enlace_.elapsed() < kIntervaloDeEnlacesMs) return;
  ultimo_enlace_.start();
  const QUrl enlace(url, QUrl::StrictMode);
  if (servicios_.abrir_en_el_navegador) servicios_.abrir_en_el_navegador(enlace);
  else QDesktopServices::openUrl(enlace);
}

}  // namespace vandrelico::shell
