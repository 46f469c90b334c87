/*
 * Builds small WAV files in memory, chunk by chunk, and checks what reading them gives:
 * medir_bytes for the header facts, decodificar for the samples as floats. Faulty inputs go
 * through both functions, which must return the same error. For good ones, offsets, lengths and
 * frame counts are compared with values worked out from the bytes laid down. The order of the
 * calls on the builder is the order of the chunks in the file, and an optional last argument to
 * chunk declares a size other than the real one.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "vandrelico/audio/audio.hpp"
#include "wav_bytes.hpp"

namespace vandrelico::audio {
namespace {

using prueba::Bytes;
using prueba::WavBytes;
using prueba::zeros;

// Only a label that must come back in the error: the tests pass the bytes themselves and create no
// file here.
const char* kRuta = "/tmp/entrada.wav";

// One refused input. Both variante and detalle are compared exactly, so rewording an error means
// changing its row too.
struct CasoError {
  const char* nombre;
  Bytes bytes;
  AudioError::Variante variante;
  std::string detalle;
};

// The smallest useful good file: 8 data bytes are two stereo 16-bit frames. Tests damage a copy of
// it.
Bytes pcm16_estereo() { return WavBytes().fmt(1, 2, 44100, 16).chunk("data", zeros(8)); }

// Inputs with several faults pin the order of the checks. The 4-bit ADPCM row must report its tag,
// not its bits, so the tag is looked at first; then zero channels or bits, then the bit depth,
// then the float width.
TEST(MedirBytes, RefusesWithTheFirstFaultInOrder) {
  // One byte short of the 12-byte RIFF/WAVE header. The length is passed to memcpy because the
  // literal holds zero bytes in the middle.
  Bytes once(11, 0);
  std::memcpy(once.data(), "RIFF\0\0\0\0WAV", 11);
  // The 12-byte header plus 4 bytes: too few for the 8-byte header of a chunk, so the walk ends
  // having found none.
  Bytes dieciseis = WavBytes().raw(zeros(4));
  Bytes rifx = pcm16_estereo();
  rifx[3] = 'X';
  // A plain format payload is 16 bytes and ends with the bits per sample; cutting it to 14 removes
  // just that field.
  Bytes corto = WavBytes::fmt_payload(1, 2, 44100, 16);
  corto.resize(14);

  const std::vector<CasoError> casos = {
      {"eleven bytes", once, AudioError::NoEsWav, "no empieza por RIFF…WAVE"},
      {"RIFX", rifx, AudioError::NoEsWav, "no empieza por RIFF…WAVE"},
      {"not WAVE", WavBytes("RIFF", "AVI ").fmt(1, 2, 44100, 16).chunk("data", zeros(8)),
       AudioError::NoEsWav, "no empieza por RIFF…WAVE"},
      {"RIFF WAVE in 16 bytes", dieciseis, AudioError::NoEsWav, "no tiene bloque fmt"},
      {"only data", WavBytes().chunk("data", zeros(8)), AudioError::NoEsWav, "no tiene bloque fmt"},
      {"only fmt", WavBytes().fmt(1, 2, 44100, 16), AudioError::NoEsWav, "no tiene bloque data"},
      // A truncated format chunk is fatal at once, even when a good one follows.
      {"fmt of 14 bytes",
       WavBytes()
           .chunk("fmt ", corto)
           .fmt(1, 2, 44100, 16)
           .chunk("data", zeros(8)),
       AudioError::NoEsWav, "el bloque fmt está truncado"},
      {"fmt cut by end of file", WavBytes().raw({'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0}),
       AudioError::NoEsWav, "el bloque fmt está truncado"},
      {"zero channels", WavBytes().fmt(1, 0, 44100, 16).chunk("data", zeros(8)), AudioError::NoEsWav,
       "declara cero canales o cero bits por muestra"},
      {"zero bits float", WavBytes().fmt(3, 2, 44100, 0).chunk("data", zeros(8)), AudioError::NoEsWav,
       "declara cero canales o cero bits por muestra"},
      {"12-bit PCM", WavBytes().fmt(1, 1, 44100, 12).chunk("data", zeros(8)), AudioError::NoSoportado,
       "12 bits por muestra"},
      {"16-bit float", WavBytes().fmt(3, 1, 44100, 16).chunk("data", zeros(8)),
       AudioError::NoSoportado, "coma flotante de 16 bits"},
      // The bit check comes before the float check.
      {"64-bit float", WavBytes().fmt(3, 1, 44100, 64).chunk("data", zeros(8)),
       AudioError::NoSoportado, "64 bits por muestra"},
      {"ADPCM", WavBytes().fmt(2, 1, 44100, 4).chunk("data", zeros(8)), AudioError::NoSoportado,
       "compresión desconocida (formato 2)"},
      // Zero channels matter only for formats that can be read at all.
      {"unknown tag with zero channels", WavBytes().fmt(85, 0, 44100, 0).chunk("data", zeros(8)),
       AudioError::NoSoportado, "compresión desconocida (formato 85)"},
      {"extensible cut to 24 bytes", WavBytes().fmt_extensible(3, 2, 44100, 32, 24).chunk("data", zeros(8)),
       AudioError::NoSoportado, "compresión desconocida (formato 65534)"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    auto r = medir_bytes(kRuta, caso.bytes);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().variante, caso.variante);
    EXPECT_EQ(r.error().ruta, kRuta);
    EXPECT_EQ(r.error().detalle, caso.detalle);
    // The decoder must refuse with the very same error, so callers may measure first and decode
    // later without meeting a new message.
    auto d = decodificar(kRuta, caso.bytes);
    ASSERT_FALSE(d.ok());
    EXPECT_EQ(d.error(), r.error());
  }
}

// The detail goes in unchanged after the colon, so the texts checked in the table above are the
// tail of these messages.
TEST(AudioErrorTest, MessagesNameTheFile) {
  EXPECT_EQ(AudioError::lectura("a.wav", "No such file or directory").mensaje(),
            "no se pudo leer a.wav: No such file or directory");
  EXPECT_EQ(AudioError::no_es_wav("a.wav", "no tiene bloque data").mensaje(),
            "a.wav no es un WAV: no tiene bloque data");
  EXPECT_EQ(AudioError::no_soportado("a.wav", "12 bits por muestra").mensaje(),
            "a.wav usa un formato de WAV que Vandrelico no sabe leer: 12 bits por muestra");
}

TEST(MedirBytes, DataRunningPastTheEndIsCutAndEndsTheWalk) {
  // The chunk declares 1000 bytes but only 10 exist. The length is cut to 10, and at 4 bytes a
  // frame that makes 2 whole frames, with 2 bytes left over.
  Bytes b = WavBytes().fmt(1, 2, 48000, 16).chunk("data", zeros(10), 1000);
  auto r = medir_bytes(kRuta, b);
  ASSERT_TRUE(r.ok()) << r.error().mensaje();
  // 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header come before the first
  // sample.
  EXPECT_EQ(r->data_offset, 44u);
  EXPECT_EQ(r->data_len, 10u);
  EXPECT_EQ(r->file_len, b.size());
  EXPECT_EQ(r->frames, 2u);
  EXPECT_EQ(r->sample_rate, 48000u);
  EXPECT_EQ(r->channels, 2);
  EXPECT_EQ(r->bits, 16);
  EXPECT_FALSE(r->is_float);
  EXPECT_EQ(r->trailing_junk, 0u);
}

TEST(MedirBytes, HugeDeclaredSizesDoNotWrapOffsets) {
  // A chunk declaring 0xFFFFFFFF bytes must end the walk rather than wrap the next offset back
  // into the file.
  Bytes b = WavBytes().fmt(1, 1, 8000, 8).chunk("data", zeros(4)).chunk("LIST", zeros(4), 0xFFFFFFFF);
  auto r = medir_bytes(kRuta, b);
  ASSERT_TRUE(r.ok());
  // The data found before the oversized chunk must survive it, and a LIST chunk does not count as
  // junk.
  EXPECT_EQ(r->data_len, 4u);
  EXPECT_EQ(r->trailing_junk, 0u);
}

TEST(MedirBytes, OddChunkIsFollowedByAPadByte) {
  // An odd "data" chunk, its pad byte, then the format chunk: without the pad the format chunk
  // would be missed.
  Bytes b = WavBytes().chunk("data", {1, 2, 3}).fmt(1, 1, 8000, 8);
  auto r = medir_bytes(kRuta, b);
  ASSERT_TRUE(r.ok()) << r.error().mensaje();
  // The length is the declared 3, without the pad byte. The frames can only be worked out once the
  // walk is over, since here the format comes after the data.
  EXPECT_EQ(r->data_len, 3u);
  EXPECT_EQ(r->frames, 3u);
}

TEST(MedirBytes, LaterChunksReplaceEarlierOnes) {
  Bytes b = WavBytes()
                .fmt(1, 1, 8000, 8)
                .chunk("data", zeros(4))
                .fmt(1, 2, 22050, 16)
                .chunk("data", zeros(12));
  auto r = medir_bytes(kRuta, b);
  ASSERT_TRUE(r.ok());
  // The second data chunk ends the file and has an even length, so its 12 bytes are the last ones.
  // Read with the second format, at 4 bytes a frame, they give 3 frames; the first format would
  // give 12.
  EXPECT_EQ(r->data_offset, b.size() - 12);
  EXPECT_EQ(r->data_len, 12u);
  EXPECT_EQ(r->channels, 2);
  EXPECT_EQ(r->sample_rate, 22050u);
  EXPECT_EQ(r->frames, 3u);
}

// Junk is counted with its chunk headers: 8 + 100 plus 8 + 20 is 136. Any chunk other than JUNK or
// data after the samples brings the count to 0, and junk before the first data chunk is not
// counted. A second data chunk leaves the count as it was, 8 + 20 = 28. A cut chunk counts only
// the bytes present, 8 + 10 = 18.
TEST(MedirBytes, TrailingJunkCountsOnlyWhenNothingElseFollowsTheData) {
  struct Caso {
    const char* nombre;
    Bytes bytes;
    std::uint64_t junk;
  };
  const std::vector<Caso> casos = {
      {"data JUNK JUNK", WavBytes().fmt(1, 1, 8000, 8).chunk("data", zeros(4)).chunk("JUNK", zeros(100)).chunk("JUNK", zeros(20)), 136},
      {"data LIST JUNK", WavBytes().fmt(1, 1, 8000, 8).chunk("data", zeros(4)).chunk("LIST", zeros(4)).chunk("JUNK", zeros(20)), 0},
      {"JUNK data", WavBytes().fmt(1, 1, 8000, 8).chunk("JUNK", zeros(20)).chunk("data", zeros(4)), 0},
      {"data fmt JUNK", WavBytes().chunk("data", zeros(4)).fmt(1, 1, 8000, 8).chunk("JUNK", zeros(20)), 0},
      {"data JUNK data", WavBytes().fmt(1, 1, 8000, 8).chunk("data", zeros(4)).chunk("JUNK", zeros(20)).chunk("data", zeros(2)), 28},
      {"lowercase junk", WavBytes().fmt(1, 1, 8000, 8).chunk("data", zeros(4)).chunk("junk", zeros(20)), 0},
      {"JUNK cut by the end", WavBytes().fmt(1, 1, 8000, 8).chunk("data", zeros(4)).chunk("JUNK", zeros(10), 500), 18},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    auto r = medir_bytes(kRuta, caso.bytes);
    ASSERT_TRUE(r.ok()) << r.error().mensaje();
    EXPECT_EQ(r->trailing_junk, caso.junk);
  }
}

// The header's own tag is 65534 for both files, so integer and float can be told apart only by the
// tag inside the extension. The frames follow from the sample width: 16 / (2 * 4) and 12 / (2 * 3)
// are both 2.
TEST(MedirBytes, ExtensibleFormatTakesTheSubFormatTag) {
  auto flotante = medir_bytes(kRuta, WavBytes().fmt_extensible(3, 2, 44100, 32).chunk("data", zeros(16)));
  ASSERT_TRUE(flotante.ok()) << flotante.error().mensaje();
  EXPECT_TRUE(flotante->is_float);
  EXPECT_EQ(flotante->frames, 2u);

  auto entero = medir_bytes(kRuta, WavBytes().fmt_extensible(1, 2, 96000, 24).chunk("data", zeros(12)));
  ASSERT_TRUE(entero.ok()) << entero.error().mensaje();
  EXPECT_FALSE(entero->is_float);
  EXPECT_EQ(entero->bits, 24);
  EXPECT_EQ(entero->frames, 2u);
}

// Integers are divided by half their range: 8-bit is unsigned around 128, so 255 gives 127 / 128 =
// 0.9921875, while the wider ones are signed, so 0x8000 gives -1. The positive end stays just
// under 1, except in 32 bits. Floats are not clamped, as -2.5 and infinity show.
TEST(Decodificar, SampleValuesOfEachFormat) {
  struct Caso {
    const char* nombre;
    std::uint16_t tag;
    std::uint16_t bits;
    Bytes data;
    std::vector<float> esperado;
  };
  Bytes f32;
  // Copies the bit pattern into an integer, so the bytes can be laid down in little-endian order
  // whatever the host's own order.
  for (float v : {0.25f, -2.5f, std::numeric_limits<float>::infinity()}) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    prueba::le(f32, u, 4);
  }
  const std::vector<Caso> casos = {
      {"8-bit", 1, 8, {0, 128, 255, 1}, {-1.0f, 0.0f, 0.9921875f, -0.9921875f}},
      {"16-bit", 1, 16, {0x00, 0x80, 0xFF, 0x7F, 0x01, 0x00, 0xFF, 0xFF}, {-1.0f, 32767.0f / 32768, 0x1p-15f, -0x1p-15f}},
      {"24-bit", 1, 24, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}, {-1.0f, 8388607.0f / 8388608, -0x1p-23f}},
      // 0x7FFFFFFF rounds to 2^31 as a float, so it decodes to exactly 1.
      {"32-bit", 1, 32, {0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x00, 0x00}, {-1.0f, 1.0f, 0x1p-31f}},
      {"float kept as stored", 3, 32, f32, {0.25f, -2.5f, std::numeric_limits<float>::infinity()}},
      // Too short for one sample: nothing is decoded, and nothing is copied into no buffer.
      {"float without a whole sample", 3, 32, {1, 2, 3}, {}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    auto r = decodificar(kRuta, WavBytes().fmt(caso.tag, 1, 32000, caso.bits).chunk("data", caso.data));
    ASSERT_TRUE(r.ok()) << r.error().mensaje();
    EXPECT_EQ(r->sample_rate, 32000u);
    EXPECT_EQ(r->channels, 1);
    ASSERT_EQ(r->samples.size(), caso.esperado.size());
    // Exact comparison is right here: each expected value is representable as a float.
    for (std::size_t i = 0; i < caso.esperado.size(); ++i) EXPECT_EQ(r->samples[i], caso.esperado[i]) << i;
  }
}

// Apart from the table because NaN differs from itself, so an equality check could never pass.
TEST(Decodificar, NanIsKept) {
  Bytes nan;
  prueba::le(nan, 0x7FC00001, 4);
  auto r = decodificar(kRuta, WavBytes().fmt(3, 1, 44100, 32).chunk("data", nan));
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->samples.size(), 1u);
  EXPECT_TRUE(std::isnan(r->samples[0]));
}

TEST(Decodificar, PartialFramesAndSamples) {
  // Stereo 16-bit, 10 bytes: two whole frames, five samples.
  auto a = decodificar(kRuta, WavBytes().fmt(1, 2, 44100, 16).chunk("data", zeros(10)));
  ASSERT_TRUE(a.ok());
  // Samples and frames are counted apart: 10 / 2 is 5 samples but 10 / 4 is 2 frames, so the
  // buffer may end in half a frame. Code that walks by frames must use frames().
  EXPECT_EQ(a->samples.size(), 5u);
  EXPECT_EQ(a->frames(), 2u);
  EXPECT_EQ(medir_bytes(kRuta, WavBytes().fmt(1, 2, 44100, 16).chunk("data", zeros(10)))->frames, 2u);

  // 24-bit, 8 bytes: the last incomplete sample is dropped.
  auto b = decodificar(kRuta, WavBytes().fmt(1, 1, 44100, 24).chunk("data", Bytes{0, 0, 0x40, 0, 0, 0xC0, 1, 2}));
  ASSERT_TRUE(b.ok());
  // 0x400000 / 2^23 is 0.5 and 0xC00000, negative in 24 bits, is -0.5; the bytes 1 and 2 leave no
  // third value.
  EXPECT_EQ(b->samples, (std::vector<float>{0.5f, -0.5f}));
}

}  // namespace
}  // namespace vandrelico::audio
