// The program's run function: builds the Qt application around the command layer, shows the
// embedded front end in the one window "main" and runs the event loop until the program exits.
#pragma once

#include <string_view>

namespace vandrelico::shell {

// Start-up failures are written to standard error and end the process with status 101.
// Returns the event loop's exit code.
int run(int argc, char** argv, std::string_view profile_text);

}  // namespace vandrelico::shell
