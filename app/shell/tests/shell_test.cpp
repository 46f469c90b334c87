// The shell's pieces that need no window: served paths and their types, the menu's labels and
// help items, menu events, dialog options, held raw replies and the open-documents burst.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMenuBar>
#include <QRegularExpression>
#include <QWebEngineProfile>
#include <QTemporaryDir>
#include <QUrl>

#include <nlohmann/json.hpp>

#include "dialogos.hpp"
#include "documentos.hpp"
#include "esquema.hpp"
#include "menu.hpp"
#include "puente.hpp"
#include "ventana.hpp"

// fontconfig, which the dialogs load, keeps a cache it never frees; that is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace vandrelico::shell {
namespace {

// Qt allows one application object per process, so the first test that needs it builds it and the
// later ones share it. argc and argv are static because QApplication keeps referring to them for
// as long as it lives.
QApplication& aplicacion() {
  static int argc = 1;
  static char nombre[] = "shell_test";
  static char* argv[] = {nombre, nullptr};
  static QApplication* app = [] {
    // The environment has to be set before the constructor runs, which is when Qt picks its
    // platform plugin; offscreen lets the tests run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // This attribute only takes effect when set before the application object exists, and Qt
    // WebEngine relies on the shared contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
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

// A cancelled dialog answers with no path, which looks the same as no answer yet; respondido tells
// the two apart.
struct Eleccion {
  bool respondido = false;
  std::optional<QString> ruta;
};

// Shows a dialog, lets `actuar` play the user, and returns what the dialog answered.
Eleccion elegir(ModoDeDialogo modo, const OpcionesDeDialogo& o, const std::function<void(QFileDialog*)>& actuar) {
  aplicacion();
  Eleccion e;
  auto dialogos = dialogos_de_qt(nullptr);
  // The callback writes into the local e by reference, so the answer has to arrive before this
  // function returns.
  dialogos->mostrar(modo, o, [&e](std::optional<QString> ruta) {
    e.respondido = true;
    e.ruta = std::move(ruta);
  });
  QFileDialog* d = dialogo_abierto();
  // ADD_FAILURE with a return is used because the fatal ASSERT macros only compile in functions
  // that return void.
  if (!d) {
    ADD_FAILURE() << "no dialog";
    return e;
  }
  actuar(d);
  // Runs what is still queued after the user's action, so that an answer delivered through the
  // event loop is in e before it is returned.
  QApplication::processEvents();
  return e;
}

// The extension is given bare, without dot or star, since filtro_de_qt adds "*." itself. With
// nullopt the dialog gets no default path.
OpcionesDeDialogo de_paquetes(std::optional<QString> ruta) {
  OpcionesDeDialogo o;
  o.filtros.push_back({QStringLiteral("Vandrelico"), {QStringLiteral("vandrelico")}});
  o.ruta_por_defecto = std::move(ruta);
  return o;
}

TEST(Dialogos, APackageFolderIsChosenAsOneDocument) {
  QTemporaryDir tmp;
  const QString paquete = tmp.filePath("Ensayo.vandrelico");
  // The inner folder makes the package a real directory that could be entered, which is what the
  // dialog must not do.
  ASSERT_TRUE(QDir().mkpath(paquete + "/data"));

  // Saving over a package proposes the folder that holds it and replaces it, never enters it.
  auto guardado = elegir(ModoDeDialogo::Guardar, de_paquetes(paquete), [&](QFileDialog* d) {
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(tmp.path()).canonicalPath());
    EXPECT_EQ(d->selectedFiles().value(0), paquete);
    // QFileDialog declares accept as protected while QDialog has it public, so the cast is what
    // lets the test call it. The call is virtual and still runs the file dialog's own version.
    static_cast<QDialog*>(d)->accept();  // the Open or Save button
  });
  EXPECT_TRUE(guardado.respondido);
  EXPECT_EQ(guardado.ruta, paquete);

  // No default path is given here, so the test moves to the folder and selects the package itself.
  auto abierto = elegir(ModoDeDialogo::Abrir, de_paquetes(std::nullopt), [&](QFileDialog* d) {
    d->setDirectory(tmp.path());
    d->selectFile(paquete);
    static_cast<QDialog*>(d)->accept();  // the Open or Save button
  });
  EXPECT_TRUE(abierto.respondido);
  EXPECT_EQ(abierto.ruta, paquete);

  // Here, as in the page, the extension counts in any letter case.
  const QString mayusculas = tmp.filePath("Directo.VANDRELICO");
  ASSERT_TRUE(QDir().mkpath(mayusculas));
  auto abierto_en_mayusculas = elegir(ModoDeDialogo::Abrir, de_paquetes(std::nullopt), [&](QFileDialog* d) {
    d->setDirectory(tmp.path());
    d->selectFile(mayusculas);
    static_cast<QDialog*>(d)->accept();
  });
  EXPECT_EQ(abierto_en_mayusculas.ruta, mayusculas);

  // A default path that is an ordinary folder is entered, unlike the package above, whose parent
  // was shown.
  auto cancelado = elegir(ModoDeDialogo::Abrir, de_paquetes(tmp.path()), [&](QFileDialog* d) {
    EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(tmp.path()).canonicalPath());
    d->reject();
  });
  EXPECT_TRUE(cancelado.respondido);
  // Cancelling calls the callback too, with no path, so whoever waits for the answer is not left
  // hanging.
  EXPECT_EQ(cancelado.ruta, std::nullopt);
}

TEST(Esquema, ServesTheEmbeddedFilesAndNothingElse) {
  // Each pair is a request path and the resource it maps to. Files of the page live under :/ui,
  // while qwebchannel.js comes from Qt's own resources.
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
  // Only a dot inside the file name, after its first character, starts an extension: the dot of
  // the folder a.b and the leading dot of .hidden do not count. Letter case is ignored, as
  // index.CSS shows.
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

// A missing reply becomes a visible text, so a comparison fails with a message instead of reading
// through a null pointer. The size is passed on because the bytes may include zeros.
QByteArray as_text(const RawReplies::Shared& b) {
  if (!b) return "<none>";
  return QByteArray(reinterpret_cast<const char*>(b->data()), static_cast<qsizetype>(b->size()));
}

TEST(Esquema, RawRepliesAreServedUntilReleased) {
  aplicacion();
  RawReplies raw;
  // Replies kept with bytes alone do not replace one another: a and b are both held at once.
  const QString a = raw.keep({1, 2, 3});
  const QString b = raw.keep({4});
  EXPECT_TRUE(a.startsWith("/__raw/"));
  EXPECT_NE(a, b);
  // 128 random bits as 32 hex digits, however many of them lead with zeros (one half in sixteen
  // does: 200 paths show a half that lost its padding).
  const QRegularExpression token(QStringLiteral("^/__raw/[0-9a-f]{32}$"));
  for (int i = 0; i < 200; ++i) {
    // Even an empty reply gets a path of its own. Each one is released within the loop, so the
    // count checked further down is not disturbed.
    const QString path = raw.keep({});
    EXPECT_TRUE(token.match(path).hasMatch()) << path.toStdString();
    raw.release(path);
  }
  EXPECT_TRUE(token.match(a).hasMatch()) << a.toStdString();
  // As often as asked: an audio element reads by ranges, and again after a seek.
  EXPECT_EQ(as_text(raw.bytes(b)), QByteArray("\x04", 1));
  // Reading does not use a reply up; the second read gives the same byte.
  EXPECT_EQ(as_text(raw.bytes(b)), QByteArray("\x04", 1));
  for (const char* other : {"/__raw/0", "/__raw/", "/__raw", "/index.html"}) EXPECT_EQ(raw.bytes(other), nullptr) << other;
  // Paths are matched with exact letter case, although the token is hexadecimal.
  EXPECT_EQ(raw.bytes(a.toUpper()), nullptr);

  // Released, it serves nothing; a request that is still reading keeps its own bytes.
  const auto reading = raw.bytes(a);
  raw.release(a);
  EXPECT_EQ(raw.bytes(a), nullptr);
  EXPECT_EQ(as_text(reading), QByteArray("\x01\x02\x03", 3));
  // Only b is left: a was released, and the copy in reading keeps its bytes alive without counting
  // as held.
  EXPECT_EQ(raw.held(), 1);
  raw.clear();
  EXPECT_EQ(raw.bytes(b), nullptr);
  EXPECT_EQ(raw.bytes_held(), 0);
}

TEST(Esquema, HeldPreviewsAreBoundedAndANewerOneOfTheSameMemoryReplacesTheOlder) {
  aplicacion();
  // Previews of memory 1, 2, 1, and a late answer to an earlier request of memory 2.
  RawReplies raw(100);
  // After the bytes come the request's number and the memory it belongs to. The number, not the
  // order of arrival, decides which preview of a memory is newer.
  const QString one = raw.keep(std::vector<std::uint8_t>(30, 1), 1, 1);
  const QString two = raw.keep(std::vector<std::uint8_t>(30, 2), 3, 2);
  const QString one_newer = raw.keep(std::vector<std::uint8_t>(30, 3), 4, 1);
  // Request 2 arrives after request 3 of the same memory, so it is dropped on arrival. keep still
  // returns a path, but that path serves nothing.
  const QString two_older = raw.keep(std::vector<std::uint8_t>(30, 4), 2, 2);
  EXPECT_EQ(raw.held(), 2);
  // What remains is two and one_newer, 30 bytes each.
  EXPECT_EQ(raw.bytes_held(), 60);
  EXPECT_EQ(raw.bytes(one), nullptr);
  EXPECT_EQ(raw.bytes(two_older), nullptr);
  EXPECT_EQ(as_text(raw.bytes(two)), QByteArray(30, 2));

  // Past the cap the oldest go first; the newest stays even when it alone is over it.
  const QString three = raw.keep(std::vector<std::uint8_t>(40, 5), 5, 3);
  // 60 + 40 is exactly the cap of 100, and reaching the cap removes nothing.
  EXPECT_EQ(raw.bytes_held(), 100);
  const QString four = raw.keep(std::vector<std::uint8_t>(40, 6), 6, 4);
  // With 40 more the total would be 140. Dropping two leaves 110, still over the cap, so one_newer
  // goes as well and 80 remain.
  EXPECT_EQ(raw.bytes_held(), 80);
  EXPECT_EQ(raw.bytes(one_newer), nullptr);
  const QString large = raw.keep(std::vector<std::uint8_t>(150, 7), 7, 5);
  // Adding 150 to the 80 held removes both three and four. The 150 left are over the cap of 100,
  // but the newest reply is never the one dropped, or its requester could not fetch it.
  EXPECT_EQ(raw.held(), 1);
  EXPECT_EQ(raw.bytes(three), nullptr);
  EXPECT_EQ(raw.bytes(four), nullptr);
  EXPECT_EQ(raw.bytes(large)->size(), 150u);
  EXPECT_EQ(RawReplies::kCap, qint64{256} * 1024 * 1024);
}

TEST(Esquema, APreviewNobodyReadsIsForgotten) {
  aplicacion();
  // The second argument shortens the wait after which an unread reply is dropped, so the test need
  // not sit through the default one.
  RawReplies raw(RawReplies::kCap, 50);
  const QString was_read = raw.keep({1});
  const QString forgotten = raw.keep({3});
  // This single read is what spares was_read; forgotten is kept the same way and differs only in
  // not being read.
  ASSERT_NE(raw.bytes(was_read), nullptr);
  // The wait ends as soon as one reply is gone. The limit of 5000 ms makes a reply that never
  // expires fail the test instead of hanging it.
  QElapsedTimer clock;
  clock.start();
  while (raw.held() > 1 && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(raw.bytes(forgotten), nullptr);
  EXPECT_NE(raw.bytes(was_read), nullptr);
}

TEST(Esquema, ASpanDeviceGivesExactlyItsBytesWhereverItIsAskedToGo) {
  // The length is given explicitly, four letters and five bytes, so the array does not depend on
  // where a terminator is found.
  auto owner = std::make_shared<const QByteArray>("RIFF\x01\x02\x03\x04\x05", 9);
  // This shared pointer points at the characters but shares ownership of the whole QByteArray, so
  // the bytes stay valid while any copy of it exists.
  const std::shared_ptr<const char> data(owner, owner->constData());
  using Size = SpanDevice::Size;

  // Bytes 2 to 6, told as a reply of 9: 64 KiB asked for, 5 given, then the end.
  SpanDevice range(data, 9, 2, 7, Size::Told);
  EXPECT_TRUE(range.isOpen());
  // With Size::Told the device reports the length of the whole reply, 9, while only the 7 - 2 = 5
  // bytes of its span can be read.
  EXPECT_EQ(range.size(), 9);
  EXPECT_EQ(range.bytesAvailable(), 5);
  // Positions count from the start of the whole reply, not of the span: 2 is the span's first
  // byte, 0 lies before it and 100 beyond the reply.
  EXPECT_TRUE(range.seek(2));
  EXPECT_FALSE(range.seek(0));
  EXPECT_FALSE(range.seek(100));
  EXPECT_EQ(range.read(65536), QByteArray("FF\x01\x02\x03", 5));
  EXPECT_TRUE(range.atEnd());
  EXPECT_EQ(range.read(1), QByteArray());
  // The device is read-only, and -1 is how a QIODevice reports a failed write.
  EXPECT_EQ(range.write("x", 1), -1);

  // The whole reply with its size hidden: no position to move to but the start.
  SpanDevice whole(data, 9, 0, 9, Size::Hidden);
  EXPECT_EQ(whole.size(), 0);
  EXPECT_FALSE(whole.seek(4));
  EXPECT_EQ(whole.read(4), QByteArray("RIFF"));
  // The reported size of 0 must not be taken for the end: after RIFF five bytes are still to come,
  // and a reader that trusted the size would stop early.
  EXPECT_FALSE(whole.atEnd());
  EXPECT_EQ(whole.readAll(), QByteArray("\x01\x02\x03\x04\x05", 5));
  EXPECT_TRUE(whole.atEnd());

  // A span of no bytes is at its end from the start, even though the data pointer is valid.
  SpanDevice empty(data, 0, 0, 0, Size::Hidden);
  EXPECT_TRUE(empty.atEnd());
  EXPECT_EQ(empty.readAll(), QByteArray());
}

TEST(Puente, APreviewsOutlineTravelsAsJson) {
  // Two frames of 16-bit stereo: left 1, -3; right -2, 2.
  std::vector<std::uint8_t> wav = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                   1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0,
                                   'd', 'a', 't', 'a', 8, 0, 0, 0, 1, 0, 0xFE, 0xFF, 0xFD, 0xFF, 2, 0};
  const std::string outline = outline_json(wav);
  // Samples are stored frame by frame as 1, -2, -3, 2 and come out as one list per channel in time
  // order, not as lowest and highest. The rate bytes 0x44, 0xAC are little-endian 0xAC44, which is
  // 44100.
  EXPECT_EQ(outline, R"({"channels":2,"sample_rate":44100,"frames":2,"peaks":[[1,-3],[-2,2]]})");
  const QString reply = raw_reply_json("app://localhost/__raw/ab12", outline);
  // The outline goes in as a JSON object, not as a quoted text, so the page needs no second parse.
  EXPECT_EQ(reply, QString::fromStdString(R"({"url":"app://localhost/__raw/ab12","outline":)" + outline + "}"));
  // With exceptions turned off, malformed JSON gives a discarded value, which is not an object, so
  // the check fails without throwing.
  EXPECT_TRUE(nlohmann::json::parse(reply.toStdString(), nullptr, false).is_object());
  // Byte 34 is the low byte of the bits-per-sample field in this WAV header.
  wav[34] = 24;  // 24 bits a sample: no outline
  EXPECT_EQ(outline_json(wav), "");
  EXPECT_EQ(outline_json({}), "");
  // Without an outline the field is null rather than left blank, which keeps the reply valid JSON
  // and the URL usable.
  EXPECT_EQ(raw_reply_json("app://localhost/__raw/ab12", ""), R"({"url":"app://localhost/__raw/ab12","outline":null})");
}

TEST(Menu, LanguageIsExact) {
  EXPECT_EQ(idioma_de("es"), Idioma::Espanol);
  EXPECT_EQ(idioma_de("fr"), Idioma::Frances);
  // Only the exact codes "es" and "fr" select a language. Other letter case, a region suffix or a
  // leading space falls back to English.
  for (const char* otro : {"en", "de", "FR", "Es", "fr-CA", "", " es"}) EXPECT_EQ(idioma_de(otro), Idioma::Ingles) << otro;
  EXPECT_EQ(etiquetas(Idioma::Frances).ajustes, QString::fromUtf8("Réglages…"));
  EXPECT_EQ(etiquetas(Idioma::Frances).salir, QStringLiteral("Quitter Vandrelico"));
  EXPECT_EQ(etiquetas(Idioma::Espanol).salir, QStringLiteral("Salir de Vandrelico"));
  EXPECT_EQ(etiquetas(Idioma::Ingles).ajustes, QString::fromUtf8("Settings…"));
}

TEST(Menu, TheSameLanguageAgainLeavesTheMenuAsItIs) {
  aplicacion();
  QWebEngineProfile perfil;  // off the record: nothing reaches the disk
  {
    // The profile is declared before the window and so outlives it; Qt requires a page to be gone
    // before its profile is.
    VentanaPrincipal ventana(&perfil);
    auto titulos = [&] {
      QStringList t;
      for (QAction* a : ventana.menuBar()->actions()) t << a->text();
      return t;
    };
    // Later counts are taken relative to this one, so it does not matter how many menus the
    // constructor builds.
    const int al_empezar = ventana.menus_construidos();
    ventana.construir_menu(Idioma::Frances);
    QMenuBar* barra = ventana.menuBar();
    for (int i = 0; i < 1000; ++i) ventana.construir_menu(Idioma::Frances);
    EXPECT_EQ(ventana.menuBar(), barra);
    // A thousand and one requests for French count as a single build; the unchanged pointer above
    // shows that the bar was not replaced either.
    EXPECT_EQ(ventana.menus_construidos(), al_empezar + 1);
    EXPECT_EQ(titulos(), QStringList({"Vandrelico", QString::fromUtf8("Édition"), "Affichage", QString::fromUtf8("Fenêtre")}));
    // Another language, and back to the standard menu, are built afresh.
    ventana.construir_menu(Idioma::Espanol);
    EXPECT_EQ(ventana.menus_construidos(), al_empezar + 2);
    EXPECT_EQ(titulos(), QStringList({"Vandrelico", QString::fromUtf8("Edición"), "Ver", "Ventana"}));
    // The table is read when a menu is built, so it has to be set before construir_menu. One
    // filled link is enough for the Help menu to appear.
    ventana.enlaces_de_ayuda = R"({"docs":"https://x.example/d","support":"","releaseNotes":""})";
    ventana.construir_menu(Idioma::Ingles);
    EXPECT_EQ(titulos(), QStringList({"Vandrelico", "Edit", "View", "Window", "Help"}));
    // Unlike a program language, the standard menu is rebuilt on each request. The five builds are
    // French, Spanish, English and these two.
    ventana.construir_menu(std::nullopt);
    ventana.construir_menu(std::nullopt);
    EXPECT_EQ(ventana.menus_construidos(), al_empezar + 5);
    EXPECT_FALSE(ventana.menu_del_programa());
  }
}

TEST(Menu, HelpItemsOnlyForFilledLinks) {
  EXPECT_TRUE(items_de_ayuda(Idioma::Ingles, tabla_de_ayuda()).empty());
  const auto items = items_de_ayuda(
      Idioma::Espanol, R"({"releaseNotes":"https://x/n","docs":"https://x/d","support":" \t "})");
  // A link of blanks only counts as unfilled, so support is left out. The items come in the menu's
  // own order, docs before releaseNotes, although the table lists them the other way round.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, QStringLiteral("ayuda-docs"));
  EXPECT_EQ(items[0].etiqueta, QString::fromUtf8("Documentación"));
  EXPECT_EQ(items[1].id, QStringLiteral("ayuda-releaseNotes"));
  EXPECT_EQ(items[1].etiqueta, QString::fromUtf8("Notas de la versión"));
  // A table that cannot be parsed gives no items instead of an exception, so the menu can still be
  // built.
  EXPECT_TRUE(items_de_ayuda(Idioma::Ingles, "not json").empty());
}

TEST(Menu, ItemsGiveTheirEvents) {
  // Each row gives an item's id, the event's name and its payload, which is JSON text. What
  // follows "ayuda-" becomes a quoted string, so "ayuda-docs" carries "docs" with its quotes.
  const std::tuple<const char*, const char*, const char*> casos[] = {
      {"salir", "cierre-solicitado", "null"},
      {"ajustes", "abrir-ajustes", "null"},
      {"ayuda-docs", "abrir-enlace", "\"docs\""},
      {"ayuda-", "abrir-enlace", "\"\""},
  };
  for (const auto& [id, nombre, payload] : casos) {
    const auto e = evento_de_menu(id);
    // Stops here when there is no event, because the next lines read through the optional.
    ASSERT_TRUE(e) << id;
    EXPECT_EQ(e->nombre, nombre);
    EXPECT_EQ(e->payload, payload);
  }
  // The standard menu's Quit makes no event for the page; the window has a separate hook for it.
  // "ayuda" without its hyphen is not a help item.
  EXPECT_FALSE(evento_de_menu("salir-estandar"));
  EXPECT_FALSE(evento_de_menu("ayuda"));
}

TEST(Dialogos, ReadsTheOptionsOfThePage) {
  const auto o = leer_opciones(
      R"({"directory":false,"filters":[{"name":"Vandrelico","extensions":["vandrelico","RC0","rc0"]}],"defaultPath":"/home/a/Set.vandrelico","title":null})");
  ASSERT_TRUE(o);
  EXPECT_FALSE(o->carpeta);
  ASSERT_EQ(o->filtros.size(), 1u);
  // Extensions keep their letter case and order, so RC0 and rc0 both stay in the filter.
  EXPECT_EQ(filtro_de_qt(o->filtros[0]), QStringLiteral("Vandrelico (*.vandrelico *.RC0 *.rc0)"));
  EXPECT_EQ(o->ruta_por_defecto, QStringLiteral("/home/a/Set.vandrelico"));
  // A JSON null counts as an option that was not given.
  EXPECT_EQ(o->titulo, std::nullopt);

  // Keys that are absent leave their options empty, so the page may send only what it needs.
  const auto carpeta = leer_opciones(R"({"directory":true})");
  ASSERT_TRUE(carpeta);
  EXPECT_TRUE(carpeta->carpeta);
  EXPECT_TRUE(carpeta->filtros.empty());
  EXPECT_EQ(carpeta->ruta_por_defecto, std::nullopt);

  // Text that is not JSON and JSON that is not an object are both refused as a whole, with no
  // defaults filled in.
  for (const char* malo : {"", "null", "[]", "\"x\"", "{"}) EXPECT_FALSE(leer_opciones(malo)) << malo;
}

TEST(Puente, PathsTravelAsJsonTexts) {
  // A cancelled dialog reaches the page as a bare null, distinct from a path, which is quoted.
  EXPECT_EQ(ruta_como_json(std::nullopt), QStringLiteral("null"));
  EXPECT_EQ(ruta_como_json(QString::fromUtf8("/home/ana/Mis \"sets\"/á.vandrelico")),
            QString::fromUtf8("\"/home/ana/Mis \\\"sets\\\"/á.vandrelico\""));
}

TEST(Puente, OpensOnlyTheExactLinksOfTheHelpTable) {
  // The table mixes a usable link with a blank one, one that is not https and a value that is not
  // text, so being listed is not enough to be opened.
  const std::string tabla =
      R"({"docs":"https://vandrelico.example/docs","support":"  ","releaseNotes":"http://old.example/n","x":1})";
  EXPECT_TRUE(enlace_permitido(QStringLiteral("https://vandrelico.example/docs"), tabla));
  // Links are compared as text, without normalising: a trailing slash, a query, a scheme in
  // capitals or added credentials each make a different link.
  for (const char* mal : {"https://vandrelico.example/docs/", "https://vandrelico.example/docs?x=1",
                          "HTTPS://vandrelico.example/docs", "https://user:pw@vandrelico.example/docs",
                          "https://127.0.0.1/", "https://localhost/", "https://x.example/", "  ", "",
                          // In the table, but not https.
                          "http://old.example/n", "javascript:alert(1)", "file:///etc/passwd"}) {
    EXPECT_FALSE(enlace_permitido(QString::fromUtf8(mal), tabla)) << mal;
  }
  // The table of this build fills no link: nothing opens.
  EXPECT_FALSE(enlace_permitido(QStringLiteral("https://vandrelico.example/docs"), tabla_de_ayuda()));
  EXPECT_FALSE(enlace_permitido(QStringLiteral(""), tabla_de_ayuda()));
}

TEST(Documentos, TheCommandLineNamesDocumentsButNoOptions) {
  // Qt has taken its own options (and their values) off the line before it is read here.
  const auto urls = urls_de_argumentos(
      {"vandrelico", "--no-sandbox", "-x", "Escena.vandrelico", "/m/a b/Otra.vandrelico/",
       "../x/./c.vandrelico", "", "/m/notas.txt"},
      "/home/ana/sets");
  // The program name, arguments starting with a dash and the empty one are gone. Relative names
  // are resolved against the given folder, so ../x/./c.vandrelico from /home/ana/sets becomes
  // /home/ana/x/c.vandrelico. Spaces are encoded, a trailing slash is kept, and the extension is
  // not checked here.
  const std::vector<std::string> esperado = {
      "file:///home/ana/sets/Escena.vandrelico", "file:///m/a%20b/Otra.vandrelico/",
      "file:///home/ana/x/c.vandrelico", "file:///m/notas.txt"};
  EXPECT_EQ(urls, esperado);
  EXPECT_TRUE(urls_de_argumentos({"vandrelico"}, "/").empty());
}

TEST(Documentos, ABurstIsHandedOverOnceInOrder) {
  auto& app = aplicacion();
  std::vector<std::vector<std::string>> entregas;
  // The last argument is a short delay during which openings are gathered. The hand-over comes
  // from the event loop, so nothing arrives until events are processed.
  AgrupadorDeAperturas agrupador([&](const std::vector<std::string>& urls) { entregas.push_back(urls); }, 50);
  agrupador.anadir(QUrl::fromEncoded("file:///m/A.VANDRELICO"));
  agrupador.anadir(QUrl::fromEncoded("file://localhost/m/a%20b/First.vandrelico/"));
  agrupador.anadir(QUrl::fromLocalFile("/m/x y.vandrelico"));
  QElapsedTimer clock;
  clock.start();
  while (entregas.empty() && clock.elapsed() < 2000) app.processEvents(QEventLoop::AllEvents, 10);
  // Fatal on purpose: the next line indexes the list, which is empty if the wait ran out.
  ASSERT_EQ(entregas.size(), 1u);
  // URLs that arrive encoded pass through unchanged, with their host and trailing slash, while the
  // local path has its space turned into %20.
  EXPECT_EQ(entregas[0], (std::vector<std::string>{"file:///m/A.VANDRELICO",
                                                   "file://localhost/m/a%20b/First.vandrelico/",
                                                   "file:///m/x%20y.vandrelico"}));
  // An opening after the hand-over starts a new burst. The clock is not restarted, so the 4000 ms
  // limit below counts from the first wait.
  agrupador.anadir(QUrl::fromEncoded("file:///m/B.vandrelico"));
  while (entregas.size() < 2 && clock.elapsed() < 4000) app.processEvents(QEventLoop::AllEvents, 10);
  ASSERT_EQ(entregas.size(), 2u);
  // Only the new document is in the second delivery, which shows that the first burst was cleared
  // when it was handed over.
  EXPECT_EQ(entregas[1], (std::vector<std::string>{"file:///m/B.vandrelico"}));
}

}  // namespace
}  // namespace vandrelico::shell
