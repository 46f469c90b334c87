// The workspace: the one stateful object behind every command. It owns the device profile, the
// open scene with its undo history, the databases the scene was read from (the templates it is
// written from again), the audio validation, the reference of the unsaved-changes test and where
// the scene came from.
//
// Operations are grouped by source file: state and views (workspace.cpp), opening (abrir.cpp),
// edits and undo (editar.cpp), songs (canciones.cpp). Audio, package saves and the pedal add their
// own files and declarations below.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "device_profiles/profile.hpp"
#include "rc0_format/rc0.hpp"
#include "vandrelico/deshacer/history.hpp"
#include "vandrelico/errores/edit_error.hpp"
#include "vandrelico/errores/audio_errors.hpp"
#include "vandrelico/errores/pedal_write_error.hpp"
#include "vandrelico/errores/save_error.hpp"
#include "vandrelico/frontera/resultados.hpp"
#include "vandrelico/errores/open_error.hpp"
#include "vandrelico/frontera/vistas.hpp"
#include "vandrelico/modelo/scene.hpp"
#include "vandrelico/result.hpp"
#include "vandrelico/validacion/validacion.hpp"

namespace vandrelico::frontera {

using errores::EditError;
using errores::OpenError;
using errores::ExportError;
using errores::ImportError;
using errores::PedalWriteError;
using errores::PedalWriteFailure;
using errores::PreviewError;
using errores::SaveError;

// One database of the open scene, kept as the template it is serialised from again.
struct ParDeArchivos {
  rc0_format::Rc0File file;
  std::string label;  // "MEMORY.RC0" / "SYSTEM.RC0"

  friend bool operator==(const ParDeArchivos&, const ParDeArchivos&) = default;
};

// The scene's contents at the last open, package save or write to the pedal: the scene's own
// shared values. Memories are compared by identity, system and songs by value.
struct Instantanea {
  modelo::Memorias memories;
  modelo::Compartido<std::vector<modelo::RawSection>> system;
  modelo::Compartido<std::vector<modelo::Song>> songs;

  static Instantanea de(const modelo::Scene& scene);
};

struct OrigenPedal {
  std::filesystem::path path;  // the pedal folder (volume root) as opened
  friend bool operator==(const OrigenPedal&, const OrigenPedal&) = default;
};
struct OrigenPaquete {
  std::filesystem::path path;  // the package folder as opened
  friend bool operator==(const OrigenPaquete&, const OrigenPaquete&) = default;
};

struct OrigenEscena {
  using Pedal = OrigenPedal;
  using Paquete = OrigenPaquete;

  std::variant<Pedal, Paquete> v;

  bool es_pedal() const { return std::holds_alternative<Pedal>(v); }
  const std::filesystem::path& path() const {
    return es_pedal() ? std::get<Pedal>(v).path : std::get<Paquete>(v).path;
  }

  friend bool operator==(const OrigenEscena&, const OrigenEscena&) = default;
};

// The name section and its "name_char" fields in section order; their count is the longest name.
struct CamposDeNombre {
  std::string section;
  std::vector<std::string> fields;

  friend bool operator==(const CamposDeNombre&, const CamposDeNombre&) = default;
};

// One memory's replacement inside a batch: all of them are built before anything changes.
struct Nuevo {
  std::vector<modelo::RawSection> sections;
  std::string name;
  std::uint16_t number = 0;
};

// The row of a memory in the memory list.
MemoryRow fila_de(const modelo::Memory& memory, const device_profiles::DeviceProfile& profile,
                  const std::optional<validacion::AudioIssue>& issue);

// A memory's name from its character codes, fields in the name section's order. A missing or
// unreadable code, or one that is not a Unicode scalar value, is skipped.
std::string nombre_desde_perfil(const device_profiles::SectionDef& name_section,
                                const std::vector<modelo::RawSection>& sections);

// What changed from `before` to `after`: memories by identity, system and songs by value.
UndoOutcome lo_que_cambio(const modelo::Scene& before, const modelo::Scene& after);

class Workspace {
 public:
  explicit Workspace(device_profiles::DeviceProfile profile);

  // ---- life cycle
  // Back to a fresh workspace with the same profile.
  void close_scene();
  // Unsaved changes since the last open, package save or write to the pedal.
  bool dirty() const;

  // ---- views (read-only; nothing fails)
  std::vector<MemoryRow> list_memories() const;
  std::optional<MemoryDetail> get_memory(std::uint16_t index) const;
  std::vector<FieldValue> get_system() const;
  std::vector<SongView> list_songs() const;
  std::vector<device_profiles::SectionDef> system_profile() const;
  EditState edit_state() const;

  FieldValue valor_de_campo(std::string_view section, std::string_view field,
                            std::string_view raw) const;
  std::optional<CamposDeNombre> name_fields() const;

  // ---- opening (a failed open leaves the workspace exactly as it was)
  Result<SceneSummary, OpenError> open_scene(const std::filesystem::path& folder);

  // ---- edits: each successful one records exactly one undo step; a refused one changes nothing
  Result<MemoryRow, EditError> edit_memory_field(std::uint16_t index, std::string_view section,
                                                 std::string_view field, std::string_view value);
  Result<FieldValue, EditError> edit_system_field(std::string_view section, std::string_view field,
                                                  std::string_view value);
  Result<BatchSummary, EditError> apply_batch_field(const std::vector<std::uint16_t>& indices,
                                                    std::string_view section,
                                                    std::string_view field, std::string_view value);
  Result<BatchSummary, EditError> replicate_memory(std::uint16_t source,
                                                   const std::vector<std::uint16_t>& targets);
  Result<BatchSummary, EditError> rename_pattern(const std::vector<std::uint16_t>& indices,
                                                 std::string_view prefix);
  Result<MemoryRow, EditError> apply_grid_fit(std::uint16_t index, std::uint32_t measures,
                                              std::uint32_t tempo_tenths);
  UndoOutcome undo();
  UndoOutcome redo();

  // ---- songs
  Result<CreateSongOutcome, EditError> create_song(std::uint16_t first, std::uint16_t last,
                                                   std::string_view name, bool confirm);
  Result<SongView, EditError> rename_song(std::uint32_t id, std::string_view name);
  Result<void, EditError> ungroup_song(std::uint32_t id);

  // ==== audio, package saves and the pedal. Files read from outside are bounded by what their
  // format allows, and none of these lets an exception out: a full memory is the operation's
  // failure.
  // ---- audio of one memory (importar.cpp)
  Result<ImportOutcome, ImportError> import_audio_to_memory(std::uint16_t index,
                                                            const std::filesystem::path& source);
  Result<std::vector<std::uint8_t>, PreviewError> get_audio_preview(std::uint16_t index) const;
  Result<std::filesystem::path, ExportError> export_audio(std::uint16_t index,
                                                          const std::filesystem::path& destination);
  std::uint32_t compases_para(const modelo::Memory& memory,
                              const device_profiles::SectionDef& track, double seconds) const;
  rejilla::ImportProposal propuesta_de_encaje(double seconds, const modelo::Memory& memory,
                                              const device_profiles::SectionDef& track,
                                              const std::filesystem::path& source,
                                              std::uint32_t measures, bool leading_silence,
                                              bool trailing_silence) const;

  // ---- package saves (guardar.cpp). A link anywhere inside the target package refuses the save
  // (and its plan) before anything is read from, written into or removed from the package.
  // The save copies several audio files at once; `progress` is called on the calling thread
  // only: (0, total) first, then once for each file whose copy is in place, done counting up.
  using Progreso = std::function<void(std::uint32_t done, std::uint32_t total)>;
  Result<std::filesystem::path, SaveError> save_scene_con_progreso(
      const std::filesystem::path& target, const Progreso& progress);
  Result<AudioSavePlan, SaveError> plan_audio_save(const std::filesystem::path& target) const;
  static Result<Workspace, OpenError> con_el_pedal_tal_como_esta(
      device_profiles::DeviceProfile profile, const std::filesystem::path& volume,
      std::string_view name);

  // ---- the pedal (pedal.cpp)
  using Pares = std::optional<std::vector<paquete::TargetPair>>;
  using Identidad = std::optional<escritura::PedalIdentity>;
  PedalConnection connect_pedal(const std::filesystem::path& volume) const;
  Result<PendingWrite, PedalWriteFailure> pending_write(const std::filesystem::path& volume,
                                                        const Pares& targets,
                                                        const Identidad& expected) const;
  Result<WriteSummary, PedalWriteFailure> write_scene_to_pedal(const std::filesystem::path& volume,
                                                               const Pares& targets,
                                                               const Identidad& expected);
  Result<std::uint64_t, PedalWriteFailure> clear_leftovers(const std::filesystem::path& volume,
                                                           const Identidad& expected);
  // ==== end of audio, package saves and the pedal

  // ---- state, read-only
  const device_profiles::DeviceProfile& profile() const { return profile_; }
  const std::optional<modelo::Scene>& scene() const { return scene_; }
  const deshacer::History& history() const { return history_; }
  const std::optional<ParDeArchivos>& memory_pair() const { return memory_pair_; }
  const std::optional<ParDeArchivos>& system_pair() const { return system_pair_; }
  const validacion::ValidationReport& report() const { return report_; }
  const std::optional<Instantanea>& snapshot() const { return snapshot_; }
  const std::optional<OrigenEscena>& origin() const { return origin_; }
  std::uint32_t temp_counter() const { return temp_counter_; }
  bool saved_as_package() const { return saved_as_package_; }

 private:
  // ---- opening (abrir.cpp)
  Result<SceneSummary, OpenError> abrir_escena(const std::filesystem::path& folder);
  Result<SceneSummary, OpenError> abrir_paquete(const std::filesystem::path& folder);
  // The last step of every successful open: stores the scene with its databases, report and
  // origin, takes the new reference snapshot and empties the history.
  SceneSummary instalar(modelo::Scene scene, ParDeArchivos memory_pair, ParDeArchivos system_pair,
                        validacion::ValidationReport report, OrigenEscena origin);

  // ---- audio (importar.cpp)
  Result<ImportOutcome, ImportError> importar(std::uint16_t index,
                                              const std::filesystem::path& source);
  Result<std::vector<std::uint8_t>, PreviewError> escuchar(std::uint16_t index) const;
  Result<std::filesystem::path, ExportError> exportar(std::uint16_t index,
                                                      const std::filesystem::path& destination);
  // A new name in the private temporary folder of this process (advances both counters).
  std::filesystem::path ruta_temporal(std::uint16_t index);
  // Where a memory's audio can be read now: its pending file, or its file in the origin folder
  // (for a package, only when it lies inside the package; for a pedal, read by the pedal rule).
  struct AudioSource {
    std::filesystem::path path;
    std::optional<validacion::PedalFile> in_pedal;
  };
  std::optional<AudioSource> fuente_de_audio(std::uint16_t index) const;
  // The pedal file that a reference reads in place: a present "device" reference without an
  // import's file, in a scene opened from a pedal folder. Read only by the pedal rule.
  std::optional<validacion::PedalFile> pedal_file_of(const modelo::AudioRef& ref) const;

  // ---- package saves (guardar.cpp)
  Result<std::filesystem::path, SaveError> guardar_paquete(const std::filesystem::path& target,
                                                           const Progreso& progress);
  Result<std::vector<CopiaDeAudio>, SaveError> audio_a_copiar(
      const std::filesystem::path& package) const;
  Result<Apartados, SaveError> apartar_lo_que_el_historial_necesita(
      const std::filesystem::path& package, const std::vector<CopiaDeAudio>& copies);
  Result<std::vector<paquete::AudioGuardado>, SaveError> escribir_audio(
      const std::filesystem::path& package, const std::vector<CopiaDeAudio>& copies,
      const std::vector<bool>& no_write, const Progreso& progress);
  void repuntar_tras_guardar_en_el_origen(const std::filesystem::path& package,
                                          const std::vector<CopiaDeAudio>& copies,
                                          const Apartados& set_aside);

  // ---- the pedal (pedal.cpp)
  Result<void, PedalWriteError> comprobar_la_unidad(const std::filesystem::path& volume,
                                                    const Identidad& expected) const;
  Result<std::vector<CandidatoDeEscritura>, PedalWriteError> candidatos_de_escritura(
      const std::filesystem::path& volume, const Pares& targets) const;
  std::vector<escritura::TrabajoDeAudio> trabajos_de_audio(const Pares& targets) const;
  std::vector<std::uint16_t> audio_que_no_se_puede_leer(
      const std::vector<escritura::TrabajoDeAudio>& jobs,
      const std::vector<paquete::TargetPair>& pairs) const;
  std::vector<std::uint16_t> audio_que_falta_en_el_pedal(
      const std::vector<escritura::TrabajoDeAudio>& jobs,
      const std::vector<paquete::TargetPair>& pairs) const;
  PedalConnection conectar(const std::filesystem::path& volume) const;
  Result<PendingWrite, PedalWriteFailure> pendiente(const std::filesystem::path& volume,
                                                    const Pares& targets,
                                                    const Identidad& expected) const;
  Result<WriteSummary, PedalWriteFailure> escribir_en_el_pedal(const std::filesystem::path& volume,
                                                               const Pares& targets,
                                                               const Identidad& expected);
  Result<std::uint64_t, PedalWriteFailure> limpiar_restos(const std::filesystem::path& volume,
                                                          const Identidad& expected);

  MemoryRow fila(const modelo::Memory& memory) const;
  std::optional<validacion::AudioIssue> issue_de(std::uint16_t number) const;
  const modelo::Memory* memoria(std::uint16_t number) const;

  Result<MemoryRow, EditError> set_memory_name(std::uint16_t index, std::string_view name);
  Result<std::vector<std::uint16_t>, EditError> indices_validos(
      const std::vector<std::uint16_t>& indices) const;
  BatchSummary aplicar_lote(std::vector<Nuevo> batch);
  UndoOutcome mover_en_historia(bool undo);

  device_profiles::DeviceProfile profile_;
  std::optional<modelo::Scene> scene_;
  deshacer::History history_;
  std::optional<ParDeArchivos> memory_pair_;
  std::optional<ParDeArchivos> system_pair_;
  validacion::ValidationReport report_;
  std::optional<Instantanea> snapshot_;
  std::optional<OrigenEscena> origin_;
  std::uint32_t temp_counter_ = 0;
  bool saved_as_package_ = false;
};

}  // namespace vandrelico::frontera
