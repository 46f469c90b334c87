// The program that users run: no test hooks (see pruebas.hpp).
#include "pruebas.hpp"

namespace vandrelico::shell {

void apply_test_hooks(VentanaPrincipal&, RunParts&) {}

}  // namespace vandrelico::shell
