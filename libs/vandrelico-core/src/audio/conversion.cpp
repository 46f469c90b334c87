// Channel and rate conversion, frame count adjustment and the silence test.
//
// The interpolation must give the same bits on every machine and with every compiler: the build
// passes -ffp-contract=off so that (B - A) * w + A is never fused into one multiply-add.
#include <algorithm>
#include <cmath>
#include <limits>

#include "nucleo.hpp"
#include "vandrelico/audio/audio.hpp"

namespace vandrelico::audio {
namespace {

// The largest sample count whose 32-bit float data, with the 56-byte header, still leaves the
// RIFF size field (file length minus 8) within 32 bits.
constexpr std::uint64_t kMaxMuestras = (std::uint64_t{0xFFFFFFFF} - 48) / 4;

}  // namespace

Result<std::uint64_t, AudioError> frames_adaptados(const std::filesystem::path& ruta,
                                                   std::uint64_t frames, std::uint32_t de_rate,
                                                   std::uint16_t channels, std::uint32_t sample_rate) {
  const std::uint64_t C = channels;
  if (frames == 0 || de_rate == 0 || de_rate == sample_rate) {
    if (frames * C > kMaxMuestras) return err(AudioError::no_soportado(ruta, kDetalleDemasiadoGrande));
    return frames;
  }
  const double q = static_cast<double>(sample_rate) / static_cast<double>(de_rate);
  // std::round rounds halves away from zero. Checked as a double before it becomes an integer:
  // a source that declares 1 Hz asks for tens of thousands of output frames per input frame.
  const double m_real = std::max(std::round(static_cast<double>(frames) * q), 1.0);
  if (m_real * static_cast<double>(C) > static_cast<double>(kMaxMuestras)) {
    return err(AudioError::no_soportado(ruta, kDetalleDemasiadoGrande));
  }
  return static_cast<std::uint64_t>(m_real);
}

Result<AudioBuffer, AudioError> adaptar(const std::filesystem::path& ruta, const AudioBuffer& audio,
                                        std::uint16_t channels, std::uint32_t sample_rate) {
  const std::uint64_t n = audio.frames();
  auto m_total = frames_adaptados(ruta, n, audio.sample_rate, channels, sample_rate);
  if (!m_total) return err(std::move(m_total).error());

  AudioBuffer out;
  out.sample_rate = sample_rate;
  out.channels = channels;
  out.samples.resize(*m_total * channels);
  if (n == 0) return out;

  // The streamed adaptor over the buffer in blocks, writing its pieces in place.
  const std::uint64_t c = std::max<std::uint64_t>(audio.channels, 1);
  const std::uint64_t por_bloque = std::max<std::uint64_t>(kMuestrasPorBloque / c, 1);
  const std::uint64_t por_pieza = std::max<std::uint64_t>(kMuestrasPorBloque / std::max<std::uint64_t>(channels, 1), 1);
  nucleo::Adaptador adaptador(audio.channels, audio.sample_rate, n, channels, sample_rate, *m_total,
                              por_bloque, por_pieza);
  float* o = out.samples.data();
  auto copiar = [&](const float* s, std::uint64_t frames) {
    std::copy(s, s + frames * channels, o);
    o += frames * channels;
    return true;
  };
  for (std::uint64_t i = 0; i < n; i += por_bloque) {
    (void)adaptador.alimentar(audio.samples.data() + i * c, std::min(por_bloque, n - i), copiar);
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
  nucleo::Silencio silencio(audio.channels, audio.frames(), audio.sample_rate);
  silencio.mirar(audio.samples.data(), 0, audio.frames());
  return silencio.informe();
}

namespace nucleo {

Silencio::Silencio(std::uint16_t channels, std::uint64_t frames, std::uint32_t sample_rate) {
  if (channels == 0 || frames == 0 || sample_rate == 0) return;
  medible_ = true;
  c_ = channels;
  const double ventana_real = std::round(static_cast<double>(sample_rate) * 200.0 / 1000.0);
  ventana_ = std::min(static_cast<std::uint64_t>(ventana_real), frames);
  if (ventana_ == 0) ventana_ = 1;
  inicio_final_ = frames - ventana_;
}

namespace {

// The largest absolute value; NaN never compares greater, so it never becomes the peak.
float pico(const float* s, std::uint64_t n, float p) {
  for (std::uint64_t i = 0; i < n; ++i) {
    const float v = std::fabs(s[i]);
    p = v > p ? v : p;
  }
  return p;
}

}  // namespace

void Silencio::mirar(const float* s, std::uint64_t desde, std::uint64_t frames) {
  if (!medible_) return;
  const std::uint64_t hasta = desde + frames;
  if (desde < ventana_) {
    pico_inicial_ = pico(s, (std::min(hasta, ventana_) - desde) * c_, pico_inicial_);
  }
  if (hasta > inicio_final_) {
    const std::uint64_t primero = std::max(desde, inicio_final_);
    pico_final_ = pico(s + (primero - desde) * c_, (hasta - primero) * c_, pico_final_);
  }
}

SilenceReport Silencio::informe() const {
  if (!medible_) return {};
  const double umbral = 0.001;
  return SilenceReport{pico_inicial_ < umbral, pico_final_ < umbral};
}

Adaptador::Adaptador(std::uint16_t channels_in, std::uint32_t rate_in, std::uint64_t frames,
                     std::uint16_t channels, std::uint32_t sample_rate, std::uint64_t frames_salida,
                     std::uint64_t frames_por_bloque, std::uint64_t frames_por_pieza)
    : c_(std::max<std::uint64_t>(channels_in, 1)),
      C_(channels),
      n_(frames),
      m_total_(frames_salida),
      remuestrea_(frames != 0 && rate_in != 0 && rate_in != sample_rate),
      por_pieza_(frames_por_pieza) {
  salida_.resize(por_pieza_ * C_);
  if (!remuestrea_) return;
  q_ = static_cast<double>(sample_rate) / static_cast<double>(rate_in);
  ventana_.resize((frames_por_bloque + 1) * C_);
  // The last output frame's left neighbour is a source frame: m / q stays below n because the
  // output has at most round(n * q) frames (and fewer than 2^31 of them).
  assert(m_total_ == 0 || izquierda(m_total_ - 1) < n_);
}

std::uint64_t Adaptador::izquierda(std::uint64_t m) const {
  // As interpolar_en computes k.
  const double t = static_cast<double>(static_cast<std::int64_t>(m)) / q_;
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(t));
}

void Adaptador::mapear(const float* in, std::uint64_t frames, float* out) const {
  const std::uint64_t c = c_;
  const std::uint64_t C = C_;
  if (c == C) {
    std::memcpy(out, in, frames * C * sizeof(float));
  } else if (C == 2) {
    // Mono feeds both channels; a wider source gives its first two.
    const std::uint64_t derecho = std::min<std::uint64_t>(1, c - 1);
    for (std::uint64_t i = 0; i < frames; ++i) {
      out[2 * i] = in[c * i];
      out[2 * i + 1] = in[c * i + derecho];
    }
  } else {
    for (std::uint64_t i = 0; i < frames; ++i) {
      for (std::uint64_t k = 0; k < C; ++k) out[C * i + k] = in[c * i + std::min(k, c - 1)];
    }
  }
}

namespace {

// For output frame m: t = m / q, k = floor(t), w = t - k in single precision, and each channel
// (B - A) * w + A between source frames k and min(k + 1, last), read from the window `v` that
// starts at source frame w0. kCanales is the channel count when the compiler may know it (the
// loop over channels then unrolls), 0 to take `canales`.
template <std::uint64_t kCanales>
void interpolar_en(const float* v, std::uint64_t w0, std::uint64_t ultimo, double q, std::uint64_t m0,
                   std::uint64_t cuantos, std::uint64_t canales, float* o) {
  const std::uint64_t C = kCanales != 0 ? kCanales : canales;
  const auto base = static_cast<std::int64_t>(m0);
  for (std::uint64_t i = 0; i < cuantos; ++i) {
    // t >= 0, so truncation is the floor; through int64 the conversions are single instructions.
    const double t = static_cast<double>(base + static_cast<std::int64_t>(i)) / q;
    const auto k_entero = static_cast<std::int64_t>(t);
    const auto w = static_cast<float>(t - static_cast<double>(k_entero));
    const auto k = static_cast<std::uint64_t>(k_entero);
    const std::uint64_t k1 = std::min(k + 1, ultimo);
    const float* a = v + C * (k - w0);
    const float* b = v + C * (k1 - w0);
    for (std::uint64_t ch = 0; ch < C; ++ch) o[C * i + ch] = (b[ch] - a[ch]) * w + a[ch];
  }
}

}  // namespace

void Adaptador::interpolar(std::uint64_t m0, std::uint64_t cuantos) {
  if (C_ == 2) {
    interpolar_en<2>(ventana_.data(), w0_, n_ - 1, q_, m0, cuantos, 2, salida_.data());
  } else {
    interpolar_en<0>(ventana_.data(), w0_, n_ - 1, q_, m0, cuantos, C_, salida_.data());
  }
}

}  // namespace nucleo
}  // namespace vandrelico::audio
