// The operating system's open-documents requests. macOS sends one QFileOpenEvent per file, so a
// burst of them is gathered into one list, in order, and handed over once: the command layer
// keeps the first package of the list and tells the page once.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <string>
#include <vector>

namespace vandrelico::shell {

class AgrupadorDeAperturas : public QObject {
 public:
  using Entregar = std::function<void(const std::vector<std::string>& urls)>;
  AgrupadorDeAperturas(Entregar entregar, int espera_ms, QObject* parent = nullptr);

  // Adds a URL to the burst; the burst is handed over `espera_ms` after its last URL.
  void anadir(const QUrl& url);

 private:
  Entregar entregar_;
  QTimer temporizador_;
  std::vector<std::string> urls_;
};

// The documents named on the command line (Linux hands a program its files there), as the URLs
// of an open-documents request: every argument after the program's name that is no option,
// relative paths taken from `carpeta`.
std::vector<std::string> urls_de_argumentos(const QStringList& argumentos, const QString& carpeta);

}  // namespace vandrelico::shell
