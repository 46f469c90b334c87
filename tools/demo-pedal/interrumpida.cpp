#include "interrumpida.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <optional>
#include <vector>

#include "rc0_format/rc0.hpp"
#include "vandrelico/escritura/operacion.hpp"
#include "vandrelico/escritura/pruebas.hpp"
#include "vandrelico/escritura/volumen.hpp"
#include "vandrelico/frontera/workspace.hpp"
#include "vandrelico/testing/pedal_sintetico.hpp"

namespace demo_pedal {

namespace {

namespace fs = std::filesystem;
namespace vt = vandrelico::testing;
using vandrelico::escritura::puntos_de_prueba::Paso;

struct Receta {
  std::string_view desenlace;
  Paso paso;            // the write stops after this step...
  int vez;              // ...reached this many times (0: once per pair it writes, so in the last)...
  bool con_sistema;     // ...of a write that also changes a system setting...
  std::uint16_t loop;   // ...and that puts a new loop into this memory (0: none)...
  std::string_view antes = {};  // ...made after a write of this other outcome was left
};

// The steps come from the protocol: before any rename nothing has changed; after an audio rename
// only audio has; after the pair's rename (marker still open) the write is complete but not closed;
// after the first pair's close the second pair is still to come. Memory 4 has no loop before the
// write; memory 1's loop is set aside by the first audio rename and replaced by the second.
constexpr std::array<Receta, 11> kRecetas = {{
    {"noChange", Paso::TrasTemporalDelPar, 1, false, 0},
    {"audioChanged", Paso::TrasRenombrarAudio, 1, false, 4},
    {"audioChanged:setAside", Paso::TrasRenombrarAudio, 1, false, 1},
    {"audioChanged:replaced", Paso::TrasRenombrarAudio, 2, false, 1},
    {"completed", Paso::AntesDeCerrarMarca, 0, false, 0},
    {"writtenUnverified", Paso::TrasRenombrarPar, 0, false, 0},
    {"partial", Paso::TrasCerrarMarca, 1, true, 0},
    {"usedSince", Paso::TrasTemporalDelPar, 1, false, 0},
    {"undiagnosable", Paso::TrasTemporalDelPar, 1, false, 0},
    {"unreadable", Paso::TrasTemporalDelPar, 1, false, 0},
    // A write of names only stopped at its close, then the replacement of memory 1's loop stopped
    // once the new one took its place.
    {"audioChanged:afterCompleted", Paso::TrasRenombrarAudio, 2, false, 1, "completed"},
}};

constexpr int kParado = 42;  // the child stopped where it was told to

// What the hook needs; set in the child before the write starts.
Paso g_paso = Paso::TrasMarca;
std::size_t g_vez = 1;  // which time the step is reached
bool g_falsear_el_viejo = false;
fs::path g_datos;
std::array<std::string, 2> g_par;  // the files of the pair whose old copy is changed

std::optional<rc0_format::Rc0File> leer_rc0(const fs::path& ruta) {
  std::ifstream in(ruta, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto r = rc0_format::parse(std::string_view(bytes.data(), bytes.size()));
  if (!r) return std::nullopt;
  return std::move(r).value();
}

bool escribir_rc0(const fs::path& ruta, const rc0_format::Rc0File& archivo) {
  const auto bytes = rc0_format::serialize(archivo);
  std::ofstream out(ruta, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The older copy of the pair changes under the write (one value in it), so the check after the
// rename finds the pair not as it left it: the write ends unverified, its marker kept.
void falsear_la_copia_vieja() {
  auto uno = leer_rc0(g_datos / g_par[0]);
  auto dos = leer_rc0(g_datos / g_par[1]);
  if (!uno || !dos) ::_exit(5);
  const bool es_el_uno = uno->write_counter < dos->write_counter;
  auto& viejo = es_el_uno ? *uno : *dos;
  auto& valor = viejo.blocks.at(0).sections.at(0).fields.at(0).second;
  valor = valor == "0" ? "1" : "0";
  if (!escribir_rc0(g_datos / g_par[es_el_uno ? 0 : 1], viejo)) ::_exit(5);
}

void al_pasar(Paso paso) {
  if (paso != g_paso || --g_vez != 0) return;
  if (g_falsear_el_viejo) {
    falsear_la_copia_vieja();
    return;  // the write goes on and fails its own check
  }
  ::_exit(kParado);
}

std::string editar(vandrelico::frontera::Workspace& w, const device_profiles::DeviceProfile& perfil,
                   const Receta& receta, const fs::path& trabajo) {
  if (!w.edit_memory_field(2, "NAME", "C01", "Z").ok()) return "memory 2 could not be renamed";
  if (receta.con_sistema) {
    for (const auto& s : perfil.sections) {
      if (s.scope != device_profiles::SectionScope::System) continue;
      for (const auto& f : s.fields) {
        if (f.kind != device_profiles::FieldKind::Enum || f.values.size() < 2) continue;
        std::string valor = f.values[1];
        for (const auto& v : w.get_system()) {
          if (v.section == s.name && v.name == f.name && v.display == f.values[1]) valor = f.values[0];
        }
        if (w.edit_system_field(s.name, f.name, valor).ok()) return {};
      }
    }
    return "no system setting could be changed";
  }
  if (receta.loop != 0) {
    const fs::path wav = trabajo / "interrupted-loop.wav";
    // Two measures for memory 1: unlike the loop it has on the demo pedal and the example pedal.
    vt::escribir(wav, vt::wav_del_pedal(vt::kFramesLoop * (receta.loop == 1 ? 2 : 1)));
    if (!w.import_audio_to_memory(receta.loop, wav).ok()) return "the loop could not be imported";
  }
  return {};
}

// After the write stopped, what made the three last outcomes.
std::string despues(const fs::path& pedal, std::string_view desenlace) {
  const fs::path datos = pedal / vandrelico::escritura::kCarpetaDatos;
  std::error_code ec;
  if (desenlace == "usedSince") {
    // The pedal saved its own settings since: a system file's counter rose.
    auto sistema = leer_rc0(datos / "SYSTEM1.RC0");
    auto otro = leer_rc0(datos / "SYSTEM2.RC0");
    if (!sistema || !otro) return "the system files do not read";
    sistema->write_counter = std::max(sistema->write_counter, otro->write_counter) + 1;
    if (!escribir_rc0(datos / "SYSTEM1.RC0", *sistema)) return "SYSTEM1.RC0 could not be written";
  } else if (desenlace == "undiagnosable") {
    if (!fs::remove(datos / "SYSTEM2.RC0", ec)) return "SYSTEM2.RC0 could not be removed";
  } else if (desenlace == "unreadable") {
    std::ofstream out(pedal / vandrelico::escritura::kNombreMarca, std::ios::binary | std::ios::trunc);
    out << "{\"schema_version\": 3, \"pair\": ";  // torn half way
    if (!out) return "the marker could not be torn";
  }
  return {};
}

}  // namespace

std::string_view diagnostico(std::string_view desenlace) {
  return desenlace.substr(0, desenlace.find(':'));
}

bool es_desenlace(std::string_view desenlace) {
  for (const auto& r : kRecetas) {
    if (r.desenlace == desenlace) return true;
  }
  return false;
}

std::string dejar_escritura_interrumpida(const device_profiles::DeviceProfile& perfil, const fs::path& pedal,
                                         const fs::path& trabajo, std::string_view desenlace) {
  const Receta* receta = nullptr;
  for (const auto& r : kRecetas) {
    if (r.desenlace == desenlace) receta = &r;
  }
  if (!receta) return "unknown outcome";
  if (!receta->antes.empty()) {
    if (auto e = dejar_escritura_interrumpida(perfil, pedal, trabajo, receta->antes); !e.empty()) return e;
  }

  vandrelico::frontera::Workspace w(perfil);
  if (!w.open_scene(pedal).ok()) return "the pedal does not open";
  if (auto e = editar(w, perfil, *receta, trabajo); !e.empty()) return e;
  const auto plan = w.pending_write(pedal, std::nullopt, std::nullopt);
  if (!plan.ok() || plan->pairs.empty()) return "the edited scene plans no write";

  std::fflush(nullptr);
  const pid_t hijo = ::fork();
  if (hijo < 0) return "fork failed";
  if (hijo == 0) {
    g_paso = receta->paso;
    g_vez = receta->vez != 0 ? static_cast<std::size_t>(receta->vez) : plan->pairs.size();
    g_falsear_el_viejo = desenlace == "writtenUnverified";
    g_datos = pedal / vandrelico::escritura::kCarpetaDatos;
    const auto ultimo = vandrelico::escritura::archivos_del_par(plan->pairs.back());
    g_par = {std::string(ultimo[0]), std::string(ultimo[1])};
    vandrelico::escritura::puntos_de_prueba::instalar(al_pasar);
    const auto r = w.write_scene_to_pedal(pedal, std::nullopt, std::nullopt);
    ::_exit(g_falsear_el_viejo && !r.ok() ? kParado : 3);
  }
  int estado = 0;
  if (::waitpid(hijo, &estado, 0) != hijo) return "the writing process was lost";
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) != kParado) {
    return "the write did not stop where it was told to (status " + std::to_string(estado) + ")";
  }
  return despues(pedal, desenlace);
}

}  // namespace demo_pedal
