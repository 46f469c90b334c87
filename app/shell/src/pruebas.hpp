// The one seam between a run and the end-to-end test build. `apply_test_hooks` has two
// definitions, and a build links one: pruebas.cpp in the test build (VANDRELICO_E2E), which reads
// its VANDRELICO_TEST_* variables (file dialogs answered from a queue file that the test writes,
// the pedal link's volumes folder and MIDI system, commands made slow, a window that ignores the
// page's showWindow, a help-links table of the test's, and a local control socket through which
// a test reads the menu and the window, chooses menu items, posts open-documents events and drags
// files onto the view); sin_pruebas.cpp in the program that users run, where it changes nothing.
#pragma once

#include <memory>
#include <string>

#include "commands/command_layer.hpp"
#include "dialogos.hpp"

namespace vandrelico::shell {

class VentanaPrincipal;

// The parts of a run that the test build may replace, each at its default when handed over.
struct RunParts {
  std::unique_ptr<Dialogos> dialogos;
  commands::Options opciones;
  bool ignorar_mostrar = false;  // the page's showWindow does nothing
  std::string enlaces_de_ayuda;  // the help-links table
};

void apply_test_hooks(VentanaPrincipal& ventana, RunParts& partes);

}  // namespace vandrelico::shell
