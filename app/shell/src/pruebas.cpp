/*
 * Puts a run under a test's control, following environment variables that `apply_test_hooks` reads
 * once. Some of them replace a part in `RunParts`, so they must be applied before the run puts
 * those parts to use. Others install an object that acts later: a file interceptor, or a local
 * socket whose requests are answered on the window's thread. Dialog answers live in a file that is
 * read anew for each dialog, while a simulated drag keeps its data in memory from one socket
 * request to the next.
 */
#include "pruebas.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QFileOpenEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "commands/pedal_system.hpp"
#include "vandrelico/escritura/pruebas.hpp"
#include "dialogos.hpp"
#include "ventana.hpp"

namespace vandrelico::shell {

namespace {
using nlohmann::json;

// UTF-8, which the JSON library needs in order to write a text out.
std::string texto(const QString& s) { return s.toStdString(); }

// Answers file dialogs without showing any. It keeps no queue in memory, so a test may rewrite the
// file between two dialogs.
class DialogosDeLaCola : public Dialogos {
 public:
  explicit DialogosDeLaCola(QString cola) : cola_(std::move(cola)) {}

  void mostrar(ModoDeDialogo modo, const OpcionesDeDialogo& o, Respuesta respuesta) override {
    json pedido{{"mode", modo == ModoDeDialogo::Guardar ? "save" : "open"}, {"directory", o.carpeta}};
    pedido["filters"] = json::array();
    for (const auto& f : o.filtros) {
      json ext = json::array();
      for (const auto& e : f.extensiones) ext.push_back(texto(e));
      pedido["filters"].push_back({{"name", texto(f.nombre)}, {"extensions", ext}});
    }
    // An option that was not given is logged as null, so the key is present in each entry.
    pedido["defaultPath"] = o.ruta_por_defecto ? json(texto(*o.ruta_por_defecto)) : json(nullptr);
    pedido["title"] = o.titulo ? json(texto(*o.titulo)) : json(nullptr);
    // The request is logged before the answer is scheduled, so a test that sees the answer can
    // already read what was asked.
    QFile log(cola_ + QStringLiteral(".log"));
    if (log.open(QIODevice::Append)) log.write(QByteArray::fromStdString(pedido.dump() + "\n"));

    // Stays empty, which means cancel, unless the first entry supplies a path as a text.
    std::optional<QString> ruta;
    int espera_ms = 0;
    QFile archivo(cola_);
    if (archivo.open(QIODevice::ReadOnly)) {
      // A queue that does not parse is not an array, so the file is left as it was and the dialog
      // is cancelled.
      json cola = json::parse(archivo.readAll().toStdString(), nullptr, false);
      // The same QFile is opened again for writing below, which fails while it is still open.
      archivo.close();
      if (cola.is_array() && !cola.empty()) {
        // A reference into the array: the path and the delay must be copied out before the entry
        // is erased.
        const json& primera = cola.front();
        if (primera.is_string()) ruta = QString::fromStdString(primera.get<std::string>());
        // {"path": ..., "delayMs": n}: the user takes n ms to answer.
        if (primera.is_object()) {
          if (primera.contains("path") && primera["path"].is_string()) {
            ruta = QString::fromStdString(primera["path"].get<std::string>());
          }
          espera_ms = primera.value("delayMs", 0);
        }
        // The used entry goes and the rest is written back before the answer: from ["/a", null]
        // the first dialog gets "/a" and leaves [null], and the second one is cancelled.
        cola.erase(cola.begin());
        if (archivo.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
          archivo.write(QByteArray::fromStdString(cola.dump()));
        }
      }
    }
    // Even with a delay of 0 the answer comes from the event loop, after `mostrar` has returned.
    // The lambda holds copies, so it does not depend on this object.
    QTimer::singleShot(espera_ms, [respuesta, ruta] { respuesta(ruta); });
  }

 private:
  QString cola_;
};

// Describes the menu bar in the order shown. It goes one level deep: a submenu inside a menu
// appears as a plain item, without its own items.
json volcar_menu(QMenuBar* barra) {
  json menus = json::array();
  for (QAction* a : barra->actions()) {
    QMenu* m = a->menu();
    if (!m) continue;
    json items = json::array();
    for (QAction* i : m->actions()) {
      if (i->isSeparator()) {
        items.push_back({{"separator", true}});
        continue;
      }
      // The identifier is the action's object name, the same one that the "trigger" request looks
      // for. The shortcut is in portable form, so it does not change with the language.
      items.push_back({{"id", texto(i->objectName())},
                       {"text", texto(i->text())},
                       {"shortcut", texto(i->shortcut().toString(QKeySequence::PortableText))},
                       {"enabled", i->isEnabled()}});
    }
    menus.push_back({{"title", texto(m->title())}, {"items", items}});
  }
  return menus;
}

// Serves the control socket: one JSON request per line, one JSON line back. The window is its
// parent and deletes it, so the reference to the window needs no other guard.
class ControlDePruebas : public QObject {
 public:
  ControlDePruebas(const QString& ruta, VentanaPrincipal& ventana) : QObject(&ventana), ventana_(ventana) {
    // On Unix a run that crashed leaves its socket file behind, and `listen` would fail on it.
    QLocalServer::removeServer(ruta);
    servidor_ = new QLocalServer(this);
    servidor_->listen(ruta);
    connect(servidor_, &QLocalServer::newConnection, this, [this] {
      while (QLocalSocket* s = servidor_->nextPendingConnection()) {
        connect(s, &QLocalSocket::readyRead, this, [this, s] {
          // One signal may bring several lines or part of one. An unfinished line stays in the
          // socket's buffer until the rest arrives.
          while (s->canReadLine()) {
            // A line that is not JSON becomes a discarded value, which `atender` answers with "bad
            // request".
            const json respuesta = atender(json::parse(s->readLine().toStdString(), nullptr, false));
            s->write(QByteArray::fromStdString(respuesta.dump() + "\n"));
            s->flush();
          }
        });
        // Deleted later rather than at once, because the socket itself is emitting this signal.
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }

 private:
  // Answers one request, chosen by "op". It runs on the window's thread, so it may touch widgets
  // directly.
  json atender(const json& pedido) {
    if (!pedido.is_object() || !pedido.contains("op")) return {{"error", "bad request"}};
    const std::string op = pedido.value("op", "");
    if (op == "ping") return {{"ok", true}};
    if (op == "menu") return {{"menu", volcar_menu(ventana_.menuBar())}, {"builds", ventana_.menus_construidos()}};
    if (op == "page") {
      return {{"pid", ventana_.pagina()->renderProcessPid()},
              {"url", texto(ventana_.pagina()->url().toString())},
              {"alive", ventana_.pagina_viva()}};
    }
    if (op == "modal") {
      // The shell's own question, when one is shown: its text and buttons; "answer" presses one.
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* caja = qobject_cast<QMessageBox*>(w);
        if (!caja || !caja->isVisible()) continue;
        json botones = json::array();
        for (QAbstractButton* b : caja->buttons()) botones.push_back(texto(b->text()));
        if (pedido.contains("answer")) {
          const QString elegido = QString::fromStdString(pedido.value("answer", ""));
          // The answer must equal the button's text exactly, in the language shown. With no match
          // nothing is pressed, and the reply still describes the question.
          for (QAbstractButton* b : caja->buttons()) {
            if (b->text() == elegido) b->click();
          }
        }
        return {{"shown", true}, {"title", texto(caja->windowTitle())}, {"text", texto(caja->text())}, {"buttons", botones}};
      }
      return {{"shown", false}};
    }
    if (op == "window") {
      auto* v = ventana_.vista();
      // Sizes and positions are in logical pixels, and `devicePixelRatio` converts them: a view
      // 800 wide at ratio 2 covers 1600 device pixels. `viewX` and `viewY` are the view's corner
      // measured from the window's own.
      return {{"visible", ventana_.isVisible()},
              {"winId", static_cast<unsigned long long>(ventana_.winId())},
              {"width", ventana_.width()},
              {"height", ventana_.height()},
              {"minWidth", ventana_.minimumWidth()},
              {"minHeight", ventana_.minimumHeight()},
              {"viewX", v->mapTo(&ventana_, QPoint(0, 0)).x()},
              {"viewY", v->mapTo(&ventana_, QPoint(0, 0)).y()},
              {"viewWidth", v->width()},
              {"viewHeight", v->height()},
              {"devicePixelRatio", v->devicePixelRatioF()},
              // What shows before the page's first frame is presented.
              {"background", texto(ventana_.palette().color(QPalette::Window).name())},
              {"viewBackground", texto(v->palette().color(QPalette::Window).name())},
              {"pageBackground", texto(v->page()->backgroundColor().name())}};
    }
    if (op == "trigger") {
      const QString id = QString::fromStdString(pedido.value("id", ""));
      // The search goes down through the menus, and the first action with that name is triggered.
      // "ok" says that the item was found, not what it led to.
      for (QAction* a : ventana_.menuBar()->findChildren<QAction*>()) {
        if (a->objectName() == id) {
          a->trigger();
          return {{"ok", true}};
        }
      }
      return {{"error", "no such item"}};
    }
    if (op == "openUrls") {
      for (const auto& u : pedido.value("urls", json::array())) {
        if (!u.is_string()) continue;
        // Each URL gets an event of its own, on the heap because the event queue takes ownership.
        // Delivery waits for the event loop, so "ok" means posted, not yet handled.
        QCoreApplication::postEvent(qApp, new QFileOpenEvent(QUrl::fromEncoded(QByteArray::fromStdString(u.get<std::string>()))));
      }
      return {{"ok", true}};
    }
    if (op == "drag") return arrastrar(pedido);
    return {{"error", "unknown op"}};
  }

  // A drag at a point of the view given in logical pixels, delivered to the widget that the
  // engine renders into, the way a real drag arrives.
  json arrastrar(const json& pedido) {
    QWidget* destino = ventana_.vista()->focusProxy();
    // Without a focus proxy the view itself receives the events.
    if (!destino) destino = ventana_.vista();
    const QPointF en(pedido.value("x", 0.0), pedido.value("y", 0.0));
    const std::string tipo = pedido.value("kind", "");
    if (tipo == "enter") {
      // Drag events only point at their data, so it is kept here for the later requests. A new
      // "enter" replaces what an earlier drag left.
      datos_ = std::make_unique<QMimeData>();
      QList<QUrl> urls;
      for (const auto& p : pedido.value("paths", json::array())) {
        if (p.is_string()) urls << QUrl::fromLocalFile(QString::fromStdString(p.get<std::string>()));
      }
      datos_->setUrls(urls);
      QDragEnterEvent e(en.toPoint(), Qt::CopyAction, datos_.get(), Qt::LeftButton, Qt::NoModifier);
      // Delivered before the call returns, so the event can live on the stack and `isAccepted`
      // already holds the target's decision.
      QCoreApplication::sendEvent(destino, &e);
      return {{"ok", true}, {"accepted", e.isAccepted()}};
    }
    // The other kinds need an "enter" first, and another one after each drop or leave.
    if (!datos_) return {{"error", "no drag"}};
    if (tipo == "over") {
      QDragMoveEvent e(en.toPoint(), Qt::CopyAction, datos_.get(), Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(destino, &e);
      return {{"ok", true}};
    }
    if (tipo == "drop") {
      // A drop keeps the fractional position, while enter and move round it: x = 10.6 arrives as
      // 11 there and as 10.6 here.
      QDropEvent e(en, Qt::CopyAction, datos_.get(), Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(destino, &e);
      // Only after the event is delivered, since the event points at this data. It also ends the
      // drag.
      datos_.reset();
      return {{"ok", true}};
    }
    if (tipo == "leave") {
      QDragLeaveEvent e;
      QCoreApplication::sendEvent(destino, &e);
      datos_.reset();
      return {{"ok", true}};
    }
    return {{"error", "unknown drag kind"}};
  }

  VentanaPrincipal& ventana_;
  QLocalServer* servidor_ = nullptr;
  // Set from an "enter" until its drop or leave, and null when no drag is under way.
  std::unique_ptr<QMimeData> datos_;
};

// Fails just the opening of the MIDI link and hands the clock, the mount and the eject to the real
// system, so those still act on the machine.
class SinPuertoMidi final : public commands::PedalSystem {
 public:
  Result<std::unique_ptr<storage_link::Transport>, storage_link::LinkError> open_midi(
      const storage_link::LinkConfig& config) override {
    // The error carries the port name from the configuration.
    return err(storage_link::LinkError{storage_link::LinkError::NoPort, config.midi_port});
  }
  storage_link::Clock& clock() override { return real_->clock(); }
  Result<storage_link::PedalMount, storage_link::LinkError> record_mount(
      const std::filesystem::path& path, const std::string& marker,
      const std::vector<std::filesystem::path>& roots) override {
    return real_->record_mount(path, marker, roots);
  }
  Result<void, storage_link::LinkError> eject(const storage_link::PedalMount& volume, std::chrono::milliseconds time_limit,
                                              storage_link::EjectTicket& ticket) override {
    return real_->eject(volume, time_limit, ticket);
  }

 private:
  std::shared_ptr<commands::PedalSystem> real_ = commands::real_pedal_system();
};

// The pedal system for VANDRELICO_TEST_PEDAL_SYSTEM: "noPort" is the real system whose MIDI link
// never finds the pedal's port (a machine without the pedal plugged in, whatever its MIDI
// service does); anything else is the real system.
std::shared_ptr<commands::PedalSystem> sistema_de_pedal_de_prueba(std::string_view nombre) {
  if (nombre == "noPort") return std::make_shared<SinPuertoMidi>();
  return commands::real_pedal_system();
}

// The wait for VANDRELICO_TEST_SLOW_COMMANDS, "name=ms,name=ms": each named command waits that
// long holding the application state before it runs, so a test sees what the window shows
// while it runs. Empty for an empty text.
std::function<void(std::string_view)> comandos_lentos(std::string_view lista) {
  // `std::less<>` lets the lookup below take the command's name as a view, without building a
  // string.
  std::map<std::string, int, std::less<>> esperas;
  while (!lista.empty()) {
    const auto coma = lista.find(',');
    const std::string_view par = lista.substr(0, coma);
    // "a=5,b=10" gives the pair "a=5" and leaves "b=10". That one has no comma, so it is taken
    // whole, the list becomes empty and the loop ends.
    lista = coma == std::string_view::npos ? std::string_view{} : lista.substr(coma + 1);
    const auto igual = par.find('=');
    // An entry without "=" is skipped, and the ones after it still count.
    if (igual == std::string_view::npos) continue;
    // A repeated name keeps its last value, and a value that is no number gives a wait of 0.
    esperas[std::string(par.substr(0, igual))] = std::atoi(std::string(par.substr(igual + 1)).c_str());
  }
  if (esperas.empty()) return {};
  // The map moves into the function and is only read from then on. The sleep blocks the thread
  // that calls it.
  return [esperas = std::move(esperas)](std::string_view comando) {
    if (auto it = esperas.find(comando); it != esperas.end()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(it->second));
    }
  };
}

// The volume seam for VANDRELICO_TEST_FAIL_UNLINK: removing a file whose path ends in the given
// text fails with EIO, as on a volume that refuses it; every other primitive runs.
class BorradoQueFalla final : public escritura::Interceptor {
 public:
  explicit BorradoQueFalla(std::string sufijo) : sufijo_(std::move(sufijo)) {}
  // Returns the error number that the operation should fail with, or 0 to let it go ahead.
  int antes(escritura::Accion accion, const std::filesystem::path& ruta) override {
    // Compares plain text, not whole path components: the suffix "a.wav" matches both "/m/a.wav"
    // and "/m/ba.wav".
    return accion == escritura::Accion::Borrar && ruta.native().ends_with(sufijo_) ? EIO : 0;
  }

 private:
  std::string sufijo_;
};

}  // namespace

// An unset variable leaves its part as it was handed over.
void apply_test_hooks(VentanaPrincipal& ventana, RunParts& partes) {
  // Happens with no variable set, so the page must already exist when this is called.
  ventana.pagina()->eco_de_consola = true;
  // Each dialog takes the first answer of the JSON array in the queue file (a path, or null for
  // cancel; an empty or missing queue cancels) and appends what it was asked to the file + ".log".
  if (const char* cola = std::getenv("VANDRELICO_TEST_DIALOGS")) {
    partes.dialogos = std::make_unique<DialogosDeLaCola>(QString::fromLocal8Bit(cola));
  }
  if (const char* v = std::getenv("VANDRELICO_TEST_VOLUMES")) partes.opciones.volumes_folder = std::filesystem::path(v);
  if (const char* v = std::getenv("VANDRELICO_TEST_PEDAL_SYSTEM")) partes.opciones.pedal_system = sistema_de_pedal_de_prueba(v);
  if (const char* v = std::getenv("VANDRELICO_TEST_SLOW_COMMANDS")) partes.opciones.while_locked_for_tests = comandos_lentos(v);
  // An empty text is skipped, because any path ends in it and each removal would fail.
  if (const char* v = std::getenv("VANDRELICO_TEST_FAIL_UNLINK"); v && *v) {
    static BorradoQueFalla borrado(v);  // lives as long as the writes that see it
    escritura::instalar_interceptor(&borrado);
  }
  // Only "1" turns it on; any other value sets it to false.
  if (const char* v = std::getenv("VANDRELICO_TEST_IGNORE_SHOW")) partes.ignorar_mostrar = std::string(v) == "1";
  // A local socket answering JSON lines, one JSON line each.
  if (const char* control = std::getenv("VANDRELICO_TEST_CONTROL")) {
    // Not kept here: the window, as its parent, owns it.
    new ControlDePruebas(QString::fromLocal8Bit(control), ventana);
  }
  // A variable that is set but empty still replaces the table. Text that is no JSON object gives
  // no help items and permits no link.
  if (const char* t = std::getenv("VANDRELICO_TEST_HELP_LINKS")) partes.enlaces_de_ayuda = t;
}

}  // namespace vandrelico::shell
