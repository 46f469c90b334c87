/*
 * Edits the open scene's memories and system fields, one at a time or in batches, and moves
 * through the undo history. Single edits turn the shown text into the raw stored text, check that
 * the target exists, record the scene and only then write, so a failed edit leaves nothing to
 * undo. Batches first build the full new content of each memory that would change, reading from
 * the untouched scene, and hand the list to aplicar_lote, which records once: one undo takes back
 * the whole batch. A memory's name lives both in `name` and as character codes in its sections,
 * and the name edits write the two together.
 */
#include <algorithm>

#include "secciones.hpp"
#include "texto.hpp"
#include "vandrelico/frontera/workspace.hpp"

namespace vandrelico::frontera {

using device_profiles::FieldRole;
using device_profiles::SectionDef;
using device_profiles::SectionScope;
using modelo::Memory;
using modelo::RawSection;

namespace {

// Length is counted in bytes, which equals characters here because only ASCII passes. That lets
// each byte fill exactly one name field.
bool nombre_valido(std::string_view nombre, std::size_t n) {
  return nombre.size() <= n && texto::es_ascii(nombre);
}

// Writes an accepted name into the name fields: its character codes, then spaces up to N.
void escribir_codigos(std::vector<RawSection>& sections, const CamposDeNombre& campos,
                      std::string_view nombre) {
  // Writes every name field, so no character of a longer earlier name is left behind: "AB" over
  // four fields gives 65, 66, 32, 32, stored as decimal text.
  for (std::size_t i = 0; i < campos.fields.size(); ++i) {
    const unsigned codigo = i < nombre.size() ? static_cast<unsigned char>(nombre[i]) : 32u;
    modelo::set_field_in(sections, campos.section, campos.fields[i], std::to_string(codigo));
  }
}

}  // namespace

// ---------------------------------------------------------------- single edits

Result<MemoryRow, EditError> Workspace::set_memory_name(std::uint16_t index,
                                                        std::string_view name) {
  const CamposDeNombre campos = *name_fields();
  // A name with a non-ASCII character gets the same error as one that is too long.
  if (!nombre_valido(name, campos.fields.size())) {
    return err(EditError(EditError::NameTooLong{campos.fields.size()}));
  }
  if (!scene_) return err(EditError(EditError::NoScene{}));
  if (!memoria(index)) return err(EditError(EditError::NoSuchMemory{index}));
  history_.record(*scene_);
  scene_->edit_memory(index, [&](Memory& m) {
    escribir_codigos(m.sections, campos, name);
    m.name = std::string(name);
  });
  return fila(*memoria(index));
}

Result<MemoryRow, EditError> Workspace::edit_memory_field(std::uint16_t index,
                                                          std::string_view section,
                                                          std::string_view field,
                                                          std::string_view value) {
  // The name section is not edited field by field: whatever `field` says, the value is taken as
  // the whole name, so that the codes and `name` cannot drift apart.
  if (auto campos = name_fields(); campos && section == campos->section) {
    return set_memory_name(index, value);
  }
  const auto* def = profile_.field(section, field);
  if (!def) return err(EditError(EditError::UnknownField{std::string(section), std::string(field)}));
  // The profile and value are checked before the scene, so a bad value is reported as such even
  // when no scene is open.
  auto raw = def->parse_display(value);
  if (!raw) {
    return err(EditError(
        EditError::InvalidValue{std::string(section), std::string(field), std::string(value)}));
  }
  if (!scene_) return err(EditError(EditError::NoScene{}));
  if (!memoria(index)) return err(EditError(EditError::NoSuchMemory{index}));
  history_.record(*scene_);
  scene_->edit_memory(index, [&](Memory& m) {
    modelo::set_field_in(m.sections, section, field, *raw);
  });
  return fila(*memoria(index));
}

Result<FieldValue, EditError> Workspace::edit_system_field(std::string_view section,
                                                           std::string_view field,
                                                           std::string_view value) {
  auto desconocido = [&] {
    return err(EditError(EditError::UnknownField{std::string(section), std::string(field)}));
  };
  // profile_.field alone would also find the sections of memories; the scope test keeps this
  // method to system sections.
  const auto sistema = profile_.sections_of(SectionScope::System);
  const bool es_de_sistema = std::any_of(sistema.begin(), sistema.end(),
                                         [&](const SectionDef* s) { return s->name == section; });
  if (!es_de_sistema) return desconocido();
  const auto* def = profile_.field(section, field);
  if (!def) return desconocido();
  auto raw = def->parse_display(value);
  if (!raw) {
    return err(EditError(
        EditError::InvalidValue{std::string(section), std::string(field), std::string(value)}));
  }
  if (!scene_) return err(EditError(EditError::NoScene{}));
  // A field that the profile knows but this scene's system data lacks is refused here, before the
  // record, so no undo step is made for it.
  if (!buscar(scene_->system.sections, section, field)) return desconocido();
  history_.record(*scene_);
  modelo::set_field_in(scene_->system.sections.editar(), section, field, *raw);
  return valor_de_campo(section, field, *raw);
}

Result<MemoryRow, EditError> Workspace::apply_grid_fit(std::uint16_t index, std::uint32_t measures,
                                                       std::uint32_t tempo_tenths) {
  const auto pistas = profile_.track_sections();
  if (pistas.empty()) return err(EditError(EditError::MissingRole{FieldRole::AudioDeclared}));
  // Only the first track section receives the measure count, even when the profile has several
  // tracks.
  const SectionDef& pista = *pistas.front();
  const auto* campo_medida = pista.field_with_role(FieldRole::MeasureCount);
  if (!campo_medida) return err(EditError(EditError::MissingRole{FieldRole::MeasureCount}));

  // The tempo may belong to the track or to the memory as a whole: the track's own field wins,
  // then the first memory section that has the role. `seccion_tempo` must follow `campo_tempo`,
  // since the write below needs the matching pair.
  const SectionDef* seccion_tempo = &pista;
  const auto* campo_tempo = pista.field_with_role(FieldRole::PlaybackTempo);
  if (!campo_tempo) {
    for (const SectionDef* s : profile_.sections_of(SectionScope::Memory)) {
      if ((campo_tempo = s->field_with_role(FieldRole::PlaybackTempo))) {
        seccion_tempo = s;
        break;
      }
    }
  }
  if (!campo_tempo) return err(EditError(EditError::MissingRole{FieldRole::PlaybackTempo}));

  const std::string texto_medida = std::to_string(measures);
  auto raw_medida = campo_medida->parse_display(texto_medida);
  if (!raw_medida) {
    return err(EditError(EditError::InvalidValue{pista.name, campo_medida->name, texto_medida}));
  }
  // Builds the decimal text from whole tenths without floating point: 1205 becomes "120.5" and
  // 1200 becomes "120.0".
  const std::string texto_tempo =
      std::to_string(tempo_tenths / 10) + "." + std::to_string(tempo_tenths % 10);
  auto raw_tempo = campo_tempo->parse_display(texto_tempo);
  if (!raw_tempo) {
    return err(
        EditError(EditError::InvalidValue{seccion_tempo->name, campo_tempo->name, texto_tempo}));
  }
  if (!scene_) return err(EditError(EditError::NoScene{}));
  if (!memoria(index)) return err(EditError(EditError::NoSuchMemory{index}));
  // Both values have been parsed by now, so the measure count and the tempo change together, under
  // a single undo step, or not at all.
  history_.record(*scene_);
  scene_->edit_memory(index, [&](Memory& m) {
    modelo::set_field_in(m.sections, pista.name, campo_medida->name, *raw_medida);
    modelo::set_field_in(m.sections, seccion_tempo->name, campo_tempo->name, *raw_tempo);
  });
  return fila(*memoria(index));
}

// ---------------------------------------------------------------- batches

Result<std::vector<std::uint16_t>, EditError> Workspace::indices_validos(
    const std::vector<std::uint16_t>& indices) const {
  if (!scene_) return err(EditError(EditError::NoScene{}));
  std::vector<std::uint16_t> ordenados = indices;
  // Sorted and without repeats, so {5, 3, 5} becomes {3, 5} and no memory enters a batch twice.
  // One unknown number refuses the whole selection; an empty one is accepted.
  std::sort(ordenados.begin(), ordenados.end());
  ordenados.erase(std::unique(ordenados.begin(), ordenados.end()), ordenados.end());
  for (std::uint16_t n : ordenados) {
    if (!memoria(n)) return err(EditError(EditError::NoSuchMemory{n}));
  }
  return ordenados;
}

BatchSummary Workspace::aplicar_lote(std::vector<Nuevo> batch) {
  BatchSummary resumen;
  // An empty batch must return before the record, or a request that changes nothing would add an
  // undo step.
  if (batch.empty() || !scene_) return resumen;
  history_.record(*scene_);
  for (Nuevo& n : batch) {
    scene_->edit_memory(n.number, [&](Memory& m) {
      // The new content is moved out of the batch; the loop below reads only `number`, which stays
      // valid. Rows are built once all the edits are in.
      m.sections = std::move(n.sections);
      m.name = std::move(n.name);
    });
  }
  for (const Nuevo& n : batch) {
    if (const Memory* m = memoria(n.number)) resumen.rows.push_back(fila(*m));
  }
  resumen.changed = resumen.rows.size();
  return resumen;
}

Result<BatchSummary, EditError> Workspace::apply_batch_field(
    const std::vector<std::uint16_t>& indices, std::string_view section, std::string_view field,
    std::string_view value) {
  std::vector<Nuevo> lote;
  if (auto campos = name_fields(); campos && section == campos->section) {
    auto seleccion = indices_validos(indices);
    if (!seleccion) return err(std::move(seleccion).error());
    for (std::uint16_t n : *seleccion) {
      // The name is tested when the first memory is reached: an empty selection never fails.
      if (!nombre_valido(value, campos->fields.size())) {
        return err(EditError(EditError::NameTooLong{campos->fields.size()}));
      }
      const Memory& m = *memoria(n);
      // Memories that already have the name stay out of the batch, and so out of the summary's
      // rows and count.
      if (m.name == value) continue;
      Nuevo nuevo{m.sections, std::string(value), n};
      escribir_codigos(nuevo.sections, *campos, value);
      lote.push_back(std::move(nuevo));
    }
    return aplicar_lote(std::move(lote));
  }

  const auto* def = profile_.field(section, field);
  if (!def) return err(EditError(EditError::UnknownField{std::string(section), std::string(field)}));
  // Unlike the name branch, the value is parsed before the selection is looked at, so a bad one
  // fails even for an empty selection.
  auto raw = def->parse_display(value);
  if (!raw) {
    return err(EditError(
        EditError::InvalidValue{std::string(section), std::string(field), std::string(value)}));
  }
  auto seleccion = indices_validos(indices);
  if (!seleccion) return err(std::move(seleccion).error());
  for (std::uint16_t n : *seleccion) {
    const Memory& m = *memoria(n);
    // The comparison is between raw values. A memory that lacks the field does not count as
    // unchanged and goes into the batch.
    if (const std::string* actual = buscar(m.sections, section, field); actual && *actual == *raw) {
      continue;
    }
    Nuevo nuevo{m.sections, m.name, n};
    modelo::set_field_in(nuevo.sections, section, field, *raw);
    lote.push_back(std::move(nuevo));
  }
  return aplicar_lote(std::move(lote));
}

Result<BatchSummary, EditError> Workspace::replicate_memory(
    std::uint16_t source, const std::vector<std::uint16_t>& targets) {
  auto seleccion = indices_validos(targets);
  if (!seleccion) return err(std::move(seleccion).error());
  // The source may be among its own targets; it is dropped, not refused.
  std::erase(*seleccion, source);
  if (!scene_) return err(EditError(EditError::NoScene{}));
  const Memory* origen = memoria(source);
  if (!origen) return err(EditError(EditError::NoSuchMemory{source}));

  // Each target keeps its own declaration of audio and its own frame count.
  std::vector<std::pair<std::string, std::string>> propios;
  for (const SectionDef* pista : profile_.track_sections()) {
    if (const auto* f = pista->field_with_role(FieldRole::AudioDeclared)) {
      propios.emplace_back(pista->name, f->name);
    }
    if (const auto* f = pista->field_with_role(FieldRole::AudioFrames)) {
      propios.emplace_back(pista->name, f->name);
    }
  }

  std::vector<Nuevo> lote;
  for (std::uint16_t n : *seleccion) {
    const Memory& destino = *memoria(n);
    // Starts from a full copy of the source's sections, then puts back the target's own audio
    // values, so that the copied settings do not describe the source's recording.
    std::vector<RawSection> secciones = origen->sections;
    for (const auto& [seccion, campo] : propios) {
      if (const std::string* suyo = buscar(destino.sections, seccion, campo)) {
        modelo::set_field_in(secciones, seccion, campo, *suyo);
      }
    }
    // Compared after the target's own values are back in place; before that, a difference in audio
    // alone would count as a change.
    if (secciones == destino.sections && origen->name == destino.name) continue;
    lote.push_back(Nuevo{std::move(secciones), origen->name, n});
  }
  return aplicar_lote(std::move(lote));
}

Result<BatchSummary, EditError> Workspace::rename_pattern(const std::vector<std::uint16_t>& indices,
                                                          std::string_view prefix) {
  const auto campos = name_fields();
  // Without name fields there is nowhere to write the names.
  if (!campos) return err(EditError(EditError::MissingRole{FieldRole::NameChar}));
  const std::size_t n = campos->fields.size();
  // A prefix that is too long is cut to fit, never refused. It must be ASCII because the cut below
  // counts bytes and could otherwise split a character.
  if (!texto::es_ascii(prefix)) return err(EditError(EditError::NameTooLong{n}));
  auto seleccion = indices_validos(indices);
  if (!seleccion) return err(std::move(seleccion).error());

  std::vector<Nuevo> lote;
  std::size_t k = 0;
  for (std::uint16_t numero : *seleccion) {
    // The number follows the place in the sorted selection and advances even for a memory skipped
    // below because it already has its name.
    const std::string cifra = std::to_string(++k);
    // Leaves room for a space and the digits. With n = 8, "Live set" and number 10, five
    // characters remain, "Live " is trimmed and the name is "Live 10". With n = 2 no room is left
    // for a prefix, so the name is just "10".
    const std::size_t sitio = cifra.size() + 1 > n ? 0 : n - (cifra.size() + 1);
    const std::string_view pieza = texto::sin_espacios_ascii_finales(prefix.substr(0, sitio));
    const std::string nombre =
        pieza.empty() ? cifra.substr(0, n) : std::string(pieza) + " " + cifra;
    const Memory& m = *memoria(numero);
    if (m.name == nombre) continue;
    Nuevo nuevo{m.sections, nombre, numero};
    escribir_codigos(nuevo.sections, *campos, nombre);
    lote.push_back(std::move(nuevo));
  }
  return aplicar_lote(std::move(lote));
}

// ---------------------------------------------------------------- undo and redo

UndoOutcome Workspace::mover_en_historia(bool deshacer) {
  if (!scene_) return {};
  auto vuelta = deshacer ? history_.undo(*scene_) : history_.redo(*scene_);
  if (!vuelta) return {};
  // The difference needs both scenes, so it is taken before the move replaces the current one.
  // With no scene or no step to take, the outcome is empty and the scene stays as it is.
  UndoOutcome cambio = lo_que_cambio(*scene_, *vuelta);
  scene_ = std::move(*vuelta);
  return cambio;
}

UndoOutcome Workspace::undo() { return mover_en_historia(true); }
UndoOutcome Workspace::redo() { return mover_en_historia(false); }

}  // namespace vandrelico::frontera
