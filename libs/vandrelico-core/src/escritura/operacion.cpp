/*
 * Holds the state that one write operation carries from start to end, and finds which file of a
 * pair is live. An operation begins in nueva, which records the counters, marker and earlier
 * traces found on the volume; it then gains its audio and notes pairs as they are written.
 * al_fallar turns that state into what a failed step may restore. The plan and outcome types
 * render themselves as JSON with a fixed key order.
 */
#include "vandrelico/escritura/operacion.hpp"

#include <algorithm>

#include "vandrelico/escritura/marca.hpp"
#include "vandrelico/escritura/trace.hpp"

namespace vandrelico::escritura {

namespace fs = std::filesystem;

namespace {
// A marker is a few kilobytes at most; anything far larger is not one of ours.
constexpr std::uint64_t kTopeDeMarca = 1 << 20;
}  // namespace

std::array<std::string_view, 2> archivos_del_par(TargetPair par) {
  if (par == TargetPair::Memory) return {kArchivosRc0[0], kArchivosRc0[1]};
  return {kArchivosRc0[2], kArchivosRc0[3]};
}

std::string_view texto_de_par(TargetPair par) {
  return par == TargetPair::Memory ? "memory" : "system";
}

nlohmann::ordered_json AudioPlan::to_json() const {
  nlohmann::ordered_json j;
  j["files"] = files;
  j["total_bytes"] = total_bytes;
  j["replaces"] = replaces;
  j["unchanged"] = unchanged;
  // An unknown free space becomes an explicit null, so the key stays present in the output.
  j["free_bytes"] = free_bytes ? nlohmann::ordered_json(*free_bytes) : nlohmann::ordered_json();
  return j;
}

nlohmann::ordered_json WriteOutcome::to_json() const {
  nlohmann::ordered_json j;
  j["pair"] = texto_de_par(pair);
  j["written_file"] = written_file;
  j["new_counter"] = new_counter;
  j["marker_removed"] = marker_removed;
  j["audio_written"] = audio_written;
  if (!set_aside_left.empty()) j["set_aside_left"] = set_aside_left;
  if (!set_aside_kept.empty()) j["set_aside_kept"] = set_aside_kept;
  return j;
}

std::optional<Bytes> leer_bytes_de_marca(const fs::path& marker_path) {
  auto b = leer_archivo(marker_path, kTopeDeMarca);
  if (!b) return std::nullopt;
  return std::move(*b);
}

Operacion Operacion::nueva(const fs::path& volume, std::vector<TargetPair> plan,
                           const CarpetasDeMemoria& carpetas, std::uint16_t memorias) {
  Operacion op;
  op.plan = std::move(plan);
  // A volume that fails the check does not stop the operation; counters_before then keeps its
  // initial value. It and previous_marker must be set before rastro_anterior, which takes both.
  if (auto c = check_pedal_volume(volume)) op.counters_before = std::move(*c);
  op.previous_marker = marca_vigente(volume).bytes;
  op.earlier = rastro_anterior(volume, op.previous_marker, op.counters_before, carpetas, memorias);
  return op;
}

Operacion Operacion::con_audio_listo(std::vector<TrabajoDeAudio> trabajos, AudioListo listo) && {
  jobs = std::move(trabajos);
  audio = std::move(listo);
  return std::move(*this);
}

void Operacion::anotar_escrito(TargetPair par) {
  add_missing(written, {par});
}

// Gives nullopt once a pair is written or audio is on the volume, because the earlier marker would
// no longer describe it. Otherwise std::in_place makes the result engaged whatever previous_marker
// holds.
Restauracion Operacion::al_fallar() const {
  if (!written.empty() || audio_on_volume) return std::nullopt;
  return Restauracion(std::in_place, previous_marker);
}

// Both files must read and parse although one is returned: the choice needs both counters, so a
// damaged idle copy also fails the call.
Result<ActiveFile, WriteError> read_active(const fs::path& volume, TargetPair pair) {
  const fs::path datos = volume / kCarpetaDatos;
  ActiveFile leidos[2];
  auto nombres = archivos_del_par(pair);
  for (int i = 0; i < 2; ++i) {
    fs::path ruta = datos / nombres[i];
    auto bytes = leer_archivo(ruta);
    if (!bytes) return err(WriteError(WriteError::Io{ruta, bytes.error()}));
    auto rc0 = rc0_format::parse(std::span<const std::uint8_t>(*bytes));
    if (!rc0) return err(WriteError(WriteError::InvalidRc0{std::string(nombres[i]), rc0.error()}));
    leidos[i] = ActiveFile{std::string(nombres[i]), std::move(*bytes), std::move(*rc0)};
  }
  bool segundo = vive_el_segundo(leidos[0].parsed.write_counter, leidos[1].parsed.write_counter);
  return std::move(leidos[segundo ? 1 : 0]);
}

}  // namespace vandrelico::escritura
