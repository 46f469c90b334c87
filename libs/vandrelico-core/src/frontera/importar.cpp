// Audio of one memory: import (convert into the private temporary folder and mark the memory),
// preview (16-bit WAV bytes) and export (a copy under a descriptive name).
#include "vandrelico/frontera/importar.hpp"

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "archivos_privados.hpp"
#include "limites.hpp"
#include "texto.hpp"
#include "vandrelico/audio/audio.hpp"
#include "vandrelico/escritura/archivos.hpp"
#include "vandrelico/escritura/errores.hpp"
#include "vandrelico/frontera/workspace.hpp"
#include "vandrelico/paquete/nombres.hpp"
#include "vandrelico/validacion/validacion.hpp"

namespace vandrelico::frontera {

namespace fs = std::filesystem;
using device_profiles::DeviceProfile;
using device_profiles::FieldDef;
using device_profiles::FieldRole;
using device_profiles::SectionDef;
using device_profiles::SectionScope;
using escritura::texto_de_ruta;
using modelo::Memory;

namespace {

// Shared by every workspace of the process, so that two workspaces never pick the same name.
std::atomic<std::uint64_t> SECUENCIA{0};

std::string tres_cifras(unsigned n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%03u", n);
  return buf;
}

const SectionDef* seccion_de_pista(const DeviceProfile& profile) {
  auto pistas = profile.track_sections();
  return pistas.empty() ? nullptr : pistas.front();
}

// A WAV file open for streaming. The reader sits behind a pointer because the source refers to it.
struct FuenteAbierta {
  escritura::Descriptor archivo;
  std::unique_ptr<audio::LectorDeDescriptor> lector;
  std::optional<audio::FuenteWav> wav;
};

// A WAV file already open, read as the file at `ruta`.
Result<FuenteAbierta, audio::AudioError> abrir_fuente(escritura::Descriptor archivo, const fs::path& ruta) {
  auto lector = audio::LectorDeDescriptor::de(archivo.get());
  if (!lector) return err(audio::AudioError::lectura(ruta, lector.error().message()));
  // Larger than any RIFF file: not a WAV, and walking its chunks could take as long as reading it.
  if (lector->longitud() > kTopeWav) {
    return err(audio::AudioError::lectura(ruta, motivo(Motivo::WavGrande).message()));
  }
  FuenteAbierta f{std::move(archivo), std::make_unique<audio::LectorDeDescriptor>(*lector), std::nullopt};
  auto wav = audio::FuenteWav::abrir(ruta, *f.lector);
  if (!wav) return err(std::move(wav).error());
  f.wav.emplace(std::move(*wav));
  return f;
}

Result<FuenteAbierta, audio::AudioError> abrir_fuente(const fs::path& ruta) {
  auto archivo = escritura::abrir_para_leer(ruta);
  if (!archivo) return err(audio::AudioError::lectura(ruta, archivo.error().message()));
  return abrir_fuente(std::move(*archivo), ruta);
}

// A memory's audio opened for reading. A pedal file that the pedal rule refuses (a link on the
// way, not a regular file) or that is gone is no audio of the memory: none.
Result<std::optional<escritura::Descriptor>, std::error_code> abrir_audio(
    const fs::path& ruta, const std::optional<validacion::PedalFile>& en_el_pedal) {
  if (!en_el_pedal) {
    auto d = escritura::abrir_para_leer(ruta);
    if (!d) return err(d.error());
    return std::optional<escritura::Descriptor>(std::move(*d));
  }
  auto d = validacion::open_pedal_file(*en_el_pedal);
  if (!d) {
    switch (d.error().kind) {
      case validacion::PedalFileError::Kind::Link:
      case validacion::PedalFileError::Kind::NotAFile:
      case validacion::PedalFileError::Kind::Missing:
        return std::optional<escritura::Descriptor>();
      case validacion::PedalFileError::Kind::Unreadable:
        break;
    }
    return err(d.error().error);
  }
  return std::optional<escritura::Descriptor>(std::move(*d));
}

// Removes leading Unicode white space from UTF-8 text (trailing is texto::sin_espacios_finales).
std::string sin_espacios_iniciales(const std::string& t) {
  std::size_t i = 0;
  while (i < t.size()) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(t[k]); };
    char32_t cp;
    std::size_t n;
    if (b(i) < 0x80) {
      cp = b(i), n = 1;
    } else if ((b(i) & 0xE0) == 0xC0 && i + 1 < t.size()) {
      cp = ((b(i) & 0x1F) << 6) | (b(i + 1) & 0x3F), n = 2;
    } else if ((b(i) & 0xF0) == 0xE0 && i + 2 < t.size()) {
      cp = ((b(i) & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F), n = 3;
    } else {
      break;  // four-byte characters are never white space
    }
    if (!texto::es_espacio_unicode(cp)) break;
    i += n;
  }
  return t.substr(i);
}

// The measure field's bounds: min defaults to 1 and is never below 1, max defaults to 64.
std::pair<std::uint32_t, std::uint32_t> limites_de_compases(const FieldDef* campo) {
  constexpr std::int64_t kTope = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t min = 1, max = 64;
  if (campo) {
    if (campo->min && *campo->min >= 1 && *campo->min <= kTope) {
      min = static_cast<std::uint32_t>(*campo->min);
    }
    if (campo->max) {
      if (*campo->max < 1) max = 1;
      else if (*campo->max > kTope) max = 64;
      else max = static_cast<std::uint32_t>(*campo->max);
    }
  }
  if (max < min) max = min;
  return {min, max};
}

}  // namespace

// ---------------------------------------------------------------- names

Result<void, errores::ImportError> fijar_por_papel(std::vector<modelo::RawSection>& sections,
                                                   const SectionDef& section, FieldRole role,
                                                   std::string raw) {
  const FieldDef* campo = section.field_with_role(role);
  if (!campo || !modelo::set_field_in(sections, section.name, campo->name, std::move(raw))) {
    return err(errores::ImportError(errores::ImportError::MissingField{role}));
  }
  return {};
}

std::string nombre_de_exportacion(std::string_view file_name, const std::optional<MemoryRow>& row) {
  if (!row) return std::string(file_name);
  std::string ext = "WAV";
  const auto punto = file_name.rfind('.');
  if (punto != std::string_view::npos && punto != 0) ext = std::string(file_name.substr(punto + 1));

  std::string out = tres_cifras(row->index);
  const std::string limpio =
      paquete::sanear(texto::sin_espacios_finales(sin_espacios_iniciales(row->name)));
  if (!limpio.empty()) out += " " + limpio;
  if (row->tempo_tenths) {
    out += "_" + std::to_string(*row->tempo_tenths / 10) + "-" +
           std::to_string(*row->tempo_tenths % 10) + "bpm";
  }
  return out + "." + ext;
}

std::string nombre_de_archivo(const DeviceProfile& profile, std::uint16_t index) {
  const fs::path nombre = profile.audio_path(index, 1).filename();
  if (nombre.empty()) return tres_cifras(index) + "_1.WAV";
  return texto_de_ruta(nombre);
}

std::string nombre_de_carpeta(const DeviceProfile& profile, std::uint16_t index) {
  const fs::path carpeta = profile.audio_path(index, 1).parent_path().filename();
  if (carpeta.empty()) return tres_cifras(index) + "_1";
  return texto_de_ruta(carpeta);
}

// ---------------------------------------------------------------- Workspace

fs::path Workspace::ruta_temporal(std::uint16_t index) {
  temp_counter_ += 1;
  const std::uint64_t seq = SECUENCIA.fetch_add(1);
  const std::string nombre = tres_cifras(index) + "-" + std::to_string(seq) + "-" +
                             std::to_string(temp_counter_) + ".WAV";
  return carpeta_temporal_del_proceso() / nombre;
}

std::uint32_t Workspace::compases_para(const Memory& memory, const SectionDef& track,
                                       double seconds) const {
  const double bpm =
      static_cast<double>(validacion::tempo_decimas(memory, profile_, track).value_or(0)) / 10.0;
  const double beats = validacion::negras_por_compas(memory, profile_).value_or(0.0);

  const FieldDef* campo = track.field_with_role(FieldRole::MeasureCount);
  std::uint32_t actual = 1;
  if (campo) {
    if (const std::string* raw = validacion::valor_en(memory, track, *campo)) {
      actual = validacion::leer_u32(*raw).value_or(1);
    }
  }
  if (!(bpm > 0.0) || !(beats > 0.0)) return actual;

  const auto [min, max] = limites_de_compases(campo);
  const double largo = beats * 60.0 / bpm;
  double m = std::round(seconds / largo);
  if (!(m >= 1.0)) m = 1.0;
  const std::uint32_t n = m >= 4294967295.0 ? std::numeric_limits<std::uint32_t>::max()
                                            : static_cast<std::uint32_t>(m);
  return std::clamp(n, min, max);
}

rejilla::ImportProposal Workspace::propuesta_de_encaje(double seconds, const Memory& memory,
                                                       const SectionDef& track,
                                                       const fs::path& source,
                                                       std::uint32_t measures, bool leading_silence,
                                                       bool trailing_silence) const {
  const audio::SilenceReport silencio{leading_silence, trailing_silence};
  const FieldDef* medida = track.field_with_role(FieldRole::MeasureCount);
  const FieldDef* tempo = track.field_with_role(FieldRole::PlaybackTempo);
  if (!tempo) {
    for (const SectionDef* s : profile_.sections_of(SectionScope::Memory)) {
      if ((tempo = s->field_with_role(FieldRole::PlaybackTempo))) break;
    }
  }
  if (!medida || !tempo) {
    rejilla::ImportProposal vacia;
    vacia.duration_seconds = seconds;
    vacia.far_from_anchor = true;
    vacia.silence = silencio;
    return vacia;
  }
  rejilla::ProposalInput entrada;
  entrada.current_tempo_tenths = validacion::tempo_decimas(memory, profile_, track);
  entrada.current_measures = measures;
  entrada.filename_anchor = rejilla::anchor_from_filename(source, *tempo);
  entrada.measure_field = medida;
  entrada.tempo_field = tempo;
  entrada.duration_seconds = seconds;
  entrada.quarter_notes = validacion::negras_por_compas(memory, profile_).value_or(0.0);
  entrada.silence = silencio;
  return rejilla::propose(entrada);
}

Result<ImportOutcome, ImportError> Workspace::import_audio_to_memory(std::uint16_t index,
                                                                    const fs::path& source) {
  return sin_excepciones([&] { return importar(index, source); }, [&](std::error_code ec) {
    return ImportError::Audio{audio::AudioError::lectura(source, ec.message())};
  });
}

Result<ImportOutcome, ImportError> Workspace::importar(std::uint16_t index, const fs::path& source) {
  if (!scene_) return err(ImportError(ImportError::NoScene{}));
  const Memory* memoria_actual = memoria(index);
  if (!memoria_actual) return err(ImportError(ImportError::NoSuchMemory{index}));
  const SectionDef* pista = seccion_de_pista(profile_);
  if (!pista) return err(ImportError(ImportError::ProfileWithoutTrack{}));

  // The source is walked, decoded and converted a block at a time, straight into the temporary
  // file: memory stays bounded whatever its length. Every size follows from its header.
  auto abierta = abrir_fuente(source);
  if (!abierta) return err(ImportError(ImportError::Audio{abierta.error()}));
  audio::FuenteWav& fuente = *abierta->wav;
  const audio::WavInfo& info = fuente.info();
  if (info.frames == 0) return err(ImportError(ImportError::EmptyAudio{texto_de_ruta(source)}));
  auto convertidos = audio::frames_adaptados(source, info.frames, info.sample_rate,
                                             profile_.audio.channels, profile_.audio.sample_rate);
  if (!convertidos) return err(ImportError(ImportError::Audio{convertidos.error()}));

  const std::uint64_t frames = *convertidos;
  const double segundos = profile_.audio.sample_rate == 0
                              ? 0.0
                              : static_cast<double>(frames) /
                                    static_cast<double>(profile_.audio.sample_rate);
  const std::uint32_t compases = compases_para(*memoria_actual, *pista, segundos);

  const bool formato_exacto = info.bits == 32 && info.is_float &&
                              info.sample_rate == profile_.audio.sample_rate &&
                              info.channels == profile_.audio.channels && info.frames == frames;
  auto plan = audio::planear_pedal(source, info, profile_.audio.channels, profile_.audio.sample_rate,
                                   profile_.audio.padding_bytes, formato_exacto ? info.trailing_junk : 0);
  if (!plan) return err(ImportError(ImportError::Audio{plan.error()}));

  // Every field is set on a copy before anything is written or recorded, so that a memory
  // lacking one of them refuses the import without leaving an undo step or a half-set memory.
  std::vector<modelo::RawSection> secciones = memoria_actual->sections;
  for (const auto& [papel, valor] :
       {std::pair{FieldRole::AudioDeclared, std::string("1")},
        std::pair{FieldRole::AudioFrames, std::to_string(frames)},
        std::pair{FieldRole::MeasureCount, std::to_string(compases)}}) {
    if (auto r = fijar_por_papel(secciones, *pista, papel, valor); !r) return err(std::move(r).error());
  }

  const fs::path temporal = ruta_temporal(index);
  const fs::path carpeta = temporal.parent_path();
  if (auto ec = preparar_carpeta_privada(carpeta)) {
    return err(ImportError(ImportError::Io{texto_de_ruta(carpeta), ec}));
  }
  audio::SilenceReport silencio;
  {
    auto archivo = crear_sin_enlaces(temporal, 0600);
    if (!archivo) return err(ImportError(ImportError::Io{texto_de_ruta(temporal), archivo.error()}));
    auto convertido = audio::convertir_al_pedal(fuente, *plan, [&](std::span<const std::uint8_t> b) {
      return escritura::escribir_todo(*archivo, temporal, b);
    });
    if (!convertido) {
      // A source that failed half-way leaves no partial file in the import folder.
      escritura::borrar(temporal);
      if (convertido.error().escritura) {
        return err(ImportError(ImportError::Io{texto_de_ruta(temporal), convertido.error().escritura}));
      }
      return err(ImportError(ImportError::Audio{std::move(convertido).error().audio}));
    }
    silencio = *convertido;
  }
  rejilla::ImportProposal propuesta = propuesta_de_encaje(
      segundos, *memoria_actual, *pista, source, compases, silencio.leading, silencio.trailing);

  history_.record(*scene_);
  scene_->edit_memory(index, [&](Memory& m) { m.sections = std::move(secciones); });

  modelo::AudioRef ref;
  ref.state.v = modelo::AudioRefPresent{plan->longitud, frames};
  ref.path = fs::path("audio") / nombre_de_carpeta(profile_, index) / nombre_de_archivo(profile_, index);
  ref.pending = temporal;
  ref.file_name = std::nullopt;
  ref.slot = index;
  ref.origin = modelo::OrigenGuardado::Embedded;
  scene_->audio.poner(index, std::move(ref));
  report_.issues.erase(index);

  return ImportOutcome{fila_de(*memoria(index), profile_, std::nullopt), std::move(propuesta)};
}

std::optional<validacion::PedalFile> Workspace::pedal_file_of(const modelo::AudioRef& ref) const {
  if (ref.pending || !origin_ || !origin_->es_pedal()) return std::nullopt;
  if (ref.origin != modelo::OrigenGuardado::Device) return std::nullopt;
  // A memory shown as missing or ambiguous has no file of its own.
  if (!std::holds_alternative<modelo::AudioRefPresent>(ref.state.v)) return std::nullopt;
  return validacion::PedalFile{origin_->path(), ref.path};
}

std::optional<Workspace::AudioSource> Workspace::fuente_de_audio(std::uint16_t index) const {
  if (!scene_) return std::nullopt;
  auto it = scene_->audio.find(index);
  if (it == scene_->audio.end()) return std::nullopt;
  const modelo::AudioRef& ref = it->second;
  if (ref.pending) return AudioSource{*ref.pending, std::nullopt};
  if (!origin_) return std::nullopt;
  const bool incrustado = ref.origin == modelo::OrigenGuardado::Embedded;
  if (incrustado && !origin_->es_pedal()) {
    // A package's file that leads out of the package is not its audio.
    auto ruta = validacion::ruta_en_el_paquete(origin_->path(), ref.path);
    if (!ruta) return std::nullopt;
    return AudioSource{std::move(*ruta), std::nullopt};
  }
  if (auto en_el_pedal = pedal_file_of(ref)) return AudioSource{en_el_pedal->path(), en_el_pedal};
  return std::nullopt;
}

Result<std::vector<std::uint8_t>, PreviewError> Workspace::get_audio_preview(
    std::uint16_t index) const {
  return sin_excepciones([&] { return escuchar(index); }, [&](std::error_code ec) {
    const auto fuente = fuente_de_audio(index);
    return PreviewError::Audio{audio::AudioError::lectura(fuente ? fuente->path : fs::path(), ec.message())};
  });
}

Result<std::vector<std::uint8_t>, PreviewError> Workspace::escuchar(std::uint16_t index) const {
  if (!scene_) return err(PreviewError(PreviewError::NoScene{}));
  const auto fuente = fuente_de_audio(index);
  if (!fuente) return err(PreviewError(PreviewError::NoAudio{index}));

  auto archivo = abrir_audio(fuente->path, fuente->in_pedal);
  if (!archivo) {
    return err(PreviewError(PreviewError::Audio{audio::AudioError::lectura(fuente->path, archivo.error().message())}));
  }
  if (!*archivo) return err(PreviewError(PreviewError::NoAudio{index}));
  auto abierta = abrir_fuente(std::move(**archivo), fuente->path);
  if (!abierta) return err(PreviewError(PreviewError::Audio{abierta.error()}));
  const audio::WavInfo& info = abierta->wav->info();

  // Only the frames the memory declares are played: the rest of the file is padding or a tail
  // the pedal would not play either.
  std::optional<std::uint64_t> recorte;
  if (const Memory* m = memoria(index)) {
    for (const SectionDef* pista : profile_.track_sections()) {
      auto declarados = validacion::frames_declarados(*m, *pista);
      if (!declarados) continue;
      if (*declarados != 0 && info.channels > 0 && *declarados < info.frames) recorte = *declarados;
      break;
    }
  }
  auto wav = audio::previsualizar(*abierta->wav, recorte);
  if (!wav) return err(PreviewError(PreviewError::Audio{wav.error()}));
  return std::move(*wav);
}

Result<fs::path, ExportError> Workspace::export_audio(std::uint16_t index,
                                                      const fs::path& destination) {
  return sin_excepciones([&] { return exportar(index, destination); }, [&](std::error_code ec) {
    return ExportError::Io{texto_de_ruta(destination), ec};
  });
}

Result<fs::path, ExportError> Workspace::exportar(std::uint16_t index, const fs::path& destination) {
  if (!scene_) return err(ExportError(ExportError::NoScene{}));
  const auto fuente = fuente_de_audio(index);
  if (!fuente) return err(ExportError(ExportError::NoAudio{index}));
  // The copy reads the file opened here, the one checked.
  auto archivo = abrir_audio(fuente->path, fuente->in_pedal);
  if (!archivo) return err(ExportError(ExportError::Io{texto_de_ruta(fuente->path), archivo.error()}));
  if (!*archivo) return err(ExportError(ExportError::NoAudio{index}));
  // A file larger than a WAV can be is not copied out as one.
  std::error_code ec;
  if (struct stat st {}; ::fstat((*archivo)->get(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) > kTopeWav) {
    return err(ExportError(ExportError::Io{texto_de_ruta(fuente->path), motivo(Motivo::WavGrande)}));
  }

  std::optional<MemoryRow> fila_de_la_memoria;
  for (auto& f : list_memories()) {
    if (f.index == index) {
      fila_de_la_memoria = std::move(f);
      break;
    }
  }
  const fs::path destino =
      destination / nombre_de_exportacion(nombre_de_archivo(profile_, index), fila_de_la_memoria);
  fs::create_directories(destination, ec);
  if (ec) return err(ExportError(ExportError::Io{texto_de_ruta(destination), ec}));
  // Whatever stands at the name (a file, a link, a folder) is the user's and stays as it is: an
  // export that replaced it would lose it without a word.
  const auto ya = fs::symlink_status(destino, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return err(ExportError(ExportError::Io{texto_de_ruta(destino), ec}));
  }
  if (fs::exists(ya)) return err(ExportError(ExportError::Exists{texto_de_ruta(destino)}));
  auto copia = copiar_sin_enlaces(**archivo, fuente->path, destino, 0666, false);
  if (!copia) {
    // Nothing stood there before, so a half-written copy is ours to take away; a name taken in
    // the meantime (EEXIST) is not.
    const auto& fallo = copia.error();
    if (!fallo.al_abrir_el_origen && fallo.error != std::errc::file_exists) fs::remove(destino, ec);
    return err(ExportError(ExportError::Io{texto_de_ruta(destino), copia.error().error}));
  }
  return destino;
}

}  // namespace vandrelico::frontera
