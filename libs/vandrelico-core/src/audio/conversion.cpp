// Channel and rate conversion, frame count adjustment and the silence test.
//
// The interpolation must give the same bits on every machine and with every compiler: the build
// passes -ffp-contract=off so that (B - A) * w + A is never fused into one multiply-add.
#include <algorithm>
#include <cmath>
#include <limits>

#include "vandrelico/audio/audio.hpp"

namespace vandrelico::audio {
namespace {

// The largest sample count whose 32-bit float data, with the 56-byte header, still leaves the
// RIFF size field (file length minus 8) within 32 bits.
constexpr std::uint64_t kMaxMuestras = (std::uint64_t{0xFFFFFFFF} - 48) / 4;

}  // namespace

Result<AudioBuffer, AudioError> adaptar(const std::filesystem::path& ruta, const AudioBuffer& audio,
                                        std::uint16_t channels, std::uint32_t sample_rate) {
  const std::uint64_t c = std::max<std::uint64_t>(audio.channels, 1);
  const std::uint64_t n = audio.frames();
  const std::uint64_t C = channels;
  const float* in = audio.samples.data();
  const std::uint64_t total = audio.samples.size();

  AudioBuffer out;
  out.sample_rate = sample_rate;
  out.channels = channels;

  // Input sample of channel k in frame i, or 0 past the last sample.
  auto muestra = [&](std::uint64_t i, std::uint64_t k) -> float {
    const std::uint64_t idx = c * i + std::min(k, c - 1);
    return idx < total ? in[idx] : 0.0f;
  };

  if (n == 0 || audio.sample_rate == 0 || audio.sample_rate == sample_rate) {
    if (n * C > kMaxMuestras) return err(AudioError::no_soportado(ruta, kDetalleDemasiadoGrande));
    out.samples.resize(n * C);
    float* o = out.samples.data();
    if (C == 2 && c >= 2) {
      for (std::uint64_t i = 0; i < n; ++i) {
        o[2 * i] = in[c * i];
        o[2 * i + 1] = in[c * i + 1];
      }
    } else {
      for (std::uint64_t i = 0; i < n; ++i) {
        for (std::uint64_t k = 0; k < C; ++k) o[C * i + k] = muestra(i, k);
      }
    }
    return out;
  }

  const double q = static_cast<double>(sample_rate) / static_cast<double>(audio.sample_rate);
  // std::round rounds halves away from zero. Checked as a double before it becomes an integer:
  // a source that declares 1 Hz asks for tens of thousands of output frames per input frame.
  const double m_real = std::max(std::round(static_cast<double>(n) * q), 1.0);
  if (m_real * static_cast<double>(C) > static_cast<double>(kMaxMuestras)) {
    return err(AudioError::no_soportado(ruta, kDetalleDemasiadoGrande));
  }
  const auto m_total = static_cast<std::uint64_t>(m_real);
  out.samples.resize(m_total * C);
  float* o = out.samples.data();

  for (std::uint64_t m = 0; m < m_total; ++m) {
    const double t = static_cast<double>(m) / q;
    const double k_real = std::floor(t);
    const float w = static_cast<float>(t - k_real);
    const auto k = static_cast<std::uint64_t>(k_real);
    const std::uint64_t k1 = std::min(n - 1, k + 1);
    float* fila = o + m * C;
    if (k < n && C == 2 && c >= 2) {
      // The common stereo case without the per-sample bounds checks.
      const float* a = in + c * k;
      const float* b = in + c * k1;
      fila[0] = (b[0] - a[0]) * w + a[0];
      fila[1] = (b[1] - a[1]) * w + a[1];
      continue;
    }
    for (std::uint64_t ch = 0; ch < C; ++ch) {
      const float a = k < n ? muestra(k, ch) : 0.0f;
      const float b = k1 < n ? muestra(k1, ch) : 0.0f;
      fila[ch] = (b - a) * w + a;
    }
  }
  return out;
}

AudioBuffer ajustar_frames(const AudioBuffer& audio, std::uint64_t frames) {
  AudioBuffer out;
  out.sample_rate = audio.sample_rate;
  out.channels = audio.channels;
  const std::uint64_t c = std::max<std::uint64_t>(audio.channels, 1);
  const std::uint64_t n = frames * c;
  const std::uint64_t copiadas = std::min<std::uint64_t>(n, audio.samples.size());
  out.samples.reserve(n);
  out.samples.assign(audio.samples.begin(), audio.samples.begin() + static_cast<std::ptrdiff_t>(copiadas));
  out.samples.resize(n, 0.0f);
  return out;
}

SilenceReport medir_silencio(const AudioBuffer& audio) {
  const std::uint64_t c = audio.channels;
  const std::uint64_t n = audio.samples.size();
  const std::uint32_t r = audio.sample_rate;
  if (c == 0 || n < c || r == 0) return {};

  const double ventana_real = std::round(static_cast<double>(r) * 200.0 / 1000.0);
  const std::uint64_t frames = n / c;
  std::uint64_t ventana = std::min(static_cast<std::uint64_t>(ventana_real), frames);
  if (ventana == 0) ventana = 1;

  // NaN never compares greater, so it never becomes the peak.
  auto pico = [&](std::uint64_t desde_frame) {
    float p = 0.0f;
    const float* s = audio.samples.data() + desde_frame * c;
    for (std::uint64_t i = 0; i < ventana * c; ++i) {
      const float v = std::fabs(s[i]);
      if (v > p) p = v;
    }
    return p;
  };
  const double umbral = 0.001;
  return SilenceReport{pico(0) < umbral, pico(frames - ventana) < umbral};
}

}  // namespace vandrelico::audio
