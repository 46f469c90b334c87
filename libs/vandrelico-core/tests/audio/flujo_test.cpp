// The streamed conversion and preview against the whole-buffer functions, byte for byte, over a
// table of formats and rates (odd frame counts, stray samples, kept and short junk, extreme rate
// ratios) and block sizes down to one sample; and the bytes of each result against a fingerprint
// of what the whole-buffer functions wrote before they were rebuilt on the streamed loops.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "vandrelico/audio/audio.hpp"
#include "wav_bytes.hpp"

namespace vandrelico::audio {
namespace {

namespace fs = std::filesystem;

// One source of the table: a format, a rate, a frame count, stray bytes after the last whole
// frame, trailing "JUNK" after the data, and silent ends (or noise from end to end).
struct Caso {
  const char* nombre;
  std::uint16_t tag;
  std::uint16_t bits;
  std::uint16_t channels;
  std::uint32_t rate;
  std::uint64_t frames;
  std::uint32_t sobrantes;       // bytes after the last whole frame
  std::uint32_t junk;            // payload of a "JUNK" chunk after the data, 0 for none
  std::uint64_t frames_callados;  // silent frames at each end
  std::uint64_t recorte;          // frames the preview is cut (or extended) to, 0 for none
};

const Caso kCasos[] = {
    {"u8 mono 22050", 1, 8, 1, 22050, 1001, 0, 0, 0, 0},
    {"s16 stereo 44100 stray sample and junk", 1, 16, 2, 44100, 777, 2, 30, 0, 500},
    {"s16 stereo 48000 odd", 1, 16, 2, 48000, 4801, 0, 0, 0, 0},
    {"s24 stereo 48000 stray byte, silent ends", 1, 24, 2, 48000, 48001, 1, 0, 12000, 0},
    {"s24 mono 96000", 1, 24, 1, 96000, 10007, 2, 0, 0, 10000},
    {"s32 stereo 88200 three frames", 1, 32, 2, 88200, 3, 0, 0, 0, 0},
    {"s32 4ch 32000 stray samples", 1, 32, 4, 32000, 1234, 12, 0, 0, 2000},
    {"f32 stereo 44100 kept junk", 3, 32, 2, 44100, 5000, 0, 200, 0, 0},
    {"f32 stereo 44100 short junk", 3, 32, 2, 44100, 4999, 0, 3, 0, 0},
    {"f32 6ch 96000", 3, 32, 6, 96000, 2001, 4, 0, 0, 0},
    {"f32 mono 8000", 3, 32, 1, 8000, 501, 0, 0, 100, 0},
    {"s16 stereo 1 Hz", 1, 16, 2, 1, 3, 0, 0, 0, 0},
    {"f32 stereo 44100 one frame", 3, 32, 2, 44100, 1, 0, 0, 0, 0},
    {"s16 mono rate 0", 1, 16, 1, 0, 300, 1, 0, 0, 0},
    {"s16 stereo 11025 silent", 1, 16, 2, 11025, 7001, 0, 0, 7001, 0},
    {"u8 stereo 44100 no whole frame", 1, 8, 2, 44100, 0, 1, 0, 0, 0},
};

// Sample bytes from a fixed generator (every bit pattern, NaN floats included), silent where
// the case asks for it.
Bytes fuente_de(const Caso& c) {
  const std::uint64_t frame = std::uint64_t{c.bits} / 8 * c.channels;
  const std::uint64_t len = c.frames * frame + c.sobrantes;
  Bytes datos(len);
  std::uint64_t x = 0x9E3779B97F4A7C15ull ^ len;
  for (auto& b : datos) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  const std::uint8_t cero = c.bits == 8 ? 128 : 0;
  const std::uint64_t callados = std::min(c.frames_callados, c.frames) * frame;
  std::fill(datos.begin(), datos.begin() + static_cast<std::ptrdiff_t>(callados), cero);
  std::fill(datos.end() - static_cast<std::ptrdiff_t>(callados) - c.sobrantes, datos.end(), cero);
  Bytes b;
  auto chunk = [&](const char* id, const Bytes& payload) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(id[i]));
    prueba::le(b, payload.size(), 4);
    b.insert(b.end(), payload.begin(), payload.end());
    if (payload.size() % 2 == 1) b.push_back(0);
  };
  for (char ch : std::string("RIFF\0\0\0\0WAVE", 12)) b.push_back(static_cast<std::uint8_t>(ch));
  chunk("fmt ", prueba::WavBytes::fmt_payload(c.tag, c.channels, c.rate, c.bits));
  chunk("data", datos);
  if (c.junk != 0) chunk("JUNK", Bytes(c.junk, 0));
  return b;
}

std::uint64_t fnv(const Bytes& b) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint8_t v : b) h = (h ^ v) * 0x100000001b3ull;
  return h;
}

struct Huella {
  std::uint64_t pedal;
  std::uint64_t longitud_pedal;
  std::uint64_t preview;
  std::uint64_t longitud_preview;
  bool leading;
  bool trailing;
};

// What the whole-buffer functions gave for each case of kCasos, in order.
const Huella kHuellas[] = {
    {0x3ccb09792caae69eull, 16384, 0x883454046a9f13dfull, 2046, 0, 0},  // u8 mono 22050
    {0x2436ede4dcf84747ull, 6656, 0x87cf6f12df8b7b91ull, 2044, 0, 0},  // s16 stereo 44100 stray sample and junk
    {0x7f03be5772567ed5ull, 35840, 0x5e13fa4f2ba9aa20ull, 19248, 0, 0},  // s16 stereo 48000 odd
    {0x674b3545595f2645ull, 353280, 0x211bbc059ac097f7ull, 192048, 1, 1},  // s24 stereo 48000 stray byte, silent ends
    {0xee2dd5ae91fe8476ull, 36864, 0x2480d9d94037d152ull, 20044, 0, 0},  // s24 mono 96000
    {0x12ddaecefc9e50e7ull, 512, 0x45e87bcc68ce331full, 56, 0, 0},  // s32 stereo 88200 three frames
    {0xaee6749b03686858ull, 13824, 0x89fabce19305cb7full, 16044, 0, 0},  // s32 4ch 32000 stray samples
    {0x854d90c2877a5f1eull, 40448, 0xaef52474531f8782ull, 20044, 0, 0},  // f32 stereo 44100 kept junk
    {0x6704e0ad316e81acull, 40448, 0x1df8f1cc3721e8d4ull, 20040, 0, 0},  // f32 stereo 44100 short junk
    {0x3d934ce4d98c7034ull, 7680, 0x7d2b3cfbba806405ull, 24058, 0, 0},  // f32 6ch 96000
    {0x42c4de72737e1e6eull, 22528, 0x0ee8cd23ec1f8e5eull, 1046, 0, 0},  // f32 mono 8000
    {0xa9ec148d5eaa36eaull, 1058816, 0x36c9d20498f18c48ull, 56, 0, 0},  // s16 stereo 1 Hz
    {0xc8864a80839b21bcull, 512, 0x039b8b6bc4827d14ull, 48, 0, 0},  // f32 stereo 44100 one frame
    {0x4f2d346b1e68a7e6ull, 2560, 0xd8456c7cdfdec046ull, 644, 0, 0},  // s16 mono rate 0
    {0x5d3d314c229a7eb6ull, 224256, 0x8970f177630503dfull, 28048, 1, 1},  // s16 stereo 11025 silent
    {0x7e29627977f148eaull, 512, 0x41cfce6451d0a946ull, 46, 0, 0},  // u8 stereo 44100 no whole frame
};

// The import's rule: the source's junk is kept only when it is already in the pedal's format.
std::uint64_t junk_a_conservar(const WavInfo& info, std::uint64_t frames) {
  const bool exacto = info.bits == 32 && info.is_float && info.sample_rate == 44100 &&
                      info.channels == 2 && info.frames == frames;
  return exacto ? info.trailing_junk : 0;
}

struct Enteros {
  Bytes pedal;
  Bytes preview;
  SilenceReport silencio;
};

Enteros de_una_vez(const Caso& c, const Bytes& fuente) {
  Enteros e;
  auto info = medir_bytes("f.wav", fuente);
  auto audio = decodificar("f.wav", fuente);
  EXPECT_TRUE(audio.ok());
  if (!audio.ok()) return e;
  auto pedal = adaptar("f.wav", *audio, 2, 44100);
  EXPECT_TRUE(pedal.ok());
  if (!pedal.ok()) return e;
  e.pedal = *codificar_float("f.wav", *pedal, 512, junk_a_conservar(*info, pedal->frames()));
  const AudioBuffer recortado = c.recorte != 0 ? ajustar_frames(*audio, c.recorte) : *audio;
  e.preview = *codificar_pcm16("f.wav", recortado);
  e.silencio = medir_silencio(*audio);
  return e;
}

struct Escrito {
  Bytes bytes;
  std::size_t mayor_escritura = 0;
};

// The streamed conversion of `lector`'s bytes; also the largest piece handed to the writer.
Escrito en_bloques(Lector& lector, std::size_t bloque, SilenceReport& silencio) {
  Escrito e;
  auto fuente = FuenteWav::abrir("f.wav", lector);
  EXPECT_TRUE(fuente.ok());
  if (!fuente.ok()) return e;
  auto frames = frames_adaptados("f.wav", fuente->info().frames, fuente->info().sample_rate, 2, 44100);
  auto plan = planear_pedal("f.wav", fuente->info(), 2, 44100, 512, junk_a_conservar(fuente->info(), *frames));
  EXPECT_TRUE(plan.ok());
  if (!plan.ok()) return e;
  auto hecho = convertir_al_pedal(*fuente, *plan, [&](std::span<const std::uint8_t> b) {
    e.bytes.insert(e.bytes.end(), b.begin(), b.end());
    e.mayor_escritura = std::max(e.mayor_escritura, b.size());
    return std::error_code{};
  }, bloque);
  EXPECT_TRUE(hecho.ok());
  if (hecho.ok()) silencio = *hecho;
  EXPECT_EQ(e.bytes.size(), plan->longitud);
  return e;
}

TEST(Flujo, StreamedEqualsWholeBufferByteForByte) {
  static_assert(std::size(kCasos) == std::size(kHuellas));
  for (std::size_t i = 0; i < std::size(kCasos); ++i) {
    const Caso& c = kCasos[i];
    const Huella& h = kHuellas[i];
    SCOPED_TRACE(c.nombre);
    const Bytes fuente = fuente_de(c);
    const Enteros entero = de_una_vez(c, fuente);
    EXPECT_EQ(entero.pedal.size(), h.longitud_pedal);
    EXPECT_EQ(fnv(entero.pedal), h.pedal);
    EXPECT_EQ(entero.preview.size(), h.longitud_preview);
    EXPECT_EQ(fnv(entero.preview), h.preview);
    EXPECT_EQ(entero.silencio, (SilenceReport{h.leading, h.trailing}));

    for (std::size_t bloque : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{1000}, kMuestrasPorBloque}) {
      SCOPED_TRACE(bloque);
      LectorDeBytes lector(fuente);
      SilenceReport silencio{!h.leading, !h.trailing};
      const Escrito e = en_bloques(lector, bloque, silencio);
      EXPECT_TRUE(e.bytes == entero.pedal);
      EXPECT_EQ(silencio, entero.silencio);
      // Pieces of output are bounded by the block (the padding goes in pieces of its own).
      EXPECT_LE(e.mayor_escritura, std::max<std::size_t>(8192, 4 * std::max<std::size_t>(bloque, 2)));

      auto otra = FuenteWav::abrir("f.wav", lector);
      ASSERT_TRUE(otra.ok());
      auto preview = previsualizar(*otra, c.recorte != 0 ? std::optional<std::uint64_t>(c.recorte) : std::nullopt, bloque);
      ASSERT_TRUE(preview.ok());
      EXPECT_TRUE(*preview == entero.preview);
    }
  }
}

TEST(Flujo, ReadsAFileThroughItsDescriptor) {
  const char* base = std::getenv("VANDRELICO_TEST_TMP");
  const fs::path dir = fs::path(base ? base : fs::temp_directory_path().string()) / ("audio-flujo-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const Caso& c = kCasos[3];  // 24-bit stereo with a stray byte, several blocks long
  const Bytes fuente = fuente_de(c);
  const fs::path ruta = dir / "fuente.wav";
  std::ofstream(ruta, std::ios::binary).write(reinterpret_cast<const char*>(fuente.data()),
                                              static_cast<std::streamsize>(fuente.size()));
  const int fd = ::open(ruta.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  auto lector = LectorDeDescriptor::de(fd);
  ASSERT_TRUE(lector.ok());
  EXPECT_EQ(lector->longitud(), fuente.size());
  EXPECT_EQ(*medir("f.wav", *lector), *medir_bytes("f.wav", fuente));
  SilenceReport silencio;
  EXPECT_TRUE(en_bloques(*lector, kMuestrasPorBloque, silencio).bytes == de_una_vez(c, fuente).pedal);
  ::close(fd);
  fs::remove_all(dir);
}

// A source that fails or ends early once a given offset is reached.
class LectorQueFalla final : public Lector {
 public:
  LectorQueFalla(const Bytes& b, std::uint64_t desde, bool acortar) : bytes_(b), desde_(desde), acortar_(acortar) {}
  std::uint64_t longitud() const override { return bytes_.longitud(); }
  Result<std::size_t, std::error_code> leer(std::uint64_t offset, std::span<std::uint8_t> d) override {
    if (offset + d.size() <= desde_) return bytes_.leer(offset, d);
    if (acortar_) return bytes_.leer(offset, d.first(static_cast<std::size_t>(desde_ > offset ? desde_ - offset : 0)));
    return err(std::make_error_code(std::errc::io_error));
  }

 private:
  LectorDeBytes bytes_;
  std::uint64_t desde_;
  bool acortar_;
};

TEST(Flujo, FailuresStopTheStream) {
  const Bytes fuente = fuente_de(kCasos[3]);
  const std::uint64_t mitad = fuente.size() / 2;
  auto plan_de = [](FuenteWav& f) { return *planear_pedal("f.wav", f.info(), 2, 44100, 512, 0); };
  auto a_ninguna_parte = [](std::span<const std::uint8_t>) { return std::error_code{}; };

  for (bool acortar : {false, true}) {
    SCOPED_TRACE(acortar);
    LectorQueFalla lector(fuente, mitad, acortar);
    auto f = FuenteWav::abrir("f.wav", lector);
    ASSERT_TRUE(f.ok());
    auto r = convertir_al_pedal(*f, plan_de(*f), a_ninguna_parte);
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.error().escritura);
    EXPECT_EQ(r.error().audio.variante, AudioError::Lectura);
    EXPECT_EQ(r.error().audio.ruta, "f.wav");
    EXPECT_EQ(r.error().audio.detalle, acortar ? "el archivo se acortó mientras se leía"
                                               : std::make_error_code(std::errc::io_error).message());

    auto otra = FuenteWav::abrir("f.wav", lector);
    ASSERT_TRUE(otra.ok());
    auto p = previsualizar(*otra, std::nullopt);
    ASSERT_FALSE(p.ok());
    EXPECT_EQ(p.error().variante, AudioError::Lectura);
  }

  // A writer's error ends the stream at once, and is what the stream answers.
  LectorDeBytes lector(fuente);
  auto f = FuenteWav::abrir("f.wav", lector);
  ASSERT_TRUE(f.ok());
  int llamadas = 0;
  auto r = convertir_al_pedal(*f, plan_de(*f), [&](std::span<const std::uint8_t>) {
    return ++llamadas == 2 ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
  }, 1000);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().escritura, std::make_error_code(std::errc::no_space_on_device));
  EXPECT_EQ(llamadas, 2);
}

TEST(Flujo, PlanRefusesWhatTheWholeBufferFunctionsRefuse) {
  // 1 Hz to 44.1 kHz: the result would not fit a WAV file.
  WavInfo info;
  info.frames = 100000;
  info.sample_rate = 1;
  info.channels = 1;
  info.bits = 16;
  auto r = planear_pedal("f.wav", info, 2, 44100, 512, 0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), AudioError::no_soportado("f.wav", kDetalleDemasiadoGrande));
  // A rate beyond the byte-rate field.
  info.frames = 10;
  info.sample_rate = 0xFFFFFFFF;
  auto cabecera = planear_pedal("f.wav", info, 2, 0xFFFFFFFF, 512, 0);
  ASSERT_FALSE(cabecera.ok());
  EXPECT_EQ(cabecera.error(), AudioError::no_soportado("f.wav", kDetalleCabecera));
}

}  // namespace
}  // namespace vandrelico::audio
