// The window "main": a QMainWindow around one web view showing app://localhost/, created hidden
// with the dark background so nothing white ever shows before the page paints.
#pragma once

#include <QColor>
#include <QMainWindow>
#include <QPointF>
#include <QStringList>
#include <QWebEnginePage>

#include <QWebEngineLoadingInfo>

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "menu.hpp"

class QWebEngineProfile;
class QWebEngineView;

namespace vandrelico::shell {

inline const QColor kFondo{0x11, 0x12, 0x17};
// The web view's size: the page sees exactly this; on Linux the menu bar sits above it.
inline constexpr int kAncho = 1280;
inline constexpr int kAlto = 800;
inline constexpr int kAnchoMinimo = 900;
inline constexpr int kAltoMinimo = 600;

// The entry page, app://localhost/ (or its index.html): the only top-level document there is.
QUrl pagina_de_entrada();
bool es_la_pagina_de_entrada(const QUrl& url);

// The page: the entry page is its only top-level document; frames stay on the app's origin; it
// opens no other window.
class PaginaDeLaApp : public QWebEnginePage {
 public:
  PaginaDeLaApp(QWebEngineProfile* perfil, QObject* parent);
  bool eco_de_consola = false;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                int line, const QString& source) override;
};

enum class TipoDeArrastre { Enter, Over, Drop, Leave };
const char* nombre_de(TipoDeArrastre tipo);

class VentanaPrincipal : public QMainWindow {
 public:
  explicit VentanaPrincipal(QWebEngineProfile* perfil);

  QWebEngineView* vista() const { return vista_; }
  PaginaDeLaApp* pagina() const { return pagina_; }
  bool pagina_viva() const { return pagina_viva_; }

  // Rebuilds the whole menu bar: the standard menu (nullopt) or the program's in a language.
  // The program's menu in the language it already shows is left as it is.
  void construir_menu(std::optional<Idioma> idioma);
  bool menu_del_programa() const { return menu_del_programa_; }
  std::optional<Idioma> idioma() const { return idioma_; }
  int menus_construidos() const { return menus_construidos_; }
  // The help-links table whose filled links become Help items.
  std::string enlaces_de_ayuda{tabla_de_ayuda()};

  // Loads the entry page; after a crash or a foreign document, only a few times a minute.
  void cargar_la_entrada();
  // Whether the page's renderer is gone and does not come back by itself (no reload left).
  bool sin_pagina_para_siempre() const { return !pagina_viva_ && !recargando_; }

  void mostrar_y_enfocar();

  // Hooks set by the run function.
  std::function<void()> al_pedir_cierre;                 // close button, Close Window
  std::function<void(const QString& id)> al_pulsar;      // a program item of the menu
  std::function<void()> al_salir_estandar;               // the standard menu's Quit
  std::function<void()> al_cerrar_sin_pagina;            // close or Quit with no page to ask
  // A drag over the web view: paths (enter and drop only) and position in device pixels from
  // the view's top-left.
  std::function<void(TipoDeArrastre, const QStringList&, QPointF)> al_arrastrar;

  // Offers a drag event aimed at a widget inside the web view; true when it was taken.
  bool filtrar_arrastre(QWidget* destino, QEvent* evento);

 protected:
  void closeEvent(QCloseEvent* evento) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  // The page crashed or left the entry page: load the entry page again, if attempts remain.
  void recuperar();
  void al_cargar(const QWebEngineLoadingInfo& info);

  QWebEngineView* vista_;
  PaginaDeLaApp* pagina_;
  bool pagina_viva_ = false;
  bool recargando_ = false;
  std::deque<qint64> recuperaciones_;  // when each of the last recoveries began (ms since start)
  bool menu_del_programa_ = false;
  std::optional<Idioma> idioma_;
  int menus_construidos_ = 0;
  bool arrastre_activo_ = false;
};

}  // namespace vandrelico::shell
