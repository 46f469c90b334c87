// The chunk walk and the sample decoder. The bytes come from outside (any file the user picks),
// so every offset is 64-bit and every read is checked against the length first. Memory and files
// go through the same Lector, so the fuzzer drives the very walk that reads the user's files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#include "nucleo.hpp"
#include "vandrelico/audio/audio.hpp"
#include "vandrelico/descriptor.hpp"

namespace vandrelico::audio {
namespace {

constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kFloat = 3;
constexpr std::uint16_t kExtensible = 65534;

constexpr const char* kDetalleAcortado = "el archivo se acortó mientras se leía";

std::uint16_t u16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool es_id(const std::uint8_t* p, const char (&id)[5]) { return std::memcmp(p, id, 4) == 0; }

// The walk's small reads (chunk headers, the format chunk) served from one window of the bytes,
// so that a file of many small chunks costs few reads.
class Ventana {
 public:
  Ventana(const std::filesystem::path& ruta, Lector& lector) : ruta_(ruta), lector_(lector) {}

  // The `n` bytes at `offset`; the caller has checked that they lie within the length.
  Result<const std::uint8_t*, AudioError> ver(std::uint64_t offset, std::size_t n) {
    if (offset >= inicio_ && offset + n <= inicio_ + llenos_) return buf_ + (offset - inicio_);
    const auto quiero = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf_, lector_.longitud() - offset));
    auto leidos = lector_.leer(offset, std::span<std::uint8_t>(buf_, quiero));
    if (!leidos) return err(AudioError::lectura(ruta_, leidos.error().message()));
    if (*leidos < n) return err(AudioError::lectura(ruta_, kDetalleAcortado));
    inicio_ = offset;
    llenos_ = *leidos;
    return static_cast<const std::uint8_t*>(buf_);
  }

 private:
  const std::filesystem::path& ruta_;
  Lector& lector_;
  std::uint8_t buf_[8192];
  std::uint64_t inicio_ = 0;
  std::size_t llenos_ = 0;
};

}  // namespace

Result<WavInfo, AudioError> medir(const std::filesystem::path& ruta, Lector& lector) {
  const std::uint64_t len = lector.longitud();
  Ventana ventana(ruta, lector);
  if (len < 12) return err(AudioError::no_es_wav(ruta, "no empieza por RIFF…WAVE"));
  auto inicio = ventana.ver(0, 12);
  if (!inicio) return err(std::move(inicio).error());
  if (!es_id(*inicio, "RIFF") || !es_id(*inicio + 8, "WAVE")) {
    return err(AudioError::no_es_wav(ruta, "no empieza por RIFF…WAVE"));
  }
  if (len < 20) return err(AudioError::no_es_wav(ruta, "no tiene bloque fmt"));

  bool fmt_visto = false;
  bool data_visto = false;
  bool tras_data = false;
  std::uint64_t junk = 0;
  std::uint16_t tag = 0;
  WavInfo info;
  info.file_len = len;

  std::uint64_t cabecera = 12;
  while (len - cabecera >= 8) {
    auto leida = ventana.ver(cabecera, 8);
    if (!leida) return err(std::move(leida).error());
    const std::uint8_t* h = *leida;
    const std::uint64_t tam = u32(h + 4);
    const std::uint64_t inicio_payload = cabecera + 8;
    const std::uint64_t fin = std::min(inicio_payload + tam, len);
    const std::uint64_t cortado = fin - inicio_payload;
    if (es_id(h, "data")) {
      info.data_offset = inicio_payload;
      info.data_len = cortado;
      data_visto = true;
    } else if (es_id(h, "fmt ")) {
      if (cortado < 16) return err(AudioError::no_es_wav(ruta, "el bloque fmt está truncado"));
      auto payload = ventana.ver(inicio_payload, static_cast<std::size_t>(std::min<std::uint64_t>(cortado, 26)));
      if (!payload) return err(std::move(payload).error());
      const std::uint8_t* p = *payload;
      tag = u16(p);
      info.channels = u16(p + 2);
      info.sample_rate = u32(p + 4);
      info.bits = u16(p + 14);
      if (cortado >= 26 && tag == kExtensible) tag = u16(p + 24);
      fmt_visto = true;
      if (data_visto) tras_data = true;
    } else if (es_id(h, "JUNK")) {
      if (data_visto) junk += 8 + cortado;
    } else if (data_visto) {
      tras_data = true;
    }
    // Chunks are word-aligned: an odd payload is followed by one pad byte. Neither term can
    // overflow: the offset is at most the length of the bytes, the size below 2^32.
    const std::uint64_t siguiente = inicio_payload + tam + (tam & 1);
    if (siguiente > len) break;
    cabecera = siguiente;
  }

  if (!fmt_visto) return err(AudioError::no_es_wav(ruta, "no tiene bloque fmt"));
  if (!data_visto) return err(AudioError::no_es_wav(ruta, "no tiene bloque data"));

  if (tag == kPcm || tag == kFloat) {
    if (info.channels == 0 || info.bits == 0) {
      return err(AudioError::no_es_wav(ruta, "declara cero canales o cero bits por muestra"));
    }
    if (info.bits != 8 && info.bits != 16 && info.bits != 24 && info.bits != 32) {
      return err(AudioError::no_soportado(ruta, std::to_string(info.bits) + " bits por muestra"));
    }
    if (tag == kFloat && info.bits != 32) {
      return err(AudioError::no_soportado(
          ruta, "coma flotante de " + std::to_string(info.bits) + " bits"));
    }
  } else {
    return err(AudioError::no_soportado(
        ruta, "compresión desconocida (formato " + std::to_string(tag) + ")"));
  }

  const std::uint64_t bytes_por_frame = std::uint64_t{info.bits} * info.channels / 8;
  info.frames = info.data_len / bytes_por_frame;
  info.is_float = tag == kFloat;
  info.trailing_junk = tras_data ? 0 : junk;
  return info;
}

Result<WavInfo, AudioError> medir_bytes(const std::filesystem::path& ruta,
                                        std::span<const std::uint8_t> bytes) {
  LectorDeBytes lector(bytes);
  return medir(ruta, lector);
}

Result<AudioBuffer, AudioError> decodificar(const std::filesystem::path& ruta,
                                            std::span<const std::uint8_t> bytes) {
  auto medido = medir_bytes(ruta, bytes);
  if (!medido) return err(std::move(medido).error());
  const WavInfo& info = *medido;

  AudioBuffer out;
  out.sample_rate = info.sample_rate;
  out.channels = info.channels;
  // At most as many samples as payload bytes: the allocation is bounded by the input.
  out.samples.resize(info.data_len / (info.bits / 8));
  nucleo::decodificar_muestras(bytes.data() + info.data_offset, out.samples.size(), info.bits,
                               info.is_float, out.samples.data());
  return out;
}

namespace nucleo {

void decodificar_muestras(const std::uint8_t* p, std::uint64_t n, std::uint16_t bits, bool is_float,
                          float* s) {
  // No samples: `s` may be the null data of an empty vector, which memcpy must not be given.
  if (n == 0) return;
  if (is_float) {
    // Bit for bit, NaN and infinities included; the bytes are little-endian.
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(s, p, n * 4);
    } else {
      for (std::uint64_t i = 0; i < n; ++i) s[i] = std::bit_cast<float>(u32(p + 4 * i));
    }
    return;
  }
  switch (bits) {
    case 8:
      for (std::uint64_t i = 0; i < n; ++i) {
        s[i] = static_cast<float>(static_cast<int>(p[i]) - 128) * 0x1p-7f;
      }
      return;
    case 16:
      for (std::uint64_t i = 0; i < n; ++i) {
        const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
        s[i] = static_cast<float>(v) * 0x1p-15f;
      }
      return;
    case 24: {
      // The three bytes go into the top of a 32-bit word, so the sign comes along for free.
      auto tres = [](const std::uint8_t* q) {
        return (static_cast<std::uint32_t>(q[0]) << 8) | (static_cast<std::uint32_t>(q[1]) << 16) |
               (static_cast<std::uint32_t>(q[2]) << 24);
      };
      std::uint64_t i = 0;
      if constexpr (std::endian::native == std::endian::little) {
        // From the second sample on, one 32-bit load that starts a byte early does the same,
        // its lowest byte (the previous sample's last) masked off.
        if (n > 0) s[i++] = static_cast<float>(static_cast<std::int32_t>(tres(p))) * 0x1p-31f;
        for (; i < n; ++i) {
          std::uint32_t v;
          std::memcpy(&v, p + 3 * i - 1, 4);
          s[i] = static_cast<float>(static_cast<std::int32_t>(v & 0xFFFFFF00u)) * 0x1p-31f;
        }
      }
      for (; i < n; ++i) s[i] = static_cast<float>(static_cast<std::int32_t>(tres(p + 3 * i))) * 0x1p-31f;
      return;
    }
    default:
      for (std::uint64_t i = 0; i < n; ++i) {
        std::uint32_t v;
        if constexpr (std::endian::native == std::endian::little) {
          std::memcpy(&v, p + 4 * i, 4);  // one load, which the vectoriser can widen
        } else {
          v = u32(p + 4 * i);
        }
        s[i] = static_cast<float>(static_cast<std::int32_t>(v)) * 0x1p-31f;
      }
      return;
  }
}

}  // namespace nucleo

Result<std::size_t, std::error_code> LectorDeBytes::leer(std::uint64_t offset, std::span<std::uint8_t> destino) {
  if (offset >= bytes_.size()) return std::size_t{0};
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(destino.size(), bytes_.size() - offset));
  std::memcpy(destino.data(), bytes_.data() + offset, n);
  return n;
}

Result<LectorDeDescriptor, std::error_code> LectorDeDescriptor::de(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return err(de_errno(errno));
  // The kernel reads ahead for a file read from start to end.
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return LectorDeDescriptor(fd, static_cast<std::uint64_t>(st.st_size));
}

Result<std::size_t, std::error_code> LectorDeDescriptor::leer(std::uint64_t offset,
                                                              std::span<std::uint8_t> destino) {
  std::size_t hecho = 0;
  while (hecho < destino.size()) {
    const ssize_t n = ::pread(fd_, destino.data() + hecho, destino.size() - hecho,
                              static_cast<off_t>(offset + hecho));
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(de_errno(errno));
    }
    if (n == 0) break;
    hecho += static_cast<std::size_t>(n);
  }
  return hecho;
}

Result<FuenteWav, AudioError> FuenteWav::abrir(const std::filesystem::path& ruta, Lector& lector) {
  auto info = medir(ruta, lector);
  if (!info) return err(std::move(info).error());
  return FuenteWav(ruta, lector, *info);
}

Result<std::size_t, AudioError> FuenteWav::leer(std::span<float> destino) {
  const std::uint64_t ancho = info_.bits / 8;
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(destino.size(), muestras() - siguiente_));
  if (n == 0) return std::size_t{0};
  crudo_.resize(n * ancho);
  auto leidos = lector_->leer(info_.data_offset + siguiente_ * ancho, crudo_);
  if (!leidos) return err(AudioError::lectura(ruta_, leidos.error().message()));
  if (*leidos < crudo_.size()) return err(AudioError::lectura(ruta_, kDetalleAcortado));
  nucleo::decodificar_muestras(crudo_.data(), n, info_.bits, info_.is_float, destino.data());
  siguiente_ += n;
  return n;
}

}  // namespace vandrelico::audio
