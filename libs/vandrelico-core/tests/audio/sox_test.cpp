// Cross-checks against sox, an independent WAV implementation: files that sox writes must decode
// to the samples sox itself reads from them, and files that we write must be read by sox with the
// right format and length. sox is part of the set-up; without it these tests fail.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "vandrelico/audio/audio.hpp"

namespace vandrelico::audio {
namespace {

namespace fs = std::filesystem;

// Gives each test its own scratch directory and the means to ask sox two kinds of question: salida
// returns what soxi prints about a header, and sox_int32 returns the samples as sox reads them.
// Files pass between the two sides through leer and escribir.
class Sox : public testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("VANDRELICO_TEST_TMP");
    // The process id and the test name keep tests that run at the same time in separate processes
    // out of each other's files. The environment variable, when set, replaces the system's
    // temporary directory.
    dir_ = fs::path(base ? base : fs::temp_directory_path().string()) /
           ("audio-sox-" + std::to_string(getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, so files left by an interrupted run are cleared first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // A fatal failure in SetUp makes gtest skip the test body, so a missing sox gives this one
    // message instead of a string of odd mismatches.
    ASSERT_EQ(std::system("sox --version >/dev/null 2>&1"), 0) << "sox is missing: run scripts/setup.sh";
  }
  void TearDown() override {
    // With an error code, remove_all reports a failure there instead of throwing, so a failed
    // clean-up does not fail the test.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  fs::path path(const std::string& name) const { return dir_ / name; }

  // The commands go through a shell; the quotes keep a path with spaces as one argument.
  static std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

  // ASSERT needs a void function and returns from this one only: after a failed command the test
  // is marked as failed, but the caller goes on to its next line.
  static void run(const std::string& cmd) {
    ASSERT_EQ(std::system((cmd + " 2>&1").c_str()), 0) << cmd;
  }

  // One line of output of a command, without its end of line.
  static std::string salida(const std::string& cmd) {
    std::string out;
    FILE* f = popen(cmd.c_str(), "r");
    // An empty string equals none of the values the tests expect, so a command that could not
    // start shows up in the comparison.
    if (f == nullptr) return out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, f) != nullptr) out += buf;
    pclose(f);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }

  // Reads through the stream buffer, which skips no whitespace, so every byte arrives. A file that
  // cannot be opened gives no bytes.
  static Bytes leer(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  static void escribir(const fs::path& p, const Bytes& b) {
    // The stream closes when the function returns, so the bytes are written out before sox is run
    // on the file.
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }

  // sox's own reading of a file, as raw little-endian signed 32-bit integers (its internal form).
  std::vector<std::int32_t> sox_int32(const fs::path& wav) {
    const fs::path raw = path("sox.raw");
    // -D turns off dither, which would add noise to the samples. Each call overwrites the same raw
    // file.
    run("sox -D " + q(wav) + " -t raw -e signed-integer -b 32 -L " + q(raw));
    const Bytes b = leer(raw);
    std::vector<std::int32_t> v(b.size() / 4);
    for (std::size_t i = 0; i < v.size(); ++i) {
      // Joined as unsigned so that the top byte may reach the sign bit: 00 00 00 80 becomes
      // 0x80000000, then -2^31 as signed.
      v[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[4 * i]) | (static_cast<std::uint32_t>(b[4 * i + 1]) << 8) |
                                       (static_cast<std::uint32_t>(b[4 * i + 2]) << 16) |
                                       (static_cast<std::uint32_t>(b[4 * i + 3]) << 24));
    }
    return v;
  }

  fs::path dir_;
};

struct Formato {
  const char* nombre;
  const char* tipo;      // "wav", or "wavpcm" for sox's plain (non-extensible) header
  const char* encoding;  // sox's -e
  int bits;
  int channels;
  int rate;
  bool extensible;       // what sox is expected to write
};

// Both kinds of header are covered for integers. Under "wav", sox goes to the extensible one here
// for 24 and 32 bits and for four channels, so the plain 24 and 32-bit rows need "wavpcm".
const Formato kFormatos[] = {
    {"u8 mono 22050", "wav", "unsigned-integer", 8, 1, 22050, false},
    {"s16 stereo 44100", "wav", "signed-integer", 16, 2, 44100, false},
    {"s16 4ch 32000", "wav", "signed-integer", 16, 4, 32000, true},
    {"s24 stereo 48000", "wav", "signed-integer", 24, 2, 48000, true},
    {"s24 mono 96000 plain", "wavpcm", "signed-integer", 24, 1, 96000, false},
    {"s32 stereo 88200", "wav", "signed-integer", 32, 2, 88200, true},
    {"s32 mono 44100 plain", "wavpcm", "signed-integer", 32, 1, 44100, false},
    {"f32 stereo 44100", "wav", "floating-point", 32, 2, 44100, false},
    {"f32 6ch 96000", "wav", "floating-point", 32, 6, 96000, false},  // sox has no extensible float header
};

TEST_F(Sox, DecodesWhatSoxWrites) {
  for (const Formato& f : kFormatos) {
    SCOPED_TRACE(f.nombre);
    const fs::path wav = path("fuente.wav");
    // Noise at full scale reaches both ends of the integer range.
    run("sox -D -n -r " + std::to_string(f.rate) + " -c " + std::to_string(f.channels) + " -e " + f.encoding +
        " -b " + std::to_string(f.bits) + " -t " + f.tipo + " " + q(wav) + " synth 0.05 whitenoise gain 3");
    const Bytes b = leer(wav);
    // More than a plain 44-byte header, so there is something after it and the two bytes read
    // below exist.
    ASSERT_GT(b.size(), 44u);
    // The format tag sits at byte 20, after 12 bytes of RIFF header and 8 of chunk header; 0xFFFE,
    // low byte first, marks the extensible form. Without this check a change in sox could quietly
    // leave one kind of header untested.
    const bool es_extensible = b[20] == 0xFE && b[21] == 0xFF;
    ASSERT_EQ(es_extensible, f.extensible) << "sox wrote another header than expected";

    auto info = medir_bytes(wav, b);
    ASSERT_TRUE(info.ok()) << info.error().mensaje();
    EXPECT_EQ(info->sample_rate, static_cast<std::uint32_t>(f.rate));
    EXPECT_EQ(info->channels, f.channels);
    EXPECT_EQ(info->bits, f.bits);
    EXPECT_EQ(info->is_float, std::string(f.encoding) == "floating-point");
    EXPECT_EQ(std::to_string(info->frames), salida("soxi -s " + q(wav)));

    auto audio = decodificar(wav, b);
    ASSERT_TRUE(audio.ok()) << audio.error().mensaje();
    const std::vector<std::int32_t> ref = sox_int32(wav);
    ASSERT_EQ(audio->samples.size(), ref.size());
    // Differences are counted and checked once, so a wrong scale gives one failure instead of
    // thousands.
    std::size_t diferentes = 0;
    for (std::size_t i = 0; i < ref.size(); ++i) {
      // sox holds narrower samples in the top bits, so 16-bit 0x7FFF comes back as 0x7FFF0000 and
      // gives 32767 / 32768, as our decoder must. A 32-bit 0x7FFFFFFF rounds to 1 on both sides.
      const float esperado = static_cast<float>(ref[i]) * 0x1p-31f;
      if (info->is_float) {
        // sox reads floats into 32-bit integers: the same value within its rounding.
        if (std::fabs(static_cast<double>(audio->samples[i]) - ref[i] * 0x1p-31) > 0x1p-31) ++diferentes;
      } else if (audio->samples[i] != esperado) {
        ++diferentes;
      }
    }
    EXPECT_EQ(diferentes, 0u);
  }
}

// Interleaved noise from a fixed seed, so a failure can be repeated with the same samples.
AudioBuffer ruido(std::uint64_t frames, std::uint16_t channels, std::uint32_t rate) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  AudioBuffer a{std::vector<float>(frames * channels), rate, channels};
  for (float& s : a.samples) s = dist(gen);
  return a;
}

TEST_F(Sox, ReadsThePedalFile) {
  // 4413 stereo float frames take 35304 bytes, which is not a multiple of 512. The frame count
  // soxi gives below shows that whatever fills up the file is not read as audio.
  const AudioBuffer a = ruido(4410 + 3, 2, 44100);
  auto bytes = codificar_float("x", a, 512, 0);
  ASSERT_TRUE(bytes.ok());
  ASSERT_EQ(bytes->size() % 512, 0u);
  const fs::path wav = path("pedal.wav");
  escribir(wav, *bytes);

  EXPECT_EQ(salida("soxi -r " + q(wav)), "44100");
  EXPECT_EQ(salida("soxi -c " + q(wav)), "2");
  EXPECT_EQ(salida("soxi -b " + q(wav)), "32");
  EXPECT_EQ(salida("soxi -e " + q(wav)), "Floating Point PCM");
  EXPECT_EQ(salida("soxi -s " + q(wav)), "4413");

  const std::vector<std::int32_t> ref = sox_int32(wav);
  ASSERT_EQ(ref.size(), a.samples.size());
  for (std::size_t i = 0; i < ref.size(); ++i) {
    // One step of sox's 32-bit integers, the most that its conversion from float may move a value.
    ASSERT_NEAR(static_cast<double>(a.samples[i]), ref[i] * 0x1p-31, 0x1p-31) << i;
  }
}

TEST_F(Sox, ReadsThePreviewFile) {
  AudioBuffer a = ruido(1000, 1, 22050);
  // The noise need not touch either end of the range, so both are put in by hand.
  a.samples[0] = 1.0f;
  a.samples[1] = -1.0f;
  auto bytes = codificar_pcm16("x", a);
  ASSERT_TRUE(bytes.ok());
  const fs::path wav = path("preview.wav");
  escribir(wav, *bytes);

  EXPECT_EQ(salida("soxi -r " + q(wav)), "22050");
  EXPECT_EQ(salida("soxi -c " + q(wav)), "1");
  EXPECT_EQ(salida("soxi -b " + q(wav)), "16");
  EXPECT_EQ(salida("soxi -e " + q(wav)), "Signed Integer PCM");
  EXPECT_EQ(salida("soxi -s " + q(wav)), "1000");

  const std::vector<std::int32_t> ref = sox_int32(wav);
  ASSERT_EQ(ref.size(), a.samples.size());
  for (std::size_t i = 0; i < ref.size(); ++i) {
    // The preview scales by 32767, not 32768, so 1 and -1 become 32767 and -32767 and neither
    // overflows 16 bits. sox returns them shifted up by 16 bits, hence the 65536: 32767 * 65536 =
    // 2147418112, which still fits. Equality is exact, so any dither in the preview would fail
    // here.
    const auto esperado = static_cast<std::int32_t>(std::round(a.samples[i] * 32767.0f)) * 65536;
    ASSERT_EQ(ref[i], esperado) << i;
  }
}

TEST_F(Sox, ConvertedImportMatchesSoxFormatAndLength) {
  // A 24-bit stereo 48 kHz source through the import's steps: sox must see the pedal's format
  // and the frame count of the rate ratio.
  const fs::path fuente = path("fuente.wav");
  run("sox -D -n -r 48000 -c 2 -e signed-integer -b 24 " + q(fuente) + " synth 0.5 sine 440");
  auto audio = decodificar(fuente, leer(fuente));
  ASSERT_TRUE(audio.ok());
  auto pedal = adaptar(fuente, *audio, 2, 44100);
  ASSERT_TRUE(pedal.ok());
  auto bytes = codificar_float(fuente, *pedal, 512, 0);
  ASSERT_TRUE(bytes.ok());
  const fs::path wav = path("pedal.wav");
  escribir(wav, *bytes);
  // Half a second at 48000 is 24000 frames, and 24000 * 44100 / 48000 is 22050. Only format and
  // length are checked here, not the resampled values.
  EXPECT_EQ(salida("soxi -s " + q(wav)), "22050");
  EXPECT_EQ(salida("soxi -r " + q(wav)), "44100");
  EXPECT_EQ(salida("soxi -e " + q(wav)), "Floating Point PCM");
}

}  // namespace
}  // namespace vandrelico::audio
