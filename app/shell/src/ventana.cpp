#include "ventana.hpp"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>
#include <tuple>

#include "esquema.hpp"

namespace vandrelico::shell {

PaginaDeLaApp::PaginaDeLaApp(QWebEngineProfile* perfil, QObject* parent)
    : QWebEnginePage(perfil, parent) {
  setBackgroundColor(kFondo);
}

QUrl pagina_de_entrada() { return QUrl(QString::fromLatin1(kOrigen) + QStringLiteral("/")); }

bool es_la_pagina_de_entrada(const QUrl& url) {
  return url.scheme() == QLatin1String(kEsquema) && url.host() == QLatin1String("localhost") &&
         url.port() == -1 && url.userInfo().isEmpty() && !url.hasQuery() &&
         (url.path() == QLatin1String("/") || url.path() == QLatin1String("/index.html"));
}

bool PaginaDeLaApp::acceptNavigationRequest(const QUrl& url, NavigationType type, bool principal) {
  // The page never leaves its entry page: nothing else (about:blank, one of its own files, a
  // form's answer) may take its place, since nothing would bring the program back.
  if (principal) return type != NavigationTypeFormSubmitted && es_la_pagina_de_entrada(url);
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
  connect(pagina_, &QWebEnginePage::loadingChanged, this, &VentanaPrincipal::al_cargar);
  connect(pagina_, &QWebEnginePage::renderProcessTerminated, this, [this] {
    pagina_viva_ = false;
    recuperar();
  });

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

void VentanaPrincipal::cargar_la_entrada() { pagina_->load(pagina_de_entrada()); }

void VentanaPrincipal::al_cargar(const QWebEngineLoadingInfo& info) {
  if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
  recargando_ = false;
  if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && !info.isErrorPage() &&
      es_la_pagina_de_entrada(info.url())) {
    pagina_viva_ = true;
    if (!recuperaciones_.empty()) {
      // After a renderer ended, the engine draws into a widget of its own that is not shown
      // until the view is: show it again, or the page runs unseen.
      if (QWidget* w = vista_->focusProxy()) w->show();
      vista_->hide();
      vista_->show();
    }
    return;
  }
  // An error page or a foreign document in the entry page's place: back to the entry page. A
  // refused or stopped navigation shows neither and leaves the page as it was.
  if (info.isErrorPage() ||
      (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && !es_la_pagina_de_entrada(info.url()))) {
    pagina_viva_ = false;
    recuperar();
  }
}

void VentanaPrincipal::recuperar() {
  if (QCoreApplication::closingDown() || recargando_) return;
  // A page that keeps failing is not loaded in a loop: three recoveries a minute at most.
  static QElapsedTimer reloj;
  if (!reloj.isValid()) reloj.start();
  const qint64 ahora = reloj.elapsed();
  while (!recuperaciones_.empty() && ahora - recuperaciones_.front() > 60'000) recuperaciones_.pop_front();
  if (recuperaciones_.size() >= 3) return;
  recuperaciones_.push_back(ahora);
  recargando_ = true;
  // Not from inside the engine's own signal.
  QTimer::singleShot(100, this, [this] {
    if (QCoreApplication::closingDown()) return;
    cargar_la_entrada();
  });
}

void VentanaPrincipal::construir_menu(std::optional<Idioma> idioma) {
  // Rebuilding an unchanged menu would only cost the window's thread its time.
  if (idioma && menu_del_programa_ && idioma_ == idioma) return;
  ++menus_construidos_;
  idioma_ = idioma;
  const auto& e = etiquetas(idioma.value_or(Idioma::Ingles));
  auto* barra = new QMenuBar;
  auto* app = barra->addMenu(QStringLiteral("Vandrelico"));
  if (idioma) {
    auto* ajustes = app->addAction(e.ajustes);
    ajustes->setObjectName(QStringLiteral("ajustes"));
    ajustes->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    ajustes->setMenuRole(QAction::PreferencesRole);
    connect(ajustes, &QAction::triggered, this, [this] { if (al_pulsar) al_pulsar("ajustes"); });
    app->addSeparator();
  }
  // Quit: the program's, which the page answers, once the page has set a language; before that
  // the standard one (the English label), which quits.
  auto* salir = app->addAction(e.salir);
  salir->setObjectName(idioma ? QStringLiteral("salir") : QStringLiteral("salir-estandar"));
  salir->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
  salir->setMenuRole(QAction::QuitRole);
  connect(salir, &QAction::triggered, this, [this, del_programa = idioma.has_value()] {
    if (!del_programa) {
      if (al_salir_estandar) al_salir_estandar();
      return;
    }
    if (al_pulsar) al_pulsar("salir");
  });

  // The editing items act on the page's text fields; they carry no shortcut, so Ctrl+Z, Ctrl+Y,
  // Ctrl+Shift+Z and the other keys reach the page's own handlers.
  auto* editar = barra->addMenu(e.editar);
  editar->setObjectName(QStringLiteral("edit"));
  const std::tuple<const QString*, const char*, QWebEnginePage::WebAction> edicion[] = {
      {&e.deshacer, "edit-undo", QWebEnginePage::Undo},
      {&e.rehacer, "edit-redo", QWebEnginePage::Redo},
      {nullptr, nullptr, QWebEnginePage::NoWebAction},
      {&e.cortar, "edit-cut", QWebEnginePage::Cut},
      {&e.copiar, "edit-copy", QWebEnginePage::Copy},
      {&e.pegar, "edit-paste", QWebEnginePage::Paste},
      {&e.seleccionar_todo, "edit-select-all", QWebEnginePage::SelectAll}};
  for (const auto& [texto, id, accion] : edicion) {
    if (!texto) {
      editar->addSeparator();
      continue;
    }
    auto* a = editar->addAction(*texto);
    a->setObjectName(QString::fromLatin1(id));
    connect(a, &QAction::triggered, this, [this, ac = accion] { pagina_->triggerAction(ac); });
  }
  auto* ver = barra->addMenu(e.ver);
  ver->setObjectName(QStringLiteral("view"));
  auto* completa = ver->addAction(e.pantalla_completa);
  completa->setObjectName(QStringLiteral("view-full-screen"));
  completa->setShortcut(QKeySequence(Qt::Key_F11));
  connect(completa, &QAction::triggered, this, [this] { isFullScreen() ? showNormal() : showFullScreen(); });
  auto* ventana = barra->addMenu(e.ventana);
  ventana->setObjectName(QStringLiteral("window"));
  auto* minimizar = ventana->addAction(e.minimizar);
  minimizar->setObjectName(QStringLiteral("window-minimize"));
  connect(minimizar, &QAction::triggered, this, [this] { showMinimized(); });
  auto* cerrar = ventana->addAction(e.cerrar_ventana);
  cerrar->setObjectName(QStringLiteral("window-close"));
  connect(cerrar, &QAction::triggered, this, [this] { close(); });
  // Help only when the table fills a link: an empty menu helps nobody.
  if (idioma) {
    const auto items = items_de_ayuda(*idioma, enlaces_de_ayuda);
    if (!items.empty()) {
      auto* ayuda = barra->addMenu(e.ayuda);
      ayuda->setObjectName(QStringLiteral("help"));
      for (const auto& item : items) {
        auto* a = ayuda->addAction(item.etiqueta);
        a->setObjectName(item.id);
        connect(a, &QAction::triggered, this, [this, id = item.id] { if (al_pulsar) al_pulsar(id); });
      }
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
  // With no page to ask, nothing but a kill could end the program: the shell asks itself.
  if (!pagina_viva_) {
    evento->ignore();
    if (al_cerrar_sin_pagina) al_cerrar_sin_pagina();
    else QCoreApplication::exit(0);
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
