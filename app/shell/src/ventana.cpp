#include "ventana.hpp"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>

#include "esquema.hpp"

namespace vandrelico::shell {

PaginaDeLaApp::PaginaDeLaApp(QWebEngineProfile* perfil, QObject* parent)
    : QWebEnginePage(perfil, parent) {
  setBackgroundColor(kFondo);
}

bool PaginaDeLaApp::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
  return url.scheme() == QLatin1String(kEsquema) && url.host() == QLatin1String("localhost");
}

QWebEnginePage* PaginaDeLaApp::createWindow(WebWindowType) { return nullptr; }

void PaginaDeLaApp::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message,
                                             int line, const QString& source) {
  if (!eco_de_consola) return;
  std::fprintf(stderr, "[page] %s:%d %s\n", qPrintable(source), line, qPrintable(message));
}

const char* nombre_de(TipoDeArrastre tipo) {
  switch (tipo) {
    case TipoDeArrastre::Enter: return "enter";
    case TipoDeArrastre::Over: return "over";
    case TipoDeArrastre::Drop: return "drop";
    case TipoDeArrastre::Leave: return "leave";
  }
  return "leave";
}

VentanaPrincipal::VentanaPrincipal(QWebEngineProfile* perfil) {
  setObjectName(QStringLiteral("main"));
  setWindowTitle(QStringLiteral("Vandrelico"));
  QPalette paleta = palette();
  paleta.setColor(QPalette::Window, kFondo);
  paleta.setColor(QPalette::Base, kFondo);
  setPalette(paleta);
  setAutoFillBackground(true);

  vista_ = new QWebEngineView(this);
  vista_->setPalette(paleta);
  vista_->setAutoFillBackground(true);
  pagina_ = new PaginaDeLaApp(perfil, vista_);
  vista_->setPage(pagina_);
  vista_->setContextMenuPolicy(Qt::NoContextMenu);
  setCentralWidget(vista_);
  connect(pagina_, &QWebEnginePage::loadFinished, this, [this](bool ok) { pagina_viva_ = ok; });
  connect(pagina_, &QWebEnginePage::renderProcessTerminated, this,
          [this] { pagina_viva_ = false; });

  construir_menu(std::nullopt);
  // The menu bar belongs to the window's dark frame, not to the page's theme.
  menuBar()->setStyleSheet(QStringLiteral(
      "QMenuBar { background: #111217; color: #e4e4e7; }"
      "QMenuBar::item:selected { background: #26272e; }"));
  const int barra = menuBar()->sizeHint().height();
  setMinimumSize(kAnchoMinimo, kAltoMinimo + barra);
  resize(kAncho, kAlto + barra);

  // Drags reach the render widget inside the view, which Qt WebEngine creates and replaces on
  // its own; one filter on the application sees them whatever widget that is.
  qApp->installEventFilter(this);
}

void VentanaPrincipal::construir_menu(std::optional<Idioma> idioma) {
  auto* barra = new QMenuBar;
  auto* app = barra->addMenu(QStringLiteral("Vandrelico"));
  if (idioma) {
    const auto& e = etiquetas(*idioma);
    auto* ajustes = app->addAction(e.ajustes);
    ajustes->setObjectName(QStringLiteral("ajustes"));
    ajustes->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    ajustes->setMenuRole(QAction::PreferencesRole);
    connect(ajustes, &QAction::triggered, this, [this] { if (al_pulsar) al_pulsar("ajustes"); });
    app->addSeparator();
    auto* salir = app->addAction(e.salir);
    salir->setObjectName(QStringLiteral("salir"));
    salir->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    salir->setMenuRole(QAction::QuitRole);
    connect(salir, &QAction::triggered, this, [this] { if (al_pulsar) al_pulsar("salir"); });
  } else {
    auto* salir = app->addAction(QStringLiteral("Quit Vandrelico"));
    salir->setObjectName(QStringLiteral("salir-estandar"));
    salir->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    salir->setMenuRole(QAction::QuitRole);
    connect(salir, &QAction::triggered, this, [this] { if (al_salir_estandar) al_salir_estandar(); });
  }

  // The standard editing items act on the page; they carry no shortcut, so Ctrl+Z and the
  // other keys reach the page's own handlers.
  auto* editar = barra->addMenu(QStringLiteral("Edit"));
  const std::pair<const char*, QWebEnginePage::WebAction> edicion[] = {
      {"Undo", QWebEnginePage::Undo}, {"Redo", QWebEnginePage::Redo}, {nullptr, QWebEnginePage::NoWebAction},
      {"Cut", QWebEnginePage::Cut},   {"Copy", QWebEnginePage::Copy}, {"Paste", QWebEnginePage::Paste},
      {"Select All", QWebEnginePage::SelectAll}};
  for (const auto& [texto, accion] : edicion) {
    if (!texto) {
      editar->addSeparator();
      continue;
    }
    connect(editar->addAction(QString::fromLatin1(texto)), &QAction::triggered, this,
            [this, a = accion] { pagina_->triggerAction(a); });
  }
  auto* ver = barra->addMenu(QStringLiteral("View"));
  connect(ver->addAction(QStringLiteral("Full Screen")), &QAction::triggered, this,
          [this] { isFullScreen() ? showNormal() : showFullScreen(); });
  auto* ventana = barra->addMenu(QStringLiteral("Window"));
  connect(ventana->addAction(QStringLiteral("Minimize")), &QAction::triggered, this,
          [this] { showMinimized(); });
  connect(ventana->addAction(QStringLiteral("Close Window")), &QAction::triggered, this,
          [this] { close(); });
  auto* ayuda = barra->addMenu(QStringLiteral("Help"));
  ayuda->setObjectName(QStringLiteral("help"));
  if (idioma) {
    for (const auto& item : items_de_ayuda(*idioma, tabla_de_ayuda())) {
      auto* a = ayuda->addAction(item.etiqueta);
      a->setObjectName(item.id);
      connect(a, &QAction::triggered, this, [this, id = item.id] { if (al_pulsar) al_pulsar(id); });
    }
  }

  const QString estilo = menuBar()->styleSheet();
  setMenuBar(barra);  // deletes the previous bar
  barra->setStyleSheet(estilo);
  menu_del_programa_ = idioma.has_value();
}

void VentanaPrincipal::mostrar_y_enfocar() {
  show();
  raise();
  activateWindow();
}

void VentanaPrincipal::closeEvent(QCloseEvent* evento) {
  // With no page to ask, nothing but a kill could end the program: close for real.
  if (!pagina_viva_) {
    evento->accept();
    QCoreApplication::exit(0);
    return;
  }
  evento->ignore();
  if (al_pedir_cierre) al_pedir_cierre();
}

bool VentanaPrincipal::eventFilter(QObject* objeto, QEvent* evento) {
  switch (evento->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop: {
      auto* destino = qobject_cast<QWidget*>(objeto);
      if (destino && (destino == vista_ || vista_->isAncestorOf(destino))) {
        return filtrar_arrastre(destino, evento);
      }
      return false;
    }
    default:
      return false;
  }
}

namespace {
QStringList rutas_locales(const QMimeData* datos) {
  QStringList rutas;
  if (!datos) return rutas;
  for (const QUrl& url : datos->urls()) {
    if (url.isLocalFile()) rutas << url.toLocalFile();
  }
  return rutas;
}
}  // namespace

bool VentanaPrincipal::filtrar_arrastre(QWidget* destino, QEvent* evento) {
  // Only drags of local files are ours: they are reported to the page and never reach the
  // engine, which would navigate to the dropped file.
  auto informar = [&](TipoDeArrastre tipo, const QStringList& rutas, QPointF en) {
    const QPointF en_vista = destino->mapTo(vista_, en) * vista_->devicePixelRatioF();
    if (al_arrastrar) al_arrastrar(tipo, rutas, en_vista);
  };
  switch (evento->type()) {
    case QEvent::DragEnter: {
      auto* e = static_cast<QDragEnterEvent*>(evento);
      const QStringList rutas = rutas_locales(e->mimeData());
      if (rutas.isEmpty()) return false;
      arrastre_activo_ = true;
      e->acceptProposedAction();
      informar(TipoDeArrastre::Enter, rutas, e->position());
      return true;
    }
    case QEvent::DragMove: {
      if (!arrastre_activo_) return false;
      auto* e = static_cast<QDragMoveEvent*>(evento);
      e->acceptProposedAction();
      informar(TipoDeArrastre::Over, {}, e->position());
      return true;
    }
    case QEvent::DragLeave: {
      if (!arrastre_activo_) return false;
      arrastre_activo_ = false;
      if (al_arrastrar) al_arrastrar(TipoDeArrastre::Leave, {}, QPointF());
      return true;
    }
    case QEvent::Drop: {
      if (!arrastre_activo_) return false;
      arrastre_activo_ = false;
      auto* e = static_cast<QDropEvent*>(evento);
      e->acceptProposedAction();
      informar(TipoDeArrastre::Drop, rutas_locales(e->mimeData()), e->position());
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vandrelico::shell
