/*
 * Checks the bytes of the two WAV writers, 32-bit float with padding and 16-bit PCM, by reading
 * header fields back at fixed offsets. The float layout is a 56-byte header, the samples and,
 * where needed, a "JUNK" chunk that rounds up the length; the PCM header takes 44 bytes. Other
 * tests cover results refused because a value does not fit its header field, and a written file
 * measured, decoded and written again.
 */
#include <cmath>
#include <cstring>
#include <bit>
#include <limits>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "vandrelico/audio/audio.hpp"

namespace vandrelico::audio {
namespace {

const char* kRuta = "memoria.wav";

// The four bytes from `at` must lie inside the buffer. The top byte is widened before its shift,
// since 24 places would push a byte of 128 or more into the sign bit of int.
std::uint32_t u32_en(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::uint16_t u16_en(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::string id_en(const Bytes& b, std::size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

AudioBuffer silencio(std::uint64_t frames, std::uint16_t channels) {
  return AudioBuffer{std::vector<float>(frames * channels, 0.0f), 44100, channels};
}

Bytes pedal(const AudioBuffer& a, std::uint32_t padding, std::uint64_t junk) {
  auto r = codificar_float(kRuta, a, padding, junk);
  EXPECT_TRUE(r.ok()) << r.error().mensaje();
  return r.ok() ? *r : Bytes{};
}

TEST(CodificarFloat, PaddingSizes) {
  struct Caso {
    std::uint64_t frames;
    std::uint16_t channels;
    std::uint32_t padding;
    std::uint64_t junk;
    std::uint64_t chunk_junk;  // 0: no "JUNK" chunk
    std::uint64_t longitud;
  };
  // After the 56 header bytes and the data comes a gap up to the next multiple of the padding (0
  // asks for none). The gap is a chunk with an 8-byte header, and `junk` is its least size, header
  // included. For 441000 stereo frames, 3528056 bytes need 136 more to reach 3528192; told to keep
  // 200, the gap grows by 512 to 648.
  const std::vector<Caso> casos = {
      {441000, 2, 512, 0, 136, 3528192},
      {57, 2, 512, 0, 0, 512},
      {57, 2, 512, 5, 512, 1024},
      {441000, 2, 512, 200, 648, 3528704},
      {0, 2, 512, 0, 456, 512},
      {113, 1, 512, 0, 516, 1024},  // a 4-byte gap grows by a whole padding
      {57, 2, 0, 0, 0, 512},
      {10, 2, 1, 0, 0, 136},
      {10, 2, 0, 3, 8, 144},        // junk to keep below 8 still gets a whole chunk header
      {10, 2, 0, 7, 8, 144},
      {10, 2, 0, 9, 9, 145},
      {10, 1, 5, 0, 9, 105},        // padding below 8: the gap grows until a header fits
      {10, 1, 3, 0, 0, 96},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << c.frames << "x" << c.channels << " P=" << c.padding << " K=" << c.junk);
    Bytes b = pedal(silencio(c.frames, c.channels), c.padding, c.junk);
    ASSERT_EQ(b.size(), c.longitud);
    EXPECT_EQ(u32_en(b, 4), c.longitud - 8);
    const std::uint64_t datos = c.frames * c.channels * 4;
    EXPECT_EQ(u32_en(b, 52), datos);
    if (c.chunk_junk == 0) {
      EXPECT_EQ(b.size(), 56 + datos);
    } else {
      EXPECT_EQ(id_en(b, 56 + datos), "JUNK");
      EXPECT_EQ(u32_en(b, 60 + datos), c.chunk_junk - 8);
    }
  }
}

TEST(CodificarFloat, HeaderAndSamplesBitForBit) {
  // A NaN with payload bits, a negative zero and -1.25 must all come out unchanged: the float
  // writer does not clip. Only a byte comparison can check the NaN, which is unequal to itself.
  const float nan_con_carga = std::bit_cast<float>(0x7FC12345u);
  AudioBuffer a{{0.5f, -1.25f, nan_con_carga, -0.0f}, 44100, 2};
  Bytes b = pedal(a, 512, 0);
  ASSERT_EQ(b.size(), 512u);
  EXPECT_EQ(id_en(b, 0), "RIFF");
  EXPECT_EQ(id_en(b, 8), "WAVE");
  EXPECT_EQ(id_en(b, 12), "fmt ");
  EXPECT_EQ(u32_en(b, 16), 28u);
  EXPECT_EQ(u16_en(b, 20), 3);
  EXPECT_EQ(u16_en(b, 22), 2);
  EXPECT_EQ(u32_en(b, 24), 44100u);
  EXPECT_EQ(u32_en(b, 28), 44100u * 8);
  EXPECT_EQ(u16_en(b, 32), 8);
  EXPECT_EQ(u16_en(b, 34), 32);
  // The 28 bytes of "fmt " are the usual 16, this 2-byte extension size and 10 zero bytes, so
  // "data" starts at 20 + 28 = 48.
  EXPECT_EQ(u16_en(b, 36), 10);
  EXPECT_EQ(Bytes(b.begin() + 38, b.begin() + 48), Bytes(10, 0));
  EXPECT_EQ(id_en(b, 48), "data");
  EXPECT_EQ(u32_en(b, 52), 16u);
  EXPECT_EQ(std::memcmp(b.data() + 56, a.samples.data(), 16), 0);
  EXPECT_EQ(id_en(b, 72), "JUNK");
  EXPECT_EQ(u32_en(b, 76), 512u - 80);
  EXPECT_EQ(Bytes(b.begin() + 80, b.end()), Bytes(512 - 80, 0));
}

TEST(CodificarFloat, NoChannelsIsWrittenAsMono) {
  Bytes b = pedal(AudioBuffer{{0.25f}, 22050, 0}, 0, 0);
  EXPECT_EQ(u16_en(b, 22), 1);
  EXPECT_EQ(u32_en(b, 28), 22050u * 4);
  EXPECT_EQ(u16_en(b, 32), 4);
}

TEST(CodificarFloat, RewritingWithTheKeptJunkKeepsTheLength) {
  AudioBuffer a{std::vector<float>(2 * 1234, 0.125f), 44100, 2};
  Bytes primero = pedal(a, 512, 0);
  auto info = medir_bytes(kRuta, primero);
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->trailing_junk, primero.size() - 56 - a.samples.size() * 4);
  EXPECT_EQ(info->frames, 1234u);
  EXPECT_TRUE(info->is_float);
  // Header and samples take 56 + 9872 = 9928 bytes, so the chunk is 312 to reach 10240. The
  // measured junk counts the whole chunk; passing 312 back asks for nothing more, and the file
  // does not grow when rewritten.
  EXPECT_EQ(pedal(a, 512, info->trailing_junk).size(), primero.size());

  auto leido = decodificar(kRuta, primero);
  ASSERT_TRUE(leido.ok());
  EXPECT_EQ(*leido, a);
}

TEST(CodificarFloat, RefusesAFileBeyondTheSizeFields) {
  // Junk to keep that would need a RIFF size above 32 bits: refused, not wrapped. The last case
  // fits alone and is pushed over by the padding.
  for (auto [padding, junk] : {std::pair<std::uint32_t, std::uint64_t>{0, 0xFFFFFFF0ull},
                               {512, std::uint64_t{1} << 40},
                               {0x10000, 0xFFFFFFFFull - 48 - 80}}) {
    // In the last case the RIFF size would be 48 + 80 + junk = 0xFFFFFFFF, the largest that fits,
    // until rounding up to a multiple of 0x10000 exceeds it.
    auto r = codificar_float(kRuta, silencio(10, 2), padding, junk);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().variante, AudioError::NoSoportado);
    EXPECT_EQ(r.error().detalle, kDetalleDemasiadoGrande);
  }
}

TEST(CodificarFloat, RefusesAByteRateBeyondItsField) {
  auto r = codificar_float(kRuta, AudioBuffer{{0, 0}, 0x40000000, 2}, 512, 0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().detalle, kDetalleCabecera);
  // The byte rate fits here, at 640 million; the frame size, 40000 * 2 = 80000 bytes, is what
  // exceeds its 16-bit field.
  auto p = codificar_pcm16(kRuta, AudioBuffer{std::vector<float>(40000), 8000, 40000});
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.error().detalle, kDetalleCabecera);
}

TEST(CodificarPcm16, SampleValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Values are clipped to the range -1 to 1 and scaled by 32767, so -1 gives -32767 and not
  // -32768. NaN becomes 0.
  const std::vector<std::pair<float, std::int16_t>> casos = {
      {1.5f, 32767},  {-1.5f, -32767}, {0.49999f, 16383}, {1.0f, 32767}, {-1.0f, -32767},
      {nan, 0},       {inf, 32767},    {-inf, -32767},    {0.0f, 0},     {-0.0f, 0},
      {0.5f, 16384},  // 16383.5 rounds away from zero
      {-0.5f, -16384},
  };
  AudioBuffer a{{}, 8000, 1};
  for (const auto& c : casos) a.samples.push_back(c.first);
  auto r = codificar_pcm16(kRuta, a);
  ASSERT_TRUE(r.ok());
  for (std::size_t i = 0; i < casos.size(); ++i) {
    EXPECT_EQ(static_cast<std::int16_t>(u16_en(*r, 44 + 2 * i)), casos[i].second) << casos[i].first;
  }
}

TEST(CodificarPcm16, Header) {
  // Stereo with an incomplete last frame: all three samples are written.
  auto r = codificar_pcm16(kRuta, AudioBuffer{{0, 0, 0}, 48000, 2});
  ASSERT_TRUE(r.ok());
  const Bytes& b = *r;
  ASSERT_EQ(b.size(), 50u);
  EXPECT_EQ(id_en(b, 0), "RIFF");
  EXPECT_EQ(u32_en(b, 4), 42u);
  EXPECT_EQ(id_en(b, 8), "WAVE");
  EXPECT_EQ(id_en(b, 12), "fmt ");
  EXPECT_EQ(u32_en(b, 16), 16u);
  EXPECT_EQ(u16_en(b, 20), 1);
  EXPECT_EQ(u16_en(b, 22), 2);
  EXPECT_EQ(u32_en(b, 24), 48000u);
  EXPECT_EQ(u32_en(b, 28), 192000u);
  EXPECT_EQ(u16_en(b, 32), 4);
  EXPECT_EQ(u16_en(b, 34), 16);
  EXPECT_EQ(id_en(b, 36), "data");
  EXPECT_EQ(u32_en(b, 40), 6u);

  auto vacio = codificar_pcm16(kRuta, AudioBuffer{{}, 44100, 0});
  ASSERT_TRUE(vacio.ok());
  EXPECT_EQ(vacio->size(), 44u);
  EXPECT_EQ(u16_en(*vacio, 22), 1);
}

TEST(SilenceReportJson, KeysInOrder) {
  // ordered_json keeps keys in insertion order, so the string below fixes their order as well as
  // their names.
  nlohmann::ordered_json j = SilenceReport{true, false};
  EXPECT_EQ(j.dump(), R"({"leading":true,"trailing":false})");
}

}  // namespace
}  // namespace vandrelico::audio
