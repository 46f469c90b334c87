#include "documentos.hpp"

#include <QDir>

namespace vandrelico::shell {

AgrupadorDeAperturas::AgrupadorDeAperturas(Entregar entregar, int espera_ms, QObject* parent)
    : QObject(parent), entregar_(std::move(entregar)) {
  temporizador_.setSingleShot(true);
  temporizador_.setInterval(espera_ms);
  connect(&temporizador_, &QTimer::timeout, this, [this] {
    std::vector<std::string> urls = std::move(urls_);
    urls_.clear();
    if (!urls.empty()) entregar_(urls);
  });
}

void AgrupadorDeAperturas::anadir(const QUrl& url) {
  // The encoded form: the command layer decodes the path itself, byte for byte.
  urls_.push_back(url.toString(QUrl::FullyEncoded).toStdString());
  temporizador_.start();
}

std::vector<std::string> urls_de_argumentos(const QStringList& argumentos, const QString& carpeta) {
  std::vector<std::string> urls;
  for (qsizetype i = 1; i < argumentos.size(); ++i) {
    const QString& a = argumentos[i];
    // Options (the web engine reads its own from the same line) name no document.
    if (a.isEmpty() || a.startsWith('-')) continue;
    QString ruta = QDir::isAbsolutePath(a) ? a : QDir(carpeta).filePath(a);
    ruta = QDir::cleanPath(ruta) + (a.endsWith('/') && ruta.size() > 1 ? QStringLiteral("/") : QString());
    urls.push_back(QUrl::fromLocalFile(ruta).toString(QUrl::FullyEncoded).toStdString());
  }
  return urls;
}

}  // namespace vandrelico::shell
