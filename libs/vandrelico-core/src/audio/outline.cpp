// The outline of a preview, for drawing its waveform: one pass over the 16-bit samples that the
// preview already holds, so that the window never decodes the whole loop to draw it.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "vandrelico/audio/audio.hpp"

namespace vandrelico::audio {

namespace {

std::int16_t sample_at(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

// The peak of each span, channel by channel: `C` channels known when compiled (mono and stereo,
// the previews there are), so the loops keep their extremes in registers and vectorise; 0 for
// any other count.
template <std::size_t C>
void span_peaks(const std::uint8_t* data, std::size_t channels, std::uint64_t frames, Outline& o) {
  const std::size_t n = C == 0 ? channels : C;
  const std::uint64_t count = o.peaks[0].size();
  for (std::size_t c = 0; c < (C == 0 ? n : 1); ++c) {
    for (std::uint64_t b = 0; b < count; ++b) {
      // Spans that tile the frames; the product fits, as a data chunk holds under 2^32 bytes.
      const std::uint64_t from = b * frames / count;
      const std::uint64_t to = (b + 1) * frames / count;
      int highest[C == 0 ? 1 : C] = {};
      int lowest[C == 0 ? 1 : C] = {};
      const std::uint8_t* p = data + 2 * (from * n + c);
      for (std::uint64_t f = from; f < to; ++f, p += 2 * n) {
        for (std::size_t k = 0; k < (C == 0 ? 1 : C); ++k) {
          const int v = sample_at(p + 2 * k);
          highest[k] = std::max(highest[k], v);
          lowest[k] = std::min(lowest[k], v);
        }
      }
      for (std::size_t k = 0; k < (C == 0 ? 1 : C); ++k) {
        o.peaks[c + k][b] = static_cast<std::int16_t>(highest[k] >= -lowest[k] ? highest[k] : lowest[k]);
      }
    }
  }
}

}  // namespace

std::optional<Outline> outline_pcm16(std::span<const std::uint8_t> wav, std::size_t points) {
  auto medido = medir_bytes({}, wav);
  if (!medido || medido->bits != 16 || medido->is_float || points == 0) return std::nullopt;
  const WavInfo& info = *medido;
  Outline o;
  o.channels = info.channels;
  o.sample_rate = info.sample_rate;
  o.frames = info.frames;
  o.peaks.assign(info.channels, std::vector<std::int16_t>(std::min<std::uint64_t>(points, info.frames), 0));
  const std::uint8_t* data = wav.data() + info.data_offset;
  switch (info.channels) {
    case 1: span_peaks<1>(data, 1, info.frames, o); break;
    case 2: span_peaks<2>(data, 2, info.frames, o); break;
    default: span_peaks<0>(data, info.channels, info.frames, o); break;
  }
  return o;
}

void to_json(nlohmann::ordered_json& j, const Outline& o) {
  j = nlohmann::ordered_json::object();
  j["channels"] = o.channels;
  j["sample_rate"] = o.sample_rate;
  j["frames"] = o.frames;
  j["peaks"] = o.peaks;
}

}  // namespace vandrelico::audio
