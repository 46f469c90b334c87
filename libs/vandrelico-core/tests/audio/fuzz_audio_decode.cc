// Any bytes, as a WAV file the user picked: the walk and the decoder must answer with an error
// or a result that agrees with itself, never read outside the bytes; and the streamed conversion
// and preview, in blocks of a size taken from the input, must give the whole-buffer bytes; the
// preview's outline must read within the samples.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "vandrelico/audio/audio.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vandrelico::audio;
  const std::span<const std::uint8_t> bytes(data, size);
  auto info = medir_bytes("fuzz.wav", bytes);
  auto audio = decodificar("fuzz.wav", bytes);
  LectorDeBytes lector(bytes);
  auto fuente = FuenteWav::abrir("fuzz.wav", lector);
  if (info.ok() != audio.ok() || info.ok() != fuente.ok()) std::abort();
  if (!info.ok()) {
    if (!(info.error() == audio.error()) || !(info.error() == fuente.error())) std::abort();
    return 0;
  }
  if (!(fuente->info() == *info)) std::abort();
  const std::size_t bloque = 1 + (size > 0 ? data[size - 1] : 0);
  const WavInfo& w = *info;
  if (w.file_len != size || w.data_offset + w.data_len > size) std::abort();
  if (audio->samples.size() != w.data_len / (w.bits / 8)) std::abort();
  if (audio->frames() != w.frames) std::abort();

  // The preview path runs on whatever was decoded; keep it cheap by bounding the input.
  if (audio->samples.size() <= 1 << 16) {
    auto preview = codificar_pcm16("fuzz.wav", *audio);
    if (preview.ok() && preview->size() != 44 + 2 * audio->samples.size()) std::abort();
    auto streamed = previsualizar(*fuente, std::nullopt, bloque);
    if (preview.ok() != streamed.ok()) std::abort();
    if (preview.ok() && *preview != *streamed) std::abort();
    (void)medir_silencio(*audio);
  }
  // The outline reads the samples in place: only a 16-bit PCM file has one, of the points asked
  // (or one a frame), for every channel.
  const auto outline = outline_pcm16(bytes, bloque);
  if (outline.has_value() != (w.bits == 16 && !w.is_float)) std::abort();
  if (outline) {
    if (outline->frames != w.frames || outline->peaks.size() != w.channels) std::abort();
    for (const auto& canal : outline->peaks) {
      if (canal.size() != std::min<std::uint64_t>(bloque, w.frames)) std::abort();
    }
  }
  // The import's conversion, where the declared rate keeps the output small.
  if (audio->frames() <= 4096 && audio->sample_rate >= 4000) {
    auto pedal = adaptar("fuzz.wav", *audio, 2, 44100);
    if (!pedal.ok() || pedal->channels != 2 || pedal->samples.size() % 2 != 0) std::abort();
    auto wav = codificar_float("fuzz.wav", *pedal, 512, w.trailing_junk);
    if (wav.ok() && wav->size() % 512 != 0) std::abort();

    auto plan = planear_pedal("fuzz.wav", w, 2, 44100, 512, w.trailing_junk);
    if (plan.ok() != wav.ok()) std::abort();
    if (plan.ok()) {
      LectorDeBytes otro(bytes);
      auto de_nuevo = FuenteWav::abrir("fuzz.wav", otro);
      Bytes escrito;
      auto hecho = convertir_al_pedal(*de_nuevo, *plan, [&](std::span<const std::uint8_t> b) {
        escrito.insert(escrito.end(), b.begin(), b.end());
        return std::error_code{};
      }, bloque);
      if (!hecho.ok() || escrito != *wav || plan->frames != pedal->frames()) std::abort();
      if (!(*hecho == medir_silencio(*audio))) std::abort();
    }
  }
  return 0;
}
