// Start-up, the event loop and the exit of the program.
//
// The shell's general terms map onto Qt like this: the application builder and its context are
// QApplication with the scheme registration that must precede it, the named web profile and the
// embedded resources; the window "main" is VentanaPrincipal; the managed state and the
// dispatcher live in the command layer; the shell's events and its invoke reach the page through
// the one QWebChannel object "bridge", which is also the access control (nothing else is
// published); the run events are aboutToQuit (the release of the pedal) and QFileOpenEvent
// (open-documents); the 3-second fallback is a single-shot timer on the main thread.
#include "shell/run.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileOpenEvent>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/command_layer.hpp"
#include "device_profiles/profile.hpp"
#include "dialogos.hpp"
#include "documentos.hpp"
#include "esquema.hpp"
#include "menu.hpp"
#include "paquete.hpp"
#include "puente.hpp"
#include "ventana.hpp"
#include "pruebas.hpp"  // the test hooks' seam

namespace vandrelico::shell {

namespace {

[[noreturn]] void fallo_de_arranque(const std::string& mensaje) {
  std::fprintf(stderr, "%s\n", mensaje.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

// Qt ends the process with qFatal when it cannot start (no display, no platform plugin): during
// start-up that is a start-up failure like any other.
QtMessageHandler g_manejador_previo = nullptr;
void manejador_de_arranque(QtMsgType tipo, const QMessageLogContext& contexto, const QString& mensaje) {
  if (tipo == QtFatalMsg) fallo_de_arranque("error al iniciar Vandrelico: " + mensaje.toStdString());
  if (g_manejador_previo) g_manejador_previo(tipo, contexto, mensaje);
}

// The application object, which also receives the open-documents events of the system.
class Aplicacion : public QApplication {
 public:
  using QApplication::QApplication;
  std::function<void(const QUrl&)> al_abrir;

  bool event(QEvent* evento) override {
    if (evento->type() == QEvent::FileOpen) {
      if (al_abrir) al_abrir(static_cast<QFileOpenEvent*>(evento)->url());
      return true;
    }
    return QApplication::event(evento);
  }
};

class ServiciosDeQt : public commands::ShellServices {
 public:
  ServiciosDeQt(Puente& puente, VentanaPrincipal& ventana) : puente_(puente), ventana_(ventana) {}

  void emit(const std::string& event, const std::string& payload_json) override {
    puente_.emitir_evento(event, payload_json);
  }
  void exit(int code) override { QCoreApplication::exit(code); }
  std::optional<std::string> set_menu_language(const std::string& idioma) override {
    ventana_.construir_menu(idioma_de(idioma));
    return std::nullopt;
  }

 private:
  Puente& puente_;
  VentanaPrincipal& ventana_;
};

// With unsaved edits, asks whether to quit and lose them; quits at once without. `despues` runs
// when the question is answered with no.
void preguntar_antes_de_salir(VentanaPrincipal& ventana, bool sucia, std::function<void()> despues) {
  if (!sucia) {
    QCoreApplication::exit(0);
    return;
  }
  const auto& e = etiquetas(ventana.idioma().value_or(Idioma::Ingles));
  auto* pregunta = new QMessageBox(QMessageBox::Warning, e.sin_guardar_titulo, e.sin_guardar_texto,
                                   QMessageBox::NoButton, &ventana);
  pregunta->setObjectName(QStringLiteral("sin-guardar"));
  auto* salir = pregunta->addButton(e.salir_sin_guardar, QMessageBox::DestructiveRole);
  pregunta->addButton(e.cancelar, QMessageBox::RejectRole);
  pregunta->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(pregunta, &QMessageBox::finished, pregunta, [pregunta, salir, despues] {
    if (pregunta->clickedButton() == static_cast<QAbstractButton*>(salir)) QCoreApplication::exit(0);
    else despues();
  });
  pregunta->open();
}

}  // namespace

int run(int argc, char** argv, std::string_view profile_text) {
  g_manejador_previo = qInstallMessageHandler(manejador_de_arranque);
  registrar_esquema();

  auto perfil = device_profiles::DeviceProfile::from_toml(profile_text);
  if (!perfil.ok()) {
    fallo_de_arranque("el perfil rc-5.toml embebido es válido: " + perfil.error().debug_text());
  }

  QCoreApplication::setApplicationName(QString::fromUtf8(kNombreDelPaquete));
  QCoreApplication::setApplicationVersion(QString::fromUtf8(kVersionDelPaquete));
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Qt WebEngine lists its start-up parameters on every run; users need none of it.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
  Aplicacion app(argc, argv);
  app.setDesktopFileName(QStringLiteral("vandrelico"));
  if (!QFile::exists(QStringLiteral(":/ui/index.html"))) {
    fallo_de_arranque("error al iniciar Vandrelico: the program holds no front end (index.html)");
  }

  // A named profile stores its data on disk, so the page's local storage (language and theme)
  // survives a restart.
  QWebEngineProfile perfil_web(QStringLiteral("vandrelico"));
  perfil_web.setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  RawReplies raw;
  ManejadorDeEsquema manejador(raw, nullptr);
  perfil_web.installUrlSchemeHandler(kEsquema, &manejador);

  VentanaPrincipal ventana(&perfil_web);
  auto* ajustes = ventana.pagina()->settings();
  ajustes->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  ajustes->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  ajustes->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, true);

  RunParts partes;
  partes.dialogos = dialogos_de_qt(&ventana);
  partes.enlaces_de_ayuda = std::string(tabla_de_ayuda());
  apply_test_hooks(ventana, partes);
  ventana.enlaces_de_ayuda = partes.enlaces_de_ayuda;

  std::unique_ptr<commands::CommandLayer> capa;
  Puente::Servicios servicios_del_puente;
  servicios_del_puente.despachar = [&capa](std::string_view name, std::string_view args, commands::ReplyFn reply) {
    capa->dispatch(name, args, std::move(reply));
  };
  servicios_del_puente.escena_retenida = [&capa](commands::ReplyFn reply) { capa->held_scene(std::move(reply)); };
  servicios_del_puente.tabla_de_ayuda = partes.enlaces_de_ayuda;
  servicios_del_puente.mostrar_ventana = [&ventana, ignorar = partes.ignorar_mostrar] {
    if (!ignorar) ventana.mostrar_y_enfocar();
  };
  servicios_del_puente.dialogos = partes.dialogos.get();
  servicios_del_puente.raw = &raw;
  Puente puente(std::move(servicios_del_puente));
  puente.setObjectName(QStringLiteral("bridge"));
  QWebChannel canal;
  canal.registerObject(QStringLiteral("bridge"), &puente);
  ventana.pagina()->setWebChannel(&canal);
  // A page loaded anew holds none of the old page's URLs: what they served is nobody's now.
  QObject::connect(ventana.pagina(), &QWebEnginePage::loadStarted, &raw, [&raw] { raw.clear(); });

  ServiciosDeQt servicios(puente, ventana);
  capa = std::make_unique<commands::CommandLayer>(std::move(perfil).value(), servicios, std::move(partes.opciones));

  AgrupadorDeAperturas aperturas([&capa](const std::vector<std::string>& urls) { capa->open_documents(urls); }, 100);
  app.al_abrir = [&aperturas](const QUrl& url) { aperturas.anadir(url); };
  // On Linux the documents to open come on the command line: the same request, at once.
  if (auto urls = urls_de_argumentos(QCoreApplication::arguments(), QDir::currentPath()); !urls.empty()) {
    capa->open_documents(urls);
  }

  // Close or Quit while the page is gone: the page cannot ask about unsaved changes, so the shell
  // does, with the system's own question, once the state can tell (never waiting for it here).
  bool preguntando = false;
  ventana.al_cerrar_sin_pagina = [&capa, &ventana, &preguntando] {
    if (preguntando) return;
    preguntando = true;
    capa->dispatch("edit_state", "{}", [&ventana, &preguntando](commands::Reply r) {
      const bool sucia = r.kind == commands::Reply::Kind::Json &&
                         nlohmann::json::parse(r.text, nullptr, false).value("dirty", false);
      QMetaObject::invokeMethod(&ventana, [&ventana, &preguntando, sucia] {
        preguntar_antes_de_salir(ventana, sucia, [&preguntando] { preguntando = false; });
      }, Qt::QueuedConnection);
    });
  };
  ventana.al_pedir_cierre = [&servicios] { servicios.emit("cierre-solicitado", "null"); };
  ventana.al_salir_estandar = [] { QCoreApplication::exit(0); };
  ventana.al_pulsar = [&ventana, &servicios](const QString& id) {
    // The page decides about quitting; with no page left, the shell does.
    if (id == QLatin1String("salir") && !ventana.pagina_viva()) return ventana.al_cerrar_sin_pagina();
    if (auto e = evento_de_menu(id.toStdString())) servicios.emit(e->nombre, e->payload);
  };
  ventana.al_arrastrar = [&puente](TipoDeArrastre tipo, const QStringList& rutas, QPointF en) {
    puente.informar_arrastre(nombre_de(tipo), rutas, en);
  };
  QObject::connect(&app, &QCoreApplication::aboutToQuit, [&capa] { capa->release_pedal_at_exit(); });

  ventana.cargar_la_entrada();

  // Start-up is over: from here Qt's own handling of messages applies.
  qInstallMessageHandler(g_manejador_previo);

  // Shows the window if the front end has not done so within 3 seconds.
  QTimer::singleShot(3000, &ventana, [&ventana] {
    if (!ventana.isVisible()) ventana.show();
  });
  const int codigo = app.exec();

  // The layer waits for its running tasks; then page before profile, so the page's last
  // local-storage writes reach the disk.
  capa.reset();
  ventana.pagina()->setWebChannel(nullptr);
  delete ventana.pagina();
  return codigo;
}

}  // namespace vandrelico::shell
