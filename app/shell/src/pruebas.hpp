// Hooks of the end-to-end test build only (VANDRELICO_E2E): the file dialogs answered from a
// queue file that the test writes, and a local control socket through which a test reads the
// menu and the window's geometry, chooses menu items, posts open-documents events and drags
// files onto the view. None of this exists in the program that users run.
#pragma once

#include <QString>

#include <memory>

namespace vandrelico::shell {

class Dialogos;
class VentanaPrincipal;

// Each dialog takes the first answer of the JSON array in `cola` (a path, or null for cancel;
// an empty or missing queue cancels) and appends what it was asked to `cola` + ".log".
std::unique_ptr<Dialogos> dialogos_de_la_cola(const QString& cola);

// Listens on the local socket `ruta` for JSON lines, answering each with one JSON line.
void abrir_control_de_pruebas(const QString& ruta, VentanaPrincipal& ventana);

}  // namespace vandrelico::shell
