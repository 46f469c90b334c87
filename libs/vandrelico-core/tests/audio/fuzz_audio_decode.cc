// Any bytes, as a WAV file the user picked: the walk and the decoder must answer with an error
// or a result that agrees with itself, never read outside the bytes.
#include <cstdint>
#include <cstdlib>

#include "vandrelico/audio/audio.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vandrelico::audio;
  const std::span<const std::uint8_t> bytes(data, size);
  auto info = medir_bytes("fuzz.wav", bytes);
  auto audio = decodificar("fuzz.wav", bytes);
  if (info.ok() != audio.ok()) std::abort();
  if (!info.ok()) {
    if (!(info.error() == audio.error())) std::abort();
    return 0;
  }
  const WavInfo& w = *info;
  if (w.file_len != size || w.data_offset + w.data_len > size) std::abort();
  if (audio->samples.size() != w.data_len / (w.bits / 8)) std::abort();
  if (audio->frames() != w.frames) std::abort();

  // The preview path runs on whatever was decoded; keep it cheap by bounding the input.
  if (audio->samples.size() <= 1 << 16) {
    auto preview = codificar_pcm16("fuzz.wav", *audio);
    if (preview.ok() && preview->size() != 44 + 2 * audio->samples.size()) std::abort();
    (void)medir_silencio(*audio);
  }
  // The import's conversion, where the declared rate keeps the output small.
  if (audio->frames() <= 4096 && audio->sample_rate >= 4000) {
    auto pedal = adaptar("fuzz.wav", *audio, 2, 44100);
    if (!pedal.ok() || pedal->channels != 2 || pedal->samples.size() % 2 != 0) std::abort();
    auto wav = codificar_float("fuzz.wav", *pedal, 512, w.trailing_junk);
    if (wav.ok() && wav->size() % 512 != 0) std::abort();
  }
  return 0;
}
