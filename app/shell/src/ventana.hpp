// The window "main": a QMainWindow around one web view showing app://localhost/, created hidden
// with the dark background so nothing white ever shows before the page paints.
#pragma once

#include <QColor>
#include <QMainWindow>
#include <QPointF>
#include <QStringList>
#include <QWebEnginePage>

#include <functional>
#include <optional>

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

// The page: stays on the app's origin and opens no other window.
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
  void construir_menu(std::optional<Idioma> idioma);
  bool menu_del_programa() const { return menu_del_programa_; }

  void mostrar_y_enfocar();

  // Hooks set by the run function.
  std::function<void()> al_pedir_cierre;                 // close button, Close Window
  std::function<void(const QString& id)> al_pulsar;      // a program item of the menu
  std::function<void()> al_salir_estandar;               // the standard menu's Quit
  // A drag over the web view: paths (enter and drop only) and position in device pixels from
  // the view's top-left.
  std::function<void(TipoDeArrastre, const QStringList&, QPointF)> al_arrastrar;

  // Offers a drag event aimed at a widget inside the web view; true when it was taken.
  bool filtrar_arrastre(QWidget* destino, QEvent* evento);

 protected:
  void closeEvent(QCloseEvent* evento) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  QWebEngineView* vista_;
  PaginaDeLaApp* pagina_;
  bool pagina_viva_ = false;
  bool menu_del_programa_ = false;
  bool arrastre_activo_ = false;
};

}  // namespace vandrelico::shell
