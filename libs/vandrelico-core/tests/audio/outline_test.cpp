#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "vandrelico/audio/audio.hpp"
#include "wav_bytes.hpp"

namespace vandrelico::audio {
namespace {

using prueba::Bytes;
using prueba::WavBytes;

// Little-endian 16-bit samples, interleaved as given.
Bytes samples(std::initializer_list<int> values) {
  Bytes b;
  for (int v : values) prueba::le(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)), 2);
  return b;
}

struct Case {
  const char* name;
  Bytes wav;
  std::size_t points;
  std::uint64_t frames;
  std::vector<std::vector<std::int16_t>> peaks;
};

TEST(OutlinePcm16, TakesTheSampleFurthestFromZeroInEachSpan) {
  const std::vector<Case> cases = {
      // Frames 0-1, 2-3, 4-5: the left channel's low sample wins, a tie goes to the high one, and
      // full scale both ways; the right channel in the same spans.
      {"stereo, two frames a point",
       WavBytes().fmt(1, 2, 44100, 16).chunk("data", samples({100, 1, -300, 2, 5, -7, -5, 6, -32768, 0, 32767, 0})),
       3, 6, {{-300, 5, -32768}, {2, -7, 0}}},
      // Five frames in two points: the spans are 0-1 and 2-4.
      {"mono, uneven spans", WavBytes().fmt(1, 1, 8000, 16).chunk("data", samples({1, 9, 2, -3, 8})), 2, 5,
       {{9, 8}}},
      {"three channels", WavBytes().fmt(1, 3, 8000, 16).chunk("data", samples({1, -2, 3, -4, 5, -6, 2, 0, 0})), 1, 3,
       {{-4}, {5}, {-6}}},
      {"fewer frames than points", WavBytes().fmt(1, 1, 8000, 16).chunk("data", samples({4, -6, 0})), 10, 3,
       {{4, -6, 0}}},
      {"silence", WavBytes().fmt(1, 2, 8000, 16).chunk("data", samples({0, 0, 0, 0})), 4, 2, {{0, 0}, {0, 0}}},
      {"no frames", WavBytes().fmt(1, 2, 8000, 16).chunk("data", {}), 4, 0, {{}, {}}},
      // Chunks before the samples, and a last frame cut short, which is not a frame.
      {"chunks around, a cut frame",
       WavBytes().chunk("LIST", {'a', 'b', 'c'}).fmt(1, 2, 8000, 16).chunk("data", samples({3, -4, 5})), 1, 1,
       {{3}, {-4}}},
  };
  for (const Case& c : cases) {
    const auto o = outline_pcm16(c.wav, c.points);
    ASSERT_TRUE(o.has_value()) << c.name;
    EXPECT_EQ(o->frames, c.frames) << c.name;
    EXPECT_EQ(o->channels, c.peaks.size()) << c.name;
    EXPECT_EQ(o->peaks, c.peaks) << c.name;
  }
}

TEST(OutlinePcm16, RefusesAnythingButA16BitPcmFile) {
  const Bytes data = samples({1, 2, 3, 4});
  EXPECT_EQ(outline_pcm16(WavBytes().fmt(1, 1, 8000, 24).chunk("data", data), 4), std::nullopt);
  EXPECT_EQ(outline_pcm16(WavBytes().fmt(3, 1, 8000, 32).chunk("data", data), 4), std::nullopt);
  EXPECT_EQ(outline_pcm16(WavBytes().fmt(1, 1, 8000, 8).chunk("data", data), 4), std::nullopt);
  EXPECT_EQ(outline_pcm16(WavBytes("RIFF", "AVI ").fmt(1, 1, 8000, 16).chunk("data", data), 4), std::nullopt);
  EXPECT_EQ(outline_pcm16(Bytes{}, 4), std::nullopt);
  EXPECT_EQ(outline_pcm16(WavBytes().fmt(1, 1, 8000, 16).chunk("data", data), 0), std::nullopt);
}

TEST(OutlinePcm16, ReadsWhatThePreviewWrites) {
  // A second of a rising ramp on the left and its mirror on the right: each span's peak is its
  // last sample, as the preview stores it.
  AudioBuffer audio{{}, 1000, 2};
  for (int f = 0; f < 1000; ++f) {
    audio.samples.push_back(static_cast<float>(f) / 1000.0f);
    audio.samples.push_back(-static_cast<float>(f) / 1000.0f);
  }
  auto wav = codificar_pcm16("/tmp/previa.wav", audio);
  ASSERT_TRUE(wav.ok());
  const auto o = outline_pcm16(*wav, 4);
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->sample_rate, 1000u);
  EXPECT_EQ(o->frames, 1000u);
  const auto decoded = decodificar("/tmp/previa.wav", *wav);
  ASSERT_TRUE(decoded.ok());
  for (std::size_t b = 0; b < 4; ++b) {
    const float last = decoded->samples[2 * (250 * b + 249)];
    EXPECT_EQ(o->peaks[0][b], static_cast<std::int16_t>(last * 32768.0f)) << b;
    EXPECT_EQ(o->peaks[1][b], -o->peaks[0][b]) << b;
  }
}

TEST(OutlinePcm16, WritesItsJsonInOrder) {
  const auto o = outline_pcm16(WavBytes().fmt(1, 2, 22050, 16).chunk("data", samples({1, -2, 3, -4})), 8);
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(nlohmann::ordered_json(*o).dump(),
            R"({"channels":2,"sample_rate":22050,"frames":2,"peaks":[[1,3],[-2,-4]]})");
}

}  // namespace
}  // namespace vandrelico::audio
