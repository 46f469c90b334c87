#include "documentos.hpp"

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

}  // namespace vandrelico::shell
