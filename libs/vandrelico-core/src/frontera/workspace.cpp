/*
 * Holds one loaded scene with its device profile and turns it into rows, field lists and edit
 * state. instalar puts a scene in place together with a snapshot, a report and an empty history;
 * dirty later compares scene and snapshot, and close_scene goes back to the profile alone. The
 * scene views give an empty result when no scene is loaded. They join the scene's raw texts with
 * the profile, which tells what role a field has and how to display it.
 */
#include "vandrelico/frontera/workspace.hpp"

#include <cmath>

#include "secciones.hpp"
#include "texto.hpp"

namespace vandrelico::frontera {

using device_profiles::DeviceProfile;
using device_profiles::FieldRole;
using device_profiles::SectionDef;
using device_profiles::SectionScope;
using modelo::Memory;
using modelo::RawSection;
using modelo::Scene;

namespace {

// Order counts: the same songs in another order are a change.
bool mismas_canciones(const std::vector<modelo::Song>& a, const std::vector<modelo::Song>& b) {
  return a == b;
}

}  // namespace

// Memories sit in shared groups that are copied on edit, so this record costs little and later
// changes through Scene::edit_memory do not reach it.
Instantanea Instantanea::de(const Scene& scene) {
  return Instantanea{scene.memories, scene.system.sections, scene.songs};
}

// ---------------------------------------------------------------- rows and names

MemoryRow fila_de(const Memory& memory, const DeviceProfile& profile,
                  const std::optional<validacion::AudioIssue>& issue) {
  MemoryRow row;
  row.index = memory.number;
  row.name = memory.name;

  const std::vector<const SectionDef*> pistas = profile.track_sections();
  // The profile's first track section supplies tempo, measure length and duration, while has_audio
  // looks at every track. A row can therefore have audio and no duration, when only another track
  // declares it.
  const SectionDef* primaria = pistas.empty() ? nullptr : pistas.front();
  const double rate = static_cast<double>(profile.audio.sample_rate);

  for (const SectionDef* p : pistas) {
    if (validacion::declara_audio(memory, *p)) {
      row.has_audio = true;
      break;
    }
  }
  if (primaria) {
    row.tempo_tenths = validacion::tempo_decimas(memory, profile, *primaria);
    if (const auto* medida = primaria->field_with_role(FieldRole::MeasureCount)) {
      if (const std::string* raw = validacion::valor_en(memory, *primaria, *medida)) {
        // Text that cannot be read as a number leaves the measure length empty.
        row.measure_length = validacion::leer_u32(*raw);
      }
    }
  }
  if (auto ritmo = profile.section_with_role(FieldRole::RhythmPattern)) {
    if (const std::string* raw = validacion::valor_en(memory, *ritmo->section, *ritmo->field)) {
      row.pattern = ritmo->field->display_value(*raw);
    }
  }
  // A profile without a sample rate cannot turn frames into seconds: no duration, no review.
  if (row.has_audio && primaria && rate > 0) {
    if (auto frames = validacion::frames_declarados(memory, *primaria)) {
      row.duration_seconds = static_cast<double>(*frames) / rate;
    }
  }
  if (rate > 0) {
    for (const SectionDef* p : pistas) {
      if (!validacion::declara_audio(memory, *p)) continue;
      auto frames = validacion::frames_declarados(memory, *p);
      if (!frames) continue;
      auto prevista = validacion::duracion_prevista(memory, profile, *p);
      // Written as !(x > 0.0) so that NaN is skipped too; it also keeps zero out of the division
      // below.
      if (!prevista || !(*prevista > 0.0)) continue;
      double real = static_cast<double>(*frames) / rate;
      // The tolerance is 0.1% of the expected length. At a rate of 44100, 441000 frames last 10 s;
      // against an expected 10.02 s the difference is about 0.2%, so the row is marked, while
      // 10.005 s gives about 0.05% and passes. One track over the limit is enough.
      if (std::fabs(real - *prevista) / *prevista > 0.001) {
        row.needs_review = true;
        break;
      }
    }
  }
  row.audio_issue = issue;
  return row;
}

// Builds the name from one code point per NameChar field, in the profile's field order, not the
// order of the stored pairs: codes 72, 111, 108, 97 give "Hola". A field that is absent or
// unusable adds nothing, so the characters after it move up. Trailing spaces are kept.
std::string nombre_desde_perfil(const SectionDef& name_section,
                                const std::vector<RawSection>& sections) {
  std::string nombre;
  for (const auto& campo : name_section.fields) {
    if (campo.role != FieldRole::NameChar) continue;
    const std::string* raw = buscar(sections, name_section.name, campo.name);
    if (!raw) continue;
    auto codigo = validacion::leer_u32(*raw);
    // Surrogates and values above 0x10FFFF are not scalar values, which agregar_utf8 requires;
    // encoding them would give invalid UTF-8.
    if (!codigo || *codigo > 0x10FFFF || (*codigo >= 0xD800 && *codigo <= 0xDFFF)) continue;
    texto::agregar_utf8(nombre, static_cast<char32_t>(*codigo));
  }
  return nombre;
}

// Compares position by position but reports memory numbers. Only the positions both scenes have
// are compared, so a memory beyond the shorter list is not reported.
UndoOutcome lo_que_cambio(const Scene& before, const Scene& after) {
  UndoOutcome out;
  const std::size_t n = std::min(before.memories.size(), after.memories.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (before.memories[i] != after.memories[i]) {
      // Two null entries compare equal, so at least one side is set here and the other can supply
      // the number.
      out.memories.push_back(before.memories[i] ? before.memories[i]->number
                                                : after.memories[i]->number);
    }
  }
  out.system_changed = before.system.sections != after.system.sections;
  out.songs_changed = !mismas_canciones(before.songs, after.songs);
  return out;
}

// ---------------------------------------------------------------- life cycle

Workspace::Workspace(DeviceProfile profile) : profile_(std::move(profile)) {}

SceneSummary Workspace::instalar(Scene scene, ParDeArchivos memory_pair, ParDeArchivos system_pair,
                                 validacion::ValidationReport report, OrigenEscena origin) {
  // The summary and the snapshot must be taken before the moves below, which leave scene and
  // report without their contents.
  SceneSummary resumen{scene.name, scene.memories.size(), report};
  snapshot_ = Instantanea::de(scene);
  scene_ = std::move(scene);
  memory_pair_ = std::move(memory_pair);
  system_pair_ = std::move(system_pair);
  report_ = std::move(report);
  origin_ = std::move(origin);
  // Steps recorded for an earlier scene do not apply to this one.
  history_ = deshacer::History{};
  return resumen;
}

void Workspace::close_scene() {
  // The assignment replaces profile_ along with everything else, so a copy carries the profile
  // over to the fresh workspace.
  DeviceProfile perfil = profile_;
  *this = Workspace(std::move(perfil));
}

bool Workspace::dirty() const {
  if (!scene_ || !snapshot_) return false;
  const Scene& s = *scene_;
  const Instantanea& r = *snapshot_;
  // Also keeps the index in the loop below within both lists.
  if (s.memories.size() != r.memories.size()) return true;
  for (std::size_t i = 0; i < s.memories.size(); ++i) {
    // Compares the shared pointers, not the contents. While the snapshot holds a memory,
    // edit_memory puts a changed copy in its place, so an edited memory has another address even
    // if its old value is written back.
    if (s.memories[i] != r.memories[i]) return true;
  }
  if (s.system.sections != r.system) return true;
  return !mismas_canciones(s.songs, r.songs);
}

// ---------------------------------------------------------------- views

std::optional<validacion::AudioIssue> Workspace::issue_de(std::uint16_t number) const {
  // Issues are keyed by memory number, not by position; no entry means no issue.
  auto it = report_.issues.find(number);
  if (it == report_.issues.end()) return std::nullopt;
  return it->second;
}

MemoryRow Workspace::fila(const Memory& memory) const {
  return fila_de(memory, profile_, issue_de(memory.number));
}

// Searches by number because a memory's position need not match it, and skips null entries. The
// scene owns the result: do not keep the pointer across an edit, which may put a copy in its
// place, or across close_scene.
const Memory* Workspace::memoria(std::uint16_t number) const {
  if (!scene_) return nullptr;
  for (const auto& m : scene_->memories) {
    if (m && m->number == number) return m.get();
  }
  return nullptr;
}

std::vector<MemoryRow> Workspace::list_memories() const {
  std::vector<MemoryRow> filas;
  if (!scene_) return filas;
  filas.reserve(scene_->memories.size());
  for (const auto& m : scene_->memories) filas.push_back(fila(*m));
  return filas;
}

// index is the memory's number. Fields come in stored order, including those the profile does not
// know.
std::optional<MemoryDetail> Workspace::get_memory(std::uint16_t index) const {
  const Memory* m = memoria(index);
  if (!m) return std::nullopt;
  MemoryDetail detalle{index, {}};
  for (const RawSection& s : m->sections) {
    for (const auto& [campo, raw] : s.fields) {
      detalle.fields.push_back(valor_de_campo(s.name, campo, raw));
    }
  }
  return detalle;
}

std::vector<FieldValue> Workspace::get_system() const {
  std::vector<FieldValue> valores;
  if (!scene_) return valores;
  for (const RawSection& s : scene_->system.sections) {
    for (const auto& [campo, raw] : s.fields) valores.push_back(valor_de_campo(s.name, campo, raw));
  }
  return valores;
}

std::vector<SongView> Workspace::list_songs() const {
  std::vector<SongView> vistas;
  if (!scene_) return vistas;
  for (const auto& c : scene_->songs) vistas.push_back(SongView{c.id, c.name, c.first, c.last});
  return vistas;
}

// Returns copies, so the result does not depend on the life of profile_.
std::vector<SectionDef> Workspace::system_profile() const {
  std::vector<SectionDef> out;
  for (const SectionDef* s : profile_.sections_of(SectionScope::System)) out.push_back(*s);
  return out;
}

// dirty comes from the snapshot and not from the history, so can_undo and a clean state can hold
// together.
EditState Workspace::edit_state() const {
  return EditState{history_.can_undo(), history_.can_redo(), dirty()};
}

// The raw text is always kept; display stays empty for a field the profile does not define.
FieldValue Workspace::valor_de_campo(std::string_view section, std::string_view field,
                                     std::string_view raw) const {
  FieldValue v{std::string(section), std::string(field), std::string(raw), std::nullopt};
  if (const auto* def = profile_.field(section, field)) v.display = def->display_value(raw);
  return v;
}

// Names the section and fields that hold the name's characters, by the same role and in the same
// profile order that nombre_desde_perfil reads. Needs no scene, and gives nothing when the profile
// has no such section.
std::optional<CamposDeNombre> Workspace::name_fields() const {
  auto encontrado = profile_.section_with_role(FieldRole::NameChar);
  if (!encontrado) return std::nullopt;
  CamposDeNombre campos{encontrado->section->name, {}};
  for (const auto* f : encontrado->section->fields_with_role(FieldRole::NameChar)) {
    campos.fields.push_back(f->name);
  }
  return campos;
}

}  // namespace vandrelico::frontera
