// The readers of what comes from outside: the marker file found on a volume and the identity the
// front end sends back. Neither may crash, and what the marker reader accepts must survive a
// write and a second read unchanged. Every file an accepted marker names as moved lies in a track
// folder (ROLAND/WAVE/<folder>/<name>, plain names), under a set-aside loop's name or a WAV's:
// nothing a recovery acts on from a marker can be outside the pedal's track folders.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vandrelico/escritura/marca.hpp"
#include "vandrelico/escritura/volumen.hpp"

using namespace vandrelico::escritura;

namespace {

bool termina_en(const std::string& s, std::string_view fin, bool sin_mayusculas = false) {
  if (s.size() < fin.size()) return false;
  for (std::size_t i = 0; i < fin.size(); ++i) {
    char c = s[s.size() - fin.size() + i];
    if (sin_mayusculas && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != fin[i]) return false;
  }
  return true;
}

// Checked on the path's own bytes, apart from the reader's rule.
bool en_una_carpeta_de_pista(const ArchivoMovido& a, bool apartado) {
  const std::string& ruta = a.path.native();
  std::vector<std::string> partes(1);
  for (char c : ruta) {
    if (c == '/') partes.emplace_back();
    else partes.back() += c;
  }
  if (partes.size() != 4 || partes[0] != "ROLAND" || partes[1] != "WAVE") return false;
  for (std::size_t i = 2; i < 4; ++i) {
    const std::string& p = partes[i];
    if (p.empty() || p == "." || p == ".." || p.find('\0') != std::string::npos) return false;
  }
  return apartado ? termina_en(partes[3], ".vandrelico-old") : termina_en(partes[3], ".wav", true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  if (auto m = leer_marca(bytes)) {
    const std::string texto = serializar_marca(*m);
    auto otra = leer_marca(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()));
    if (!otra || !(*otra == *m)) std::abort();
    for (const auto& a : m->set_aside) {
      if (!en_una_carpeta_de_pista(a, true)) std::abort();
    }
    for (const auto& a : m->placed) {
      if (!en_una_carpeta_de_pista(a, false)) std::abort();
    }
    (void)diagnose_marker(*m, m->counters);
    (void)diagnose_marker(*m, std::nullopt);
  }
  std::string_view texto(reinterpret_cast<const char*>(data), size);
  if (auto id = PedalIdentity::from_json_text(texto)) {
    auto otra = PedalIdentity::from_json_text(id->to_json().dump());
    if (!otra || !(*otra == *id)) std::abort();
  }
  return 0;
}
