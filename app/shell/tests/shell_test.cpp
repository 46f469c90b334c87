// The shell's pieces that need no window: served paths and their types, the menu's labels and
// help items, menu events, dialog options, one-time raw replies and the open-documents burst.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QUrl>

#include "dialogos.hpp"
#include "documentos.hpp"
#include "esquema.hpp"
#include "menu.hpp"
#include "puente.hpp"

// fontconfig, which the dialogs load, keeps a cache it never frees; that is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace vandrelico::shell {
namespace {

QApplication& aplicacion() {
  static int argc = 1;
  static char nombre[] = "shell_test";
  static char* argv[] = {nombre, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

// The one file dialog on screen, waiting for the user.
QFileDialog* dialogo_abierto() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
  }
  return nullptr;
}

struct Eleccion {
  bool respondido = false;
  std::optional<QString> ruta;
};

// Shows a dialog, lets `actuar` play the user, and returns what the dialog answered.
Eleccion elegir(ModoDeDialogo modo, const OpcionesDeDialogo& o, const std::function<void(QFileDialog*)>& actuar) {
  aplicacion();
  Eleccion e;
  auto dialogos = dialogos_de_qt(nullptr);
  dialogos->mostrar(modo, o, [&e](std::optional<QString> ruta) {
    e.respondido = true;
    e.ruta = std::move(ruta);
  });
  QFileDialog* d = dialogo_abierto();
  if (!d) {
    ADD_FAILURE() << "no dialog";
    return e;
  }
  actuar(d);
  QApplication::processEvents();
  return e;
}

OpcionesDeDialogo de_paquetes(std::optional<QString> ruta) {
  OpcionesDeDialogo o;
  o.filtros.push_back({QStringLiteral("Vandrelico"), {QStringLiteral("vandrelico")}});
  o.ruta_por_defecto = std::move(ruta);
  return o;
}

TEST(Dialogos, APackageFolderIsChosenAsOneDocument) {
  QTemporaryDir tmp;
  const QString paquete = tmp.filePath("Ensayo.vandrelico");
  ASSERT_TRUE(QDir().mkpath(paquete + "/data"));

  // Saving over a package proposes the folder that holds it and replaces it, never enters it.
  auto guardado = elegir(ModoDeDialogo::Guardar, de_paquetes(paquete), [&](QFileDialog* d) {
    EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(tmp.path()).canonicalPath());
    EXPECT_EQ(d->selectedFiles().value(0), paquete);
    static_cast<QDialog*>(d)->accept();  // the Open or Save button
  });
  EXPECT_TRUE(guardado.respondido);
  EXPECT_EQ(guardado.ruta, paquete);

  auto abierto = elegir(ModoDeDialogo::Abrir, de_paquetes(std::nullopt), [&](QFileDialog* d) {
    d->setDirectory(tmp.path());
    d->selectFile(paquete);
    static_cast<QDialog*>(d)->accept();  // the Open or Save button
  });
  EXPECT_TRUE(abierto.respondido);
  EXPECT_EQ(abierto.ruta, paquete);

  auto cancelado = elegir(ModoDeDialogo::Abrir, de_paquetes(tmp.path()), [&](QFileDialog* d) {
    EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(tmp.path()).canonicalPath());
    d->reject();
  });
  EXPECT_TRUE(cancelado.respondido);
  EXPECT_EQ(cancelado.ruta, std::nullopt);
}

TEST(Esquema, ServesTheEmbeddedFilesAndNothingElse) {
  const std::pair<const char*, const char*> casos[] = {
      {"/", ":/ui/index.html"},
      {"", ":/ui/index.html"},
      {"/index.html", ":/ui/index.html"},
      {"/assets/app-1.js", ":/ui/assets/app-1.js"},
      {"/qwebchannel.js", ":/qtwebchannel/qwebchannel.js"},
      {"/assets", ""},                  // a folder
      {"/missing.css", ""},
      {"/assets/../index.html", ""},    // no way out of the folder, even where it would land inside
      {"/../ui/index.html", ""},
      {"/assets\\app-1.js", ""},
      {"assets/app-1.js", ""},
  };
  for (const auto& [ruta, recurso] : casos) {
    EXPECT_EQ(recurso_para(QString::fromUtf8(ruta)), QString::fromUtf8(recurso)) << ruta;
  }
}

TEST(Esquema, TypeComesFromTheExtension) {
  const std::pair<const char*, const char*> casos[] = {
      {":/ui/index.html", "text/html"},        {":/ui/assets/index-MIiwD_BU.js", "text/javascript"},
      {":/ui/assets/index.CSS", "text/css"},   {":/ui/fonts/sans.woff2", "font/woff2"},
      {":/ui/favicon.svg", "image/svg+xml"},   {":/ui/fonts/LICENSE.md", "text/markdown"},
      {":/ui/fonts/LICENSE", "application/octet-stream"},
      {":/ui/.hidden", "application/octet-stream"},
      {":/ui/a.b/noext", "application/octet-stream"},
  };
  for (const auto& [ruta, tipo] : casos) EXPECT_EQ(tipo_mime(QString::fromUtf8(ruta)), QByteArray(tipo)) << ruta;
}

TEST(Esquema, RawRepliesAreServedOnce) {
  aplicacion();
  BytesDeUnSoloUso raw;
  const QString a = raw.guardar({1, 2, 3});
  const QString b = raw.guardar({4});
  EXPECT_TRUE(a.startsWith("/__raw/"));
  EXPECT_NE(a, b);
  EXPECT_GE(a.size() - 7, 16);
  EXPECT_EQ(raw.tomar(b), QByteArray("\x04", 1));
  EXPECT_EQ(raw.tomar(b), std::nullopt);
  EXPECT_EQ(raw.tomar("/__raw/0"), std::nullopt);
  EXPECT_EQ(raw.tomar(a), QByteArray("\x01\x02\x03", 3));
  EXPECT_EQ(raw.pendientes(), 0);
}

TEST(Menu, LanguageIsExact) {
  EXPECT_EQ(idioma_de("es"), Idioma::Espanol);
  EXPECT_EQ(idioma_de("fr"), Idioma::Frances);
  for (const char* otro : {"en", "de", "FR", "Es", "fr-CA", "", " es"}) EXPECT_EQ(idioma_de(otro), Idioma::Ingles) << otro;
  EXPECT_EQ(etiquetas(Idioma::Frances).ajustes, QString::fromUtf8("Réglages…"));
  EXPECT_EQ(etiquetas(Idioma::Frances).salir, QStringLiteral("Quitter Vandrelico"));
  EXPECT_EQ(etiquetas(Idioma::Espanol).salir, QStringLiteral("Salir de Vandrelico"));
  EXPECT_EQ(etiquetas(Idioma::Ingles).ajustes, QString::fromUtf8("Settings…"));
}

TEST(Menu, HelpItemsOnlyForFilledLinks) {
  EXPECT_TRUE(items_de_ayuda(Idioma::Ingles, tabla_de_ayuda()).empty());
  const auto items = items_de_ayuda(
      Idioma::Espanol, R"({"releaseNotes":"https://x/n","docs":"https://x/d","support":" \t "})");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, QStringLiteral("ayuda-docs"));
  EXPECT_EQ(items[0].etiqueta, QString::fromUtf8("Documentación"));
  EXPECT_EQ(items[1].id, QStringLiteral("ayuda-releaseNotes"));
  EXPECT_EQ(items[1].etiqueta, QString::fromUtf8("Notas de la versión"));
  EXPECT_TRUE(items_de_ayuda(Idioma::Ingles, "not json").empty());
}

TEST(Menu, ItemsGiveTheirEvents) {
  const std::tuple<const char*, const char*, const char*> casos[] = {
      {"salir", "cierre-solicitado", "null"},
      {"ajustes", "abrir-ajustes", "null"},
      {"ayuda-docs", "abrir-enlace", "\"docs\""},
      {"ayuda-", "abrir-enlace", "\"\""},
  };
  for (const auto& [id, nombre, payload] : casos) {
    const auto e = evento_de_menu(id);
    ASSERT_TRUE(e) << id;
    EXPECT_EQ(e->nombre, nombre);
    EXPECT_EQ(e->payload, payload);
  }
  EXPECT_FALSE(evento_de_menu("salir-estandar"));
  EXPECT_FALSE(evento_de_menu("ayuda"));
}

TEST(Dialogos, ReadsTheOptionsOfThePage) {
  const auto o = leer_opciones(
      R"({"directory":false,"filters":[{"name":"Vandrelico","extensions":["vandrelico","RC0","rc0"]}],"defaultPath":"/home/a/Set.vandrelico","title":null})");
  ASSERT_TRUE(o);
  EXPECT_FALSE(o->carpeta);
  ASSERT_EQ(o->filtros.size(), 1u);
  EXPECT_EQ(filtro_de_qt(o->filtros[0]), QStringLiteral("Vandrelico (*.vandrelico *.RC0 *.rc0)"));
  EXPECT_EQ(o->ruta_por_defecto, QStringLiteral("/home/a/Set.vandrelico"));
  EXPECT_EQ(o->titulo, std::nullopt);

  const auto carpeta = leer_opciones(R"({"directory":true})");
  ASSERT_TRUE(carpeta);
  EXPECT_TRUE(carpeta->carpeta);
  EXPECT_TRUE(carpeta->filtros.empty());
  EXPECT_EQ(carpeta->ruta_por_defecto, std::nullopt);

  for (const char* malo : {"", "null", "[]", "\"x\"", "{"}) EXPECT_FALSE(leer_opciones(malo)) << malo;
}

TEST(Puente, PathsTravelAsJsonTexts) {
  EXPECT_EQ(ruta_como_json(std::nullopt), QStringLiteral("null"));
  EXPECT_EQ(ruta_como_json(QString::fromUtf8("/home/ana/Mis \"sets\"/á.vandrelico")),
            QString::fromUtf8("\"/home/ana/Mis \\\"sets\\\"/á.vandrelico\""));
}

TEST(Puente, OpensOnlyHttpsLinks) {
  for (const char* bien : {"https://vandrelico.example/docs", "https://x.example/a?b=1#c"}) {
    EXPECT_TRUE(enlace_permitido(QString::fromUtf8(bien))) << bien;
  }
  for (const char* mal : {"http://x.example/", "file:///etc/passwd", "javascript:alert(1)", "app://localhost/",
                          "https:///nohost", "https://", "", "HTTPS//x", "ftp://x.example/"}) {
    EXPECT_FALSE(enlace_permitido(QString::fromUtf8(mal))) << mal;
  }
}

TEST(Documentos, ABurstIsHandedOverOnceInOrder) {
  auto& app = aplicacion();
  std::vector<std::vector<std::string>> entregas;
  AgrupadorDeAperturas agrupador([&](const std::vector<std::string>& urls) { entregas.push_back(urls); }, 50);
  agrupador.anadir(QUrl::fromEncoded("file:///m/A.VANDRELICO"));
  agrupador.anadir(QUrl::fromEncoded("file://localhost/m/a%20b/First.vandrelico/"));
  agrupador.anadir(QUrl::fromLocalFile("/m/x y.vandrelico"));
  QElapsedTimer reloj;
  reloj.start();
  while (entregas.empty() && reloj.elapsed() < 2000) app.processEvents(QEventLoop::AllEvents, 10);
  ASSERT_EQ(entregas.size(), 1u);
  EXPECT_EQ(entregas[0], (std::vector<std::string>{"file:///m/A.VANDRELICO",
                                                   "file://localhost/m/a%20b/First.vandrelico/",
                                                   "file:///m/x%20y.vandrelico"}));
  agrupador.anadir(QUrl::fromEncoded("file:///m/B.vandrelico"));
  while (entregas.size() < 2 && reloj.elapsed() < 4000) app.processEvents(QEventLoop::AllEvents, 10);
  ASSERT_EQ(entregas.size(), 2u);
  EXPECT_EQ(entregas[1], (std::vector<std::string>{"file:///m/B.vandrelico"}));
}

}  // namespace
}  // namespace vandrelico::shell
