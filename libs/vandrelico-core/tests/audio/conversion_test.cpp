/*
 * Checks the in-memory audio conversions: changing rate and channel count, fixing the number of
 * frames, and judging silence at both ends. Most sources are small enough to work out the expected
 * output by hand; for random samples a separate interpolation in this file computes it, and the
 * two are compared bit by bit. The size limit test calls the conversion directly, because it needs
 * the error that the shared helper would turn into a test failure.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "vandrelico/audio/audio.hpp"

namespace vandrelico::audio {
namespace {

const char* kRuta = "fuente.wav";

AudioBuffer buffer(std::vector<float> s, std::uint32_t rate, std::uint16_t channels) {
  return AudioBuffer{std::move(s), rate, channels};
}

// A failed conversion is recorded as a test failure and gives an empty buffer, so the caller's
// comparisons still run instead of reading a value that is not there.
AudioBuffer adaptado(const AudioBuffer& a, std::uint16_t c, std::uint32_t r) {
  auto res = adaptar(kRuta, a, c, r);
  EXPECT_TRUE(res.ok()) << res.error().mensaje();
  return res.ok() ? *res : AudioBuffer{};
}

TEST(Adaptar, MonoUpsampledToStereo) {
  AudioBuffer out = adaptado(buffer({0, 1, 0}, 22050, 1), 2, 44100);
  EXPECT_EQ(out.sample_rate, 44100u);
  EXPECT_EQ(out.channels, 2);
  // The rate doubles, so output frame m reads source position m / 2: frame 1 lies halfway between
  // 0 and 1 and gives 0.5. Frame 5 reads 2.5, where the last source frame has no successor and
  // stands in for it.
  EXPECT_EQ(out.samples, (std::vector<float>{0, 0, 0.5f, 0.5f, 1, 1, 0.5f, 0.5f, 0, 0, 0, 0}));
}

TEST(Adaptar, FrameCountFollowsTheRateRatio) {
  struct Caso {
    std::uint64_t frames;
    std::uint32_t desde;
    std::uint32_t hasta;
    std::uint64_t esperado;
  };
  const std::vector<Caso> casos = {
      {48000, 48000, 44100, 44100},
      {1, 48000, 44100, 1},     // 0.91875 rounds to 1
      {1, 96000, 44100, 1},     // 0.459 rounds to 0, but there is always one frame
      {3, 88200, 44100, 2},     // 1.5 rounds away from zero
      {100, 44100, 48000, 109},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.frames);
    // Only the length matters here, so every sample is the same. The last case is 100 * 48000 /
    // 44100 = 108.84, hence 109.
    AudioBuffer out = adaptado(buffer(std::vector<float>(c.frames * 2, 0.25f), c.desde, 2), 2, c.hasta);
    EXPECT_EQ(out.frames(), c.esperado);
    EXPECT_EQ(out.samples.size(), c.esperado * 2);
  }
}

TEST(Adaptar, SameRateOnlyMapsChannels) {
  std::vector<float> seis;
  for (int i = 0; i < 12; ++i) seis.push_back(static_cast<float>(i));
  AudioBuffer out = adaptado(buffer(seis, 44100, 6), 2, 44100);
  EXPECT_EQ(out.samples, (std::vector<float>{0, 1, 6, 7}));

  // Going to mono takes the first channel and does not mix: averaging would give 1.5 and 3.5.
  EXPECT_EQ(adaptado(buffer({1, 2, 3, 4}, 44100, 2), 1, 44100).samples, (std::vector<float>{1, 3}));
  EXPECT_EQ(adaptado(buffer({1, 2}, 44100, 1), 3, 44100).samples, (std::vector<float>{1, 1, 1, 2, 2, 2}));
  // A source rate of 0 cannot be resampled: only the channels change, the rate is the target's.
  AudioBuffer sin_rate = adaptado(buffer({1, 2}, 0, 1), 2, 44100);
  EXPECT_EQ(sin_rate.samples, (std::vector<float>{1, 1, 2, 2}));
  EXPECT_EQ(sin_rate.sample_rate, 44100u);
}

TEST(Adaptar, EmptyAndChannellessSourcesGiveEmptyAudio) {
  // The second source has samples but no channels, so they form no frame. Both results still carry
  // the target's format.
  for (const AudioBuffer& a : {buffer({}, 48000, 2), buffer({1, 2, 3}, 48000, 0)}) {
    AudioBuffer out = adaptado(a, 2, 44100);
    EXPECT_TRUE(out.samples.empty());
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.sample_rate, 44100u);
  }
}

TEST(Adaptar, IncompleteLastFrameIsDropped) {
  AudioBuffer out = adaptado(buffer({1, 2, 3, 4, 5}, 44100, 2), 2, 44100);
  EXPECT_EQ(out.samples, (std::vector<float>{1, 2, 3, 4}));
}

// The interpolation written out with every product and sum rounded to single precision on its
// own (volatile forbids fusing them), whatever the compiler flags of this test.
std::vector<float> referencia(const AudioBuffer& a, std::uint16_t C, std::uint32_t R) {
  const std::uint64_t c = a.channels;
  const std::uint64_t n = a.frames();
  const double q = static_cast<double>(R) / a.sample_rate;
  const auto m_total = static_cast<std::uint64_t>(std::max(std::round(n * q), 1.0));
  std::vector<float> out;
  for (std::uint64_t m = 0; m < m_total; ++m) {
    // Output frame m falls at position t of the source: its whole part picks frame k and its
    // fraction is the weight of the next frame. The position stays in double; only the weight is
    // rounded to float.
    const double t = static_cast<double>(m) / q;
    const auto k = static_cast<std::uint64_t>(std::floor(t));
    const auto w = static_cast<float>(t - std::floor(t));
    // The last frame is its own neighbour, which makes the difference 0. With n = 0 the
    // subtraction wraps, and the tests against n below are what keep the reads inside the buffer.
    const std::uint64_t k1 = std::min(n - 1, k + 1);
    for (std::uint64_t ch = 0; ch < C; ++ch) {
      // Output channels beyond the source's repeat its last one, so mono feeds both sides of a
      // stereo result.
      const std::uint64_t src = std::min<std::uint64_t>(ch, c - 1);
      const float x = k < n ? a.samples[c * k + src] : 0.0f;
      const float y = k1 < n ? a.samples[c * k1 + src] : 0.0f;
      volatile float diferencia = y - x;
      volatile float producto = diferencia * w;
      volatile float suma = producto + x;
      out.push_back(static_cast<float>(suma));
    }
  }
  return out;
}

TEST(Adaptar, InterpolationIsBitExact) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  struct Caso {
    std::uint16_t c_in;
    std::uint32_t desde;
    std::uint16_t c_out;
    std::uint32_t hasta;
  };
  for (const Caso caso : {Caso{2, 48000, 2, 44100}, Caso{1, 22050, 2, 44100}, Caso{2, 96000, 2, 44100},
                          Caso{6, 32000, 2, 44100}, Caso{2, 44100, 1, 8000}}) {
    SCOPED_TRACE(caso.desde);
    std::vector<float> s(caso.c_in * 997);
    for (float& v : s) v = dist(gen);
    AudioBuffer a = buffer(s, caso.desde, caso.c_in);
    AudioBuffer out = adaptado(a, caso.c_out, caso.hasta);
    const std::vector<float> esperado = referencia(a, caso.c_out, caso.hasta);
    ASSERT_EQ(out.samples.size(), esperado.size());
    // Compares bit patterns, so a last-bit rounding difference or a zero of the other sign fails
    // too.
    EXPECT_EQ(std::memcmp(out.samples.data(), esperado.data(), esperado.size() * 4), 0);
  }
}

TEST(Adaptar, RefusesAResultTooLargeForAWavFile) {
  // 1 Hz to 44.1 kHz: 100000 frames become 4.41 billion, more than a WAV file can hold. The
  // refusal comes before any allocation.
  auto r = adaptar(kRuta, buffer(std::vector<float>(100000), 1, 1), 2, 44100);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().variante, AudioError::NoSoportado);
  EXPECT_EQ(r.error().ruta, kRuta);
  EXPECT_EQ(r.error().detalle, kDetalleDemasiadoGrande);

  // The same rate with a short source is just a long result.
  auto corto = adaptar(kRuta, buffer(std::vector<float>(3, 0.5f), 1, 1), 2, 44100);
  ASSERT_TRUE(corto.ok());
  EXPECT_EQ(corto->frames(), 3u * 44100);
}

TEST(AjustarFrames, CutsOrPadsWithZeros) {
  std::vector<float> veinte;
  for (int i = 1; i <= 20; ++i) veinte.push_back(static_cast<float>(i));
  const AudioBuffer a = buffer(veinte, 48000, 2);

  AudioBuffer corto = ajustar_frames(a, 4);
  EXPECT_EQ(corto.samples, std::vector<float>(veinte.begin(), veinte.begin() + 8));
  EXPECT_EQ(corto.sample_rate, 48000u);
  EXPECT_EQ(corto.channels, 2);

  AudioBuffer largo = ajustar_frames(a, 12);
  ASSERT_EQ(largo.samples.size(), 24u);
  EXPECT_EQ(std::vector<float>(largo.samples.begin(), largo.samples.begin() + 20), veinte);
  EXPECT_EQ(std::vector<float>(largo.samples.begin() + 20, largo.samples.end()), std::vector<float>(4, 0.0f));

  EXPECT_EQ(ajustar_frames(buffer({1, 2, 3}, 8000, 0), 2).samples, (std::vector<float>{1, 2}));
  // The length is adjusted in samples: all 3 of this stereo source are kept, the incomplete frame
  // included, and one zero completes the second frame. adaptar drops such a stray sample.
  EXPECT_EQ(ajustar_frames(buffer({1, 2, 3}, 8000, 2), 2).samples, (std::vector<float>{1, 2, 3, 0}));
}

TEST(MedirSilencio, WindowsOfTwoHundredMilliseconds) {
  struct Caso {
    const char* nombre;
    AudioBuffer audio;
    SilenceReport esperado;
  };
  std::vector<float> cien(200, 0.0f);
  cien[199] = 0.5f;
  std::vector<float> veinte_mil(40002, 0.0f);
  veinte_mil[40001] = 0.5f;
  // One frame longer than the 8820-frame window, so the trailing window starts at frame 1 and
  // misses frame 0.
  std::vector<float> ventana_exacta(2 * 8821, 0.0f);
  ventana_exacta[1] = 0.5f;  // frame 0: inside the leading window, outside the trailing one
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The expected pair is leading, then trailing. A window is silent when its peak is strictly
  // below 0.001. It spans 0.2 seconds, rounded to frames and at least one: 2 frames at 10 Hz,
  // while at 1 Hz 0.2 rounds to 0 and becomes 1. Without a whole frame, channels or a rate,
  // neither end is reported silent.
  const std::vector<Caso> casos = {
      {"short buffer: both windows cover it all", buffer(cien, 44100, 2), {false, false}},
      {"loud last frame only", buffer(veinte_mil, 44100, 2), {true, false}},
      {"8820-frame windows", buffer(ventana_exacta, 44100, 2), {false, true}},
      {"10 Hz: windows of 2 frames", buffer({0, 0, 1, 0, 0}, 10, 1), {true, true}},
      {"1 Hz: window rounds to 0, one frame used", buffer({0, 1, 0}, 1, 1), {true, true}},
      {"peak of exactly 0.001 is not silent", buffer({0.001f, -0.001f}, 1, 1), {false, false}},
      {"just below 0.001", buffer({std::nextafter(0.001f, 0.0f), -0.0009f}, 1, 1), {true, true}},
      {"NaN is ignored", buffer({nan, nan}, 1, 1), {true, true}},
      {"incomplete last frame is not looked at", buffer({0, 0, 0, 0, 0, 0, 1}, 5, 2), {true, true}},
      {"no channels", buffer({0, 0}, 44100, 0), {false, false}},
      {"fewer samples than channels", buffer({0}, 44100, 2), {false, false}},
      {"rate 0", buffer({0, 0}, 0, 1), {false, false}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    EXPECT_EQ(medir_silencio(caso.audio), caso.esperado);
  }
}

}  // namespace
}  // namespace vandrelico::audio
