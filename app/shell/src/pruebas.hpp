// Hooks of the end-to-end test build only (VANDRELICO_E2E): the file dialogs answered from a
// queue file that the test writes, and a local control socket through which a test reads the
// menu and the window's geometry, chooses menu items, posts open-documents events and drags
// files onto the view. None of this exists in the program that users run.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string_view>

namespace vandrelico::commands {
class PedalSystem;
}

namespace vandrelico::shell {

class Dialogos;
class VentanaPrincipal;

// Each dialog takes the first answer of the JSON array in `cola` (a path, or null for cancel;
// an empty or missing queue cancels) and appends what it was asked to `cola` + ".log".
std::unique_ptr<Dialogos> dialogos_de_la_cola(const QString& cola);

// The pedal system for VANDRELICO_TEST_PEDAL_SYSTEM: "noPort" is the real system whose MIDI link
// never finds the pedal's port (a machine without the pedal plugged in, whatever its MIDI
// service does); anything else is the real system.
std::shared_ptr<commands::PedalSystem> sistema_de_pedal_de_prueba(std::string_view nombre);

// The wait for VANDRELICO_TEST_SLOW_COMMANDS, "name=ms,name=ms": each named command waits that
// long holding the application state before it runs, so a test sees what the window shows
// while it runs. Empty for an empty text.
std::function<void(std::string_view)> comandos_lentos(std::string_view lista);

// Listens on the local socket `ruta` for JSON lines, answering each with one JSON line.
void abrir_control_de_pruebas(const QString& ruta, VentanaPrincipal& ventana);

}  // namespace vandrelico::shell
