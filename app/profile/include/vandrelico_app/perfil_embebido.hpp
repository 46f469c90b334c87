// The device profile of the BOSS RC-5 (app/rc-5.toml), compiled into the program.
#pragma once

#include <string_view>

namespace vandrelico_app {

// The exact bytes of rc-5.toml (UTF-8), valid for the whole run.
std::string_view rc5_profile_text();

}  // namespace vandrelico_app
