// The import's conversion and the preview as streams: the source is decoded a block at a time
// and the result written as the blocks come, so that memory stays bounded by the block size
// whatever the length of the audio. The header goes first: every size in it follows from the
// source's header alone.
#include <algorithm>
#include <bit>
#include <cassert>

#include "nucleo.hpp"
#include "vandrelico/audio/audio.hpp"

namespace vandrelico::audio {

Result<PlanDelPedal, AudioError> planear_pedal(const std::filesystem::path& ruta, const WavInfo& fuente,
                                               std::uint16_t channels, std::uint32_t sample_rate,
                                               std::uint32_t padding, std::uint64_t junk_a_conservar) {
  auto frames = frames_adaptados(ruta, fuente.frames, fuente.sample_rate, channels, sample_rate);
  if (!frames) return err(std::move(frames).error());
  auto plan = nucleo::disponer_float(ruta, *frames * channels, channels, sample_rate, padding, junk_a_conservar);
  if (!plan) return err(std::move(plan).error());
  plan->frames = *frames;
  return plan;
}

Result<SilenceReport, FalloDeFlujo> convertir_al_pedal(FuenteWav& fuente, const PlanDelPedal& plan,
                                                       const Escritor& escribir,
                                                       std::size_t muestras_por_bloque) {
  const WavInfo& info = fuente.info();
  const std::uint64_t c = info.channels;  // not 0: the walk refuses that
  const std::uint64_t n = info.frames;
  const std::uint64_t C = plan.channels;
  const std::uint64_t por_bloque = std::max<std::uint64_t>(muestras_por_bloque / c, 1);
  const std::uint64_t por_pieza = std::max<std::uint64_t>(muestras_por_bloque / std::max<std::uint64_t>(C, 1), 1);

  std::error_code fallo;
  std::uint64_t escritos = 0;
  auto salir = [&](std::span<const std::uint8_t> b) {
    fallo = escribir(b);
    escritos += b.size();
    return !fallo;
  };
  auto fallo_al_escribir = [&] { return err(FalloDeFlujo{AudioError{}, fallo}); };

  std::uint8_t cabecera[56];
  nucleo::cabecera_float(cabecera, plan);
  if (!salir(cabecera)) return fallo_al_escribir();

  std::vector<std::uint8_t> invertidos;  // the output's bytes on a big-endian machine
  auto emitir = [&](const float* s, std::uint64_t frames) {
    const std::uint64_t bytes = frames * C * 4;
    if constexpr (std::endian::native == std::endian::little) {
      return salir(std::span(reinterpret_cast<const std::uint8_t*>(s), bytes));
    } else {
      invertidos.resize(bytes);
      for (std::uint64_t i = 0; i < frames * C; ++i) {
        const auto v = std::bit_cast<std::uint32_t>(s[i]);
        for (int b = 0; b < 4; ++b) invertidos[4 * i + b] = static_cast<std::uint8_t>(v >> (8 * b));
      }
      return salir(invertidos);
    }
  };

  nucleo::Adaptador adaptador(info.channels, info.sample_rate, n, plan.channels, plan.sample_rate,
                              plan.frames, por_bloque, por_pieza);
  nucleo::Silencio silencio(info.channels, n, info.sample_rate);
  // Only whole frames are converted: stray samples after the last one play no part.
  std::vector<float> bloque(por_bloque * c);
  for (std::uint64_t hecho = 0; hecho < n;) {
    const std::uint64_t f = std::min(por_bloque, n - hecho);
    auto leidas = fuente.leer(std::span<float>(bloque.data(), f * c));
    if (!leidas) return err(FalloDeFlujo{std::move(leidas).error(), {}});
    assert(*leidas == f * c);  // whole frames lie within the samples the walk found
    silencio.mirar(bloque.data(), hecho, f);
    if (!adaptador.alimentar(bloque.data(), f, emitir)) return fallo_al_escribir();
    hecho += f;
  }
  assert(adaptador.frames_emitidos() == plan.frames);

  if (plan.junk != 0) {
    std::uint8_t junk[8];
    nucleo::cabecera_junk(junk, plan);
    if (!salir(junk)) return fallo_al_escribir();
    static constexpr std::uint8_t kCeros[8192] = {};
    for (std::uint64_t resto = plan.junk - 8; resto > 0;) {
      const std::uint64_t k = std::min<std::uint64_t>(resto, sizeof kCeros);
      if (!salir(std::span(kCeros, k))) return fallo_al_escribir();
      resto -= k;
    }
  }
  assert(escritos == plan.longitud);
  return silencio.informe();
}

Result<Bytes, AudioError> previsualizar(FuenteWav& fuente, std::optional<std::uint64_t> frames,
                                        std::size_t muestras_por_bloque) {
  const WavInfo& info = fuente.info();
  const std::uint64_t n =
      frames ? *frames * std::max<std::uint16_t>(info.channels, 1) : fuente.muestras();
  if (auto cabe = nucleo::cabe_pcm16(fuente.ruta(), n, info.channels, info.sample_rate); !cabe) {
    return err(std::move(cabe).error());
  }
  Bytes out;
  out.reserve(44 + 2 * n);
  out.resize(44);
  nucleo::cabecera_pcm16(out.data(), n, info.channels, info.sample_rate);

  // The source's samples as far as they go (a last incomplete frame included), then silence.
  const std::uint64_t de_la_fuente = std::min(n, fuente.muestras());
  std::vector<float> bloque(std::max<std::size_t>(muestras_por_bloque, 1));
  for (std::uint64_t hecho = 0; hecho < de_la_fuente;) {
    const std::uint64_t k = std::min<std::uint64_t>(bloque.size(), de_la_fuente - hecho);
    auto leidas = fuente.leer(std::span<float>(bloque.data(), k));
    if (!leidas) return err(std::move(leidas).error());
    const std::size_t antes = out.size();
    out.resize(antes + 2 * k);
    nucleo::a_pcm16(bloque.data(), k, out.data() + antes);
    hecho += k;
  }
  out.resize(44 + 2 * n, 0);
  return out;
}

}  // namespace vandrelico::audio
