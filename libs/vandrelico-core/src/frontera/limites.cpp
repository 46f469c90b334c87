/*
 * Turns a refusal reason into a std::error_code with a Spanish message, so it can be reported like
 * a system I/O error.
 */
#include "limites.hpp"

#include <string>

namespace vandrelico::frontera {

namespace {

class Categoria final : public std::error_category {
 public:
  const char* name() const noexcept override { return "vandrelico.frontera"; }
  std::string message(int valor) const override {
    // A value outside Motivo, such as 0, matches no case and gets the generic text.
    switch (static_cast<Motivo>(valor)) {
      case Motivo::Enlace:
        return "es un enlace simbólico, y un paquete no se escribe ni se borra a través de enlaces";
      case Motivo::Rc0Grande:
        return "ocupa más de los " + std::to_string(kTopeRc0) + " bytes que puede ocupar un .RC0";
      case Motivo::WavGrande:
        return "ocupa más de los " + std::to_string(kTopeWav) + " bytes que puede ocupar un WAV";
      case Motivo::FueraDelPaquete:
        return "es un enlace a un archivo fuera del paquete, y no se lee";
      case Motivo::SinMemoria:
        return "no queda memoria libre para terminar la operación";
      case Motivo::NoEsPaquete:
        return "ya existe y no es un paquete de Vandrelico: guarda archivos que un paquete no "
               "tiene, y no se escribe en él";
    }
    return "motivo desconocido";
  }
};

}  // namespace

std::error_code motivo(Motivo m) {
  // Codes point to their category and compare it by address, so they must share one long-lived
  // instance.
  static const Categoria categoria;
  // Motivo starts at 1, so the code tests as an error; 0 would read as success.
  return {static_cast<int>(m), categoria};
}

}  // namespace vandrelico::frontera
