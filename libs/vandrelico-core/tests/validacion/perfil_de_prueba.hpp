// A small profile shaped like the RC-5's (names, roles, audio format and templates), built in code
// so that these tests do not depend on the embedded TOML text.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "device_profiles/profile.hpp"
#include "vandrelico/modelo/scene.hpp"

namespace vandrelico::validacion::prueba {

using device_profiles::DeviceProfile;
using device_profiles::FieldDef;
using device_profiles::FieldKind;
using device_profiles::FieldRole;
using device_profiles::SectionDef;
using device_profiles::SectionScope;

inline FieldDef campo(std::string nombre, FieldKind kind, std::optional<FieldRole> rol = std::nullopt) {
  FieldDef f;
  f.name = std::move(nombre);
  f.kind = kind;
  f.role = rol;
  return f;
}

// The order of the sections matters: tests reach TRACK1 as sections[1], and memoria builds its
// memories in the same order.
inline DeviceProfile perfil_rc5() {
  DeviceProfile p;
  p.id = "rc-5";
  p.memory_count = 99;
  p.track_count = 1;
  p.audio_filename_template = "{mem:03}_{track}.WAV";
  p.audio_folder_template = "ROLAND/WAVE/{mem:03}_{track}";
  // The 2 and the 32 make 2 × 32 / 8 = 8 bytes per frame, the factor behind the expected sizes:
  // 1000 frames are 8000 bytes.
  p.audio = {44100, 2, 32, 512};
  SectionDef nombre{SectionScope::Memory, "NAME", "", {campo("C01", FieldKind::Char, FieldRole::NameChar)}};
  SectionDef pista{SectionScope::Memory, "TRACK1", "",
                   {campo("PlyLvl", FieldKind::Int), campo("MeasLen", FieldKind::Int, FieldRole::MeasureCount),
                    campo("WavStat", FieldKind::Enum, FieldRole::AudioDeclared),
                    campo("WavLen", FieldKind::Int, FieldRole::AudioFrames)}};
  // Index 2 is WavStat in the list above; a field put in before it would move these names to
  // another field.
  pista.fields[2].values = {"NO AUDIO", "AUDIO"};
  FieldDef tempo = campo("Tempo", FieldKind::Int, FieldRole::PlaybackTempo);
  // In tenths, the default "1200" of memoria is 120.0 BPM.
  tempo.unit = "tenths_bpm";
  SectionDef master{SectionScope::Memory, "MASTER", "", {tempo}};
  FieldDef beat = campo("Beat", FieldKind::Enum, FieldRole::TimeSignature);
  // Memories store the index, not the text, so a new value belongs at the end: any other place
  // would shift the signatures that the tests pick by number. The entries from "LIBRE" on try out
  // the parsing.
  beat.values = {"2/4", "3/4", "4/4", "6/8", "7/8", "LIBRE", " 3 / 2 ", "x/4", "4/0"};
  SectionDef ritmo{SectionScope::Memory, "RHYTHM", "", {beat}};
  SectionDef setup{SectionScope::System, "SETUP", "", {campo("Contrast", FieldKind::Int)}};
  p.sections = {nombre, pista, master, ritmo, setup};
  return p;
}

// A memory of the test profile: audio declaration ("-" leaves the pair out), frames, measures,
// tempo and beat index.
inline modelo::MemoryPtr memoria(std::uint16_t numero, std::string declara, std::string frames = "0",
                                 std::string compases = "4", std::string tempo = "1200",
                                 std::string beat = "2") {
  modelo::Memory m;
  m.number = numero;
  m.name = "M" + std::to_string(numero);
  modelo::RawSection pista{"TRACK1", {{"PlyLvl", "50"}, {"MeasLen", compases}}};
  // Left out, the pair is absent rather than empty, and WavLen moves up one place, so fields have
  // to be found by name.
  if (declara != "-") pista.fields.editar().emplace_back("WavStat", declara);
  pista.fields.editar().emplace_back("WavLen", frames);
  m.sections = {{"NAME", {{"C01", "65"}}}, pista, {"MASTER", {{"Tempo", tempo}}}, {"RHYTHM", {{"Beat", beat}}}};
  return modelo::compartir(std::move(m));
}

// A fresh folder for one test under the build's test folder.
inline std::filesystem::path carpeta_de_prueba(const std::string& nombre) {
  // Falls back to the system's temporary folder when the variable is not set.
  const char* base = std::getenv("VANDRELICO_TEST_TMP");
  std::filesystem::path dir =
      std::filesystem::path(base ? base : std::filesystem::temp_directory_path().string()) /
      ("validacion-" + std::to_string(getpid())) / nombre;
  // Leftovers would count as extra audio files, so the folder is emptied first. remove_all does
  // not fail on a folder that is not there, and the process id in the path keeps test programs
  // running at once apart.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace vandrelico::validacion::prueba
