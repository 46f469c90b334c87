// An interrupted write left on a demo pedal, for the tests of what the program says and does
// about it on the next connection.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "device_profiles/profile.hpp"

namespace demo_pedal {

// The outcomes the next connection can diagnose: "noChange", "audioChanged", "completed",
// "writtenUnverified", "partial", "usedSince", "undiagnosable", "unreadable"; and two more
// "audioChanged" writes that replace memory 1's loop: "audioChanged:setAside" (stopped once its
// loop was set aside, before the new one took its place) and "audioChanged:replaced" (stopped
// right after the new one took its place); "audioChanged:afterCompleted" leaves "completed" first,
// then "audioChanged:replaced" over it.
bool es_desenlace(std::string_view desenlace);
// What the next connection diagnoses for an outcome: the part before any ":".
std::string_view diagnostico(std::string_view desenlace);

// Writes an edited scene to the pedal folder `pedal` through the write protocol in a child
// process that the protocol's own test points stop at the step after which the pedal is left in
// `desenlace` (for the last three, the pedal is then used, loses a database file, or has its
// marker torn). `trabajo` holds the WAV imported for the "audioChanged" ones. Empty when done, else
// why not.
std::string dejar_escritura_interrumpida(const device_profiles::DeviceProfile& perfil,
                                         const std::filesystem::path& pedal,
                                         const std::filesystem::path& trabajo,
                                         std::string_view desenlace);

}  // namespace demo_pedal
